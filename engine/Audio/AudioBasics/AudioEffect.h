#pragma once
// AudioEffect: the base of the audio effects a block's audio attribute carries. They hold the
// user's audio choices and render nothing; the audio node graph and the exporter read them.

#include <memory>

#include "Attribute/Effect.h"

class AudioEffect : public Effect {
 public:
  // parentAttribute: the owning attribute (not owned), null while the effect is unattached.
  AudioEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute);
  ~AudioEffect() override;
};
