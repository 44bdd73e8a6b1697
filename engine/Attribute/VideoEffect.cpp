#include "Attribute/VideoEffect.h"

#include "Decoder/MediaFrame.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "common/RenderTarget.h"

VideoEffect::VideoEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute)
    : Effect(std::move(resource), parentAttribute) {}

VideoEffect::VideoEffect(std::shared_ptr<EffectResource> resource, Effect* parentEffect)
    : Effect(std::move(resource), parentEffect) {}

VideoEffect::~VideoEffect() = default;

std::string VideoEffect::GetGLCtrlName() { return std::string(); }

GLCtrlBase* VideoEffect::CreateGLCtrl(std::string) { return nullptr; }

std::shared_ptr<VideoFrame> VideoEffect::PassThroughFrame(GLDevice* device,
                                                          const std::vector<std::shared_ptr<MediaFrame>>& frames,
                                                          bool wait, std::vector<std::shared_ptr<VideoFrame>>* out) {
  return VideoFrame::FromMediaFrames(device, frames, wait, out);
}

std::shared_ptr<VideoFrame> VideoEffect::PassThroughSingleFrame(GLDevice* device, std::shared_ptr<MediaFrame> frame,
                                                                bool wait) {
  return VideoFrame::FromMediaFrame(device, std::move(frame), wait);
}

std::shared_ptr<VideoFrame> VideoEffect::ResolveFrame(std::shared_ptr<MediaFrame> frame) {
  if (auto target = std::dynamic_pointer_cast<RenderTarget>(frame)) {
    GLEnvironment environment("");  // the thread's own device when it has one bound
    return target->Render(environment.GetDevice(), true);
  }
  return std::dynamic_pointer_cast<VideoFrame>(frame);
}

std::shared_ptr<VideoFrame> VideoEffect::ResolveFrames(const std::vector<std::shared_ptr<MediaFrame>>& frames,
                                                       std::vector<std::shared_ptr<VideoFrame>>* out) {
  if (frames.empty()) return nullptr;
  if (out) {
    for (const auto& frame : frames) out->push_back(ResolveFrame(frame));
  }
  return ResolveFrame(frames.front());
}

std::shared_ptr<MediaFrame> VideoEffect::AsMediaFrame(std::shared_ptr<MediaFrame> frame) {
  if (std::dynamic_pointer_cast<RenderTarget>(frame)) return frame;
  if (auto video = std::dynamic_pointer_cast<VideoFrame>(frame)) return video;
  return nullptr;
}
