#pragma once
// VideoEncoderToolBox: the video encoder the writer makes for the VideoToolbox device. Its
// hardware encoders take semi-planar 10-bit input in place of the planar formats.

#include "Encoder/Video/VideoEncoder.h"

class VideoEncoderToolBox : public VideoEncoder {
 public:
  int EncoderKind() override { return 4; }
  bool TakesTextureFrames() override { return false; }
  int TargetPixelFormat() override;
};
