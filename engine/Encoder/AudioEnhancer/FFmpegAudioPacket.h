#pragma once
// FFmpegAudioPacket: a media frame owning at most one demuxed AVPacket, the unit the audio
// exporter hands the stream-copy encoder. A frame whose flag is set is the end mark and carries
// no packet.

#include "Decoder/AudioFrame.h"

struct AVPacket;

class FFmpegAudioPacket : public AudioFrame {
 public:
  FFmpegAudioPacket();
  ~FFmpegAudioPacket() override;
  FFmpegAudioPacket(const FFmpegAudioPacket&) = delete;
  FFmpegAudioPacket& operator=(const FFmpegAudioPacket&) = delete;

  // Frees the packet held, if any, and takes ownership of packet.
  void setAVPacket(AVPacket* packet);
  // The packet; with take the frame gives up ownership and the caller frees it.
  AVPacket* getAVPacket(bool take);

 private:
  AVPacket* packet_ = nullptr;
};
