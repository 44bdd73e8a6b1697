/*
 * Keeps an animated value as points ordered by time and works out its value at any time between
 * them. The points in pointMap are the source; curveMap is derived from them, with one Bezier
 * segment for each neighbouring pair, stored under the time of the segment's first point. Edits
 * change the points and then call RebuildCurves, which swaps the new segments in under curveMutex,
 * the lock Evaluate holds while it reads them. A drag is a small protocol: StartMovePoint records
 * positions, the MoveTo calls change them, and EndMovePoint keeps or restores them. JSON holds the
 * points alone, and the segments are built again on loading.
 */
#include "Attribute/AttributeCurve/AttributeCurve.h"

#include <rapidjson/document.h>

#include "Base/BVException.h"
#include "Base/Easing.h"
#include "Base/LogSink.h"
#include "Base/Math2D.h"

namespace {

// Half of a map key's step, as FreeTimeBeside counts keys in thousandths.
constexpr double kStepBesideKey = 0.0005;
const ValueKey kSquareAspect(1.0);

[[noreturn]] void ThrowCurveError(const char* message, int line) {
  throw SerializationException(message, "Unserialize", __FILE__, line);
}

// False for a missing member as well as for one of another type, so GetDouble is reached only with
// a number; rapidjson asserts on anything else.
bool IsNumberMember(const rapidjson::Value& value, const char* name) {
  auto it = value.FindMember(name);
  return it != value.MemberEnd() && it->value.IsNumber();
}

}  // namespace

// Starts without points, and until one is added Evaluate answers defaultPosition at all times.
AttributeCurve::AttributeCurve(const TimeKey& curveDuration, const PairF& defaultPosition)
    : duration(curveDuration), defaultPos(defaultPosition) {}

AttributeCurve::~AttributeCurve() = default;

// ---- queries ----

std::vector<TimeKey> AttributeCurve::GetPointTimes() const {
  std::vector<TimeKey> times;
  for (auto it = pointMap.begin(); it != pointMap.end(); ++it) times.push_back(it.key());
  return times;
}

std::vector<std::shared_ptr<const IBezierPoint>> AttributeCurve::GetPoints() const {
  std::vector<std::shared_ptr<const IBezierPoint>> points;
  for (auto it = pointMap.begin(); it != pointMap.end(); ++it) points.push_back(it.value());
  return points;
}

std::vector<std::shared_ptr<const IBezierCurve>> AttributeCurve::GetCurves() const {
  std::vector<std::shared_ptr<const IBezierCurve>> curves;
  for (auto it = curveMap.begin(); it != curveMap.end(); ++it) curves.push_back(it.value());
  return curves;
}

// -1 stands for "no points"; AddPointAtTime refuses negative times, so it makes no point there.
TimeKey AttributeCurve::GetFirstTime() const { return pointMap.empty() ? TimeKey(-1.0) : pointMap.begin().key(); }

TimeKey AttributeCurve::GetLastTime() const { return pointMap.empty() ? TimeKey(-1.0) : pointMap.rbegin().key(); }

AttributeCurve::PointPtr AttributeCurve::FindPoint(const TimeKey& time) const {
  auto it = pointMap.find(time);
  return it == pointMap.end() ? nullptr : it.value();
}

// Looks the point up by its time and then compares positions, not pointers, so a copy with the
// same time and position finds the stored point. Callers go on with the iterator's value, which is
// the curve's own point. A null point gives end() silently, a failed match gives end() with a
// warning.
AttributeCurve::PointMap::iterator AttributeCurve::findEndPoint(const PointPtr& point) {
  if (!point) return pointMap.end();
  auto it = pointMap.find(point->Time());
  if (it == pointMap.end()) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "findEndPoint failed: None.");
    return pointMap.end();
  }
  if (it.value()->GetPos() != point->GetPos()) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "findEndPoint failed: Not match");
    return pointMap.end();
  }
  return it;
}

AttributeCurve::PointMap::const_iterator AttributeCurve::findEndPoint(const PointPtr& point) const {
  // The cast is sound because the other overload merely reads the map and logs.
  return const_cast<AttributeCurve*>(this)->findEndPoint(point);
}

