#include "Encoder/AVEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

AVEncoder::AVEncoder() = default;

AVEncoder::~AVEncoder() = default;

void AVEncoder::UpdateStreamInfo() {
  if (codecContext_ != nullptr) codecTimeBase_ = codecContext_->time_base;
  if (stream_ != nullptr) {
    streamTimeBase_ = stream_->time_base;
    streamIndex_ = stream_->index;
  }
}
