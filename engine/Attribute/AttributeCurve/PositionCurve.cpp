/*
 * Edits a motion path whose keys are filed by time while their x and y are free, and keeps a
 * companion time map in step with it. An operation that changes which keys exist or when they
 * occur goes to the map first through Mirror, then runs here; changes of position or curve type
 * stay in this curve. A drag runs from StartMovePoint through MoveToTime or MoveToPoint to
 * EndMovePoint, sharing the moving point and its start time. Edits finish by rebuilding the
 * segments from the keys.
 */
#include "Attribute/AttributeCurve/PositionCurve.h"

#include "Attribute/AttributeCurve/PositionTimeMap.h"
#include "Attribute/AttributeCurve/ScopedFlag.h"
#include "Base/Math2D.h"

namespace {
const ValueKey kPositionCurveSquareAspect(1.0);
}

PositionCurve::PositionCurve(const TimeKey& duration)
    : IPositionCurve(duration), timeMap(std::make_shared<PositionTimeMap>(this, duration)) {}

PositionCurve::~PositionCurve() {
  if (timeMap) timeMap->positionCurve = nullptr;
}

// The flag is raised on the partner, not here, because the partner's own Mirror tests its own
// flag. Removing the key at 500 here sets the map's flag, the map removes its key at 500, its
// Mirror returns at once, and the flag drops back before this curve removes its own point.
template <typename Counterpart>
void PositionCurve::Mirror(Counterpart counterpart) {
  if (syncing || !timeMap) return;
  ScopedFlag partnerSyncing(timeMap->syncing);
  counterpart(*timeMap);
}

std::unique_ptr<AttributeCurve> PositionCurve::Clone() const {
  auto copy = std::make_unique<PositionCurve>(duration);
  copy->CopyFrom(*this);
  return copy;
}

// The map object is kept and filled rather than replaced, so its link back to this curve and
// pointers handed out by GetTimeMap stay good. A source of another type is refused before anything
// is touched.
bool PositionCurve::CopyFrom(const AttributeCurve& other) {
  const auto* source = dynamic_cast<const PositionCurve*>(&other);
  if (!source) return false;
  if (source == this) return true;
  AttributeCurve::CopyFrom(other);
  timeMap->CopyFrom(*source->timeMap);
  return true;
}

// Skipped points are counted whether or not they match: with keys at 0, 500 and 1000, a skip of 1
// starts the search at 500. A difference equal to the tolerance is no match.
AttributeCurve::PointPtr PositionCurve::FindPointNear(const PairF& position, const ValueKey& tolerance, int skip) {
  for (auto it = pointMap.rbegin(); it != pointMap.rend(); ++it) {
    if (skip > 0) {
      --skip;
      continue;
    }
    const PairF at = it.value()->GetPos();
    if ((at.x - position.x).Abs() < tolerance && (at.y - position.y).Abs() < tolerance) return it.value();
  }
  return nullptr;
}

AttributeCurve::PointPtr PositionCurve::AddPointAtTime(const TimeKey& time) {
  Mirror([&](PositionTimeMap& map) { map.AddPoint(time, PairF(time, time), 0); });
  // The time map already has its key; what this adds must not be sent again.
  ScopedFlag mirrored(syncing);
  return AttributeCurve::AddPointAtTime(time);
}

// The map applies the same range test to the same duration, so a time outside it is refused by
// both curves although the call is forwarded before the test here. linkControls matters just for a
// key that already exists.
AttributeCurve::PointPtr PositionCurve::AddPoint(const TimeKey& time, const PairF& position, int linkControls) {
  Mirror([&](PositionTimeMap& map) { map.AddPoint(time, PairF(time, time), 0); });
  ScopedFlag mirrored(syncing);
  if (time < 0 || time > duration) return nullptr;
  if (PointPtr existing = FindPoint(time)) {
    // The whole move sequence runs with syncing set, so none of these steps reaches the map, which
    // has already handled this time.
    StartMovePoint(existing, false);
    MoveToPoint(position, linkControls);
    EndMovePoint(true);
    return existing;
  }
  auto point = std::make_shared<BezierPoint>(position, time);
  pointMap.emplace(time, point);
  RebuildCurves();
  return point;
}

bool PositionCurve::ErasePositionPoint(const PointPtr& point) {
  auto it = findEndPoint(point);
  if (it == pointMap.end()) return false;
  // Read before the erase, which invalidates the iterator; afterwards the two neighbours face each
  // other and automatic ones need new handles.
  const Neighbours around = GetNeighbours(it);
  pointMap.erase(it);
  for (const PointPtr& neighbour : {around.prev, around.next}) {
    if (neighbour && neighbour->GetCurveType() == BezierPoint::CURVE_TYPE_AUTOMATIC) UpdateAutoControls(neighbour);
  }
  RebuildCurves();
  return true;
}

