#pragma once
// VideoFrame: the base of every picture. The picture lives either in a GL texture (borrowed
// from the device's texture pool and given back with Texture2D::Reset) or on the host (a
// CVFrame's matrix, the decoder's decoded picture), never in both: SetTexture drops the host
// copy (Reset) whenever a texture arrives.
//
// Conversions come in two forms chosen by asNewFrame: true returns a new frame and leaves this
// one unchanged; false converts in place and returns null. Host pictures are RGB(A) with the
// top row first; textures hold the bottom row first, so uploads and downloads flip the rows.
//
// Threads: no lock (see MediaFrame). Every operation that takes a GLDevice or touches the
// texture runs on the thread whose current GL context is that device's.

#include <any>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Base/PairF.h"
#include "Decoder/MediaFrame.h"

namespace cv {
class Mat;
}
class ColorParameter;
class GLDevice;
class HostImage;
class Texture2D;
class VideoStream;

class VideoFrame : public MediaFrame {
 public:
  explicit VideoFrame(bool flag = false);
  // Gives the texture back to its pool.
  ~VideoFrame() override;

  // A new end-marker picture.
  static std::shared_ptr<MediaFrame> CreateEnd();

  // Texture width; else the stream's display width; else -1.
  virtual int Width() const;
  // Texture height; else the stream's display height; else -1.
  virtual int Height() const;
  virtual bool IsTexture() const;
  // The picture in a texture. The base has no host picture to upload and answers null.
  virtual std::shared_ptr<VideoFrame> ToTextureFrame(GLDevice* device, bool asNewFrame);
  // The picture on the host. The base answers null.
  virtual std::shared_ptr<VideoFrame> ToHostFrame(GLDevice* device, bool asNewFrame);
  // Debugging aid: writes the picture as a numbered PNG (see FrameDump.h). False when there is
  // no picture to write; true otherwise, whether or not a file was written.
  virtual bool DumpImage(GLDevice* device, std::string name, std::string folder);
  // The picture as a new RGB(A) host matrix fitted into size (aspect kept; a component that is
  // not positive follows from the other; (-1, -1) keeps the native size). Null without a
  // picture or without the device a download needs.
  virtual std::shared_ptr<cv::Mat> Render(GLDevice* device, PairF size);
  // Render wrapped in a HostImage for the user interface; null when Render gives none.
  virtual std::shared_ptr<HostImage> ToHostImage(GLDevice* device, PairF size);
  // Drops the host copy of the picture; the base holds none.
  virtual void Reset();

  void SetVideoStream(std::shared_ptr<VideoStream> stream) { videoStream_ = std::move(stream); }
  std::shared_ptr<VideoStream> GetVideoStream() const { return videoStream_; }

  PairF Size() const;
  // The stream's rotation; 0 without a stream.
  int Rotation() const;
  bool IsVflip() const;
  // The stream's colour parameters (owned by the stream); null without a stream.
  ColorParameter* ColorParams() const;
  // The description the picture itself is in, when a stage hands on its own coded colours
  // instead of the canvas's (BT.2020 with PQ, say); null for a picture in the canvas
  // description. A process-wide preset, not owned. A pooled frame drops it when it is handed out
  // again (GLDevice::GetTempFrame).
  ColorParameter* PictureColors() const { return pictureColors_; }
  void SetPictureColors(ColorParameter* colors) { pictureColors_ = colors; }

  bool HasTexture() const { return texture_ != nullptr; }
  Texture2D* Texture() const { return texture_; }
  // Returns the texture and forgets it without giving it back.
  Texture2D* TakeTexture();
  // This frame's texture and the other's change places, each through SetTexture.
  void SwapTextures(std::shared_ptr<VideoFrame> other);
  // Gives the old texture back, keeps the new one and, when it is not null, drops the host
  // copy (Reset).
  void SetTexture(Texture2D* texture);
  // Destroys the texture through its pool.
  void DestroyTexture();
  // After rendering into the texture: finishes a pending fence and sets a new one. False when
  // the pending fence could not be waited on (Texture2D::FinishFence): no new fence is set, and
  // the picture must not be handed on.
  [[nodiscard]] bool FenceTexture();
  // Waits until GPU work on the texture has finished; true without a texture. False when the
  // wait failed: the picture must not be read.
  [[nodiscard]] bool WaitTexture();
  // True without a texture; else whether its fence has completed.
  bool IsTextureReady() const;

  // Copies times, flags and the stream; not the end-marker flag and not the texture.
  void CopyProperties(const VideoFrame& source);

  // Named flags set by the decode pipeline and read by the player (e.g. "LastValidFrame").
  using MediaFrame::SetFlag;
  template <typename T>
  void SetFlag(const std::string& name, const T& value) {
    flags_[name] = value;
  }
  // The stored value, or defaultValue when the name is absent. A value stored with another
  // type throws std::bad_any_cast.
  template <typename T>
  T Flag(const std::string& name, const T& defaultValue) const {
    auto it = flags_.find(name);
    if (it == flags_.end()) return defaultValue;
    return std::any_cast<T>(it->second);
  }

  // Sets the owner tag of the frame's texture (kept as a pointer, not copied) when the frame is
  // a VideoFrame holding one.
  static void SetTextureTag(std::shared_ptr<MediaFrame> frame, const char* tag);
  // The decoded texture redrawn into the canvas format with the stream's orientation and
  // colours. The input frame unchanged when device, frame or stream is missing or the
  // framebuffer cannot take the target.
  static std::shared_ptr<VideoFrame> ToCanvasFrame(GLDevice* device, std::shared_ptr<VideoFrame> frame,
                                                   std::shared_ptr<VideoStream> stream);
  // A picture in colours of its own (PictureColors) drawn in the HDR screen description into a
  // temporary half-float frame of the device; any other frame as it is. Null when it cannot be
  // drawn.
  static std::shared_ptr<VideoFrame> ToScreenColors(GLDevice* device, std::shared_ptr<VideoFrame> frame);

  // Any frame as a frame whose picture is in a texture: a CVFrame is uploaded, a RenderTarget
  // is rendered (waiting for its inference when wait is true). Waits for the texture's GPU
  // work before returning.
  static std::shared_ptr<VideoFrame> FromMediaFrame(GLDevice* device, std::shared_ptr<MediaFrame> frame, bool wait);
  // Null for an empty list; otherwise converts every frame into out (when given) and returns
  // the first frame converted once more.
  static std::shared_ptr<VideoFrame> FromMediaFrames(GLDevice* device,
                                                     const std::vector<std::shared_ptr<MediaFrame>>& frames,
                                                     bool wait, std::vector<std::shared_ptr<VideoFrame>>* out);

 protected:
  std::shared_ptr<VideoStream> videoStream_;
  Texture2D* texture_ = nullptr;
  std::map<std::string, std::any> flags_;
  ColorParameter* pictureColors_ = nullptr;
};
