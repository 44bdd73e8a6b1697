#pragma once
// IValueKeyCurve: the base of the scalar value curves (ValueKeyCurve, PositionTimeMap), whose
// points use x as their time and y as the value. A curve without points is at (0, default).
// Threads: as AttributeCurve.

#include "Attribute/AttributeCurve/AttributeCurve.h"

class IValueKeyCurve : public AttributeCurve {
 public:
  IValueKeyCurve(const TimeKey& duration, const ValueKey& defaultValue);
  ~IValueKeyCurve() override = default;

  // Multiplies the values of the points in [start, end] by factor; points added just outside
  // the range keep the curve's shape there, and the handles scale with their points.
  bool ScaleValueRange(const TimeKey& start, const TimeKey& end, const ValueKey& factor);
  // The smallest and largest value the segments reach; the largest double and the lowest one
  // for a curve without segments.
  void GetValueRange(double& minimum, double& maximum) const;
};
