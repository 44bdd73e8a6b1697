#pragma once
// The settings of the lens correction effect, for whoever reaches it through Effect.

#include <memory>

#include "Attribute/VideoEffect.h"

template <typename T>
class EffectSetting;

class ILensCorrection : public VideoEffect {
 public:
  using VideoEffect::VideoEffect;

  // "LensCorrectionEnabled": the enable switch, off by default.
  virtual std::shared_ptr<EffectSetting<bool>> GetEnabledSetting() = 0;
  // "LensCorrectionAdjustValue": the second distortion coefficient k2, -1..1.
  virtual std::shared_ptr<EffectSetting<float>> GetAdjustValueSetting() = 0;
};
