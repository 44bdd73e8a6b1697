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

void AVEncoder::OpenPacketQueue() {
  undeliveredPackets_ = 0;
  packetQueue_.Enabled(true);
}

void AVEncoder::ClosePacketQueue() {
  std::lock_guard<std::mutex> lock(closeMutex_);
  EncodePacketQueue::Store left;
  packetQueue_.Enabled(false, &left);
  undeliveredPackets_ += static_cast<int64_t>(left.size());
  while (!left.empty()) {
    AVPacket* packet = left.front();
    left.pop();
    FreeAVPacket(&packet);
  }
}

void AVEncoder::PushPacket(AVPacket* packet) {
  if (!packetQueue_.Push(packet, true)) ++undeliveredPackets_;
}
