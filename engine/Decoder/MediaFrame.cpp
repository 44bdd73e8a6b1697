#include "Decoder/MediaFrame.h"

MediaFrame::MediaFrame(bool flag) : flag_(flag) {}

MediaFrame::~MediaFrame() = default;

std::shared_ptr<MediaFrame> MediaFrame::CreateEnd() { return std::make_shared<MediaFrame>(true); }

void MediaFrame::SetPts(const Rational& timeBase, int64_t pts) {
  timeBase_ = timeBase;
  pts_ = pts;
}

void MediaFrame::SetTime(const TimeKey& time) { timeKey_ = std::make_shared<TimeKey>(time); }

TimeKey MediaFrame::GetTime(bool ignoreTimeKey) const {
  if (timeKey_ && !ignoreTimeKey) return TimeKey(*timeKey_);
  double numerator = static_cast<double>(timeBase_.Numerator());
  double denominator = static_cast<double>(timeBase_.Denominator());
  return TimeKey(numerator / denominator * static_cast<double>(pts_) * 1000.0);
}
