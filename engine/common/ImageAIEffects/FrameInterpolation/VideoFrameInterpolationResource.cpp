#include "common/ImageAIEffects/FrameInterpolation/VideoFrameInterpolationResource.h"

#include "Base/BVException.h"

VideoFrameInterpolationResource::VideoFrameInterpolationResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("VideoFrameInterpolation");
  SetTitle("VideoFrameInterpolation");
}

VideoFrameInterpolationResource::~VideoFrameInterpolationResource() = default;

std::shared_ptr<Effect> VideoFrameInterpolationResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  throw BVException("the VideoFrameInterpolation effect is not available yet", "CreateEffect", __FILE__, __LINE__);
}
