/*
 * Supplies the framebuffer operations, each of which throws when called, except that construction
 * and destruction succeed and Download accepts a null frame.
 */
#include "OpenGL/GLPainter/FrameBufferObject.h"

#include "OpenGL/GLRuntimePending.h"

FrameBufferObject::FrameBufferObject() = default;

FrameBufferObject::~FrameBufferObject() = default;

bool FrameBufferObject::Bind(std::shared_ptr<VideoFrame>) { ThrowGLRuntimeNotBuilt("Bind", __FILE__, __LINE__); }

bool FrameBufferObject::AttachAndClear(Texture2D*) { ThrowGLRuntimeNotBuilt("AttachAndClear", __FILE__, __LINE__); }

void FrameBufferObject::Unbind(bool) { ThrowGLRuntimeNotBuilt("Unbind", __FILE__, __LINE__); }

void FrameBufferObject::Download(std::shared_ptr<VideoFrame> frame, void*, int, int) {
  // A null frame returns before the throw, so callers may pass one at any time.
  if (!frame) return;
  ThrowGLRuntimeNotBuilt("Download", __FILE__, __LINE__);
}
