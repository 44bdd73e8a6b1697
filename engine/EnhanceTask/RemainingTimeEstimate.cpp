#include "EnhanceTask/RemainingTimeEstimate.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The position is fitted over the last 20 s of reports once they span 5 s, from at most one
// sample every 50 ms (a fast pass reports every frame).
constexpr double kWindowMs = 20000;
constexpr double kMinimumSpanMs = 5000;
constexpr double kSampleSpacingMs = 50;
// The frame rate's pace is taken over 20 s and at least a dozen frames: a slow run gives one frame
// every few seconds, and four of them tell little; never more than the last 2 min.
constexpr double kPaceFrames = 12;
constexpr double kRateKeepMs = 120000;
// A report's frame rate stands for the two frames after it (2 s at least), not for a pause between
// passes.
constexpr double kRateHoldFrames = 2;
constexpr double kRateHoldMs = 2000;
// Only a fifth below the run's mean frame rate has the run slowed down. Above every estimate of the
// last 30 s the figure comes down to the highest of them, so a speed that has risen and held brings
// it down within half a minute, and a dip of the estimate never does: following every dip would
// leave the figure at the low edge of its jitter, which it then has to climb back from. Only far
// above both estimates (by more than 30 %: a much faster pass has begun, or the machine was freed)
// it comes down at once.
constexpr double kSlowedFactor = 0.8;
constexpr double kSustainedMs = 30000;
constexpr double kFallFactor = 0.7;
constexpr double kRiseMarginMs = 3000;
constexpr double kMinimumFps = 0.01;
constexpr double kSlowedForMs = 4000;
// A figure short of every estimate for 25 s (and longer than the frame rate's window) by a tenth
// and a second rises to the lowest of them; what was agreed is kept that long.
constexpr double kRiseShare = 0.1;
constexpr double kRiseBeyondMs = 1000;
constexpr double kRiseHoldMs = 25000;
constexpr double kRiseHoldWindows = 1.25;
constexpr double kAgreedKeepMs = 180000;
// A figure above every estimate of 15 s by a twentieth and a second comes down to the highest of
// them: a pass whose first seconds went slower than the rest (the models warming up, the encoder's
// first pictures held back) gave a first figure that would otherwise stay that many seconds high
// until the 30 s rule above, near the end of a short task.
constexpr double kFallHoldMs = 15000;
constexpr double kFallShare = 0.05;
// A first figure once the estimates of 5 s have stayed within a fifth of each other.
constexpr double kHoldMs = 5000;
constexpr double kHoldSpread = 0.2;
// For 10 s after the first figure it counts down only as far as the two estimates, where they
// agree, have come down: the first frames of a pass often go quicker than the rest, and a first
// figure taken from them would otherwise keep that error, in seconds, to the end. It never climbs.
constexpr double kSettleMs = 10000;

// What a pass costs before it has begun, measured here on the CPU path of a shared 15-core machine
// from single passes of the shipped networks (320x240 interpolated to 50 fps, 640x360 SDR to HDR
// in HEVC): us per pixel of each frame it writes, and the time from its start to its first frame
// rate (1.3 and 1.8 s) with the hand-over from the pass before. Super-resolution, at 20 to 400 us
// a pixel with its model and the load, is always the first pass.
constexpr double kPixelUs[] = {25, 0.8, 0.17};
constexpr double kPassStartMs = 2000;

}  // namespace

double LaterPassesMs(const std::vector<PassWork>& passes, size_t current, double clipMs) {
  double ms = 0;
  for (size_t i = current + 1; i < passes.size(); ++i) {
    const PassWork& pass = passes[i];
    const double pixelUs = pass.stage >= 0 && pass.stage < 3 ? kPixelUs[pass.stage] : 0;
    ms += kPassStartMs + std::max(0.0, clipMs) / 1000 * pass.framesPerSecond * pass.pixels * pixelUs / 1000;
  }
  return ms;
}