AttributeCurve::Neighbours AttributeCurve::GetNeighbours(PointMap::const_iterator position) const {
  Neighbours result;
  // An unknown position gives three null pointers, which is how a failed findEndPoint reaches the
  // callers of GetNeighboursOf.
  if (position == pointMap.end()) return result;
  result.point = position.value();
  if (position != pointMap.begin()) {
    auto before = position;
    --before;
    result.prev = before.value();
  }
  auto after = position;
  ++after;
  if (after != pointMap.end()) result.next = after.value();
  return result;
}

AttributeCurve::Neighbours AttributeCurve::GetNeighboursOf(const PointPtr& point) const {
  return GetNeighbours(findEndPoint(point));
}

AttributeCurve::Neighbours AttributeCurve::GetNeighboursAt(const TimeKey& time) const {
  // The last point at or before time becomes the middle one. With points at 1, 2 and 3, time 2.5
  // gives point 2 with neighbours 1 and 3; time 0.5 gives nothing; time 9 gives point 3 without a
  // next.
  auto it = pointMap.upper_bound(time);
  if (it == pointMap.begin()) return Neighbours{};
  --it;
  return GetNeighbours(it);
}

AttributeCurve::PointPtr AttributeCurve::GetNextPoint(const PointPtr& point) const {
  return GetNeighboursOf(point).next;
}

AttributeCurve::PointPtr AttributeCurve::GetPrevPoint(const PointPtr& point) const {
  return GetNeighboursOf(point).prev;
}

std::shared_ptr<BezierCurve> AttributeCurve::GetNextCurve(const PointPtr& point) const {
  Neighbours around = GetNeighboursOf(point);
  if (!around.point || !around.next) return nullptr;
  auto it = curveMap.find(around.point->Time());
  return it == curveMap.end() ? nullptr : it.value();
}

std::shared_ptr<BezierCurve> AttributeCurve::GetPrevCurve(const PointPtr& point) const {
  Neighbours around = GetNeighboursOf(point);
  if (!around.point || !around.prev) return nullptr;
  // A segment is stored under its first point's time, so the one that ends at this point is found
  // under the previous point's time.
  auto it = curveMap.find(around.prev->Time());
  return it == curveMap.end() ? nullptr : it.value();
}

// ---- evaluation and maintenance ----

PairF AttributeCurve::Evaluate(const TimeKey& time, bool exact) const {
  std::lock_guard<std::mutex> lock(curveMutex);
  // Segments need two points. A single point holds its value at all times, and without points the
  // default applies.
  if (curveMap.empty()) return pointMap.size() == 1 ? pointMap.begin().value()->GetPos() : defaultPos;
  const PointPtr first = curveMap.begin().value()->GetFirst();
  const PointPtr last = curveMap.rbegin().value()->GetLast();
  if (time <= first->Time()) return first->GetPos();
  if (time >= last->Time()) return last->GetPos();

  // Finds the segment with the latest start at or before t; it does not check that the segment
  // reaches as far as t.
  auto segmentAt = [this](const TimeKey& t) -> std::shared_ptr<BezierCurve> {
    auto it = curveMap.upper_bound(t);
    if (it == curveMap.begin()) return nullptr;
    --it;
    return it.value();
  };
  const std::shared_ptr<BezierCurve> segment = segmentAt(time);
  if (!segment) return first->GetPos();
  const PointPtr a = segment->GetFirst();
  const PointPtr b = segment->GetLast();
  if (b->Time() < time) return b->GetPos();
  // Exact means the bare curve, without hold or easing. AddPointAtTime asks for this when it needs
  // a position for a new point.
  if (exact) return segment->GetPointAtTime(time);

  // The first point of a segment decides how the whole segment is eased. Hold keeps that point's
  // value until the next point, and a type outside the known range counts as linear.
  int type = a->GetIntpType();
  if (type == INTERPOLATION_HOLD) return a->GetPos();
  if (type < INTERPOLATION_LINEAR || type > INTERPOLATION_BOUNCE_IN_OUT) type = INTERPOLATION_LINEAR;
  const ValueKey span = b->Time() - a->Time();
  const ValueKey progress = EaseValue((time - a->Time()) / span, type);
  // Easing bends time, not the value: the curve is read at another moment. Between points at 2 and
  // 4, time 3 is progress 0.5; if the easing turns that into 0.25, the curve is read at 2 + 0.25 *
  // 2 = 2.5.
  const TimeKey eased = a->Time() + progress * span;
  if (eased >= first->Time() && eased <= last->Time()) {
    // An overshoot may land in a neighbouring segment, so the segment is looked up again. With
    // points at 2, 4 and 6, progress 1.2 in the first segment gives 4.4, which the second one
    // answers.
    const std::shared_ptr<BezierCurve> easedSegment = segmentAt(eased);
    if (easedSegment) return easedSegment->GetPointAtTime(eased);
  }
  // An easing that overshoots past the ends of the whole curve continues the segment.
  return segment->GetPointAtTimeExtrapolated(eased);
}

