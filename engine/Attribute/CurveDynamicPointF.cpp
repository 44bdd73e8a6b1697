/*
 * Supplies the point version of the curve-driven setting. The constructor hands the base three
 * empty bounds and installs a PositionCurve, which the inherited ReadValue then samples. Positions
 * pass through unconverted in both directions.
 */
#include "Attribute/CurveDynamicPointF.h"

#include <mutex>

#include "Attribute/AttributeCurve/PositionCurve.h"

template class CurveDynamicSetting<PairF>;

CurveDynamicPointF::CurveDynamicPointF(TIME_REFERENCE timeReference, const TimeKey& duration, const PairF& value,
                                       Effect* parent)
    : CurveDynamicSetting<PairF>(timeReference, duration, value, nullptr, nullptr, nullptr, parent) {
  curve = std::make_shared<PositionCurve>(duration);
}

CurveDynamicPointF::~CurveDynamicPointF() = default;

std::shared_ptr<EffectSettingBase> CurveDynamicPointF::Clone(Effect* parent) {
  auto copy = std::make_shared<CurveDynamicPointF>(timeReference, GetDuration(), GetDefaultValue(), parent);
  copy->Copy(shared_from_this());
  return copy;
}

bool CurveDynamicPointF::RefreshCurve(const AttributeCurve* otherCurve) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // The cast gives null for a null pointer as well as for another curve type, so one test refuses
  // both before the curve is touched.
  if (dynamic_cast<const PositionCurve*>(otherCurve) == nullptr) return false;
  return curve->CopyFrom(*otherCurve);
}

PairF CurveDynamicPointF::GetValue(const TimeKey& time) { return ReadValue(time); }

PairF CurveDynamicPointF::ToCurvePosition(const TimeKey&, const PairF& value) { return value; }

void CurveDynamicPointF::FromCurvePosition(const PairF& position, PairF& out) { out = position; }
