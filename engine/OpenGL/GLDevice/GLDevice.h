#pragma once
// GLDevice: the per-thread GL device: its context, its painter and its pool of temporary
// frames. Declared with what the frame classes and render targets use; the GL runtime builds
// it, and until then its GL operations throw.
//
// Threads: used only on the thread whose current GL context is the device's.

#include <memory>

#include "Base/PairF.h"

class GLPainter;
class VideoFrame;

class GLDevice {
 public:
  GLDevice();
  virtual ~GLDevice();

  GLDevice(const GLDevice&) = delete;
  GLDevice& operator=(const GLDevice&) = delete;

  // The device's painter, created on first use.
  GLPainter* Painter();
  // A pooled temporary frame that no one else holds, its texture re-created when size or
  // pixel format differ; (0, 0) gives a placeholder whose texture a later Create sizes.
  std::shared_ptr<VideoFrame> GetTempFrame(const PairF& size, int pixelFormat);
  // Adds a frame holding a texture to the pool; nothing for a null frame or one without one.
  void AddTempFrame(std::shared_ptr<VideoFrame> frame);
};
