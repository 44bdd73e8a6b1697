#pragma once
// The resource of the colour editor effect (effect type "ColorEditor").

#include <memory>

#include "VideoBlockBaseEffect/VideoBlockBaseEffectResource.h"

class ColorEditorResource : public VideoBlockBaseEffectResource {
 public:
  ColorEditorResource();
  ~ColorEditorResource() override;

  // A ColorEditor for the block (BVException without a duration object; the fixed curves'
  // load errors when they cannot be read).
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;
};
