#pragma once
// One control point of a block's speed curve, placed at a source-file time. A negative time
// marks an invalid point, the answer of lookups that found nothing.

#include "Base/TimeKey.h"

class BlockCurveSpeedPoint {
 public:
  static constexpr double kDefaultWeight = 1.0 / 3.0;

  BlockCurveSpeedPoint() = default;
  explicit BlockCurveSpeedPoint(const TimeKey& time) : sourceFileTime(time) {}

  bool IsValid() const { return !(sourceFileTime < 0.0); }

  // stuck and curveTime take no part.
  bool operator==(const BlockCurveSpeedPoint& other) const {
    return sourceFileTime == other.sourceFileTime && speedL == other.speedL && speedR == other.speedR &&
           weight == other.weight;
  }
  bool operator!=(const BlockCurveSpeedPoint& other) const { return !(*this == other); }

  TimeKey sourceFileTime{-1.0};
  ValueKey weight{kDefaultWeight};  // handle length of the ramp to the next point, share of its span
  bool stuck = false;               // bound to its neighbours
  ValueKey speedL{1.0};             // arriving speed
  ValueKey speedR{1.0};             // leaving speed
  TimeKey curveTime{-1.0};          // recomputed by RefreshPoints
};
