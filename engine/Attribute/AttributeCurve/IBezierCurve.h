#pragma once
// IBezierCurve: the read-only view of one segment of an attribute curve that curves hand out.
// Times are in milliseconds.
// Threads: no lock; see BezierCurve.

#include <memory>
#include <utility>
#include <vector>

#include "Attribute/AttributeCurve/IBezierPoint.h"

class IBezierCurve {
 public:
  using ConstPoint = std::shared_ptr<const IBezierPoint>;

  virtual ~IBezierCurve() = default;

  // The shape's parameter for a time; the time is first clamped (in place) to the segment.
  virtual double GetT(TimeKey& time) const = 0;
  virtual PairF GetPointAtT(double t) const = 0;
  virtual PairF GetPointAtTime(TimeKey time) const = 0;
  // first, its outgoing handle and last's incoming handle where they take part, last.
  virtual std::vector<ConstPoint> GetPointsVec() const = 0;
  // n + 1 points at t = i / n; a single point (t = 0) for n = 0, none for n < 0.
  virtual std::vector<PairF> GetSamplePoints(int n) const = 0;
  virtual std::pair<ConstPoint, ConstPoint> GetEndPoints() const = 0;
  virtual std::pair<ConstPoint, ConstPoint> GetActiveControls() const = 0;
  // (x of the point at t, dy/dx at t).
  virtual PairF GetSlopeAtT(double t) const = 0;
  // (time, dy/dx at the time's parameter).
  virtual PairF GetSlopeAtTime(TimeKey time) const = 0;
  virtual std::pair<ConstPoint, ConstPoint> GetSlopeForms() const = 0;
};
