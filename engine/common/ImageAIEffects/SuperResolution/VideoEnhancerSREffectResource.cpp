#include "common/ImageAIEffects/SuperResolution/VideoEnhancerSREffectResource.h"

#include "Base/BVException.h"

VideoEnhancerSREffectResource::VideoEnhancerSREffectResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("VideoEnhancerSREffect");
  SetTitle("VideoEnhancerSREffect");
}

VideoEnhancerSREffectResource::~VideoEnhancerSREffectResource() = default;

std::shared_ptr<Effect> VideoEnhancerSREffectResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  throw BVException("the VideoEnhancerSREffect effect is not available yet", "CreateEffect", __FILE__, __LINE__);
}
