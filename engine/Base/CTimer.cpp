#include "Base/CTimer.h"

#include <thread>

#include "Base/Clock.h"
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
}  // namespace

std::shared_ptr<CTimer> CTimer::Create(const std::function<void()>& callback, int interval, bool singleShot,
                                       int resolution, std::shared_ptr<Clock> clock) {
  if (!callback) return nullptr;
  std::shared_ptr<CTimer> timer(new CTimer());
  timer->callback_ = callback;
  timer->interval_ = static_cast<uint32_t>(interval);
  timer->singleShot_ = singleShot;
  timer->sleepStep_ = SleepStepOf(resolution);
  timer->clock_ = Clock::OrMonotonic(std::move(clock));
  // Should the thread not start, its copy of the pointer is dropped and the timer goes with ours.
  std::thread(&CTimer::ThreadMain, timer).detach();
  return timer;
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
    clock.SleepForMs(static_cast<int64_t>(self->sleepStep_));
  }
  {
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->finished_ = true;
    self->condition_.notify_all();
  }
}

void CTimer::Interrupt() {
  std::lock_guard<std::mutex> lock(mutex_);
  interrupted_ = true;
}

bool CTimer::isInterrupted() {
  std::lock_guard<std::mutex> lock(mutex_);
  return interrupted_;
}

void CTimer::WaitFinished() {
  std::unique_lock<std::mutex> lock(mutex_);
  condition_.wait(lock, [this] { return finished_; });
}
