#pragma once
// What a bench's effects need of a block without a real file: its duration and, for effects
// that read it, its video stream.

#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Decoder/VideoStream.h"

// A block of ms milliseconds played at constant speed.
class BenchBlockDuration : public BlockDuration {
 public:
  explicit BenchBlockDuration(double ms = 2000.0) : BlockDuration(TimeKey(ms), false, nullptr), ms_(ms) {}
  bool HasCurveSpeed() override { return false; }
  TimeKey GetPlayDuration() override { return TimeKey(ms_); }

 private:
  double ms_;
};

// A picture stream (no sound), of the given size when one is given.
class BenchVideoStream : public VideoStream {
 public:
  BenchVideoStream() = default;
  BenchVideoStream(int width, int height) {
    width_ = width;
    height_ = height;
  }
  bool IsAVStream() const override { return false; }
};
