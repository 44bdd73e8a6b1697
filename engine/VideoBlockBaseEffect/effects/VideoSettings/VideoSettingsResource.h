#pragma once
// The resource of the video settings effect (effect type "VideoSettings").
// The effect itself is not part of the engine yet: CreateEffect throws BVException naming it,
// so whatever builds a block's default effects fails loudly instead of running without it.

#include <memory>

#include "VideoBlockBaseEffect/VideoBlockBaseEffectResource.h"

class VideoSettingsResource : public VideoBlockBaseEffectResource {
 public:
  VideoSettingsResource();
  ~VideoSettingsResource() override;

  // Throws BVException: the effect is not available yet.
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;
};
