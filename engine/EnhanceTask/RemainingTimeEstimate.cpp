#include "EnhanceTask/RemainingTimeEstimate.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The pace of the last 20 s, or of the last 10 s where that puts the end a sixth sooner or more.
constexpr double kLongWindowMs = 20000;
constexpr double kShortWindowMs = 10000;
constexpr double kQuickerShare = 0.85;
// A window reaches back over 3 steps at least: a slow pass moves a frame every few seconds.
constexpr size_t kLeastSteps = 3;
// The first figure once the position has moved for 8 s, or over 5 steps for as long as the figure.
constexpr double kFirstFigureMs = 8000;
constexpr size_t kQuickPassSteps = 5;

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
  steps_.clear();
  firstMovedMs_ = -1;
}

double RemainingTimeEstimate::WindowEstimate(double nowMs, double windowMs) const {
  if (steps_.size() < 2) return -1;
  size_t from = 0;
  while (from + 1 < steps_.size() && steps_[from + 1].first <= nowMs - windowMs) ++from;
  from = std::min(from, steps_.size() - 1 - std::min(steps_.size() - 1, kLeastSteps));
  const auto& [fromMs, fromLeftMs] = steps_[from];
  const auto& [lastMs, lastLeftMs] = steps_.back();
  const double intervals = static_cast<double>(steps_.size() - 1 - from);
  if (intervals < 1 || lastMs <= fromMs) return -1;
  const double meanIntervalMs = (lastMs - fromMs) / intervals;
  // Counted from the latest step, or from a moment one interval ago once the next step is overdue.
  const double untilMs = std::max(lastMs, nowMs - meanIntervalMs);
  const double pace = (fromLeftMs - lastLeftMs) / (untilMs - fromMs);  // timeline ms per wall ms
  return std::max(0.0, lastLeftMs / pace - (nowMs - untilMs));
}

double RemainingTimeEstimate::Next(double nowMs, double leftMs, double laterMs) {
  const double elapsedMs = shownMs_ < 0 ? 0 : std::max(0.0, nowMs - lastNowMs_);
  lastNowMs_ = nowMs;
  // The work left never grows within a pass: a report from behind (the writer rewinds its position
  // when it ends a pass, and reports from several threads arrive out of order) counts as the
  // furthest point reached.
  leftMs = std::max(0.0, leftMs);
  // The pass's first report begins its steps: until 20 s in, its pace counts the wait for the first
  // frame (the models load), as the user's clock does.
  if (steps_.empty()) {
    steps_.emplace_back(nowMs, leftMs);
  } else if (leftMs < steps_.back().second) {
    steps_.emplace_back(nowMs, leftMs);
    if (firstMovedMs_ < 0) firstMovedMs_ = nowMs;
  }
  while (steps_.size() > kLeastSteps + 1 && nowMs - steps_[1].first >= kLongWindowMs) steps_.pop_front();

  const double longMs = WindowEstimate(nowMs, kLongWindowMs);
  const double shortMs = WindowEstimate(nowMs, kShortWindowMs);
  const double passMs = shortMs >= 0 && shortMs < longMs * kQuickerShare ? shortMs : longMs;
  const double movedMs = firstMovedMs_ < 0 ? 0 : steps_.back().first - firstMovedMs_;
  const bool held = passMs >= 0 && (movedMs >= kFirstFigureMs || (steps_.size() > kQuickPassSteps && movedMs >= passMs));
  if (held) return shownMs_ = passMs + std::max(0.0, laterMs);
  if (shownMs_ >= 0) shownMs_ = std::max(0.0, shownMs_ - elapsedMs);
  return shownMs_;
}
