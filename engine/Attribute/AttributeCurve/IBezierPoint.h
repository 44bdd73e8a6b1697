#pragma once
// IBezierPoint: the read-only view of a curve point (an end point or one of its handles) that
// curves hand out. Positions are in the curve's own plane; times are in milliseconds.
// Threads: no lock; see BezierPoint.

#include <memory>

#include "Base/PairF.h"
#include "Base/SerializationBase.h"
#include "Base/TimeKey.h"

class BezierPoint;

class IBezierPoint : public SerializationBase {
 public:
  ~IBezierPoint() override = default;

  // x when the point uses x as its time, else its own time.
  virtual TimeKey Time() const = 0;
  virtual ValueKey GetPosX() const = 0;
  virtual ValueKey GetPosY() const = 0;
  virtual PairF GetPos() const = 0;
  virtual int GetCurveType() const = 0;
  virtual int GetIntpType() const = 0;
  // The end point that owns this handle; empty for an end point or once the end point is gone.
  virtual std::shared_ptr<const BezierPoint> GetParent() const = 0;
};
