/*
 * Edits scalar keyframes whose x is their time, keeping the handles between neighbouring keys
 * within their gap. Adding a key and dragging one in time both go through InsertPoint, which files
 * the point and fits the handles around it; ErasePoint is its counterpart. Neither rebuilds the
 * segments, so the public operations do that once at the end. A drag needs StartMovePoint first,
 * since MoveToPoint works on the moving point and on the positions saved at the start.
 */
#include "Attribute/AttributeCurve/ValueKeyCurve.h"

#include "Base/LineF.h"
#include "Base/Math2D.h"

namespace {

const ValueKey kValueKeyCurveSquareAspect(1.0);

// Moves a handle to where the segment from its end point crosses the vertical line at x.
void ClampHandleAt(const PairF& end, const std::shared_ptr<BezierPoint>& control, const ValueKey& x) {
  // The handle keeps its direction and is shortened: from (0, 0) to (1200, 60), cut at x = 990, it
  // ends at (990, 49.5). With no crossing it stays as it is.
  if (!control->HasValidPos()) return;
  LineF handle(end, control->GetPos(), true);
  std::shared_ptr<PairF> crossing = Math2D::Intersection(handle, LineF(x, true), true);
  if (crossing) control->SetPos(*crossing);
}

}  // namespace

// The ratio is the share of the gap to the neighbouring key that a handle may cover: between keys
// at 0 and 1000 the first key's handle may reach 990 and the second's 10.
ValueKeyCurve::ValueKeyCurve(const TimeKey& duration, const ValueKey& defaultValue)
    : IValueKeyCurve(duration, defaultValue), controlLimitRatio(0.99) {}

ValueKeyCurve::~ValueKeyCurve() = default;

std::unique_ptr<AttributeCurve> ValueKeyCurve::Clone() const {
  auto copy = std::make_unique<ValueKeyCurve>(duration, defaultPos.y);
  copy->CopyFrom(*this);
  return copy;
}

bool ValueKeyCurve::CopyFrom(const AttributeCurve& other) {
  const auto* source = dynamic_cast<const ValueKeyCurve*>(&other);
  if (!source) return false;
  AttributeCurve::CopyFrom(other);
  controlLimitRatio = source->controlLimitRatio;
  return true;
}

// Compares values alone and ignores position.x, going from the earliest key; skipped keys count
// whether or not they match.
AttributeCurve::PointPtr ValueKeyCurve::FindPointNear(const PairF& position, const ValueKey& tolerance, int skip) {
  for (auto it = pointMap.begin(); it != pointMap.end(); ++it) {
    if (skip > 0) {
      --skip;
      continue;
    }
    if ((it.value()->GetPosY() - position.y).Abs() < tolerance) return it.value();
  }
  return nullptr;
}

AttributeCurve::PointPtr ValueKeyCurve::AddPoint(const TimeKey& time, const PairF& position, int linkControls) {
  if (time < 0 || time > duration) return nullptr;
  // The time argument decides x; position.x is not used.
  const PairF target(time, position.y);
  if (PointPtr existing = FindPoint(time)) {
    StartMovePoint(existing, false);
    MoveToPoint(target, linkControls);
    EndMovePoint(true);
    return existing;
  }
  auto point = std::make_shared<BezierPoint>(target, TimeKey(-1.0));
  InsertPoint(point, false);
  RebuildCurves();
  return point;
}

bool ValueKeyCurve::RemovePoint(PointPtr point) {
  if (findEndPoint(point) == pointMap.end()) return false;
  ErasePoint(point);
  RebuildCurves();
  return true;
}

void ValueKeyCurve::ErasePoint(const PointPtr& point) {
  auto it = findEndPoint(point);
  if (it == pointMap.end()) return;
  // Taken before the erase, while the iterator is still valid.
  const Neighbours around = GetNeighbours(it);
  pointMap.erase(it);
  for (const PointPtr& neighbour : {around.prev, around.next}) {
    if (neighbour && neighbour->GetCurveType() == BezierPoint::CURVE_TYPE_AUTOMATIC) UpdateAutoControls(neighbour);
  }
}

void ValueKeyCurve::InsertPoint(const PointPtr& point, bool keepControls) {
  auto it = pointMap.emplace(point->Time(), point);
  // emplace hands back the entry already at that microsecond, so a different point here means
  // nothing was inserted.
  if (it.value() != point) return;  // the key is taken; callers free it first
  const Neighbours around = GetNeighbours(it);
  const PointPtr& prev = around.prev;
  const PointPtr& next = around.next;
  // The new key shortens the gap its neighbours' facing handles were made for, so they are
  // refitted to the distance to this point.
  if (prev) ScaleControl(prev->GetNextControl(), point->GetPos() - prev->GetPos());
  if (next) ScaleControl(next->GetPrevControl(), point->GetPos() - next->GetPos());
  // A dragged key keeps the shape of its own handles, scaled to the new gaps. A new key instead
  // takes the curve type of the key before it, or of the one after it if it is first, and gets
  // placed handles.
  if (keepControls) {
    if (prev) ScaleControl(point->GetPrevControl(), prev->GetPos() - point->GetPos());
    if (next) ScaleControl(point->GetNextControl(), next->GetPos() - point->GetPos());
  } else {
    if (prev) {
      point->SetCurveType(prev->GetCurveType());
    } else if (next) {
      point->SetCurveType(next->GetCurveType());
    }
    PlaceAutoControls(point, prev, next);
  }
  if (point->GetCurveType() == BezierPoint::CURVE_TYPE_AUTOMATIC) PlaceAutoControls(point, prev, next);
  if (prev && prev->GetCurveType() == BezierPoint::CURVE_TYPE_AUTOMATIC) UpdateAutoControls(prev);
  if (next && next->GetCurveType() == BezierPoint::CURVE_TYPE_AUTOMATIC) UpdateAutoControls(next);
}

