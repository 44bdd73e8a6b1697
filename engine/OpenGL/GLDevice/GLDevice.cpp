#include "OpenGL/GLDevice/GLDevice.h"

#include "Decoder/VideoFrame.h"
#include "OpenGL/GLRuntimePending.h"

GLDevice::GLDevice() = default;

GLDevice::~GLDevice() = default;

GLPainter* GLDevice::Painter() { ThrowGLRuntimeNotBuilt("Painter", __FILE__, __LINE__); }

std::shared_ptr<VideoFrame> GLDevice::GetTempFrame(const PairF&, int) {
  ThrowGLRuntimeNotBuilt("GetTempFrame", __FILE__, __LINE__);
}

void GLDevice::AddTempFrame(std::shared_ptr<VideoFrame> frame) {
  if (!frame || !frame->HasTexture()) return;
  ThrowGLRuntimeNotBuilt("AddTempFrame", __FILE__, __LINE__);
}
