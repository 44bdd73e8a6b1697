/*
 * Gives access to the stabilization settings and to two time-keyed series, a motion matrix and a
 * trim ratio, together with the flag that says they are filled in.
 */
#pragma once
// The stabilization effect as whoever supplies or reads its stored motion data sees it.

#include <cstdint>
#include <map>
#include <memory>

#include "Attribute/VideoEffect.h"
#include "plugin_base/StabMotions.h"

template <typename T>
class EffectSetting;

class IStabilization : public VideoEffect {
 public:
  using VideoEffect::VideoEffect;

  virtual std::shared_ptr<EffectSetting<bool>> GetEnabledSetting() = 0;
  virtual std::shared_ptr<EffectSetting<int>> GetStabilizerModeSetting() = 0;
  // Chooses the trim: 0 takes the maximum ratio, 1 the ratio stored for the frame's time, other
  // values the fixed trim ratio setting.
  virtual std::shared_ptr<EffectSetting<int>> GetTrimRatioTypeSetting() = 0;
  virtual std::shared_ptr<EffectSetting<float>> GetTrimRatioSetting() = 0;
  virtual std::shared_ptr<EffectSetting<int>> GetGaussianRadiusSetting() = 0;
  virtual std::shared_ptr<EffectSetting<float>> GetGaussianStandardDeviationSetting() = 0;
  virtual std::shared_ptr<EffectSetting<bool>> GetIsAutoGaussianStandardDeviationSetting() = 0;
  virtual float GetMaxTrimRatio() = 0;
  // Keys are source times in microseconds; a matrix is 3x3 in row order.
  virtual std::map<int64_t, StabMotions::Matrix> GetStabMotions() = 0;
  virtual std::map<int64_t, float> GetStabTrimRatios() = 0;
  virtual void SetMaxTrimRatio(float value) = 0;
  virtual void SetStabMotions(const std::map<int64_t, StabMotions::Matrix>& motions) = 0;
  virtual void SetStabTrimRatios(const std::map<int64_t, float>& ratios) = 0;
  // While false, cutting a block or reading a project leaves the series alone.
  virtual bool IsAnalyzedCompleted() = 0;
  virtual void SetAnalyzedCompleted(bool value) = 0;
};
