#include "Encoder/FFmpegDeleters.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

void AVFormatContextDeleter::operator()(AVFormatContext* context) const {
  if (context) avformat_close_input(&context);
}

void AVCodecContextDeleter::operator()(AVCodecContext* context) const {
  if (context) avcodec_free_context(&context);
}
