#pragma once
// The settings of the vignette effect, for whoever reaches it through Effect.

#include <memory>

#include "Attribute/VideoEffect.h"

class ValueKey;
template <typename T>
class EffectSetting;

class IVignetter : public VideoEffect {
 public:
  using VideoEffect::VideoEffect;

  // "VignetterEnabled": the enable switch, on by default.
  virtual std::shared_ptr<EffectSetting<bool>> GetEnabledSetting() = 0;
  // The keyframed settings, each in whole units at render time: amount -100..100 (black below
  // 0, white above), size, roundness, feather and inner light 0..100.
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetAmountSetting() = 0;
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetSizeSetting() = 0;
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetRoundnessSetting() = 0;
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetFeatherSetting() = 0;
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetInnerlightSetting() = 0;
};
