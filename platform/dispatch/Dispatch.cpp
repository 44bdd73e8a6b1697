/*
 * Runs posted jobs in order, either on a queue's own thread or on the main thread when its owner
 * pumps. Both queues keep their jobs in a deque under a mutex and take one out at a time,
 * releasing the mutex before running it. Jobs go through one catching helper, so an exception
 * becomes a text to report and does not end the loop that ran the job.
 */
#include "dispatch/Dispatch.h"

#include <pthread.h>

#include <cstdio>
#include <optional>

namespace {

// The exception's text when the job threw.
std::optional<std::string> RunJobCatching(const std::function<void()>& job) {
  try {
    job();
  } catch (const std::exception& e) {
    // The text is copied because the exception object may be gone once the handler ends.
    return std::string(e.what());
  } catch (...) {
    return std::string("unknown exception");
  }
  return std::nullopt;
}

void ReportJobFailure(const char* queueName, const std::string& failure) {
  std::fprintf(stderr, "dispatch queue %s: a job threw: %s\n", queueName, failure.c_str());
}

void RunJob(const std::function<void()>& job, const char* queueName) {
  if (std::optional<std::string> failure = RunJobCatching(job)) ReportJobFailure(queueName, *failure);
}

}  // namespace

DispatchQueue::DispatchQueue(std::string name) : name_(std::move(name)), thread_([this] { Run(); }) {}

DispatchQueue::~DispatchQueue() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so that Run cannot test its condition, miss the change and then sleep
    // through the notification.
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void DispatchQueue::Async(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

// The queued lambda refers to locals of this call, which is sound because the call does not return
// before done is set. A throwing job is reported inside RunJob, so done is still set and the
// caller sees no exception.
void DispatchQueue::Sync(const std::function<void()>& job) {
  std::mutex doneMutex;
  std::condition_variable doneCondition;
  bool done = false;
  Async([&] {
    RunJob(job, name_.c_str());
    // Held through the notification: otherwise the waiting caller could wake, return and destroy
    // the condition variable while it is still being notified.
    std::lock_guard<std::mutex> lock(doneMutex);
    done = true;
    doneCondition.notify_all();
  });
  std::unique_lock<std::mutex> lock(doneMutex);
  doneCondition.wait(lock, [&] { return done; });
}

void DispatchQueue::WaitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  // An empty deque is not enough, as the last job leaves it before it runs.
  idle_.wait(lock, [&] { return jobs_.empty() && !running_; });
}

size_t DispatchQueue::Pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobs_.size() + (running_ ? 1 : 0);
}

void DispatchQueue::Run() {
  // The kernel keeps at most 15 bytes of a thread's name.
  pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
    // A stop with two jobs queued still runs both, and returns on the pass after them.
    if (jobs_.empty()) return;  // stop_ with nothing left
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    running_ = true;
    // Running unlocked lets a job call Async on its own queue.
    lock.unlock();
    RunJob(job, name_.c_str());
    job = nullptr;  // what the job captured goes before the queue counts as idle
    lock.lock();
    running_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
}

MainQueue::MainQueue() : mainThread_(std::this_thread::get_id()) {}

void MainQueue::Async(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  posted_.notify_all();
}

void MainQueue::RunOrAsync(std::function<void()> job) {
  // On the main thread the job overtakes those already queued.
  if (IsMainThread())
    RunCaught(job);
  else
    Async(std::move(job));
}

void MainQueue::SetFailureHandler(std::function<void(const std::string&)> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  failureHandler_ = std::move(handler);
}

void MainQueue::RunCaught(const std::function<void()>& job) {
  std::optional<std::string> failure = RunJobCatching(job);
  if (!failure) return;
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied so that the handler runs without the mutex and may itself post jobs or replace the
    // handler.
    handler = failureHandler_;
  }
  if (handler)
    handler(*failure);
  else
    ReportJobFailure("main", *failure);
}

size_t MainQueue::Pump() { return PumpFor(std::chrono::milliseconds::max()); }

bool MainQueue::Empty() {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobs_.empty();
}

size_t MainQueue::PumpFor(std::chrono::milliseconds budget) {
  const auto start = std::chrono::steady_clock::now();
  size_t ran = 0;
  for (;;) {
    // The maximum means no limit and is tested first, since converting it to the clock's finer
    // unit would overflow. With a 10 ms budget and jobs of 4 ms, the third starts at 8 ms and the
    // call returns 3 at 12 ms.
    if (ran > 0 && budget != std::chrono::milliseconds::max() && std::chrono::steady_clock::now() - start >= budget)
      return ran;
    std::function<void()> job;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (jobs_.empty()) return ran;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    RunCaught(job);
    ++ran;
  }
}

bool MainQueue::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    Pump();
    if (done()) return true;
    std::unique_lock<std::mutex> lock(mutex_);
    // Only a post or the deadline ends this wait, so a condition another thread makes true without
    // posting is noticed late.
    if (!posted_.wait_until(lock, end, [&] { return !jobs_.empty(); })) {
      // Pump takes the same mutex.
      lock.unlock();
      Pump();
      return done();
    }
  }
}
