#pragma once
// The settings of the sharpen effect, for whoever reaches it through Effect.

#include <memory>

#include "Attribute/VideoEffect.h"

class ValueKey;
template <typename T>
class EffectSetting;

class ISharpen : public VideoEffect {
 public:
  using VideoEffect::VideoEffect;

  // "SharpenEnabled": the enable switch, on by default.
  virtual std::shared_ptr<EffectSetting<bool>> GetEnabledSetting() = 0;
  // "SharpenValue": the strength 0..100, keyframed with linear interpolation.
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetValueSetting() = 0;
};
