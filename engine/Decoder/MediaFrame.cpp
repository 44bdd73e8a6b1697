/*
 * Answers time queries from the explicit time when one is held, otherwise from the tick stamp
 * scaled by its time base.
 */
#include "Decoder/MediaFrame.h"

MediaFrame::MediaFrame(bool flag) : flag_(flag) {}

MediaFrame::~MediaFrame() = default;

std::shared_ptr<MediaFrame> MediaFrame::CreateEnd() { return std::make_shared<MediaFrame>(true); }

void MediaFrame::SetPts(const Rational& timeBase, int64_t pts) {
  timeBase_ = timeBase;
  pts_ = pts;
}

void MediaFrame::SetTime(const TimeKey& time) {
  // Allocated before locking, so the lock covers no more than a pointer swap.
  auto key = std::make_shared<TimeKey>(time);
  std::lock_guard<std::mutex> lock(timeMutex_);
  // The key it held is freed once the lock is let go.
  key.swap(timeKey_);
}

TimeKey MediaFrame::GetTime(bool ignoreTimeKey) const {
  if (!ignoreTimeKey) {
    std::lock_guard<std::mutex> lock(timeMutex_);
    if (timeKey_) return TimeKey(*timeKey_);
  }
  // Both terms become double before the division, which keeps the fraction: pts 45000 at 1/90000
  // gives 500 ms.
  double numerator = static_cast<double>(timeBase_.Numerator());
  double denominator = static_cast<double>(timeBase_.Denominator());
  return TimeKey(numerator / denominator * static_cast<double>(pts_) * 1000.0);
}
