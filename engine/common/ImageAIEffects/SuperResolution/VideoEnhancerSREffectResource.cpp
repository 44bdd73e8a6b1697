#include "common/ImageAIEffects/SuperResolution/VideoEnhancerSREffectResource.h"

#include "Base/BVException.h"

VideoEnhancerSREffectResource::VideoEnhancerSREffectResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("VideoEnhancerSREffect");
  SetTitle("VideoEnhancerSREffect");
}

VideoEnhancerSREffectResource::~VideoEnhancerSREffectResource() = default;

bool VideoEnhancerSREffectResource::Init(const std::string&) { return false; }

std::shared_ptr<HostImage> VideoEnhancerSREffectResource::CreateThumbnail(std::shared_ptr<HostImage>& image) { return image; }

void VideoEnhancerSREffectResource::CancelCreateThumbnail(std::shared_ptr<HostImage>&) {}

std::shared_ptr<Effect> VideoEnhancerSREffectResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  throw BVException("the VideoEnhancerSREffect effect is not available yet", "CreateEffect", __FILE__, __LINE__);
}
