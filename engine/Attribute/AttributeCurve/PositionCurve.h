#pragma once
// PositionCurve: the keyframe curve of a 2-D position over time. Each point carries its own
// time and its x and y are the position; the segments form the motion path, travelled at
// constant speed between two keys. The curve held by the curve-driven PairF setting.
//
// Every position curve owns a PositionTimeMap, a value curve over the same duration whose keys
// follow the position keys: adding, removing, starting to move, re-timing and ending a move of
// a key in either curve is applied to the other too (a key added at t gets the time-map value
// t). The forwarded call runs with the partner's `syncing` flag set, so it is not sent back.
// Neither the time map nor the flags are saved: the JSON is the attribute curve's.
//
// Cancelling a move (EndMovePoint(false)) puts a re-timed key back at the time it had when the
// move started, in both curves.
// Threads: as AttributeCurve; the syncing flags assume one caller at a time.

#include <memory>
#include <optional>

#include "Attribute/AttributeCurve/IPositionCurve.h"

class PositionTimeMap;

class PositionCurve : public IPositionCurve {
 public:
  explicit PositionCurve(const TimeKey& duration);
  // A time map still held elsewhere loses its owner and stops forwarding.
  ~PositionCurve() override;

  // A new position curve with its own new time map holding copies of this one's time-map points.
  std::unique_ptr<AttributeCurve> Clone() const override;
  // False, and nothing changes, unless other is a PositionCurve; the time maps are copied too.
  bool CopyFrom(const AttributeCurve& other) override;
  // The first point, from the latest after skipping `skip`, whose x and y each lie within
  // tolerance of the position.
  PointPtr FindPointNear(const PairF& position, const ValueKey& tolerance, int skip) override;
  PointPtr AddPointAtTime(const TimeKey& time) override;
  // A new point at the position with its own time (handles not placed), or the point already at
  // that time moved to it; none outside [0, duration].
  PointPtr AddPoint(const TimeKey& time, const PairF& position, int linkControls) override;
  bool SetCurveType(PointPtr point, int type) override;
  bool RemovePoint(PointPtr point) override;
  // False with slopeForm: position curves have no slope form.
  bool StartMovePoint(PointPtr point, bool slopeForm) override;
  // Re-times the moving key (beside an occupied key, on the side the drag started from; not
  // clamped to the duration).
  PointPtr MoveToTime(const TimeKey& time, int linkControls) override;
  // Moves the moving key or handle in the plane; handles have no bounds. Not forwarded.
  PointPtr MoveToPoint(const PairF& target, int linkControls) override;
  bool EndMovePoint(bool keep) override;
  // Moves every point (and its valid handles) by delta.
  bool OffsetValues(const PairF& delta) override;
  std::shared_ptr<PositionTimeMap> GetTimeMap() override { return timeMap; }

  // The attribute curve's operations, applied to the time map as well.
  void Clear();
  void Cut(const TimeKey& start, const TimeKey& end, std::shared_ptr<EffectSettingBase> setting);
  void Stretch(const StretchedInfoVec& infoVec);

  // The same point objects in both curves of each pair.
  bool operator==(const PositionCurve& other) const;
  bool operator!=(const PositionCurve& other) const { return !(*this == other); }

 private:
  friend class PositionTimeMap;

  // Applies counterpart to the time map unless the time map is driving this call.
  template <typename Counterpart>
  void Mirror(Counterpart counterpart);
  // Removes an end point from this curve only.
  bool ErasePositionPoint(const PointPtr& point);

  std::shared_ptr<PositionTimeMap> timeMap;
  bool syncing = false;
  // The moving key's time when its move started, to put it back when the move is cancelled.
  std::optional<TimeKey> moveStartTime;
};
