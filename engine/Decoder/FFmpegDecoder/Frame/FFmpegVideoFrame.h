#pragma once
// FFmpegVideoFrame: a decoded picture. It lives either in its AVFrame (host state) or in its
// texture (texture state, IsTexture), never in both: ToTextureFrame and ToHostFrame move it
// between the two, in place or as a new frame (see VideoFrame). A conversion that cannot be
// made leaves the frame as it was, so no picture is ever lost to a failed upload or read-back.
//
// Threads: no lock (see VideoFrame); the GL operations run where the device is current.

#include <memory>

#include "Decoder/FFmpegDecoder/Frame/FFmpegFrame.h"
#include "Decoder/VideoFrame.h"

// What a hardware decoder attaches to a frame it produced (its image wrapper).
class FFmpegVideoData {
 public:
  virtual ~FFmpegVideoData() = default;
};

class FFmpegVideoFrame : public VideoFrame, public FFmpegFrame {
 public:
  // Takes the AVFrame (may be null) and records whether it is a key frame.
  explicit FFmpegVideoFrame(AVFrame* frame = nullptr);
  ~FFmpegVideoFrame() override;

  static std::shared_ptr<MediaFrame> Create(AVFrame* frame);
  // Checked downcast; null for another kind of frame.
  static std::shared_ptr<FFmpegVideoFrame> FromMediaFrame(const std::shared_ptr<MediaFrame>& frame);
  // An intra picture, or a key picture of no type.
  static bool IsKeyAVFrame(const AVFrame* frame);

  // The AVFrame's size while one is held, else VideoFrame's.
  int Width() const override;
  int Height() const override;
  bool IsTexture() const override { return inTexture_; }
  // Uploads the picture and normalises it into the canvas (see Upload). Null without a
  // device, in texture state or for an end marker. In place (asNewFrame false) the frame
  // takes the canvas texture and drops its AVFrame; null always, the frame unchanged when the
  // upload failed.
  std::shared_ptr<VideoFrame> ToTextureFrame(GLDevice* device, bool asNewFrame) override;
  // Reads the texture back into a new AVFrame (see exportToHost). Null without a device, a
  // texture, or for an end marker. In place the frame gives its texture back and takes the
  // AVFrame; when the read-back fails the frame keeps its texture.
  std::shared_ptr<VideoFrame> ToHostFrame(GLDevice* device, bool asNewFrame) override;
  // The AVFrame as an 8-bit RGB (RGBA when the stream's alpha is valid) matrix fitted into
  // size, converted with the frame's own colour description. 10-bit 4:2:0 and full-range
  // 4:2:2 and 4:4:4 frames give a 16-bit RGB matrix of their own size (ConvertRGB). Without
  // an AVFrame, VideoFrame::Render.
  std::shared_ptr<cv::Mat> Render(GLDevice* device, PairF size) override;
  // Frees the AVFrame.
  void Reset() override;

  void SwapAVFrame(FFmpegVideoFrame& other);
  bool HasVideoData() const { return videoData_ != nullptr; }
  void SetVideoData(std::shared_ptr<FFmpegVideoData> data) { videoData_ = std::move(data); }
  std::shared_ptr<FFmpegVideoData> TakeVideoData() { return std::move(videoData_); }
  // Set when a processing stage has delivered the frame to an output queue.
  void MarkProcessed() { processed_ = true; }
  bool IsProcessed() const { return processed_; }

  // The frame's AVFrame uploaded into a temporary frame of the device and drawn into the canvas
  // with its stream's geometry and colours (the upload itself without a stream), carrying the
  // frame's times, flags and stream. A frame without an AVFrame gives a transparent frame of
  // its stream's size. Null for an AVFrame whose pixel format the texture table lacks, and
  // when the device, the frame or its picture is missing.
  static std::shared_ptr<VideoFrame> Upload(GLDevice* device, std::shared_ptr<MediaFrame> frame);
  // The frame's texture read back, plane by plane, into a new frame owning a plain AVFrame of
  // the texture's format. No times or stream are carried. Null when the texture's format has
  // no FFmpeg counterpart (the half-float canvas) or a plane cannot be read.
  static std::shared_ptr<FFmpegVideoFrame> exportToHost(GLDevice* device, std::shared_ptr<MediaFrame> frame);
  // The whole AVFrame as 16-bit RGB (CV_16UC3), full range, converted with the frame's colour
  // matrix and range, or with colours' where the frame leaves them unspecified. Throws
  // std::runtime_error when the conversion cannot be set up.
  static cv::Mat ConvertRGB(const AVFrame* frame, const ColorParameter* colours = nullptr);

 private:
  std::shared_ptr<FFmpegVideoData> videoData_;
  bool processed_ = false;
  bool inTexture_ = false;
};