// The span runs from the handle's owner to the neighbour it faces, so its x is negative for an
// incoming handle.
void ValueKeyCurve::ScaleControl(const PointPtr& control, const PairF& span) {
  PointPtr parent = control->GetParent();
  if (!parent) return;
  const PairF origin = parent->GetPos();
  if (control->HasValidPos() && control->HasRef()) {
    // Direction is kept and length follows the gap: a handle 100 long with a reference x of 400
    // becomes 50 long when the span's x is 200.
    const ValueKey ratio = span.x / control->GetRef().x;
    const ValueKey direction = Math2D::AspectAngle(origin, control->GetPos(), kValueKeyCurveSquareAspect);
    const ValueKey length = Math2D::Distance(origin, control->GetPos()) * ratio;
    control->SetPos(Math2D::PointOnCircle(origin, direction, length));
    return;
  }
  // Without a position or a reference the handle lies flat, a sixth of the gap long: a span of
  // -600 gives 100 to the left.
  const ValueKey length = span.x.Abs() / 6;
  const ValueKey direction = span.x > 0 ? ValueKey(0.0) : ValueKey(Math2D::kPi);
  control->SetPos(Math2D::PointOnCircle(origin, direction, length));
}

// Limits four handles, the point's own two and the neighbours' two that face it, since both ends
// of a gap share the same limit.
void ValueKeyCurve::ClampControls(const PointPtr& point, const PointPtr& prev, const PointPtr& next) {
  const ValueKey x = point->GetPosX();
  if (prev) {
    const ValueKey span = x - prev->GetPosX();
    ClampHandleAt(point->GetPos(), point->GetPrevControl(), x - controlLimitRatio * span);
    ClampHandleAt(prev->GetPos(), prev->GetNextControl(), prev->GetPosX() + controlLimitRatio * span);
  }
  if (next) {
    const ValueKey span = next->GetPosX() - x;
    ClampHandleAt(point->GetPos(), point->GetNextControl(), x + controlLimitRatio * span);
    ClampHandleAt(next->GetPos(), next->GetPrevControl(), next->GetPosX() - controlLimitRatio * span);
  }
}

AttributeCurve::PointPtr ValueKeyCurve::MoveToPoint(const PairF& requested, int linkControls) {
  if (!modificationEndPoint) return nullptr;
  const PointPtr end = modificationEndPoint;
  PairF target = requested;
  // Clamped before the slope step below, which uses the final x.
  if (target.x < 0) target.x = 0.0;
  if (target.x > duration) target.x = duration;
  // In slope form target.y is a slope and becomes a value here: from (100, 2) a slope of 0.5 at x
  // = 300 gives 2 + 0.5 * 200 = 102.
  if (nextSlopeForm || prevSlopeForm) target.y = end->GetPosY() + target.y * (target.x - end->GetPosX());
  const ValueKey dx = target.x - end->GetPosX();
  const ValueKey dy = target.y - end->GetPosY();
  if (dx == 0 && dy == 0) return modificationControl ? modificationControl : end;

  if (modificationControl) {
    const bool link = linkControls != 0 && end->GetCurveType() != BezierPoint::CURVE_TYPE_NONE;
    const Neighbours around = GetNeighboursOf(end);
    const bool movingPrev = modificationControl == end->GetPrevControl();
    const PointPtr control = movingPrev ? end->GetPrevControl() : end->GetNextControl();
    if (end->GetCurveType() == BezierPoint::CURVE_TYPE_AUTOMATIC) end->SetCurveType(BezierPoint::CURVE_TYPE_MANUAL);
    const ValueKey x = end->GetPosX();
    // A handle may not pass its own point nor come nearer the neighbour than the ratio allows.
    // With the point at 1000 and the previous key at 0 the bound is 10, so a target of 5 becomes
    // 10. Without a neighbour on that side just the point itself bounds it.
    if (movingPrev) {
      if (around.prev) {
        const ValueKey bound = x - controlLimitRatio * (x - around.prev->GetPosX());
        if (target.x <= bound) target.x = bound;
      }
      if (target.x >= x) target.x = x;
    } else {
      if (target.x <= x) target.x = x;
      if (around.next) {
        const ValueKey bound = x + controlLimitRatio * (around.next->GetPosX() - x);
        if (target.x >= bound) target.x = bound;
      }
    }
    control->SetPos(target);
    if (link) AlignOppositeControl(control);
    // Comes after the alignment, which can swing the opposite handle beyond its own gap.
    ClampControls(end, around.prev, around.next);
  } else if (dx != 0) {
    // Every step of a drag in time starts again from the positions saved at its start, so the
    // result depends on the latest target only.
    RestorePoints();
    // The point leaves the map before a free time is sought, so its own key does not count as
    // taken, and it gets its new x before InsertPoint, which files it by that time.
    ErasePoint(end);
    target.x = FreeTimeBeside(target.x, end->Time());
    end->SetPos(target);
    InsertPoint(end, true);
  } else {
    // The time is unchanged, so the point keeps its place in the map and just automatic handles
    // need placing again.
    end->SetPosY(target.y);
    const Neighbours around = GetNeighboursOf(end);
    if (end->GetCurveType() == BezierPoint::CURVE_TYPE_AUTOMATIC) PlaceAutoControls(end, around.prev, around.next);
    for (const PointPtr& neighbour : {around.prev, around.next}) {
      if (neighbour && neighbour->GetCurveType() == BezierPoint::CURVE_TYPE_AUTOMATIC) UpdateAutoControls(neighbour);
    }
  }
  RebuildCurves();
  return modificationControl ? modificationControl : end;
}
