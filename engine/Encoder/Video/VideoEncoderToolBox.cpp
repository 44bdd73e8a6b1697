#include "Encoder/Video/VideoEncoderToolBox.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

int VideoEncoderToolBox::TargetPixelFormat() {
  int format = VideoEncoder::TargetPixelFormat();
  if (!IsHardwareEncoder("")) return format;
  switch (format) {
    case AV_PIX_FMT_YUV422P10LE:
      return AV_PIX_FMT_P210LE;
    case AV_PIX_FMT_YUV444P10LE:
      return AV_PIX_FMT_P410LE;
    case AV_PIX_FMT_YUVA444P10LE:
      return AV_PIX_FMT_AYUV64LE;
    default:
      return format;
  }
}
