#pragma once
// BezierCurve: the segment of an attribute curve between two neighbouring end points. Its shape
// is the Bezier curve of first, first's outgoing handle, last's incoming handle and last, where
// a handle that takes no part is left out (a line, a quadratic or a cubic).
//
// A time maps to the shape's parameter by solving x(t) = time when the points use x as their
// time (value curves), else by arc length, so a motion path is travelled at constant speed
// between two keys. The segment shares its points with its curve and reads their times live,
// but its shape and length are fixed at construction: after any change of either point or
// their handles the owner builds a new segment.
//
// A handle takes part when its end point's curveType is not 0 and its position is valid (the
// loose rule); the shape also drops a handle lying on either end point (the strict rule).
// Threads: no lock; the owning curve builds and evaluates segments under its curve mutex.

#include <memory>

#include "Attribute/AttributeCurve/BezierPoint.h"
#include "Attribute/AttributeCurve/IBezierCurve.h"

namespace Bezier {
class Curve;
}

class BezierCurve : public IBezierCurve {
 public:
  // first's time must not lie after last's and they must differ (the owner keys them apart).
  // A shape whose length is not finite is logged ("Wrong Bezier Data") and stands for first's
  // position everywhere.
  BezierCurve(std::shared_ptr<BezierPoint> first, std::shared_ptr<BezierPoint> last);
  ~BezierCurve() override;

  double GetT(TimeKey& time) const override;
  PairF GetPointAtT(double t) const override;
  PairF GetPointAtTime(TimeKey time) const override;
  std::vector<ConstPoint> GetPointsVec() const override;
  std::vector<PairF> GetSamplePoints(int n) const override;
  std::pair<ConstPoint, ConstPoint> GetEndPoints() const override;
  std::pair<ConstPoint, ConstPoint> GetActiveControls() const override;
  PairF GetSlopeAtT(double t) const override;
  PairF GetSlopeAtTime(TimeKey time) const override;
  std::pair<ConstPoint, ConstPoint> GetSlopeForms() const override;

  std::shared_ptr<BezierPoint> GetFirst() const { return first; }
  std::shared_ptr<BezierPoint> GetLast() const { return last; }
  bool HasFirstControl(bool strict) const;
  bool HasLastControl(bool strict) const;
  ValueKey GetLength() const { return length; }

  // The parameter at which x(t) = x, for segments whose points both use x as their time. An x
  // outside the segment's x range gives the nearer end (0 or 1).
  double GetTValueFromPosX(const ValueKey& x) const;
  // Inside the segment as GetPointAtTime; outside it, the straight continuation along the end
  // tangent at the segment's mean speed.
  PairF GetPointAtTimeExtrapolated(TimeKey time) const;
  // The smallest and largest y the segment reaches.
  void GetYRange(ValueKey& min, ValueKey& max) const;
  void GetSlopeRange(ValueKey& min, ValueKey& max) const;

  // A new end point at the time (strictly inside the segment, else empty) with handles that
  // keep the kept side's shape; the kept side's far point gets its handle adjusted. The point
  // is not inserted anywhere.
  std::shared_ptr<BezierPoint> SplitAt(const TimeKey& time, bool keepAfter);
  // A new end point at the time (strictly inside, else empty) with handles for both halves;
  // first's outgoing and last's incoming handles are adjusted. A cubic or straight segment
  // keeps its path exactly.
  std::shared_ptr<BezierPoint> InsertPointAt(const TimeKey& time);

 private:
  std::shared_ptr<BezierPoint> NewPointAt(const PairF& position, const TimeKey& time) const;

  std::shared_ptr<BezierPoint> first;
  std::shared_ptr<BezierPoint> last;
  std::shared_ptr<Bezier::Curve> bezier;
  ValueKey length;
  bool valid = true;  // false when the length was not finite
};
