#pragma once
// Serial work queues standing in for the platform's operation queues and main-queue delivery.
//
// DispatchQueue: one named thread runs the queued jobs one at a time, in the order queued.
// MainQueue: jobs wait until the owner of the main thread pumps them (later the Qt event loop;
// tests pump it themselves). Jobs should not throw; one that does is caught, the rest of the
// queue still runs, and the text goes to the main queue's failure handler (else to stderr).
//
// Threads: Async, Sync and WaitIdle may be called from any thread; Sync and WaitIdle never from
// the queue's own thread (they would wait on themselves). Pump runs on the main thread only.
// Shutdown: destroying a DispatchQueue runs what is queued, then joins its thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class DispatchQueue {
 public:
  explicit DispatchQueue(std::string name);
  ~DispatchQueue();
  DispatchQueue(const DispatchQueue&) = delete;
  DispatchQueue& operator=(const DispatchQueue&) = delete;

  void Async(std::function<void()> job);
  // Runs job on the queue and waits for it.
  void Sync(const std::function<void()>& job);
  // Waits until nothing is queued or running.
  void WaitIdle();
  // Queued plus running jobs.
  size_t Pending() const;
  bool IsCurrentThread() const { return std::this_thread::get_id() == thread_.get_id(); }
  const std::string& Name() const { return name_; }

 private:
  void Run();

  const std::string name_;
  // Guards jobs_, running_ and stop_.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  bool running_ = false;
  bool stop_ = false;
  std::thread thread_;  // last: starts once the fields above exist
};

class MainQueue {
 public:
  // The thread that constructs the queue is its main thread.
  MainQueue();
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  void Async(std::function<void()> job);
  // Runs job at once on the main thread, else queues it.
  void RunOrAsync(std::function<void()> job);
  // Runs job here and now, catching what it throws as Pump does.
  void RunCaught(const std::function<void()>& job);
  // Told the text of each exception a job throws, on the thread that ran the job (the main
  // thread); it must not throw. Null: the text goes to stderr.
  void SetFailureHandler(std::function<void(const std::string&)> handler);
  // Runs every job queued so far (and those they queue); answers how many ran.
  size_t Pump();
  // As Pump, but starts no job once budget has passed (one job always runs); answers how many
  // ran. A burst of jobs then leaves the owner's loop room between slices.
  size_t PumpFor(std::chrono::milliseconds budget);
  bool Empty();
  // Pumps until done() holds or the time is up; answers done().
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
  bool IsMainThread() const { return std::this_thread::get_id() == mainThread_; }

 private:
  const std::thread::id mainThread_;
  // Guards jobs_ and failureHandler_.
  std::mutex mutex_;
  std::function<void(const std::string&)> failureHandler_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> jobs_;
};
