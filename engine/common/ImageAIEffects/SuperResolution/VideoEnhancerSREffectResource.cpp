/*
 * Sets up the resource's identity, initially marked not loaded, and makes super-resolution effects
 * that share this resource and start without a parent attribute; the block duration passed in is
 * ignored.
 */
#include "common/ImageAIEffects/SuperResolution/VideoEnhancerSREffectResource.h"

#include "common/ImageAIEffects/SuperResolution/VideoEnhancerSREffect.h"

VideoEnhancerSREffectResource::VideoEnhancerSREffectResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("VideoEnhancerSREffect");
  SetTitle("VideoEnhancerSREffect");
}

VideoEnhancerSREffectResource::~VideoEnhancerSREffectResource() = default;

std::shared_ptr<Effect> VideoEnhancerSREffectResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  // shared_from_this throws std::bad_weak_ptr when no shared pointer owns the resource, so an
  // instance on the stack cannot create effects.
  auto self = std::static_pointer_cast<EffectResource>(shared_from_this());
  return std::make_shared<VideoEnhancerSREffect>(self, static_cast<MediaAttribute*>(nullptr));
}
