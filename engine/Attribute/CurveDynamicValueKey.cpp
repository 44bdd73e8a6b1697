/*
 * Supplies the number version of the curve-driven setting. The constructors pass the bounds to the
 * base and install a ValueKeyCurve that starts from the constant value; reads go through the
 * inherited ReadValue and are then limited. Curve positions carry the time in x and the value in
 * y.
 */
#include "Attribute/CurveDynamicValueKey.h"

#include <mutex>
#include <utility>

#include "Attribute/AttributeCurve/ValueKeyCurve.h"

template class CurveDynamicSetting<ValueKey>;

CurveDynamicValueKey::CurveDynamicValueKey(TIME_REFERENCE timeReference, const TimeKey& duration,
                                           const ValueKey& value, std::shared_ptr<const ValueKey> minValue,
                                           std::shared_ptr<const ValueKey> maxValue,
                                           std::shared_ptr<const ValueKey> precision, Effect* parent)
    : CurveDynamicSetting<ValueKey>(timeReference, duration, value, std::move(minValue), std::move(maxValue),
                                    std::move(precision), parent) {
  curve = std::make_shared<ValueKeyCurve>(duration, value);
}

CurveDynamicValueKey::CurveDynamicValueKey(TIME_REFERENCE timeReference, const TimeKey& duration,
                                           const ValueKey& value, const ValueKey& minValue,
                                           const ValueKey& maxValue, const ValueKey& precision, Effect* parent)
    : CurveDynamicValueKey(timeReference, duration, value, std::make_shared<const ValueKey>(minValue),
                           std::make_shared<const ValueKey>(maxValue), std::make_shared<const ValueKey>(precision),
                           parent) {}

CurveDynamicValueKey::~CurveDynamicValueKey() = default;

std::shared_ptr<EffectSettingBase> CurveDynamicValueKey::Clone(Effect* parent) {
  // The bounds are passed on as pointers, so a missing bound stays missing in the clone.
  auto copy = std::make_shared<CurveDynamicValueKey>(timeReference, GetDuration(), GetDefaultValue(), MinValue(),
                                                     MaxValue(), Precision(), parent);
  copy->Copy(shared_from_this());
  return copy;
}

bool CurveDynamicValueKey::RefreshCurve(const AttributeCurve* otherCurve) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (dynamic_cast<const ValueKeyCurve*>(otherCurve) == nullptr) return false;
  curve->CopyFrom(*otherCurve);
  // Runs after the new content is in place and still under the lock. A refused curve returns
  // earlier and does not get here.
  OnCurveRefreshed();
  return true;
}

// With bounds 0 to 100, a curve reading of 104 comes back as 100.
ValueKey CurveDynamicValueKey::GetValue(const TimeKey& time) { return GetValidValue(ReadValue(time)); }

PairF CurveDynamicValueKey::ToCurvePosition(const TimeKey& time, const ValueKey& value) { return PairF(time, value); }

// The time in x is dropped: the position (250, 0.5) gives 0.5.
void CurveDynamicValueKey::FromCurvePosition(const PairF& position, ValueKey& out) { out = position.y; }
