/*
 * Runs a subclass's Run on one system thread and lets other threads start, end, feed and wait for
 * it. Start hands control to ThreadMain, which clears running_ under the mutex once Run is over;
 * RequestEnd, Join and JoinFor wait for that flag and only then join. Inside Run, WaitForWork
 * gives up the mutex while it sleeps, and that is when an owner can change shared state or see the
 * worker idle. Code that acquires the mutex to read or change state also records itself in
 * holder_, which WakeWaiters relies on.
 */
#include "SecureThread/SecureThread.h"

#include <exception>
#include <system_error>
#include <utility>

#include "Base/LogSink.h"
#include "Base/ThreadName.h"
#include "SecureThread/SecureThreadTesting.h"

namespace {
// Zero means no failure is armed. Each thread has its own value, so arming it cannot disturb a
// Start made on another thread.
thread_local int t_failNextThreadCreation = 0;
}  // namespace

void SecureThreadTesting::FailNextThreadCreation(int errorCode) { t_failNextThreadCreation = errorCode; }

// Holds mutex_ and records the holder, so that WakeWaiters on the same thread does not try
// to take the mutex again.
class SecureThread::HeldLock {
 public:
  explicit HeldLock(SecureThread& owner) : owner_(owner), lock_(owner.mutex_) {
    owner_.holder_.store(std::this_thread::get_id());
  }
  // The body runs before lock_ is destroyed, so holder_ is cleared while the mutex is still held
  // and cannot wipe out the id of the next holder.
  ~HeldLock() { owner_.holder_.store(std::thread::id()); }

  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  template <typename Predicate>
  void Wait(Predicate predicate) {
    const std::thread::id me = std::this_thread::get_id();
    // Another thread may have held the mutex meanwhile: claim it again on every wake-up.
    owner_.condition_.wait(lock_, [&] {
      owner_.holder_.store(me);
      return predicate();
    });
  }

  template <typename Predicate>
  bool WaitFor(std::chrono::milliseconds timeout, Predicate predicate) {
    const std::thread::id me = std::this_thread::get_id();
    // The result is the predicate's last value, tested with the mutex held again, so a condition
    // that comes true just as the timeout expires still counts as met.
    return owner_.condition_.wait_for(lock_, timeout, [&] {
      owner_.holder_.store(me);
      return predicate();
    });
  }

 private:
  SecureThread& owner_;
  std::unique_lock<std::mutex> lock_;
};

SecureThread::SecureThread() = default;

SecureThread::~SecureThread() = default;

bool SecureThread::Start(const char* name, std::function<void()> callback) {
  std::string requested = name != nullptr ? name : "";
  {
    HeldLock lock(*this);
    if (!exitRequested_) {
      if (callback) {
        callback();
        condition_.notify_all();
      }
      // The callback has already run and waiters were notified, so input it handed over reaches
      // the worker that is already running.
      if (running_) return false;
      name_ = requested;
      running_ = true;
      stopRequested_ = false;
      // A thread that ended by itself is still joinable, and assigning a new std::thread over a
      // joinable one would terminate the process. With running_ false the old thread has already
      // released the mutex, so joining under it cannot deadlock.
      if (thread_.joinable()) thread_.join();
      try {
        // The exchange disarms the hook as it is read, so one armed failure affects a single
        // creation attempt.
        if (int code = std::exchange(t_failNextThreadCreation, 0); code != 0) {
          throw std::system_error(code, std::generic_category(), "thread creation refused");
        }
        thread_ = std::thread(&SecureThread::ThreadMain, this);
      } catch (...) {
        // No thread runs: waiters must not wait for an end that never comes.
        running_ = false;
        condition_.notify_all();
        throw;
      }
      return true;
    }
  }
  // Logged after the mutex is released.
  LogPrint(LOG_WARN, __FILE__, __LINE__, "Start Thread Failed: %s", requested.c_str());
  return false;
}

void SecureThread::ThreadMain() {
  // name_ was written before this thread was created and does not change while it runs.
  SetCurrentThreadName(name_);
  // An exception that left the thread function would terminate the process; caught here, it ends
  // only this worker, and running_ is still cleared below.
  try {
    Run();
  } catch (const std::exception& e) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Thread %s ended by an exception: %s", name_.c_str(), e.what());
  } catch (...) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Thread %s ended by an unknown exception", name_.c_str());
  }
  HeldLock lock(*this);
  running_ = false;
  condition_.notify_all();
}

