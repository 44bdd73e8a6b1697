/*
 * Wraps an AVFrame of samples as a MediaFrame whose destructor frees it through the FFmpegFrame
 * mix-in.
 */
#include "Decoder/FFmpegDecoder/Frame/FFmpegAudioFrame.h"

FFmpegAudioFrame::FFmpegAudioFrame() : AudioFrame(false) {}

FFmpegAudioFrame::~FFmpegAudioFrame() { FreeAVFrame(); }

std::shared_ptr<MediaFrame> FFmpegAudioFrame::Create(AVFrame* frame) {
  auto audio = std::make_shared<FFmpegAudioFrame>();
  audio->SetAVFrame(frame);
  return audio;
}
