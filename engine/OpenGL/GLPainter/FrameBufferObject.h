#pragma once
// FrameBufferObject: the painter's framebuffer, into whose colour target the drawing programs
// draw. Declared with what the frame classes and render targets use; the GL runtime builds
// it, and until then its operations throw.
//
// Threads: the device's GL thread only.

#include <memory>

class Texture2D;
class VideoFrame;

class FrameBufferObject {
 public:
  FrameBufferObject();
  virtual ~FrameBufferObject();

  FrameBufferObject(const FrameBufferObject&) = delete;
  FrameBufferObject& operator=(const FrameBufferObject&) = delete;

  // Attaches the frame's texture as the colour target; false when it cannot.
  bool Bind(std::shared_ptr<VideoFrame> frame);
  // Attaches plane 0 of the texture as the colour target and clears it.
  bool AttachAndClear(Texture2D* texture);
  // Detaches the colour target and binds framebuffer 0; finish also finishes the texture.
  void Unbind(bool finish);
  // Reads the frame's texture into buffer (width x height pixels of its format); nothing for a
  // null frame.
  void Download(std::shared_ptr<VideoFrame> frame, void* buffer, int plane, int alignment);
};
