/*
 * Keeps the keys of a value curve paired in time with those of the position curve that owns it.
 * Each edit that can add, remove or re-time a key is first passed to the owner with the owner's
 * flag raised, then done here by the base class. Values set on this map stay here; what crosses
 * over is times and the start and end of moves.
 */
#include "Attribute/AttributeCurve/PositionTimeMap.h"

#include "Attribute/AttributeCurve/PositionCurve.h"
#include "Attribute/AttributeCurve/ScopedFlag.h"

PositionTimeMap::PositionTimeMap(PositionCurve* owner, const TimeKey& duration)
    : ValueKeyCurve(duration, 1.0), positionCurve(owner) {}

PositionTimeMap::~PositionTimeMap() = default;

template <typename Counterpart>
void PositionTimeMap::Mirror(Counterpart counterpart) {
  if (syncing || !positionCurve) return;
  ScopedFlag partnerSyncing(positionCurve->syncing);
  counterpart(*positionCurve);
}

std::unique_ptr<AttributeCurve> PositionTimeMap::Clone() const {
  auto copy = std::make_unique<PositionTimeMap>(nullptr, duration);
  copy->CopyFrom(*this);
  return copy;
}

// The link to the owner is not copied: this map stays with the position curve it was built for.
bool PositionTimeMap::CopyFrom(const AttributeCurve& other) {
  const auto* source = dynamic_cast<const PositionTimeMap*>(&other);
  if (!source) return false;
  ValueKeyCurve::CopyFrom(other);
  syncing = source->syncing;
  return true;
}

AttributeCurve::PointPtr PositionTimeMap::AddPointAtTime(const TimeKey& time) {
  Mirror([&](PositionCurve& curve) { curve.AddPointAtTime(time); });
  // The position curve already has its key; what this adds must not be sent again.
  ScopedFlag mirrored(syncing);
  return ValueKeyCurve::AddPointAtTime(time);
}

AttributeCurve::PointPtr PositionTimeMap::AddPoint(const TimeKey& time, const PairF& position, int linkControls) {
  // Just the time crosses over; the value in position.y means nothing on the path, so the owner
  // adds its key where the path already runs at that time.
  Mirror([&](PositionCurve& curve) { curve.AddPointAtTime(time); });
  ScopedFlag mirrored(syncing);
  return ValueKeyCurve::AddPoint(time, position, linkControls);
}

bool PositionTimeMap::RemovePoint(PointPtr point) {
  Mirror([&](PositionCurve& curve) {
    if (!point) return;
    if (PointPtr partner = curve.FindPoint(point->Time())) curve.RemovePoint(partner);
  });
  return ValueKeyCurve::RemovePoint(point);
}

bool PositionTimeMap::StartMovePoint(PointPtr point, bool slopeForm) {
  if (point && !point->GetParent()) {
    // Checked before forwarding, so a point foreign to this map cannot open a move in the position
    // curve.
    if (findEndPoint(point) == pointMap.end()) return false;
    // A move in progress ends (undone, in both curves) before the position curve starts its own.
    if (modificationEndPoint) EndMovePoint(false);
    Mirror([&](PositionCurve& curve) {
      // The partner is started without slope form even when this move uses it, because the
      // position curve refuses slope form and would then not follow in time.
      if (PointPtr partner = curve.FindPoint(point->Time())) curve.StartMovePoint(partner, false);
    });
  }
  return ValueKeyCurve::StartMovePoint(point, slopeForm);
}

AttributeCurve::PointPtr PositionTimeMap::MoveToPoint(const PairF& target, int linkControls) {
  // The owner takes the target's x as the new time. If it has no key move open, MoveToTime returns
  // null there and changes nothing.
  Mirror([&](PositionCurve& curve) { curve.MoveToTime(target.x, 0); });
  return ValueKeyCurve::MoveToPoint(target, linkControls);
}

bool PositionTimeMap::EndMovePoint(bool keep) {
  Mirror([&](PositionCurve& curve) { curve.EndMovePoint(keep); });
  return ValueKeyCurve::EndMovePoint(keep);
}

void PositionTimeMap::Clear() {
  Mirror([](PositionCurve& curve) { curve.Clear(); });
  AttributeCurve::Clear();
}

void PositionTimeMap::Cut(const TimeKey& start, const TimeKey& end, std::shared_ptr<EffectSettingBase> setting) {
  Mirror([&](PositionCurve& curve) { curve.Cut(start, end, setting); });
  AttributeCurve::Cut(start, end, setting);
}

void PositionTimeMap::Stretch(const StretchedInfoVec& infoVec) {
  Mirror([&](PositionCurve& curve) { curve.Stretch(infoVec); });
  AttributeCurve::Stretch(infoVec);
}