void SecureThread::RequestEnd(bool exit, bool wait, const std::function<void()>& callback) {
  HeldLock lock(*this);
  if (exit) {
    exitRequested_ = true;
  } else {
    stopRequested_ = true;
  }
  condition_.notify_all();
  if (!wait) return;
  // The wait releases the mutex, which the worker needs to leave WaitForWork and to clear
  // running_. Joining first, with the mutex held, would deadlock.
  lock.Wait([this] { return !running_; });
  if (thread_.joinable()) thread_.join();
  if (callback) callback();
}

void SecureThread::Stop(bool wait, std::function<void()> callback) { RequestEnd(false, wait, callback); }

void SecureThread::Exit(bool wait, std::function<void()> callback) { RequestEnd(true, wait, callback); }

void SecureThread::Join() {
  HeldLock lock(*this);
  lock.Wait([this] { return !running_; });
  if (thread_.joinable()) thread_.join();
}

bool SecureThread::JoinFor(std::chrono::milliseconds timeout) {
  HeldLock lock(*this);
  if (!lock.WaitFor(timeout, [this] { return !running_; })) return false;
  if (thread_.joinable()) thread_.join();
  return true;
}

void SecureThread::Detach() {
  HeldLock lock(*this);
  // Afterwards the thread is no longer joinable, so the joins elsewhere skip it, while running_
  // still tells when it ends.
  if (thread_.joinable()) thread_.detach();
}

bool SecureThread::WaitForWork() {
  HeldLock lock(*this);
  waiting_ = true;
  condition_.notify_all();  // an owner in WaitUntilIdle may be waiting for this
  lock.Wait([this] { return ShouldWake() || HasWork(); });
  // Cleared under the same hold of the mutex in which CanContinue takes the unit, so WaitUntilIdle
  // cannot see an empty input and call the worker idle while that unit is still to be handled.
  waiting_ = false;
  // An end request wins over waiting input: units not yet taken stay where they are.
  if (ShouldWake()) return false;
  return CanContinue();
}

void SecureThread::WaitUntilIdle() {
  HeldLock lock(*this);
  lock.Wait([this] { return ShouldWake() || (waiting_ && !HasWork()); });
}

bool SecureThread::IsRunning() {
  HeldLock lock(*this);
  if (!running_ && thread_.joinable()) thread_.join();
  return running_;
}

bool SecureThread::IsBusy() {
  HeldLock lock(*this);
  if (!running_) return false;
  // The worker may not yet have woken for input that has already arrived, so that input counts as
  // busy.
  if (waiting_) return HasWork();
  return true;
}

bool SecureThread::IsFinished() {
  HeldLock lock(*this);
  return !running_;
}

bool SecureThread::IsStopRequested() {
  HeldLock lock(*this);
  return stopRequested_ || exitRequested_;
}

bool SecureThread::IsExitRequested() {
  HeldLock lock(*this);
  return exitRequested_;
}

std::string SecureThread::GetName() {
  HeldLock lock(*this);
  return name_;
}

void SecureThread::Lock() {
  mutex_.lock();
  holder_.store(std::this_thread::get_id());
}

void SecureThread::UnlockAndNotify() {
  // Must come before the unlock: afterwards another thread may already have stored its own id
  // here.
  holder_.store(std::thread::id());
  mutex_.unlock();
  condition_.notify_all();
}

void SecureThread::NotifyAll() { condition_.notify_all(); }

void SecureThread::WakeWaiters() {
  // Only this thread ever stores its own id, so the comparison is reliable without the mutex.
  // Locking a std::mutex again on the thread that holds it would be undefined behaviour.
  if (holder_.load() != std::this_thread::get_id()) {
    // A waiter that tested its condition before our change still holds the mutex until it
    // waits; passing through the mutex makes the notification reach it.
    std::lock_guard<std::mutex> pass(mutex_);
  }
  condition_.notify_all();
}

bool SecureThread::ShouldWake() { return exitRequested_ || !running_ || stopRequested_; }

// With this default WaitForWork does not block, so a subclass that should sleep without input has
// to override it.
bool SecureThread::HasWork() { return true; }

bool SecureThread::CanContinue() { return true; }

void SecureThread::WaitLocked(const std::function<bool()>& predicate) {
  // Adopts the mutex the caller took with Lock, because the condition variable needs a unique_lock
  // to release and retake it.
  std::unique_lock<std::mutex> lock(mutex_, std::adopt_lock);
  const std::thread::id me = std::this_thread::get_id();
  condition_.wait(lock, [&] {
    holder_.store(me);
    return predicate();
  });
  holder_.store(me);
  lock.release();  // still held: the caller releases it with UnlockAndNotify
}
