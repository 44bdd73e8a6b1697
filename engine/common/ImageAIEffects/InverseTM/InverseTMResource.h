#pragma once
// The resource of the inverse tone mapping (SDR to HDR) effect (effect type "InverseTM").

#include <memory>

#include "VideoBlockBaseEffect/VideoBlockBaseEffectResource.h"

class InverseTMResource : public VideoBlockBaseEffectResource {
 public:
  InverseTMResource();
  ~InverseTMResource() override;

  // A new InverseTM on this resource, without a parent.
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;
};