// Must follow any change to the set of points or their times, or Evaluate goes on with old
// segments. Points at 0, 1 and 3 give a segment under 0 and one under 1; fewer than two points
// give none. The caller must not hold curveMutex, as a std::mutex can't be locked twice by one
// thread.
void AttributeCurve::RebuildCurves() {
  // Built outside the lock (a segment may log), swapped in under it.
  CurveMap rebuilt;
  auto it = pointMap.begin();
  if (it != pointMap.end()) {
    auto next = it;
    for (++next; next != pointMap.end(); ++it, ++next) {
      rebuilt.emplace(it.value()->Time(), std::make_shared<BezierCurve>(it.value(), next.value()));
    }
  }
  std::lock_guard<std::mutex> lock(curveMutex);
  curveMap = std::move(rebuilt);
}

void AttributeCurve::Clear() {
  pointMap.clear();
  // A move under way ends here without a restore, since the point it was moving has left the map.
  modificationEndPoint = nullptr;
  modificationControl = nullptr;
  RebuildCurves();
}

bool AttributeCurve::operator==(const AttributeCurve& other) const {
  if (pointMap.size() != other.pointMap.size()) return false;
  for (auto a = pointMap.begin(), b = other.pointMap.begin(); a != pointMap.end(); ++a, ++b) {
    if (a.value() != b.value()) return false;
  }
  return true;
}

// ---- handles ----

void AttributeCurve::PlaceAutoControls(const PointPtr& point, const PointPtr& prev, const PointPtr& next) {
  if (!point || (!prev && !next)) return;
  const PairF at = point->GetPos();
  if (prev && next) {
    const ValueKey length = Math2D::Distance(prev->GetPos(), next->GetPos()) / 6;
    const ValueKey angle = Math2D::AspectAngle(prev->GetPos(), next->GetPos(), kSquareAspect);
    point->GetNextControl()->SetPos(Math2D::PointOnCircle(at, angle, length));
    point->GetPrevControl()->SetPos(Math2D::PointOnCircle(at, angle + Math2D::kPi, length));
  } else if (prev) {
    const ValueKey length = Math2D::Distance(at, prev->GetPos()) / 6;
    const ValueKey angle = Math2D::AspectAngle(at, prev->GetPos(), kSquareAspect);
    point->GetPrevControl()->SetPos(Math2D::PointOnCircle(at, angle, length));
  } else {
    const ValueKey length = Math2D::Distance(at, next->GetPos()) / 6;
    const ValueKey angle = Math2D::AspectAngle(at, next->GetPos(), kSquareAspect);
    point->GetNextControl()->SetPos(Math2D::PointOnCircle(at, angle, length));
  }
}

void AttributeCurve::UpdateAutoControls(const PointPtr& point) {
  Neighbours around = GetNeighboursOf(point);
  PlaceAutoControls(around.point, around.prev, around.next);
}

// Keeps the tangent straight after one handle has moved: the other swings round to the far side of
// the point but keeps its own length. With the point at (0,0) and the moved handle at (2,0), an
// opposite handle at (0,3) goes to (-3,0). Nothing happens if the control has no parent or is
// neither of its parent's handles.
void AttributeCurve::AlignOppositeControl(const PointPtr& control) {
  if (!control) return;
  PointPtr end = control->GetParent();
  if (!end) return;
  PointPtr opposite;
  if (control == end->GetPrevControl()) {
    opposite = end->GetNextControl();
  } else if (control == end->GetNextControl()) {
    opposite = end->GetPrevControl();
  } else {
    return;
  }
  if (!opposite->HasValidPos()) return;
  const ValueKey angle = Math2D::AspectAngle(end->GetPos(), control->GetPos(), kSquareAspect);
  const ValueKey radius = Math2D::Distance(end->GetPos(), opposite->GetPos());
  opposite->SetPos(Math2D::PointOnCircle(end->GetPos(), angle + Math2D::kPi, radius));
}

