/*
 * Describes the frame-interpolation effect as a resource with no file path and zero duration, and
 * builds effects that receive a shared_ptr to this same resource, got by locking weak_from_this
 * and casting it to EffectResource.
 */
#include "common/ImageAIEffects/FrameInterpolation/VideoFrameInterpolationResource.h"

#include "common/ImageAIEffects/FrameInterpolation/VideoFrameInterpolation.h"

VideoFrameInterpolationResource::VideoFrameInterpolationResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("VideoFrameInterpolation");
  SetTitle("VideoFrameInterpolation");
  SetDuration(TimeKey(0.0));
  SetPath("");
  SetRelativePath("");
}

VideoFrameInterpolationResource::~VideoFrameInterpolationResource() = default;

std::shared_ptr<Effect> VideoFrameInterpolationResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  return std::make_shared<VideoFrameInterpolation>(
      std::dynamic_pointer_cast<EffectResource>(weak_from_this().lock()));
}
