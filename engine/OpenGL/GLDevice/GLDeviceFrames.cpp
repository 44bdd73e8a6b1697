// The GLDevice operations that make or hand out frames.
#include "OpenGL/GLDevice/GLDevice.h"

#include <algorithm>
#include <vector>

#include "OpenGL/Texture2D.h"
#include "OpenGL/VideoFrameBridge.h"

std::shared_ptr<VideoFrame> GLDevice::CreateFrame(const PairF& size, int pixelFormat, const char* tag) {
  auto frame = std::make_shared<VideoFrame>();
  Texture2D* texture = AcquireTexture(size, tag);
  frame->SetTexture(texture);
  if (size != PairF()) texture->Create(size, static_cast<ImagePixelFormat>(pixelFormat));
  return frame;
}

std::shared_ptr<VideoFrame> GLDevice::GetNamedFrame(const std::string& name) {
  auto it = namedFrames_.find(name);
  if (it != namedFrames_.end()) return it->second;
  std::shared_ptr<VideoFrame> frame = CreateFrame(PairF(), PIXEL_FORMAT_RGBA, "");
  namedFrames_.emplace(name, frame);
  return frame;
}

std::shared_ptr<VideoFrame> GLDevice::GetTempFrame(const PairF& size, int pixelFormat) {
  if (!tempFrames_) return nullptr;
  // A frame uploaded in place hands its pooled texture to the host frame; the textureless
  // entry left behind is of no further use and would make the list grow with every upload.
  std::erase_if(*tempFrames_, [](const std::shared_ptr<VideoFrame>& frame) {
    return frame.use_count() == 1 && !frame->HasTexture();
  });
  // Held by the list alone, a host-capable frame with a texture.
  auto isFree = [](const std::shared_ptr<VideoFrame>& frame) {
    return frame.use_count() < 2 && dynamic_cast<CVFrame*>(frame.get()) && frame->HasTexture();
  };
  // One of the size and format asked for keeps its storage: a new one costs the GL a fresh,
  // zeroed allocation (a 1080p picture's worth on a software rasteriser).
  // Whatever colours its last picture was in, the next is drawn in the canvas's until its user
  // says otherwise.
  for (const std::shared_ptr<VideoFrame>& frame : *tempFrames_) {
    if (isFree(frame) && frame->Size() == size && frame->Texture()->PixelFormat() == pixelFormat) {
      frame->SetPictureColors(nullptr);
      return frame;
    }
  }
  for (const std::shared_ptr<VideoFrame>& frame : *tempFrames_) {
    if (!isFree(frame)) continue;
    Texture2D* texture = frame->Texture();
    if (frame->Size() != size || texture->PixelFormat() != pixelFormat) {
      if (size.RoundToInt() > PairF(1.0, 1.0)) texture->Create(size, static_cast<ImagePixelFormat>(pixelFormat));
    }
    frame->SetPictureColors(nullptr);
    return frame;
  }
  std::shared_ptr<VideoFrame> frame = std::make_shared<CVFrame>();
  Texture2D* texture = AcquireTexture(size, "");
  frame->SetTexture(texture);
  if (size != PairF()) texture->Create(size, static_cast<ImagePixelFormat>(pixelFormat));
  tempFrames_->push_back(frame);
  return frame;
}

void GLDevice::AddTempFrame(std::shared_ptr<VideoFrame> frame) {
  if (!frame || !tempFrames_ || !glframes::TextureOf(frame)) return;
  // A second entry would hold the frame forever: it would never be handed out again.
  if (std::find(tempFrames_->begin(), tempFrames_->end(), frame) != tempFrames_->end()) return;
  tempFrames_->push_back(std::move(frame));
}
