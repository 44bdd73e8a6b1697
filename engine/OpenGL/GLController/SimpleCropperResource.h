#pragma once
// The resource of the simple crop effect (effect type "SimpleCropper").

#include <memory>

#include "VideoBlockBaseEffect/VideoBlockBaseEffectResource.h"

class SimpleCropperResource : public VideoBlockBaseEffectResource {
 public:
  SimpleCropperResource();
  ~SimpleCropperResource() override;

  // A new SimpleCropper of this resource, not yet attached.
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;
};
