#pragma once
// DynamicSetting<T>: the abstract base of every time-varying setting (keyframed,
// interpolating and curve-driven). It marks the setting as dynamic and offers the full list of
// interpolation kinds.

#include <vector>

#include "plugin_base/EffectSetting.h"

template <typename T>
class DynamicSetting : public EffectSetting<T> {
 public:
  using EffectSetting<T>::EffectSetting;
  ~DynamicSetting() override = default;

  bool IsDynamic() override { return true; }

  // Hold, linear and the thirty easing kinds, in that order (32 entries).
  const std::vector<SettingInterpolationType>& GetInterpolationTypeVec() override { return AllInterpolationTypes(); }

  bool OffsetAllKeyTime(const ValueKey& offset) override = 0;

 protected:
  static const std::vector<SettingInterpolationType>& AllInterpolationTypes() {
    static const std::vector<SettingInterpolationType> kinds = [] {
      std::vector<SettingInterpolationType> list{INTERPOLATION_HOLD};
      for (int kind = INTERPOLATION_LINEAR; kind <= INTERPOLATION_BOUNCE_IN_OUT; ++kind) {
        list.push_back(static_cast<SettingInterpolationType>(kind));
      }
      return list;
    }();
    return kinds;
  }
};
