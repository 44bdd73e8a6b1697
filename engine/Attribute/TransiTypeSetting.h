#pragma once
// TransiTypeSetting: the transition-type setting of a video transition, an int counted in
// source-block time with the default 2 and no bounds.

#include <memory>

#include "plugin_base/EffectSetting.h"

class TransiTypeSetting : public EffectSetting<int> {
 public:
  TransiTypeSetting(const TimeKey& duration, Effect* parent);
  ~TransiTypeSetting() override;

  // A TransiTypeSetting again, so that a transition's copies keep the typed setting.
  std::shared_ptr<EffectSettingBase> Clone(Effect* parent) override;
};
