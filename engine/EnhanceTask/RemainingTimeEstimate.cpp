#include "EnhanceTask/RemainingTimeEstimate.h"

#include <algorithm>

namespace {

// The pace is fitted over the last 20 s of reports once they span 5 s, from at most one sample
// every 50 ms (a fast pass reports every frame).
constexpr double kWindowMs = 20000;
constexpr double kMinimumSpanMs = 5000;
constexpr double kSampleSpacingMs = 50;
// How far above the countdown the measured time must be before the figure goes up: a run that
// slowed down by more than a seventh, not the jitter of a few frames.
constexpr double kRiseFactor = 1.15;
constexpr double kRiseMarginMs = 3000;

}  // namespace

double RemainingTimeEstimate::Measured(double nowMs) const {
  // Least squares of left over time, times taken from the oldest sample so the sums stay small.
  const double origin = samples_.front().first;
  const double n = static_cast<double>(samples_.size());
  double st = 0, sl = 0, stt = 0, stl = 0;
  for (const auto& [t, left] : samples_) {
    const double x = t - origin;
    st += x;
    sl += left;
    stt += x * x;
    stl += x * left;
  }
  const double denominator = n * stt - st * st;
  if (denominator <= 0) return -1;
  const double slope = (n * stl - st * sl) / denominator;  // timeline ms per wall ms, negative
  if (slope >= 0) return -1;                               // nothing got through: a stall
  const double leftNow = sl / n + slope * (nowMs - origin - st / n);
  return std::max(0.0, leftNow) / -slope;
}

double RemainingTimeEstimate::Next(double nowMs, double leftMs, double fallbackMs) {
  leftMs = std::max(0.0, leftMs);
  const double elapsedMs = shownMs_ < 0 ? 0 : std::max(0.0, nowMs - lastNowMs_);
  lastNowMs_ = nowMs;
  // The position never goes back within a run: a report from behind (the writer rewinds its
  // position when it ends a pass) is no sample of the pace.
  const bool behind = !samples_.empty() && leftMs > samples_.back().second;
  if (!behind && (samples_.empty() || nowMs - samples_.back().first >= kSampleSpacingMs))
    samples_.emplace_back(nowMs, leftMs);
  while (samples_.size() > 3 && nowMs - samples_[1].first >= kWindowMs) samples_.pop_front();
  const bool enough = samples_.size() >= 3 && samples_.back().first - samples_.front().first >= kMinimumSpanMs;
  double estimateMs = enough ? Measured(nowMs) : -1;
  if (estimateMs >= 0) measured_ = true;
  // Before a pace is known, the encoder's figure; during a stall, none.
  else if (!measured_) estimateMs = std::max(0.0, fallbackMs);
  if (shownMs_ < 0) return shownMs_ = std::max(0.0, estimateMs);
  const double countdownMs = std::max(0.0, shownMs_ - elapsedMs);
  if (estimateMs < 0) return shownMs_ = countdownMs;
  shownMs_ = estimateMs > countdownMs * kRiseFactor + kRiseMarginMs ? estimateMs : std::min(countdownMs, estimateMs);
  return shownMs_;
}
