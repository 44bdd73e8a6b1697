/*
 * Scales the values of a scalar curve over a time span and reports the extremes its segments
 * reach. Scaling first pins the curve with keys at the ends of the span and just outside them,
 * then multiplies the values of the keys inside and of their handles, and rebuilds the segments
 * last. The range query reads those segments, so it reflects the keys as they were at the last
 * rebuild.
 */
#include "Attribute/AttributeCurve/IValueKeyCurve.h"

#include <cfloat>

namespace {
// In milliseconds, so one step of the map's whole-microsecond key: the nearest a separate key can
// stand to the range.
constexpr double kBesideRange = 0.001;
}

IValueKeyCurve::IValueKeyCurve(const TimeKey& duration, const ValueKey& defaultValue)
    : AttributeCurve(duration, PairF(0.0, defaultValue)) {}

bool IValueKeyCurve::ScaleValueRange(const TimeKey& start, const TimeKey& end, const ValueKey& factor) {
  if (pointMap.empty()) return false;
  auto addWhereMissing = [this](const TimeKey& time) {
    if (!FindPoint(time)) AddPointAtTime(time);
  };
  addWhereMissing(start);
  // Added before the loop, so it takes the unscaled value; with factor 2 a jump from 10 to 20 then
  // falls within 0.001 ms. At 0 there is no room for it.
  if (start > 0) addWhereMissing(TimeKey(start - kBesideRange));
  addWhereMissing(end);
  if (end < duration) addWhereMissing(TimeKey(end + kBesideRange));
  for (auto it = pointMap.begin(); it != pointMap.end(); ++it) {
    const TimeKey key = it.key();
    if (key.LessThan(start) || key.GreaterThan(end)) continue;
    const PointPtr& point = it.value();
    // Scaling the handles' values with the point keeps the segment's shape.
    for (const PointPtr& control : {point->GetPrevControl(), point->GetNextControl()}) {
      if (control->HasValidPos()) control->SetPosY(control->GetPosY() * factor);
    }
    const PairF scaled(point->GetPosX(), point->GetPosY() * factor);
    const PairF prev = point->GetPrevControl()->GetPos();
    const PairF next = point->GetNextControl()->GetPos();
    point->SetPos(scaled);
    // SetPos carried the handles by the point's offset; put them back at their scaled values.
    point->GetPrevControl()->SetPos(prev);
    point->GetNextControl()->SetPos(next);
  }
  RebuildCurves();
  return true;
}

void IValueKeyCurve::GetValueRange(double& minimum, double& maximum) const {
  minimum = DBL_MAX;
  maximum = -DBL_MAX;
  for (auto it = curveMap.begin(); it != curveMap.end(); ++it) {
    ValueKey low;
    ValueKey high;
    it.value()->GetYRange(low, high);
    if (low.Value() < minimum) minimum = low.Value();
    if (high.Value() > maximum) maximum = high.Value();
  }
}
