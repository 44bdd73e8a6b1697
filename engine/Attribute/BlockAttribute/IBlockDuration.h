#pragma once
// The timing object of a timeline block, as the effect settings see it.
// Only the queries the settings use are declared so far.

#include <memory>

#include "Base/TimeKey.h"

class EffectSettingBase;

class IBlockDuration {
 public:
  virtual ~IBlockDuration() = default;

  // Source-block duration ("sourceBlockDuration").
  virtual TimeKey GetSourceBlockDuration() = 0;
  // Played source-block duration ("validSourceBlockDuration").
  virtual TimeKey GetPlayDuration() = 0;
  // The block plays through a speed curve.
  virtual bool HasCurveSpeed() = 0;
  // True only with a speed curve whose "reversePlay" flag is set.
  virtual bool IsReversePlay() = 0;
  // A setting time to source-file time and back, by the setting's time reference; with a null
  // setting the time comes back unchanged.
  virtual TimeKey ToFileTime(const TimeKey& time, std::shared_ptr<EffectSettingBase> setting) = 0;
  virtual TimeKey FromFileTime(const TimeKey& time, std::shared_ptr<EffectSettingBase> setting) = 0;
};
