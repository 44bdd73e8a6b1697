#pragma once
// The settings of the NL-means denoise effect, for whoever reaches it through Effect.

#include <memory>

#include "Attribute/VideoEffect.h"

template <typename T>
class EffectSetting;

class IDenoiseAI : public VideoEffect {
 public:
  using VideoEffect::VideoEffect;

  // "DenoiseAIEnabled": the enable switch, off by default.
  virtual std::shared_ptr<EffectSetting<bool>> GetEnabledSetting() = 0;
  // "DenoiseAIType": kept for saved projects; rendering does not read it.
  virtual std::shared_ptr<EffectSetting<int>> GetTypeSetting() = 0;
  // "DenoiseAITemplateRadius": patch radius in pixels, 1..2.
  virtual std::shared_ptr<EffectSetting<int>> GetTemplateRadiusSetting() = 0;
  // "DenoiseAISearchRadius": search-window radius in pixels, 1..15.
  virtual std::shared_ptr<EffectSetting<int>> GetSearchRadiusSetting() = 0;
  // "DenoiseAIStrength": filter strength h, 0..24.
  virtual std::shared_ptr<EffectSetting<float>> GetStrengthSetting() = 0;
};
