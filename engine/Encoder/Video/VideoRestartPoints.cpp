#include "Encoder/Video/VideoRestartPoints.h"

#include "Encoder/EncoderConfig.h"

bool VideoRestartPoints::Apply(EncoderConfig& config) {
  if (config.IsAnimatedImageFormat()) return false;
  switch (config.GetVideoCodec()) {
    case VIDEO_CODEC_H264:
    case VIDEO_CODEC_H265:
    case VIDEO_CODEC_AV1:
    case VIDEO_CODEC_VP9:
      return true;
    default:
      return false;
  }
}

bool VideoRestartPoints::OpensEncoder(int64_t frame, int fpsNum, int fpsDen) {
  if (frame <= 0 || fpsNum <= 0 || fpsDen <= 0) return false;
  // Frame n starts at n * den / num s; the points are where the interval it falls in changes.
  const int64_t perInterval = static_cast<int64_t>(fpsNum) * kIntervalMs;
  const auto interval = [&](int64_t n) { return n * fpsDen * 1000 / perInterval; };
  return interval(frame) != interval(frame - 1);
}
