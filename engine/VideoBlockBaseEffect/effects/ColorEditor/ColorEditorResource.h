#pragma once
// The resource of the colour editor effect (effect type "ColorEditor").
// The effect itself is not part of the engine yet: CreateEffect throws BVException naming it,
// so whatever builds a block's default effects fails loudly instead of running without it.

#include <memory>

#include "VideoBlockBaseEffect/VideoBlockBaseEffectResource.h"

class ColorEditorResource : public VideoBlockBaseEffectResource {
 public:
  ColorEditorResource();
  ~ColorEditorResource() override;

  // Throws BVException: the effect is not available yet.
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;
};
