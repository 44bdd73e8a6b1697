#pragma once
// FFmpegFrame: the mix-in of the decoded frames that own an AVFrame. The owner releases the
// AVFrame through FreeTrackedAVFrame, which also counts it.
//
// Threads: no lock (see MediaFrame).

#include <cstddef>
#include <memory>
#include <string>

struct AVFrame;
class MediaFrame;

class FFmpegFrame {
 public:
  FFmpegFrame(const FFmpegFrame&) = delete;
  FFmpegFrame& operator=(const FFmpegFrame&) = delete;

  bool HasAVFrame() const { return avFrame_ != nullptr; }
  AVFrame* GetAVFrame() const { return avFrame_; }
  // Stores the pointer without releasing the one held: the caller frees or takes that first.
  void SetAVFrame(AVFrame* frame) { avFrame_ = frame; }
  // The held AVFrame. With giveUp the frame forgets it and the caller owns it from then on.
  AVFrame* ReleaseAVFrame(bool giveUp);
  // Frees the held AVFrame, if any.
  void FreeAVFrame();

  // Checked cross-cast; null when the frame is no FFmpegFrame.
  static FFmpegFrame* FromMediaFrame(const std::shared_ptr<MediaFrame>& frame);
  static bool FrameHasAVFrame(const std::shared_ptr<MediaFrame>& frame);
  // Null when the frame is no FFmpegFrame or holds none.
  static AVFrame* FrameAVFrame(const std::shared_ptr<MediaFrame>& frame);
  // SetAVFrame on an FFmpegFrame; nothing for any other frame.
  static void SetFrameAVFrame(const std::shared_ptr<MediaFrame>& frame, AVFrame* avFrame);

 protected:
  FFmpegFrame() = default;
  // Frees the held AVFrame. Deletion always goes through MediaFrame's virtual destructor.
  ~FFmpegFrame();

 private:
  AVFrame* avFrame_ = nullptr;
};

// av_strerror's text for the code, written into buffer (64 bytes is enough); returns buffer.
char* AVErrorString(char* buffer, size_t size, int code);
// The same text as a string.
std::string AVErrorText(int code);
