#pragma once
// CurveDynamicValueKey: a curve-driven number. Its curve is a ValueKeyCurve whose points are
// (time, value); values read from the curve and values written to it are clamped into the
// setting's bounds.
//
// Threads: as CurveDynamicSetting.

#include <memory>

#include "Base/ValueKey.h"
#include "plugin_base/CurveDynamicSetting.h"

class CurveDynamicValueKey : public CurveDynamicSetting<ValueKey> {
 public:
  // Each bound may be empty.
  CurveDynamicValueKey(TIME_REFERENCE timeReference, const TimeKey& duration, const ValueKey& value,
                       std::shared_ptr<const ValueKey> minValue, std::shared_ptr<const ValueKey> maxValue,
                       std::shared_ptr<const ValueKey> precision, Effect* parent);
  // All three bounds present.
  CurveDynamicValueKey(TIME_REFERENCE timeReference, const TimeKey& duration, const ValueKey& value,
                       const ValueKey& minValue, const ValueKey& maxValue, const ValueKey& precision,
                       Effect* parent);
  ~CurveDynamicValueKey() override;

  std::shared_ptr<EffectSettingBase> Clone(Effect* parent) override;
  // Replaces the curve's content with a copy of otherCurve, which must be a value curve; false,
  // and nothing changes, for null or a position curve.
  bool RefreshCurve(const AttributeCurve* otherCurve) override;
  // The curve's value at the time (or the constant without points), clamped into the bounds.
  ValueKey GetValue(const TimeKey& time) override;
  PairF ToCurvePosition(const TimeKey& time, const ValueKey& value) override;
  void FromCurvePosition(const PairF& position, ValueKey& out) override;
};
