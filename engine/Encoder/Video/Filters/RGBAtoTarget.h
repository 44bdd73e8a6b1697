#pragma once
// RGBAtoTarget: the GL read-back in front of the video encoder. Each rendered RGBA (or
// half-float HDR) frame is mirrored top to bottom into a work texture, converted plane by plane
// into the target pixel format on the GPU (colour matrix, PQ for HDR, bit-depth scaling, chroma
// subsampling) and read back as an FFmpeg frame carrying the input's time. A frame without a
// texture gives an empty result: the end mark for everything downstream.

#include "Encoder/Video/Filters/VideoEncoderFilter.h"

class RGBAtoTarget : public VideoEncoderFilter {
 public:
  RGBAtoTarget();
  ~RGBAtoTarget() override;

  std::shared_ptr<MediaFrame> Process(std::shared_ptr<MediaFrame> frame) override;
};
