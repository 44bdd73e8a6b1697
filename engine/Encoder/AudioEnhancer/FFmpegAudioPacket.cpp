/*
 * Frees the held packet through FreeTrackedAVPacket, on replacement and on destruction alike.
 */
#include "Encoder/AudioEnhancer/FFmpegAudioPacket.h"

#include "Decoder/FFmpegDecoder/PacketTracker.h"

FFmpegAudioPacket::FFmpegAudioPacket() = default;

FFmpegAudioPacket::~FFmpegAudioPacket() { FreeTrackedAVPacket(&packet_); }

void FFmpegAudioPacket::setAVPacket(AVPacket* packet) {
  // Setting the same pointer again must not free the packet that stays held.
  if (packet_ != packet) FreeTrackedAVPacket(&packet_);
  packet_ = packet;
}

AVPacket* FFmpegAudioPacket::getAVPacket(bool take) {
  AVPacket* packet = packet_;
  if (take) packet_ = nullptr;
  return packet;
}
