#pragma once
// CurveDynamicPointF: a curve-driven point (a position over time). Its curve is a PositionCurve
// whose points are the values themselves, each with its own time; the setting has no bounds and
// reports curve positions as they are.
//
// Threads: as CurveDynamicSetting.

#include <memory>

#include "Base/PairF.h"
#include "plugin_base/CurveDynamicSetting.h"

class CurveDynamicPointF : public CurveDynamicSetting<PairF> {
 public:
  CurveDynamicPointF(TIME_REFERENCE timeReference, const TimeKey& duration, const PairF& value, Effect* parent);
  ~CurveDynamicPointF() override;

  std::shared_ptr<EffectSettingBase> Clone(Effect* parent) override;
  // Replaces the curve's content (and its time map) with a copy of otherCurve, which must be a
  // position curve; false, and nothing changes, for null or a value curve.
  bool RefreshCurve(const AttributeCurve* otherCurve) override;
  // The curve's position at the time, or the constant without points; unclamped.
  PairF GetValue(const TimeKey& time) override;
  // The value itself; the time is not part of a position.
  PairF ToCurvePosition(const TimeKey& time, const PairF& value) override;
  void FromCurvePosition(const PairF& position, PairF& out) override;
};
