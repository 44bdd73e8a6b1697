/*
 * Manages the AVFrame pointer behind the frames that mix this class in, and turns FFmpeg error
 * codes into text. The static helpers start from a MediaFrame, a type FFmpegFrame does not derive
 * from, so they go through the cross-cast first.
 */
#include "Decoder/FFmpegDecoder/Frame/FFmpegFrame.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Decoder/MediaFrame.h"

FFmpegFrame::~FFmpegFrame() { FreeAVFrame(); }

AVFrame* FFmpegFrame::ReleaseAVFrame(bool giveUp) {
  AVFrame* frame = avFrame_;
  if (giveUp) avFrame_ = nullptr;
  return frame;
}

void FFmpegFrame::FreeAVFrame() { FreeTrackedAVFrame(&avFrame_); }

FFmpegFrame* FFmpegFrame::FromMediaFrame(const std::shared_ptr<MediaFrame>& frame) {
  // A dynamic_cast of null gives null, so an empty shared_ptr is answered like a frame of another
  // kind.
  return dynamic_cast<FFmpegFrame*>(frame.get());
}

bool FFmpegFrame::FrameHasAVFrame(const std::shared_ptr<MediaFrame>& frame) { return FrameAVFrame(frame) != nullptr; }

AVFrame* FFmpegFrame::FrameAVFrame(const std::shared_ptr<MediaFrame>& frame) {
  FFmpegFrame* ffmpegFrame = FromMediaFrame(frame);
  return ffmpegFrame ? ffmpegFrame->avFrame_ : nullptr;
}

void FFmpegFrame::SetFrameAVFrame(const std::shared_ptr<MediaFrame>& frame, AVFrame* avFrame) {
  if (FFmpegFrame* ffmpegFrame = FromMediaFrame(frame)) ffmpegFrame->avFrame_ = avFrame;
}

char* AVErrorString(char* buffer, size_t size, int code) {
  if (!buffer || size == 0) return buffer;
  // For an unknown code av_strerror still writes a generic text, so its result can be ignored.
  av_strerror(code, buffer, size);
  return buffer;
}

std::string AVErrorText(int code) {
  char buffer[AV_ERROR_MAX_STRING_SIZE] = {0};
  return AVErrorString(buffer, sizeof(buffer), code);
}
