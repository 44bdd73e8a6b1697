#pragma once
// The resource of the super-resolution effect (effect type "VideoEnhancerSREffect").
// The resource must be held by a shared pointer: the effects it creates keep it.

#include <memory>

#include "VideoBlockBaseEffect/VideoBlockBaseEffectResource.h"

class VideoEnhancerSREffectResource : public VideoBlockBaseEffectResource {
 public:
  VideoEnhancerSREffectResource();
  ~VideoEnhancerSREffectResource() override;

  // A new VideoEnhancerSREffect on this resource, attached to nothing.
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;
};