void AttributeCurve::AlignControls(const PointPtr& point, const PointPtr& prev, const PointPtr& next) {
  if (!point) return;
  // Chooses the handle to turn so that the one shaping a segment stays at the ends of the curve.
  // The first point, with a next but no prev, keeps its next handle and turns the other; in all
  // other cases the next handle is turned to match the previous one.
  const bool turnNext = prev || !next;
  const PointPtr moved = turnNext ? point->GetNextControl() : point->GetPrevControl();
  const PointPtr fixed = turnNext ? point->GetPrevControl() : point->GetNextControl();
  if (!moved->HasValidPos() || !fixed->HasValidPos()) return;
  const ValueKey angle = Math2D::AspectAngle(point->GetPos(), fixed->GetPos(), kSquareAspect);
  const ValueKey radius = Math2D::Distance(point->GetPos(), moved->GetPos());
  moved->SetPos(Math2D::PointOnCircle(point->GetPos(), angle + Math2D::kPi, radius));
}

// ---- point edits ----

bool AttributeCurve::CopyFrom(const AttributeCurve& other) {
  // Without this test, copying a curve onto itself would clear the points before they were read.
  if (&other == this) return true;
  duration = other.duration;
  defaultPos = other.defaultPos;
  pointMap.clear();
  for (auto it = other.pointMap.begin(); it != other.pointMap.end(); ++it) {
    // Cloned, so that later edits of one curve's points don't move the other's.
    pointMap.emplace(it.key(), it.value()->Clone());
  }
  RebuildCurves();
  return true;
}

bool AttributeCurve::ReplaceRange(const AttributeCurve& source, const TimeKey& start, const TimeKey& end,
                                  const ValueKey& length) {
  for (auto it = pointMap.begin(); it != pointMap.end();) {
    auto current = it;
    // Stepped on before the erase, which would invalidate the iterator the loop goes on with.
    // Points exactly at start or end are erased too.
    ++it;
    if (current.key() >= start && current.key() <= end) pointMap.erase(current);
  }
  if (!source.pointMap.empty()) {
    const TimeKey sourceFirst = source.pointMap.begin().key();
    const ValueKey sourceSpan = source.pointMap.rbegin().key() - sourceFirst;
    // The source's times are stretched linearly onto this span, measured from start; a length of 0
    // or less means the span of the replaced range. Source keys 0, 1 and 4 with start 10 and
    // length 2 land at 10, 10.5 and 12.
    const ValueKey span = length > 0 ? length : ValueKey(end - start);
    for (auto it = source.pointMap.begin(); it != source.pointMap.end(); ++it) {
      // A single source point has no span to map from; it goes to the start.
      const TimeKey key = sourceSpan == 0 ? start : TimeKey(start + (it.key() - sourceFirst) / sourceSpan * span);
      pointMap.emplace(key, it.value());
    }
  }
  RebuildCurves();
  return true;
}

// Answers the point already at that time if there is one, and null outside 0 to duration.
// Otherwise the segment covering the time is asked to insert the point. Where no segment covers
// it, or the insertion gives nothing, a point is added at the position Evaluate gives.
AttributeCurve::PointPtr AttributeCurve::AddPointAtTime(const TimeKey& time) {
  if (time < 0 || time > duration) return nullptr;
  if (PointPtr existing = FindPoint(time)) return existing;
  auto it = curveMap.upper_bound(time);
  if (it != curveMap.begin()) {
    --it;
    // The lookup also finds the last segment for times beyond its end, so the end has to be
    // checked; such times fall through to AddPoint.
    if (it.value()->GetLast()->Time() > time) {
      if (PointPtr inserted = it.value()->InsertPointAt(time)) {
        pointMap.emplace(time, inserted);
        RebuildCurves();
        return inserted;
      }
    }
  }
  return AddPoint(time, Evaluate(time, true), 0);
}

bool AttributeCurve::SetCurveType(PointPtr point, int type) {
  auto it = findEndPoint(point);
  if (it == pointMap.end()) return false;
  Neighbours around = GetNeighbours(it);
  const int oldType = around.point->GetCurveType();
  if (oldType == type) return false;
  around.point->SetCurveType(type);
  // Handles are placed afresh when the point leaves NONE or becomes AUTOMATIC. Other changes of
  // type leave them to the caller. False from this method can also mean that the type was already
  // set.
  if (oldType == BezierPoint::CURVE_TYPE_NONE || type == BezierPoint::CURVE_TYPE_AUTOMATIC) {
    PlaceAutoControls(around.point, around.prev, around.next);
  }
  RebuildCurves();
  return true;
}

