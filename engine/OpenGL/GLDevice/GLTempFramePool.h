#pragma once
// GLTempFramePool: the handle through which code inside a binding borrows temporary frames
// of a device. Its end waits for the GPU and drops the binding's temporary frames (only when
// the calling thread still holds the device).
// Threads: made and destroyed on the thread that holds the device's binding.

#include <memory>

#include "Base/PairF.h"

class GLDevice;
class Texture2D;
class VideoFrame;

class GLTempFramePool {
 public:
  explicit GLTempFramePool(GLDevice* device) : device_(device) {}
  virtual ~GLTempFramePool();
  GLTempFramePool(const GLTempFramePool&) = delete;
  GLTempFramePool& operator=(const GLTempFramePool&) = delete;

  GLDevice* GetDevice() const { return device_; }
  // A temporary 8-bit RGBA frame of the size.
  std::shared_ptr<VideoFrame> GetTempFrame(const PairF& size);
  // The texture of a temporary frame of that size and format; the frame stays in the pool
  // only, so the texture must be used up before the next temporary frame is asked for.
  Texture2D* GetTempTexture(const PairF& size, int pixelFormat);
  void AddTempFrame(std::shared_ptr<VideoFrame> frame);

 protected:
  GLDevice* device_;
};
