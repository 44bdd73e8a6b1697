#include "EnhanceTask/RemainingTimeEstimate.h"

#include "Encoder/Video/VideoRestartPoints.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The pace of the last 20 s, or of the last 10 s where that puts the end a sixth sooner or more.
constexpr double kLongWindowMs = 20000;
constexpr double kShortWindowMs = 10000;
constexpr double kQuickerShare = 0.85;
// A wait on a step longer than 4 of the window's mean intervals and half a drain is a drain.
constexpr double kDrainIntervals = 4;
constexpr double kDrainShare = 0.5;
// The restart points: every 5 s of output from the export's start, which the position reaches a
// few frames before or after the encoder does.
constexpr double kRestartMs = VideoRestartPoints::kIntervalMs;
constexpr double kPastPointMs = 500;
// A window reaches back over 3 steps at least: a slow pass moves a frame every few seconds.
constexpr size_t kLeastSteps = 3;
// The first figure once the position has moved for 8 s, or over 5 steps for as long as the figure;
// with a restart point ahead, also once its drain is known or the pass is 14 s old.
constexpr double kFirstFigureMs = 8000;
constexpr double kFirstDrainWaitMs = 14000;
constexpr size_t kQuickPassSteps = 5;

// What a pass costs before it has begun, measured here on the CPU path of a shared 15-core machine
// from single passes of the shipped networks (320x240 interpolated to 50 fps, 640x360 SDR to HDR
// in HEVC): us per pixel of each frame it writes, and the time from its start to its first frame
// rate (1.3 and 1.8 s) with the hand-over from the pass before. Super-resolution, at 20 to 400 us
// a pixel with its model and the load, is always the first pass.
constexpr double kPixelUs[] = {25, 0.8, 0.17};
constexpr double kPassStartMs = 2000;

// The encoder's drain at a restart point, not a slow frame: a wait longer than kDrainIntervals of
// the steps' mean interval and kDrainShare of a drain.
bool IsDrainWait(double waitMs, double meanIntervalMs, double drainMs) {
  return drainMs > 0 && waitMs > kDrainIntervals * meanIntervalMs && waitMs > kDrainShare * drainMs;
}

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
  steps_.clear();
  firstLeftMs_ = -1;
  firstMovedMs_ = -1;
  drainMs_ = 0;
  drainWaitMs_ = 0;
  drainedToMs_ = 0;
}

RemainingTimeEstimate::Window RemainingTimeEstimate::WindowEstimate(double nowMs, double windowMs,
                                                                   double drainMs) const {
  if (steps_.size() < 2) return {};
  size_t from = 0;
  while (from + 1 < steps_.size() && steps_[from + 1].nowMs <= nowMs - windowMs) ++from;
  from = std::min(from, steps_.size() - 1 - std::min(steps_.size() - 1, kLeastSteps));
  const Step& first = steps_[from];
  const Step& last = steps_.back();
  const double intervals = static_cast<double>(steps_.size() - 1 - from);
  if (intervals < 1 || last.nowMs <= first.nowMs) return {};
  // The frames' time: a drain's wait counts for what it lasted beyond the drain, which the frames
  // made beside it (the quick steps after it) make up for.
  const double stepMs = (last.nowMs - first.nowMs) / intervals;
  double framesMs = 0;
  for (size_t i = from + 1; i < steps_.size(); ++i) {
    const double waitMs = steps_[i].nowMs - steps_[i - 1].nowMs;
    framesMs += IsDrainWait(waitMs, stepMs, drainMs) ? std::max(0.0, waitMs - drainMs) : waitMs;
  }
  if (framesMs <= 0) return {};
  const double meanIntervalMs = framesMs / intervals;
  // Counted down from the latest step; past one interval and a drain the next step is overdue, and
  // the wait beyond that slows the pace.
  const double waitedMs = nowMs - last.nowMs;
  const double overdueMs = std::max(0.0, waitedMs - meanIntervalMs - drainMs);
  const double pace = (first.leftMs - last.leftMs) / (framesMs + overdueMs);  // timeline ms per wall ms
  return {last.leftMs / pace, waitedMs - overdueMs};
}

