#include "Base/FrameRateCounter.h"

#include "Base/LogSink.h"

FrameRateCounter::FrameRateCounter() : windowStart_(std::chrono::steady_clock::now()) {}

void FrameRateCounter::Reset() {
  totalCount_ = 0;
  startMark_ = 0;
  pauseMark_ = 0;
  paused_ = false;
  windowStart_ = std::chrono::steady_clock::now();
  windowCount_ = 0;
  rate_ = 0.0;
}

void FrameRateCounter::Start() {
  if (paused_) {
    int64_t now = NowMilliseconds();
    startMark_ += now - pauseMark_;
    pauseMark_ = 0;
    paused_ = false;
    windowCount_ = 0;
    windowStart_ = std::chrono::steady_clock::now();
    return;
  }
  Reset();
  startMark_ = NowMilliseconds();
}

void FrameRateCounter::Pause() {
  if (paused_) return;
  pauseMark_ = NowMilliseconds();
  paused_ = true;
}

void FrameRateCounter::Tick() {
  if (paused_) return;
  ++totalCount_;
  ++windowCount_;
  auto now = std::chrono::steady_clock::now();
  double seconds =
      static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - windowStart_).count()) / 1e9;
  if (seconds >= 1.0) {
    rate_ = static_cast<double>(windowCount_) / seconds;
    windowCount_ = 0;
    windowStart_ = now;
  }
}

double FrameRateCounter::AverageRate() const {
  if (startMark_ == 0) return 0.0;
  int64_t end = paused_ ? pauseMark_ : NowMilliseconds();
  if (end <= startMark_) return 0.0;
  return static_cast<double>(totalCount_) / static_cast<double>(end - startMark_) * 1000.0;
}
