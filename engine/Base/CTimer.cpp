#include "Base/CTimer.h"

#include <cstdlib>
#include <list>
#include <thread>
#include <vector>

#include "Base/Clock.h"
#include "Base/LogSink.h"
#include "Base/ThreadName.h"

namespace {

uint64_t SleepStepOf(int resolution) {
  switch (resolution) {
    case 0: return 1;
    case 1: return 10;
    case 2: return 100;
    default: return 1000;
  }
}

// The process's timer threads. Never destroyed: exit handlers and the threads themselves use it
// until the very end.
struct TimerThreads {
  struct Entry {
    std::thread thread;
    std::weak_ptr<CTimer> timer;
    bool ended = false;  // the thread has done all its work: joining it returns at once
  };
  // Guards entries; taken alone, never while a timer's mutex is held.
  std::mutex mutex;
  std::condition_variable ended;
  std::list<Entry> entries;

  // Joins the threads that have ended. mutex held.
  void ReapLocked() {
    for (auto it = entries.begin(); it != entries.end();) {
      if (!it->ended) {
        ++it;
        continue;
      }
      if (it->thread.joinable()) it->thread.join();
      it = entries.erase(it);
    }
  }
};

TimerThreads& Threads() {
  static TimerThreads* threads = new TimerThreads();
  return *threads;
}

// A thread still running at exit would run, or end, while the runtime and the libraries it
// calls are torn down: a timer thread that ended during the dynamic linker's finalisers freed
// memory twice. Exit handlers run in reverse order of registration, so this one, registered
// with the first timer, runs before every handler registered before it.
void EndTimersAtExit() {
  if (!CTimer::EndAll(std::chrono::seconds(2))) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Timer threads still run at exit: %zu", CTimer::ThreadCount());
  }
}

}  // namespace

std::shared_ptr<CTimer> CTimer::Create(const std::function<void()>& callback, int interval, bool singleShot,
                                       int resolution, std::shared_ptr<Clock> clock) {
  if (!callback) return nullptr;
  std::shared_ptr<CTimer> timer(new CTimer());
  timer->callback_ = callback;
  timer->interval_ = static_cast<uint32_t>(interval);
  timer->singleShot_ = singleShot;
  timer->sleepStep_ = SleepStepOf(resolution);
  const std::shared_ptr<Clock> monotonic = Clock::Monotonic();
  timer->clock_ = Clock::OrMonotonic(std::move(clock));
  timer->monotonic_ = timer->clock_ == monotonic;
  // After the statics above exist, so that they outlive the handler.
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(&EndTimersAtExit); });

  TimerThreads& threads = Threads();
  std::lock_guard<std::mutex> lock(threads.mutex);
  threads.ReapLocked();
  threads.entries.emplace_back();
  TimerThreads::Entry& entry = threads.entries.back();
  entry.timer = timer;
  try {
    entry.thread = std::thread([timer, &entry]() mutable {
      ThreadMain(std::move(timer));
      // The entry lives until it is reaped, which only happens once ended is set.
      TimerThreads& all = Threads();
      std::lock_guard<std::mutex> done(all.mutex);
      entry.ended = true;
      all.ended.notify_all();
    });
  } catch (...) {
    // The thread's copy of the pointer is dropped and the timer goes with ours.
    threads.entries.pop_back();
    throw;
  }
  return timer;
}

bool CTimer::EndAll(std::chrono::milliseconds timeout) {
  TimerThreads& threads = Threads();
  std::vector<std::shared_ptr<CTimer>> running;
  {
    std::lock_guard<std::mutex> lock(threads.mutex);
    for (TimerThreads::Entry& entry : threads.entries)
      if (std::shared_ptr<CTimer> timer = entry.timer.lock()) running.push_back(std::move(timer));
  }
  for (const std::shared_ptr<CTimer>& timer : running) timer->Interrupt();
  // Ours may be the last pointers: the threads must be free to end.
  running.clear();
  std::unique_lock<std::mutex> lock(threads.mutex);
  const bool all = threads.ended.wait_for(lock, timeout, [&] {
    for (const TimerThreads::Entry& entry : threads.entries)
      if (!entry.ended && entry.thread.get_id() != std::this_thread::get_id()) return false;
    return true;
  });
  threads.ReapLocked();
  return all;
}

size_t CTimer::ThreadCount() {
  TimerThreads& threads = Threads();
  std::lock_guard<std::mutex> lock(threads.mutex);
  return threads.entries.size();
}

void CTimer::ThreadMain(std::shared_ptr<CTimer> self) {
  Clock& clock = *self->clock_;
  int64_t start = clock.NowMs();
  SetCurrentThreadName("Timer");
  for (;;) {
    if (self->isInterrupted() || self.use_count() <= 1) break;
    int64_t now = clock.NowMs();
    if (now - start >= static_cast<int64_t>(self->interval_)) {
      start = now;
      if (self->callback_) self->callback_();
      if (self->singleShot_) break;
    }
    self->SleepStep();
  }
  {
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->finished_ = true;
    self->condition_.notify_all();
  }
}

void CTimer::SleepStep() {
  if (!monotonic_) {
    clock_->SleepForMs(static_cast<int64_t>(sleepStep_));
    return;
  }
  // The monotonic clock is the steady clock's: the wait ends with the step or the interruption.
  std::unique_lock<std::mutex> lock(mutex_);
  condition_.wait_for(lock, std::chrono::milliseconds(sleepStep_), [this] { return interrupted_; });
}

void CTimer::Interrupt() {
  std::lock_guard<std::mutex> lock(mutex_);
  interrupted_ = true;
  condition_.notify_all();
}

bool CTimer::isInterrupted() {
  std::lock_guard<std::mutex> lock(mutex_);
  return interrupted_;
}

void CTimer::WaitFinished() {
  std::unique_lock<std::mutex> lock(mutex_);
  condition_.wait(lock, [this] { return finished_; });
}