bool AttributeCurve::SetIntpType(PointPtr point, int type) {
  auto it = findEndPoint(point);
  if (it == pointMap.end()) return false;
  // No rebuild is needed: Evaluate asks for the type on each call, and the segments' times don't
  // change.
  it.value()->SetIntpType(type);
  return true;
}

bool AttributeCurve::OffsetValues(const PairF& delta) {
  if (pointMap.empty()) return false;
  for (auto it = pointMap.begin(); it != pointMap.end(); ++it) {
    // Just delta.y is used. Times stay as they are, so the map's keys still match their points.
    it.value()->SetPosY(it.value()->GetPosY() + delta.y);
  }
  RebuildCurves();
  return true;
}

// ---- the move protocol ----

bool AttributeCurve::StartMovePoint(PointPtr point, bool slopeForm) {
  // A move still open is cancelled and its positions restored, so two moves never overlap and the
  // new one records settled positions.
  if (modificationEndPoint) EndMovePoint(false);
  prevSlopeForm = false;
  nextSlopeForm = false;
  if (!point) return false;

  // A point with a parent is a handle: its end point is looked up in the map, and the handle alone
  // is recorded.
  if (PointPtr end = point->GetParent()) {
    auto it = findEndPoint(end);
    if (it == pointMap.end()) return false;
    modificationEndPoint = it.value();
    const PointPtr& stored = modificationEndPoint;
    if (slopeForm) {
      // The slope forms are matched by position, not by pointer. If both are at the same place,
      // the next handle wins.
      if (point->GetPos() == stored->NextSlopeForm()->GetPos()) {
        nextSlopeForm = true;
        modificationControl = stored->GetNextControl();
      } else if (point->GetPos() == stored->PrevSlopeForm()->GetPos()) {
        prevSlopeForm = true;
        modificationControl = stored->GetPrevControl();
      }
    } else {
      modificationControl = point == stored->GetNextControl() ? stored->GetNextControl() : stored->GetPrevControl();
    }
    if (modificationControl) {
      modificationControl->SaveStartPos(true);
      return true;
    }
    // Neither handle matched, so the end point is let go again; otherwise the MoveTo calls would
    // take a move to be under way.
    modificationEndPoint = nullptr;
    return false;
  }

  auto it = findEndPoint(point);
  if (it == pointMap.end()) return false;
  modificationEndPoint = it.value();
  // All points are recorded, not just the moving one, because cancelling puts the whole curve back
  // through RestorePoints.
  SnapshotPoints(true);
  return true;
}

AttributeCurve::PointPtr AttributeCurve::MoveToTime(const TimeKey& time, int linkControls) {
  if (!modificationEndPoint) return nullptr;
  // Time can change only where the point takes it from its x position.
  if (!modificationEndPoint->UsingPosXAsTime()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "MoveToTime: the moving point keeps its own time");
    return nullptr;
  }
  // The moving thing is the handle if one was picked, else the end point. Its own y is kept so
  // that just the time changes; MoveToValue does the same with x.
  const ValueKey y = modificationControl ? modificationControl->GetPosY() : modificationEndPoint->GetPosY();
  return MoveToPoint(PairF(time, y), linkControls);
}

AttributeCurve::PointPtr AttributeCurve::MoveToValue(const ValueKey& value, int linkControls) {
  if (!modificationEndPoint) return nullptr;
  const ValueKey x = modificationControl ? modificationControl->GetPosX() : modificationEndPoint->GetPosX();
  return MoveToPoint(PairF(x, value), linkControls);
}

// True only for a move that was kept; a cancelled move and the lack of one both give false.
bool AttributeCurve::EndMovePoint(bool keep) {
  if (!modificationEndPoint) return false;
  if (keep) {
    if (modificationControl) {
      modificationControl->SaveStartPos(false);
    } else {
      SnapshotPoints(false);
    }
    modificationEndPoint = nullptr;
    modificationControl = nullptr;
    RebuildCurves();
    return true;
  }
  if (modificationControl) {
    // Positions go back before RebuildCurves, which reads the points' times to key the segments.
    modificationControl->RestoreStartPos();
  } else {
    RestorePoints();
  }
  RebuildCurves();
  modificationEndPoint = nullptr;
  modificationControl = nullptr;
  return false;
}

