/*
 * Copies FFmpeg's colour codes and HDR side data into the fields inherited from ColorParameter.
 * The codes have to be stored before the mastering display data is applied, because that step
 * tests the primaries code already held.
 */
#include "Decoder/FFmpegDecoder/FFmpegColorParameter.h"

extern "C" {
#include <libavutil/mastering_display_metadata.h>
}

namespace {
Rational FromAVRational(AVRational value) { return Rational(value.num, value.den); }
}  // namespace

FFmpegColorParameter::FFmpegColorParameter() = default;
FFmpegColorParameter::~FFmpegColorParameter() = default;

void FFmpegColorParameter::SetCodes(int range, int space, int primaries, int transfer) {
  colorRange_ = range;
  colorSpace_ = space;
  colorPrimaries_ = primaries;
  transferCharacteristic_ = transfer;
}

void FFmpegColorParameter::ApplyMasteringDisplay(const AVMasteringDisplayMetadata& metadata) {
  if (!IsHDR() || isImage_) return;
  // Code 2 is AVCOL_PRI_UNSPECIFIED; primaries the stream does name, such as 9 for BT.2020, win
  // over the metadata's.
  if (colorPrimaries_ == 2 && metadata.has_primaries) {
    hasPrimaries_ = true;
    for (int i = 0; i < 3; ++i) {
      // Primary i puts its x at 2i and its y at 2i + 1, so i = 2 fills slots 4 and 5.
      displayPrimaries_[i * 2] = FromAVRational(metadata.display_primaries[i][0]);
      displayPrimaries_[i * 2 + 1] = FromAVRational(metadata.display_primaries[i][1]);
    }
    whitePoint_[0] = FromAVRational(metadata.white_point[0]);
    whitePoint_[1] = FromAVRational(metadata.white_point[1]);
  }
  if (metadata.has_luminance) {
    hasLuminance_ = true;
    minLuminance_ = FromAVRational(metadata.min_luminance);
    maxLuminance_ = FromAVRational(metadata.max_luminance);
  }
}

void FFmpegColorParameter::ApplyContentLight(const AVContentLightMetadata& metadata) {
  maxCLL_ = metadata.MaxCLL;
  maxFALL_ = metadata.MaxFALL;
}
