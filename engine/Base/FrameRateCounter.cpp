/*
 * Counts ticks in a running window and in total, and turns each count into a rate from the clock's
 * readings. Start both begins and resumes; a pause is hidden by moving the start mark forward.
 */
#include "Base/FrameRateCounter.h"

#include "Base/Clock.h"

FrameRateCounter::FrameRateCounter() : FrameRateCounter(nullptr) {}

FrameRateCounter::FrameRateCounter(std::shared_ptr<Clock> clock)
    : clock_(Clock::OrMonotonic(std::move(clock))), windowStartNs_(clock_->NowNs()) {}

void FrameRateCounter::Reset() {
  totalCount_ = 0;
  started_ = false;
  startMark_ = 0;
  pauseMark_ = 0;
  paused_ = false;
  windowStartNs_ = clock_->NowNs();
  windowCount_ = 0;
  rate_ = 0.0;
}

void FrameRateCounter::Start() {
  if (paused_) {
    int64_t now = clock_->NowMs();
    // Pushes the start past the pause: started at 1000, paused at 4000 and resumed at 6000 gives
    // 3000, so at 7000 the elapsed time is 4000 ms.
    startMark_ += now - pauseMark_;
    pauseMark_ = 0;
    paused_ = false;
    windowCount_ = 0;
    windowStartNs_ = clock_->NowNs();
    return;
  }
  Reset();
  started_ = true;
  startMark_ = clock_->NowMs();
}

void FrameRateCounter::Pause() {
  if (paused_) return;
  pauseMark_ = clock_->NowMs();
  paused_ = true;
}

void FrameRateCounter::Tick() {
  if (paused_) return;
  ++totalCount_;
  ++windowCount_;
  int64_t now = clock_->NowNs();
  double seconds = static_cast<double>(now - windowStartNs_) / 1e9;
  if (seconds >= 1.0) {
    // Divides by the real window length: 50 ticks in 1.25 s give 40.
    rate_ = static_cast<double>(windowCount_) / seconds;
    windowCount_ = 0;
    windowStartNs_ = now;
  }
}

double FrameRateCounter::AverageRate() const {
  if (!started_) return 0.0;
  int64_t end = paused_ ? pauseMark_ : clock_->NowMs();
  if (end <= startMark_) return 0.0;
  return static_cast<double>(totalCount_) / static_cast<double>(end - startMark_) * 1000.0;
}
