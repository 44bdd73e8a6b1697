#pragma once
// The colour description of an FFmpeg video stream: ColorParameter filled from the container's
// codec parameters, the first packet's and first frame's side data, or a still image's ICC
// profile. Saved and read exactly as its base.
//
// Threads: as ColorParameter; filled by the thread that opens the file.

#include <cstdint>

#include "Decoder/ColorParameter.h"

struct AVContentLightMetadata;
struct AVMasteringDisplayMetadata;

class FFmpegColorParameter : public ColorParameter {
 public:
  FFmpegColorParameter();
  ~FFmpegColorParameter() override;

  void SetImage(bool image) { isImage_ = image; }
  // FFmpeg's numbering, stored unchanged.
  void SetCodes(int range, int space, int primaries, int transfer);
  void SetColorRange(int range) { colorRange_ = range; }
  void SetColorSpace(int space) { colorSpace_ = space; }
  void SetColorPrimaries(int primaries) { colorPrimaries_ = primaries; }
  void SetTransferCharacteristic(int transfer) { transferCharacteristic_ = transfer; }

  // Only while the description is HDR video: the display primaries and white point when the
  // primaries are unspecified and the metadata has them; the luminance when it has one.
  void ApplyMasteringDisplay(const AVMasteringDisplayMetadata& metadata);
  void ApplyContentLight(const AVContentLightMetadata& metadata);
};