void AttributeCurve::SnapshotPoints(bool record) {
  PointPtr previous;
  for (auto it = pointMap.begin(); it != pointMap.end(); ++it) {
    const PointPtr& point = it.value();
    point->SaveStartPos(record);
    // Handles that face each other get the vector to the other point as their reference: for
    // neighbours at (0,0) and (4,2) that is (4,2) for the first and (-4,-2) for the second. The
    // outer handles at both ends of the curve have no neighbour and are not given one here.
    if (record && previous) {
      previous->GetNextControl()->SetRef(point->GetPos() - previous->GetPos());
      point->GetPrevControl()->SetRef(previous->GetPos() - point->GetPos());
    }
    previous = point;
  }
}

void AttributeCurve::RestorePoints() {
  // Restoring can change a point's time, so the old keys no longer fit. A second map is filled
  // under the restored times, leaving the one being walked untouched.
  PointMap restored;
  for (auto it = pointMap.begin(); it != pointMap.end(); ++it) {
    it.value()->RestoreStartPos();
    restored.emplace(it.value()->Time(), it.value());
  }
  pointMap = std::move(restored);
}

TimeKey AttributeCurve::FreeTimeBeside(TimeKey target, const TimeKey& from) const {
  // Each step lands at least one key further on the same side, so the search ends after at most
  // one step per point.
  for (size_t steps = 0; steps <= pointMap.size(); ++steps) {
    auto occupant = pointMap.find(target);
    if (occupant == pointMap.end()) return target;
    int direction;
    // An occupied target is moved back towards from. A target equal to from is returned as it is,
    // even when occupied.
    if (target > from) {
      direction = -1;
    } else if (target < from) {
      direction = 1;
    } else {
      return target;
    }
    const int64_t occupiedKey = PointMap::IndexOf(target);
    TimeKey beside = occupant.key() + kStepBesideKey * direction;
    // Half a key may still fall on the same key, so the neighbouring key is then taken outright.
    // Coming from 1.0 to an occupied 2.0, the try is 1.9995; if that is still key 2000, the target
    // becomes 1999 / 1000 = 1.999 and is tested in turn.
    if (PointMap::IndexOf(beside) == occupiedKey) beside = static_cast<double>(occupiedKey + direction) / 1000.0;
    target = beside;
  }
  return target;
}

// ---- JSON ----

rapidjson::Value AttributeCurve::Serialize(rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value value(rapidjson::kObjectType);
  value.AddMember("duration", duration.Value(), allocator);
  value.AddMember("defaultPosX", defaultPos.x.Value(), allocator);
  value.AddMember("defaultPosY", defaultPos.y.Value(), allocator);
  // Left out for a curve without points, which Unserialize accepts. The map's keys are not
  // written, as loading takes them from each point's own time.
  if (!pointMap.empty()) {
    rapidjson::Value points(rapidjson::kArrayType);
    for (auto it = pointMap.begin(); it != pointMap.end(); ++it) points.PushBack(it.value()->Serialize(doc), allocator);
    value.AddMember("pointMap", points, allocator);
  }
  return value;
}

void AttributeCurve::Unserialize(const rapidjson::Value& value) {
  if (!value.IsObject()) ThrowCurveError("AttributeCurve value is not object, atrribute curve", __LINE__);
  // All three are checked before any is read, so an incomplete object throws with the curve
  // unchanged.
  if (!IsNumberMember(value, "duration") || !IsNumberMember(value, "defaultPosX") ||
      !IsNumberMember(value, "defaultPosY")) {
    ThrowCurveError("value lost key information", __LINE__);
  }
  duration = value["duration"].GetDouble();
  defaultPos = PairF(value["defaultPosX"].GetDouble(), value["defaultPosY"].GetDouble());
  auto points = value.FindMember("pointMap");
  if (points != value.MemberEnd()) {
    if (!points->value.IsArray()) ThrowCurveError("points is not array", __LINE__);
    // Every point is read before any is added, so a bad one adds none.
    std::vector<PointPtr> read;
    for (const rapidjson::Value& element : points->value.GetArray()) {
      auto point = std::make_shared<BezierPoint>(PairF(0.0, 0.0), -1.0);
      point->Unserialize(element);
      read.push_back(point);
    }
    for (const PointPtr& point : read) pointMap.emplace(point->Time(), point);
  }
  // Segments are not part of the JSON, so they have to be derived from the loaded points before
  // Evaluate can use them.
  RebuildCurves();
}
