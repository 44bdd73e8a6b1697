#pragma once
// PositionTimeMap: the value curve owned by a PositionCurve, with the same duration and default
// value 1, whose keys follow the position keys (see PositionCurve). Key changes made on the map
// are applied to its position curve as well: an added key adds a position key on the present
// path, a re-timed key re-times the position key.
// A clone has no position curve and forwards nothing.
// Threads: as AttributeCurve.

#include "Attribute/AttributeCurve/ValueKeyCurve.h"

class PositionCurve;

class PositionTimeMap : public ValueKeyCurve {
 public:
  // owner may be null; it owns the map and outlives it, or clears the link when it goes.
  PositionTimeMap(PositionCurve* owner, const TimeKey& duration);
  ~PositionTimeMap() override;

  std::unique_ptr<AttributeCurve> Clone() const override;
  // False unless other is a PositionTimeMap.
  bool CopyFrom(const AttributeCurve& other) override;
  PointPtr AddPointAtTime(const TimeKey& time) override;
  PointPtr AddPoint(const TimeKey& time, const PairF& position, int linkControls) override;
  bool RemovePoint(PointPtr point) override;
  bool StartMovePoint(PointPtr point, bool slopeForm) override;
  PointPtr MoveToPoint(const PairF& target, int linkControls) override;
  bool EndMovePoint(bool keep) override;

  void Clear();
  void Cut(const TimeKey& start, const TimeKey& end, std::shared_ptr<EffectSettingBase> setting);
  void Stretch(const StretchedInfoVec& infoVec);

  bool operator==(const PositionTimeMap& other) const { return AttributeCurve::operator==(other); }

 private:
  friend class PositionCurve;

  // Applies counterpart to the position curve unless it is driving this call.
  template <typename Counterpart>
  void Mirror(Counterpart counterpart);

  PositionCurve* positionCurve;
  bool syncing = false;
};