bool PositionCurve::RemovePoint(PointPtr point) {
  // The partner is matched by time, so it is looked up while both curves still hold their keys.
  Mirror([&](PositionTimeMap& map) {
    if (!point) return;
    if (PointPtr partner = map.FindPoint(point->Time())) map.RemovePoint(partner);
  });
  return ErasePositionPoint(point);
}

bool PositionCurve::SetCurveType(PointPtr point, int type) {
  auto it = findEndPoint(point);
  if (it == pointMap.end()) return false;
  const Neighbours around = GetNeighbours(it);
  const int oldType = around.point->GetCurveType();
  if (oldType == type) return false;
  around.point->SetCurveType(type);
  // A point that had no curve, or becomes automatic, gets its handles placed anew. Other changes,
  // such as automatic to manual, keep the handles where they are and change just the type.
  if (oldType == BezierPoint::CURVE_TYPE_NONE || type == BezierPoint::CURVE_TYPE_AUTOMATIC) {
    PlaceAutoControls(around.point, around.prev, around.next);
    const PairF at = around.point->GetPos();
    // The inward handles of curved neighbours turn towards the point, a sixth of the way.
    if (around.prev && around.prev->GetCurveType() != BezierPoint::CURVE_TYPE_NONE) {
      const PairF from = around.prev->GetPos();
      // The length is a sixth of the gap: neighbours 0.6 apart give a handle of 0.1. This replaces
      // the position a manual neighbour's handle had on this side.
      around.prev->GetNextControl()->SetPos(Math2D::PointOnCircle(
          from, Math2D::AspectAngle(from, at, kPositionCurveSquareAspect), Math2D::Distance(from, at) / 6));
    }
    if (around.next && around.next->GetCurveType() != BezierPoint::CURVE_TYPE_NONE) {
      const PairF from = around.next->GetPos();
      around.next->GetPrevControl()->SetPos(Math2D::PointOnCircle(
          from, Math2D::AspectAngle(from, at, kPositionCurveSquareAspect), Math2D::Distance(from, at) / 6));
    }
    for (const PointPtr& neighbour : {around.prev, around.next}) {
      if (neighbour && neighbour->GetCurveType() == BezierPoint::CURVE_TYPE_AUTOMATIC) UpdateAutoControls(neighbour);
    }
  }
  RebuildCurves();
  return true;
}

bool PositionCurve::StartMovePoint(PointPtr point, bool slopeForm) {
  if (slopeForm || !point) return false;
  // A handle has no counterpart to re-time, so its drag stays in this curve and sets no start
  // time.
  if (point->GetParent()) return AttributeCurve::StartMovePoint(point, false);

  auto it = findEndPoint(point);
  if (it == pointMap.end()) return false;
  // A move in progress ends (undone, in both curves) before the time map starts its own.
  if (modificationEndPoint) EndMovePoint(false);
  // The partner must have its own move open, because later MoveToTime and EndMovePoint calls are
  // forwarded to it and act on its moving key.
  Mirror([&](PositionTimeMap& map) {
    if (PointPtr partner = map.FindPoint(point->Time())) map.StartMovePoint(partner, false);
  });
  if (!AttributeCurve::StartMovePoint(point, false)) return false;
  moveStartTime = modificationEndPoint->Time();
  return true;
}

AttributeCurve::PointPtr PositionCurve::MoveToTime(const TimeKey& requested, int) {
  Mirror([&](PositionTimeMap& map) { map.MoveToTime(requested, 0); });
  if (!modificationEndPoint) return nullptr;
  const PointPtr end = modificationEndPoint;
  // Taken out of this curve only: the time map has just moved its own key, and a key found at
  // this point's time there now could be that very key.
  ErasePositionPoint(end);
  // The side is judged from where the drag started, as the time map does after restoring its
  // key: judged from the latest step the two keys could land on opposite sides of an occupant.
  const TimeKey time = FreeTimeBeside(requested, moveStartTime.value_or(end->Time()));
  // The point map is ordered by time, so a key is re-timed by taking it out, setting its time and
  // filing it again; SetTime alone would leave it under the old key. Being out of the map also
  // keeps it from counting as an occupant of its own time.
  end->SetTime(time);
  auto it = pointMap.emplace(time, end);
  // These are the neighbours at the new time; those at the old time were refitted when the key was
  // taken out.
  const Neighbours around = GetNeighbours(it);
  if (end->GetCurveType() == BezierPoint::CURVE_TYPE_AUTOMATIC) PlaceAutoControls(end, around.prev, around.next);
  for (const PointPtr& neighbour : {around.prev, around.next}) {
    if (neighbour && neighbour->GetCurveType() == BezierPoint::CURVE_TYPE_AUTOMATIC) UpdateAutoControls(neighbour);
  }
  // Keeps the path in step with its keys while the drag goes on.
  RebuildCurves();
  return end;
}

