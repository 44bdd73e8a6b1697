#pragma once
// ValueKeyCurve: the keyframe curve of one scalar value over time. Each point's x is its time
// (milliseconds) and its y the value. While keys and handles are dragged the curve stays a
// function of time:
//   - two points never share a key: a point dragged onto an occupied time lands just beside
//     the occupant, on the side it came from;
//   - a handle reaches at most controlLimitRatio (99%) of the way to the neighbouring point on
//     its side, and never past its own point;
//   - when a point changes its place in time, the handles facing it and its own handles are
//     rescaled to the new spans;
//   - a handle can be dragged in slope form (x = time, y = slope).
// The curve held by the curve-driven ValueKey setting, and the base of PositionTimeMap.
// Threads: as AttributeCurve.

#include "Attribute/AttributeCurve/IValueKeyCurve.h"

class ValueKeyCurve : public IValueKeyCurve {
 public:
  ValueKeyCurve(const TimeKey& duration, const ValueKey& defaultValue);
  ~ValueKeyCurve() override;

  std::unique_ptr<AttributeCurve> Clone() const override;
  // False, and nothing changes, unless other is a ValueKeyCurve.
  bool CopyFrom(const AttributeCurve& other) override;
  // The first point, after skipping `skip` points from the earliest, whose value lies within
  // tolerance of position's y; position's x is not looked at.
  PointPtr FindPointNear(const PairF& position, const ValueKey& tolerance, int skip) override;
  // A new point at the time with position's value, or the point already at that time moved to
  // it; none outside [0, duration].
  PointPtr AddPoint(const TimeKey& time, const PairF& position, int linkControls) override;
  bool RemovePoint(PointPtr point) override;
  // One step of a move: a handle within its bounds, or the end point in time (from the
  // positions saved at the start of the move) or in value only.
  PointPtr MoveToPoint(const PairF& target, int linkControls) override;

  // Files an end point under its time and fits the handles around it: its own are kept and
  // rescaled (keepControls) or placed automatically. The caller rebuilds the segments.
  void InsertPoint(const PointPtr& point, bool keepControls);
  // Takes an end point out and refreshes its automatic neighbours.
  void ErasePoint(const PointPtr& point);
  // Rescales a handle for a new span to its neighbouring point (span = neighbour - parent), or,
  // without a valid position and a reference span, lays it flat at |span.x| / 6.
  void ScaleControl(const PointPtr& control, const PairF& span);
  // Shortens the four handles around a point where they pass the limit line of their segment.
  void ClampControls(const PointPtr& point, const PointPtr& prev, const PointPtr& next);

 protected:
  ValueKey controlLimitRatio;
};