double RemainingTimeEstimate::Next(double nowMs, double leftMs, double laterMs, double drainMs) {
  const double elapsedMs = shownMs_ < 0 ? 0 : std::max(0.0, nowMs - lastNowMs_);
  lastNowMs_ = nowMs;
  drainMs = std::max(0.0, drainMs);
  // The work left never grows within a pass: a report from behind (the writer rewinds its position
  // when it ends a pass, and reports from several threads arrive out of order) counts as the
  // furthest point reached.
  leftMs = std::max(0.0, leftMs);
  // The pass's first report begins its steps: until 20 s in, its pace counts the wait for the first
  // frame (the models load), as the user's clock does.
  if (steps_.empty()) {
    steps_.push_back({nowMs, leftMs});
    firstNowMs_ = nowMs;
    firstLeftMs_ = leftMs;
  } else if (leftMs < steps_.back().leftMs) {
    // A wait at a restart point: the final flush, with no frames made beside it, takes as long.
    const double waitMs = nowMs - steps_.back().nowMs;
    const double meanIntervalMs = (steps_.back().nowMs - steps_.front().nowMs) / static_cast<double>(steps_.size());
    if (IsDrainWait(waitMs, meanIntervalMs, drainMs)) {
      drainWaitMs_ = drainWaitMs_ > 0 ? (drainWaitMs_ + waitMs) / 2 : waitMs;
      drainedToMs_ = firstLeftMs_ - steps_.back().leftMs + kPastPointMs;
    }
    steps_.push_back({nowMs, leftMs});
    if (firstMovedMs_ < 0) firstMovedMs_ = nowMs;
    // Taken while the position moves: during the final flush the encoder counts its figure down.
    drainMs_ = drainMs;
  }
  while (steps_.size() > kLeastSteps + 1 && nowMs - steps_[1].nowMs >= kLongWindowMs) steps_.pop_front();

  const Window longer = WindowEstimate(nowMs, kLongWindowMs, drainMs_);
  const Window shorter = WindowEstimate(nowMs, kShortWindowMs, drainMs_);
  const bool quicker = shorter.framesMs >= 0 && shorter.framesMs < longer.framesMs * kQuickerShare;
  const Window& window = quicker ? shorter : longer;
  const double doneMs = firstLeftMs_ - steps_.back().leftMs;
  const double movedMs = firstMovedMs_ < 0 ? 0 : steps_.back().nowMs - firstMovedMs_;
  // Past the first point without a drain, the encoder does not restart; a point the pace reaches
  // after 14 s is not waited for.
  const bool drainKnown = drainMs_ > 0 || firstLeftMs_ <= kRestartMs || doneMs > kRestartMs + 2 * kPastPointMs ||
                          nowMs - firstNowMs_ >= kFirstDrainWaitMs ||
                          movedMs * kRestartMs > doneMs * kFirstDrainWaitMs;
  const bool held = window.framesMs >= 0 && drainKnown &&
                    (movedMs >= kFirstFigureMs || (steps_.size() > kQuickPassSteps && movedMs >= window.framesMs));
  if (held) {
    // The final flush, and a drain at each point ahead or just passed (the position runs a few
    // frames ahead of the encoder).
    double drainsMs = 0;
    if (drainMs_ > 0) {
      drainsMs = std::max(drainMs_, drainWaitMs_);
      const double lastPoint = std::ceil(firstLeftMs_ / kRestartMs) - 1;
      const double drainedMs = std::max({0.0, doneMs - kPastPointMs, drainedToMs_});
      const double nextPoint = std::floor(drainedMs / kRestartMs) + 1;
      drainsMs += std::max(0.0, lastPoint - nextPoint + 1) * drainMs_;
    }
    return shownMs_ = std::max(0.0, window.framesMs + drainsMs - window.waitedMs) + std::max(0.0, laterMs);
  }
  if (shownMs_ >= 0) shownMs_ = std::max(0.0, shownMs_ - elapsedMs);
  return shownMs_;
}