void RemainingTimeEstimate::NewPass() {
  samples_.clear();
  rates_.clear();
  agreed_.clear();
  held_.clear();
  pacedMs_ = coveredMs_ = 0;
  lowestLeftMs_ = -1;
  lastFastMs_ = 0;
  rejoining_ = shownMs_ >= 0;
}

double RemainingTimeEstimate::PositionEstimate(double nowMs) const {
  if (samples_.size() < 3 || samples_.back().first - samples_.front().first < kMinimumSpanMs) return -1;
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

double RemainingTimeEstimate::Covered(size_t i, double nowMs) const {
  const Rate& rate = rates_[i];
  const double until = i + 1 < rates_.size() ? rates_[i + 1].atMs : nowMs;
  const double holdMs = std::max(kRateHoldMs, kRateHoldFrames * 1000 / rate.fps);
  return std::max(0.0, std::min(until, rate.atMs + holdMs) - rate.atMs);
}

double RemainingTimeEstimate::WindowPace(double nowMs, double* fromMs) const {
  double paced = 0, covered = 0, frames = 0;
  if (fromMs) *fromMs = nowMs;
  for (size_t i = rates_.size(); i-- > 0;) {
    const double ms = Covered(i, nowMs);
    paced += rates_[i].pace * ms;
    covered += ms;
    frames += rates_[i].fps * ms / 1000;
    if (fromMs) *fromMs = rates_[i].atMs;
    if (nowMs - rates_[i].atMs >= kWindowMs && frames >= kPaceFrames) break;
  }
  if (covered > 0) return paced / covered;
  return rates_.empty() ? 0 : rates_.back().pace;
}

double RemainingTimeEstimate::MeanPace(double nowMs) const {
  if (rates_.empty()) return 0;
  const double ms = Covered(rates_.size() - 1, nowMs);
  const double covered = coveredMs_ + ms;
  return covered > 0 ? (pacedMs_ + rates_.back().pace * ms) / covered : rates_.back().pace;
}

double RemainingTimeEstimate::SustainedAgreed(double nowMs) const {
  if (agreed_.empty() || nowMs - agreed_.front().atMs < kSustainedMs) return -1;
  std::vector<double> counted;
  counted.reserve(agreed_.size());
  for (const Agreement& a : agreed_) {
    if (nowMs - a.atMs > kSustainedMs) continue;
    if (a.highMs < 0) return -1;  // a moment without both estimates: nothing to agree on
    counted.push_back(std::max(0.0, a.highMs - (nowMs - a.atMs)));
  }
  // The middle one, not the highest: the highest of half a minute of a jittering frame rate
  // stays well above the time left.
  std::nth_element(counted.begin(), counted.begin() + counted.size() / 2, counted.end());
  return counted[counted.size() / 2];
}

double RemainingTimeEstimate::CountedDownOver(double nowMs, double holdMs, bool high) const {
  if (agreed_.empty() || nowMs - agreed_.front().atMs < holdMs) return -1;
  double extreme = -1;
  for (const Agreement& a : agreed_) {
    if (nowMs - a.atMs > holdMs) continue;
    const double ms = high ? a.highMs : a.lowMs;
    if (ms < 0) return -1;
    const double counted = std::max(0.0, ms - (nowMs - a.atMs));
    extreme = extreme < 0 ? counted : high ? std::max(extreme, counted) : std::min(extreme, counted);
  }
  return extreme;
}

double RemainingTimeEstimate::SustainedHigh(double nowMs) const { return CountedDownOver(nowMs, kFallHoldMs, true); }

double RemainingTimeEstimate::SustainedLow(double nowMs) const {
  // As long as the frame rate's pace takes to forget a frame or two, and longer than the 20 s a
  // dip lifts the estimates for.
  return CountedDownOver(nowMs, std::max(kRiseHoldMs, kRiseHoldWindows * (nowMs - windowFromMs_)), false);
}

bool RemainingTimeEstimate::Held(double nowMs, double estimateMs) {
  if (held_.empty() || estimateMs < 0) {
    held_.clear();
    if (estimateMs >= 0) held_.emplace_back(nowMs, estimateMs);
    return false;
  }
  if (nowMs - held_.back().first >= kSampleSpacingMs) held_.emplace_back(nowMs, estimateMs);
  while (held_.size() > 1 && nowMs - held_[1].first >= kHoldMs) held_.pop_front();
  if (nowMs - held_.front().first < kHoldMs) return false;
  for (const auto& [at, ms] : held_) {
    const double then = std::max(0.0, ms - (nowMs - at));
    if (std::abs(then - estimateMs) > kHoldSpread * std::max(then, estimateMs)) return false;
  }
  return true;
}

void RemainingTimeEstimate::NoteAgreement(double nowMs, double estimateMs, double positionMs) {
  const bool both = estimateMs >= 0 && positionMs >= 0;
  const double highMs = both ? std::max(estimateMs, positionMs) : -1;
  const double lowMs = both ? std::min(estimateMs, positionMs) : -1;
  if (!agreed_.empty() && nowMs - agreed_.back().atMs < kSampleSpacingMs) {
    // One entry per spacing: the higher high and the lower low, the older counted down to now.
    Agreement& last = agreed_.back();
    const double since = nowMs - last.atMs;
    last.highMs = last.highMs < 0 || highMs < 0 ? -1 : std::max(highMs, last.highMs - since);
    last.lowMs = last.lowMs < 0 || lowMs < 0 ? -1 : std::min(lowMs, std::max(0.0, last.lowMs - since));
    last.atMs = nowMs;
  } else {
    agreed_.push_back({nowMs, highMs, lowMs});
  }
  while (agreed_.size() > 1 && nowMs - agreed_[1].atMs >= kAgreedKeepMs) agreed_.pop_front();
}

double RemainingTimeEstimate::Next(double nowMs, double leftMs, double fps, double frameMs, double laterMs) {
  // The job left never grows within a run: a report from behind (the writer rewinds its position
  // when it ends a pass, and reports from several threads arrive out of order) counts as the
  // furthest point reached.
  leftMs = std::max(0.0, leftMs);
  lowestLeftMs_ = lowestLeftMs_ < 0 ? leftMs : std::min(lowestLeftMs_, leftMs);
  leftMs = lowestLeftMs_;
  const double elapsedMs = shownMs_ < 0 ? 0 : std::max(0.0, nowMs - lastNowMs_);
  lastNowMs_ = nowMs;

  // Until the position first moves (the models load, the first frame is under way) only its
  // latest report counts: the wait is no part of the pace.
  if (!samples_.empty() && samples_.front().second <= leftMs) samples_.clear();
  if (samples_.empty() || nowMs - samples_.back().first >= kSampleSpacingMs) samples_.emplace_back(nowMs, leftMs);
  while (samples_.size() > 3 && nowMs - samples_[1].first >= kWindowMs) samples_.pop_front();
  if (fps > kMinimumFps && frameMs > 0) {
    if (!rates_.empty()) {
      const double ms = Covered(rates_.size() - 1, nowMs);
      pacedMs_ += rates_.back().pace * ms;
      coveredMs_ += ms;
    }
    rates_.push_back({nowMs, fps, fps * frameMs / 1000});
    while (rates_.size() > 1 && nowMs - rates_[1].atMs >= kRateKeepMs) rates_.pop_front();
  }

  laterMs = std::max(0.0, laterMs);
  const double pace = WindowPace(nowMs, &windowFromMs_);
  const double estimateMs = pace > 0 ? leftMs / pace + laterMs : -1;
  const double passPositionMs = PositionEstimate(nowMs);
  const double positionMs = passPositionMs >= 0 ? passPositionMs + laterMs : -1;
  if (shownMs_ < 0 || rejoining_) {
    // No figure until the estimates have agreed for a few seconds: a pass that has just begun
    // gives figures many times the truth.
    // And, once the position has a pace, until the two agree. Meanwhile a later pass counts down
    // the figure its guess gave.
    double waitMs = -1;
    if (shownMs_ >= 0) waitMs = shownMs_ = std::max(0.0, shownMs_ - elapsedMs);
    if (!Held(nowMs, estimateMs)) return waitMs;
    if (positionMs >= 0 && std::abs(positionMs - estimateMs) > kHoldSpread * std::max(positionMs, estimateMs))
      return waitMs;
    held_.clear();
    // The lower of the two: both still hold the pass's first seconds, more often slower than the
    // rest than quicker, and a short figure rises once the estimates stay above it.
    const double heldMs = positionMs >= 0 ? std::min(positionMs, estimateMs) : estimateMs;
    if (rejoining_) {
      rejoining_ = false;
      // The guess stands unless both of the pass's own estimates are far from it, as far as they
      // must be to bring the figure down at once: in its first seconds a pass often goes slower or
      // quicker than it will.
      const double lowMs = positionMs >= 0 ? std::min(positionMs, estimateMs) : estimateMs;
      const double highMs = std::max(positionMs, estimateMs);
      if (lowMs * kFallFactor <= waitMs && highMs >= waitMs * kFallFactor) return waitMs;
    }
    firstShownMs_ = nowMs;
    return shownMs_ = heldMs;
  }
  const double countdownMs = std::max(0.0, shownMs_ - elapsedMs);
  if (estimateMs < 0) return shownMs_ = countdownMs;
  // The figure leaves the countdown only when the position agrees, and by the smaller step.
  NoteAgreement(nowMs, estimateMs, positionMs);
  if (nowMs - firstShownMs_ < kSettleMs && positionMs >= 0 &&
      std::abs(positionMs - estimateMs) <= kHoldSpread * std::max(positionMs, estimateMs))
    return shownMs_ = std::min(shownMs_, std::max(countdownMs, std::min(positionMs, estimateMs)));
  if (positionMs >= 0 && std::max(estimateMs, positionMs) < countdownMs * kFallFactor)
    return shownMs_ = std::max(estimateMs, positionMs);
  // Slowed down: the window's pace and every frame rate of the last seconds a fifth below the
  // run's mean. A dip of a moment is no slower run.
  const double meanPace = MeanPace(nowMs);
  if (!rates_.empty() && rates_.back().atMs == nowMs && rates_.back().pace >= meanPace * kSlowedFactor)
    lastFastMs_ = nowMs;
  const bool slowed = pace < meanPace * kSlowedFactor && nowMs - lastFastMs_ >= kSlowedForMs;
  if (slowed && positionMs > countdownMs + kRiseMarginMs && estimateMs > countdownMs + kRiseMarginMs) {
    // What was agreed before the run slowed down would bring the figure straight back down.
    agreed_.clear();
    return shownMs_ = std::min(estimateMs, positionMs);
  }
  const double sustainedMs = SustainedAgreed(nowMs);
  if (sustainedMs >= 0 && sustainedMs < countdownMs) {
    // Not below what both say now: estimates from a quicker stretch of those 30 s, counted down,
    // would otherwise take the figure under a pace that has since settled, where it stays until
    // the slow rise below lifts it.
    const double nowLowMs = positionMs >= 0 ? std::min(estimateMs, positionMs) : sustainedMs;
    return shownMs_ = std::min(countdownMs, std::max(sustainedMs, nowLowMs));
  }
  const double highMs = SustainedHigh(nowMs);
  if (highMs >= 0 && highMs < countdownMs * (1 - kFallShare) - kRiseBeyondMs) return shownMs_ = highMs;
  // Both estimates above the figure for a while: the run is slower than the figure took it for, by
  // less than the fifth that counts as slowed (the first frames of a pass often go quicker). A dip
  // of a few seconds lifts them for their 20 s window only.
  const double lowMs = SustainedLow(nowMs);
  if (lowMs > countdownMs * (1 + kRiseShare) + kRiseBeyondMs) return shownMs_ = lowMs;
  return shownMs_ = countdownMs;
}
