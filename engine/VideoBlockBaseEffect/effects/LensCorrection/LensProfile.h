#pragma once
// The lens the correction assumes. It is built for the frame's video stream but is one fixed
// profile for now: the stream's content is not read.

#include <memory>

class VideoStream;

struct LensProfile {
  explicit LensProfile(const std::shared_ptr<VideoStream>& stream);

  // The first radial coefficient k1: -first / second * third / 1000 in single precision
  // (-0.19377033).
  float K1() const;

  float first = 122.6f;
  float second = 94.4f;
  float third = 149.2f;
};
