#pragma once
// The thumbnails of enhancement tasks: the frames at a task's start and end, rendered through
// the clip's video effects on one shared offscreen GL device and handed to the request's
// completion routine as host images.
//
// DecodeManager files each request under its task's id (a new request of a task cancels the
// task's earlier ones) and runs it on a pool of four "ScreenShotThread" workers. A cancelled
// request still runs when its turn comes, returns at once and leaves the books.
//
// Threads: addTask and CancelTasks from any thread (the user interface); the shot and the
// completion routine on a worker, which holds the screenshot device from choosing a frame until
// that time point's delivery ended, so workers decode in parallel but render one at a time.
// Shutdown from the thread that ends the process, before the GL environment and the libraries'
// static state go: a worker still rendering during exit() crashes inside the GL driver.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Base/TimeKey.h"

class EnhanceTask;
class GLDevice;
class HostImage;
class SourceFrameQueue;

struct ScreenshotResult {
  TimeKey time;  // the requested time, not the decoded frame's own
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerRow = 0;
  int32_t rotation = 0;
  const void* pixels = nullptr;  // owned by image
  std::shared_ptr<HostImage> image;
};

using ScreenshotCallback = void (*)(ScreenshotResult result, void* userData);

struct TaskInfo {
  std::shared_ptr<EnhanceTask> task;  // empty: the request does nothing
  int32_t height = 100;               // carried; images keep the rendered frame's size
  ScreenshotCallback callback = nullptr;
};

namespace screenshot {

// A unit of work of the pool; the pool deletes it after its run.
class Task {
 public:
  virtual ~Task() = default;
  virtual void Run() {
    if (callable) callable(argument);
  }
  virtual void Cancel() { cancelled = true; }
  bool IsCancelled() const { return cancelled.load(); }

  std::function<void(void*)> callable;
  void* argument = nullptr;

 private:
  std::atomic<bool> cancelled{false};
};

class ImageTask : public Task {
 public:
  ImageTask(TaskInfo info, void* userData) : info(std::move(info)), userData(userData) {}
  void Run() override;
  // Also ends the shot's wait for a decoded frame: a decoder that delivers no more would keep it
  // (and the pool's shutdown, which joins it) waiting for good.
  void Cancel() override;
  // The queue the shot waits on now (null: none); closed at once when the task is cancelled.
  void WatchQueue(std::shared_ptr<SourceFrameQueue> queue);

  // The device every shot renders on, made by the first worker that asks; never released.
  static GLDevice* GetDevice();

  TaskInfo info;
  void* userData;

 private:
  std::mutex queueMutex_;
  std::shared_ptr<SourceFrameQueue> queue_;  // guarded by queueMutex_
};

// Workers between minimum and maximum; a supervisor adds workers while the queue outgrows them
// and retires idle ones.
class ThreadPool {
 public:
  ThreadPool(int32_t minimum, int32_t maximum);
  // Stops and joins every thread; queued tasks are deleted unrun.
  ~ThreadPool();

  // Takes ownership; false (the task deleted unrun) once stopping.
  bool AddTask(Task* task);
  // Refuses further tasks, deletes the queued ones unrun and joins every thread: a running task
  // ends its run first. Idempotent.
  void Stop();

 private:
  void WorkerLoop();
  void SupervisorLoop();
  void StartWorkerLocked();

  std::deque<Task*> queue_;
  std::thread supervisor_;
  std::vector<std::thread> slots_;
  int32_t minimum_;
  int32_t maximum_;
  int32_t busy_ = 0;
  int32_t live_ = 0;
  int32_t toRetire_ = 0;
  std::mutex mutex_;
  std::condition_variable condition_;
  std::condition_variable supervisorWake_;
  std::atomic<bool> stop_{false};
};

// The shot of one request, on its worker.
void generateDecodeInfo(ImageTask* task);

}  // namespace screenshot

class DecodeManager {
 public:
  // The process-wide manager, made (with its pool) by the first call; never destroyed.
  static DecodeManager* Instance();
  // Cancels every request and stops the pool, waiting for the shots in flight; later requests
  // are refused. Does nothing when no manager was made.
  static void Shutdown();

  void addTask(TaskInfo info, void* userData);
  void CancelTasks(const std::shared_ptr<EnhanceTask>& task);

  // Requests filed and not yet finished, for tests.
  size_t PendingCount();

 private:
  DecodeManager();

  void Finished(const std::string& key, screenshot::Task* task);

  std::unique_ptr<screenshot::ThreadPool> pool_;
  std::map<std::string, std::set<screenshot::Task*>> books_;
  std::mutex booksMutex_;
};
