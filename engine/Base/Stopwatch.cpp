/*
 * Keeps the reading as the distance between two marks on one clock: from startMark_ to now while
 * running, to pauseMark_ while paused.
 */
#include "Base/Stopwatch.h"

#include "Base/Clock.h"

Stopwatch::Stopwatch() : clock_(Clock::Monotonic()) {}

Stopwatch::Stopwatch(std::shared_ptr<Clock> clock) : clock_(Clock::OrMonotonic(std::move(clock))) {}

int64_t Stopwatch::Now() const { return clock_->NowMs(); }

void Stopwatch::Start() {
  if (paused_) {
    Resume();
  } else {
    startMark_ = Now();
  }
}

void Stopwatch::Resume() {
  if (!paused_) return;
  // Shifts the start by the paused span: started at 100, paused at 150, resumed at 400 gives 350,
  // so the reading is still 50.
  startMark_ += Now() - pauseMark_;
  paused_ = false;
}

void Stopwatch::Pause() {
  if (paused_) return;
  pauseMark_ = Now();
  paused_ = true;
}

void Stopwatch::ClearPause() { paused_ = false; }

void Stopwatch::SetElapsed(int64_t elapsedMs) {
  if (paused_) {
    pauseMark_ = startMark_ + elapsedMs;
  } else {
    pauseMark_ = Now();
    startMark_ = pauseMark_ - elapsedMs;
  }
}

int64_t Stopwatch::Elapsed() const { return paused_ ? pauseMark_ - startMark_ : Now() - startMark_; }
