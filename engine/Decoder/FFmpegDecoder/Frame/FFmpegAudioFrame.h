#pragma once
// FFmpegAudioFrame: decoded audio samples, owning their AVFrame.

#include <cstdint>
#include <memory>

#include "Decoder/AudioFrame.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegFrame.h"

class FFmpegAudioFrame : public AudioFrame, public FFmpegFrame {
 public:
  FFmpegAudioFrame();
  ~FFmpegAudioFrame() override;

  // A new frame owning the AVFrame (which may be null).
  static std::shared_ptr<MediaFrame> Create(AVFrame* frame);

  // The audio stream the samples belong to, for producers that read several streams at once.
  int32_t streamIndex = 0;
};
