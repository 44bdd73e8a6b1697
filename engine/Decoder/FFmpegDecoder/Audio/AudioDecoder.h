#pragma once
// AudioDecoder: the decoder thread of one audio stream. Frames keep the sample format, channel
// count and layout the FFmpeg decoder gives them (resampling happens later, in the audio
// graph). Time stamps are made continuous: a frame without one follows the previous frame, or
// starts at the run's start after a flush; frames before the run's start are dropped.
//
// Threads: as AVDecoder; nextPts_ is decoder thread only (or the owner while it is parked).

#include <cstdint>
#include <memory>

#include "Decoder/FFmpegDecoder/AVDecoder.h"

class AudioDecoder : public AVDecoder {
 public:
  AudioDecoder();
  ~AudioDecoder() override;

 protected:
  void Flush() override;
  // 0; -3 at the end; -1 on any other failure (logged).
  int sendPacket(AVPacket* packet) override;
  int receiveDecodedFrame(std::shared_ptr<MediaFrame>& out) override;
  AVCodecContext* createAVCodecCtx() override;

  // In the stream's time base: what the next decoded frame is expected to carry; -1 unknown.
  int64_t nextPts_ = -1;
};
