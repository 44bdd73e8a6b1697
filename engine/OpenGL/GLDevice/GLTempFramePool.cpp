#include "OpenGL/GLDevice/GLTempFramePool.h"

#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/VideoFrameBridge.h"

GLTempFramePool::~GLTempFramePool() {
  // A device handed back, or bound by another thread meanwhile, is not ours to touch.
  if (device_ && device_->IsBoundHere()) device_->FinishTempFrames();
}

std::shared_ptr<VideoFrame> GLTempFramePool::GetTempFrame(const PairF& size) {
  return device_ ? device_->GetTempFrame(size, 2) : nullptr;
}

Texture2D* GLTempFramePool::GetTempTexture(const PairF& size, int pixelFormat) {
  if (!device_) return nullptr;
  return glframes::TextureOf(device_->GetTempFrame(size, pixelFormat));
}

void GLTempFramePool::AddTempFrame(std::shared_ptr<VideoFrame> frame) {
  if (device_) device_->AddTempFrame(std::move(frame));
}