AttributeCurve::PointPtr PositionCurve::MoveToPoint(const PairF& target, int linkControls) {
  if (!modificationEndPoint) return nullptr;
  const PointPtr end = modificationEndPoint;
  if (modificationControl) {
    const bool link = linkControls != 0 && end->GetCurveType() != BezierPoint::CURVE_TYPE_NONE;
    modificationControl->SetPos(target);
    // A handle placed by hand makes the point manual, otherwise the next automatic placement would
    // overwrite it.
    if (end->GetCurveType() == BezierPoint::CURVE_TYPE_AUTOMATIC) end->SetCurveType(BezierPoint::CURVE_TYPE_MANUAL);
    if (link) AlignOppositeControl(modificationControl);
  } else {
    const Neighbours around = GetNeighboursOf(end);
    struct Handle {
      PointPtr control;
      ValueKey distance;
      ValueKey angle;
    };
    // Distance and angle are noted before the point moves, then applied around its new position. A
    // handle 0.1 to the right of (0.5, 0.5) ends at (0.3, 0.3) when the point goes to (0.2, 0.3).
    // Handles without a valid position have nothing to note and are left out.
    std::vector<Handle> handles;
    for (const PointPtr& control : {end->GetPrevControl(), end->GetNextControl()}) {
      if (!control->HasValidPos()) continue;
      handles.push_back({control, Math2D::Distance(end->GetPos(), control->GetPos()),
                         Math2D::AspectAngle(end->GetPos(), control->GetPos(), kPositionCurveSquareAspect)});
    }
    end->SetPos(target);
    if (end->GetCurveType() == BezierPoint::CURVE_TYPE_AUTOMATIC) {
      PlaceAutoControls(end, around.prev, around.next);
    } else {
      for (const Handle& handle : handles) {
        handle.control->SetPos(Math2D::PointOnCircle(end->GetPos(), handle.angle, handle.distance));
      }
    }
    for (const PointPtr& neighbour : {around.prev, around.next}) {
      if (neighbour && neighbour->GetCurveType() == BezierPoint::CURVE_TYPE_AUTOMATIC) UpdateAutoControls(neighbour);
    }
  }
  RebuildCurves();
  return modificationControl ? modificationControl : end;
}

bool PositionCurve::EndMovePoint(bool keep) {
  Mirror([&](PositionTimeMap& map) { map.EndMovePoint(keep); });
  // The start positions do not hold a key's own time: put a re-timed key back here.
  if (!keep && modificationEndPoint && !modificationControl && moveStartTime) {
    modificationEndPoint->SetTime(*moveStartTime);
  }
  // Cleared whether the move is kept or cancelled, so a later drag is not judged from an earlier
  // start.
  moveStartTime.reset();
  return AttributeCurve::EndMovePoint(keep);
}

// Not forwarded: key times stay as they are, and the map follows times, not positions.
bool PositionCurve::OffsetValues(const PairF& delta) {
  if (pointMap.empty()) return false;
  for (auto it = pointMap.begin(); it != pointMap.end(); ++it) it.value()->SetPos(it.value()->GetPos() + delta);
  RebuildCurves();
  return true;
}

void PositionCurve::Clear() {
  Mirror([](PositionTimeMap& map) { map.Clear(); });
  moveStartTime.reset();
  AttributeCurve::Clear();
}

void PositionCurve::Cut(const TimeKey& start, const TimeKey& end, std::shared_ptr<EffectSettingBase> setting) {
  Mirror([&](PositionTimeMap& map) { map.Cut(start, end, setting); });
  AttributeCurve::Cut(start, end, setting);
}

// Both curves must get the same spans, or keys that were paired by time would no longer be found
// at each other's times.
void PositionCurve::Stretch(const StretchedInfoVec& infoVec) {
  Mirror([&](PositionTimeMap& map) { map.Stretch(infoVec); });
  AttributeCurve::Stretch(infoVec);
}

bool PositionCurve::operator==(const PositionCurve& other) const {
  return AttributeCurve::operator==(other) && *timeMap == *other.timeMap;
}
