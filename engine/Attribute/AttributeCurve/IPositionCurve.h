#pragma once
// IPositionCurve: the base of the position curves, whose points keep their own times and
// whose x and y are a position. A curve without points is at (0.5, 0.5).
// Threads: as AttributeCurve.

#include <memory>

#include "Attribute/AttributeCurve/AttributeCurve.h"

class PositionTimeMap;

class IPositionCurve : public AttributeCurve {
 public:
  explicit IPositionCurve(const TimeKey& duration) : AttributeCurve(duration, PairF(0.5, 0.5)) {}
  ~IPositionCurve() override = default;

  // The value curve whose keys follow this curve's keys.
  virtual std::shared_ptr<PositionTimeMap> GetTimeMap() = 0;
};
