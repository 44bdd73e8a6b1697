// BlockCurveSpeed: fixings, the live drags of one point or of several points. Each call starts
// again from the snapshot taken when the fixing opened and applies its value as a whole, so a
// drag may call it for every mouse position; the segments stay as they were until the end.
#include <algorithm>
#include <set>

#include "Attribute/BlockAttribute/BlockCurveSpeed.h"
#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Attribute/BlockAttribute/BlockInvariant.h"
#include "Base/LogSink.h"

namespace {

ValueKey ClampSpeed(const ValueKey& speed) {
  if (speed < BlockCurveSpeed::MinSpeed) return ValueKey(BlockCurveSpeed::MinSpeed);
  if (speed > BlockCurveSpeed::MaxSpeed) return ValueKey(BlockCurveSpeed::MaxSpeed);
  return speed;
}

ValueKey ClampWeight(const ValueKey& weight) {
  // Written so that a weight that is no number at all also ends at 0.
  if (!(weight >= 0.0)) return ValueKey(0.0);
  if (weight > 1.0) return ValueKey(1.0);
  return weight;
}

bool IsSpeedInRange(const ValueKey& speed) {
  return speed >= BlockCurveSpeed::MinSpeed && speed <= BlockCurveSpeed::MaxSpeed;
}

// When the owner plays in reverse, the side that plays first is the later one in the source, so
// left and right change places.
SpeedChangeType Mirrored(SpeedChangeType type) {
  if (type == SpeedChangeType::Left) return SpeedChangeType::Right;
  if (type == SpeedChangeType::Right) return SpeedChangeType::Left;
  return type;
}

void LogStartWhileOpen(const std::string& open, const std::string& requested) {
  LogPrint(LOG_ERR, __FILE__, __LINE__,
           "BlockCurveSpeed::StartFixPoint while last fixing is not finished, last fixing reason: %s, current fixing "
           "reason: %s",
           open.c_str(), requested.c_str());
}

}  // namespace

// Copies the points themselves, not just the map, so that edits after this call cannot reach the
// snapshot. Pointers taken from the curve before the call no longer belong to it and must be
// looked up again.
void BlockCurveSpeed::RestoreSnapshot() { points = DeepCopy(fixSnapshot); }

// Fills a missing neighbour with an edge point of the valid range. Such a point is not part of the
// curve, so changes to it have no effect there. A point already stored at an edge has no neighbour
// on its outer side, and null is returned for that side.
std::pair<BlockCurveSpeed::PointPtr, BlockCurveSpeed::PointPtr> BlockCurveSpeed::NeighboursWithEdges(
    const TimeKey& time, PointPtr* exact) {
  auto [previous, next] = FindNeighbours(time, points, exact);
  FileFragment range = ValidRange();
  bool created = false;
  if (!previous) {
    BlockCurveSpeedPoint point = PointAt(range.start, &created);
    if (created) previous = std::make_shared<BlockCurveSpeedPoint>(point);
  }
  if (!next) {
    BlockCurveSpeedPoint point = PointAt(range.end(), &created);
    if (created) next = std::make_shared<BlockCurveSpeedPoint>(point);
  }
  return {previous, next};
}

// Reads only the time from point and overwrites the rest with the curve's values. After a true
// result the edit stays open until EndFixPoint.
bool BlockCurveSpeed::StartFixPoint(BlockCurveSpeedPoint& point, const std::string& reason) {
  if (IsFixing()) {
    LogStartWhileOpen(fixReason, reason);
    return false;
  }
  point = GetPointAt(point.sourceFileTime);
  if (!point.IsValid()) return false;
  if (!BeginCurveEdit()) return false;
  fixReason = reason;
  fixPoint = point;
  // Both edge points are made from the curve as it is before either joins it.
  FileFragment range = ValidRange();
  bool startCreated = false;
  bool endCreated = false;
  BlockCurveSpeedPoint startPoint = PointAt(range.start, &startCreated);
  BlockCurveSpeedPoint endPoint = PointAt(range.end(), &endCreated);
  if (startCreated) points.emplace(range.start, std::make_shared<BlockCurveSpeedPoint>(startPoint));
  if (endCreated) points.emplace(range.end(), std::make_shared<BlockCurveSpeedPoint>(endPoint));
  if (startCreated || endCreated) RefreshPoints();
  // Taken after the edge points have joined and been refreshed, so each restore brings them back
  // with their curve times.
  fixSnapshot = DeepCopy(points);
  TimeKey low, high;
  GetFixPointMoveLimit(&low, &high);
  // Kept as distances from the starting position, the form in which FixPointMoveOnFile compares
  // them.
  fixMoveLow = low - fixPoint.sourceFileTime;
  fixMoveHigh = high - fixPoint.sourceFileTime;
  // Worked out once from the curve as it was at the start, so the limits do not shift during the
  // drag.
  for (SpeedChangeType type : {SpeedChangeType::Left, SpeedChangeType::Right, SpeedChangeType::Both}) {
    GetSpeedChangeLimit(fixPoint, type, &speedChangeLow[type], &speedChangeHigh[type]);
  }
  return true;
}

// Keeps one frame of distance to both neighbours: between 2 and 8 with a frame of 0.04, the point
// may go from 2.04 to 7.96. A first or last point gets its own time as both limits and cannot
// move.
void BlockCurveSpeed::GetFixPointMoveLimit(TimeKey* low, TimeKey* high) {
  TimeKey lowest = fixPoint.sourceFileTime;
  TimeKey highest = fixPoint.sourceFileTime;
  PointPtr exact;
  auto [previous, next] = NeighboursWithEdges(fixPoint.sourceFileTime, &exact);
  if (exact && previous && next) {
    lowest = previous->sourceFileTime + framedur;
    highest = next->sourceFileTime - framedur;
  }
  if (low) *low = lowest;
  if (high) *high = highest;
}

// Writes the clamped time back to the caller. A false result after the restore leaves the curve as
// it was at the start, which is also how dragging back to the starting position undoes the move.
bool BlockCurveSpeed::FixPointMoveOnFile(TimeKey& time, TimeKey* blockShift) {
  if (!IsFixing()) return false;
  RestoreSnapshot();
  // fixPoint keeps its starting time throughout the drag, so the distance is total, not a step
  // from the last call. From 5 with limits -2 and 3, a request for 9 ends at 8.
  TimeKey d = time - fixPoint.sourceFileTime;
  if (d == 0.0) return false;
  if (d < fixMoveLow) {
    time = fixPoint.sourceFileTime + fixMoveLow;
  } else if (d > fixMoveHigh) {
    time = fixPoint.sourceFileTime + fixMoveHigh;
  }
  if (time - fixPoint.sourceFileTime == 0.0) return false;
  PointPtr exact;
  auto [previous, next] = FindNeighbours(fixPoint.sourceFileTime, points, &exact);
  if (!exact || !previous || !next) return false;
  TimeKey before = next->curveTime - previous->curveTime;
  // The map is keyed by source time, so the point has to leave under its old key and return under
  // the new one.
  points.erase(fixPoint.sourceFileTime);
  exact->sourceFileTime = time;
  points.emplace(time, exact);
  RefreshPoints();
  // RefreshPoints has updated the neighbours' curve times. If their distance grew from 4 to 5 at
  // base speed 2, the shift is 0.5 of block time.
  if (blockShift) *blockShift = ((next->curveTime - previous->curveTime) - before) / baseSpeed;
  return true;
}

// Sets both speeds while the source time stays put, and hands the clamped values back to the
// caller.
bool BlockCurveSpeed::FixPointChangeSpeed(ValueKey& speedL, ValueKey& speedR, TimeKey* blockShift) {
  if (!IsFixing()) return false;
  RestoreSnapshot();
  speedL = ClampSpeed(speedL);
  speedR = ClampSpeed(speedR);
  PointPtr exact;
  auto [previous, next] = FindNeighbours(fixPoint.sourceFileTime, points, &exact);
  if (!exact) return false;
  // Covers the segments that the new speeds affect; the first or last point has just one. The
  // bindings are captured by copy under new names because structured bindings cannot be captured
  // directly before C++20.
  auto span = [&, previous = previous, next = next] {
    if (previous && next) return TimeKey(next->curveTime - previous->curveTime);
    if (previous) return TimeKey(exact->curveTime - previous->curveTime);
    if (next) return TimeKey(next->curveTime - exact->curveTime);
    return TimeKey(0.0);
  };
  TimeKey before = span();
  exact->speedL = speedL;
  exact->speedR = speedR;
  RefreshPoints();
  if (blockShift) *blockShift = (span() - before) / baseSpeed;
  fixPoint = *exact;
  return true;
}

// The weight shapes the segment that starts at this point; the clamped value goes back to the
// caller.
bool BlockCurveSpeed::FixPointChangeWeight(ValueKey& weight) {
  if (!IsFixing()) return false;
  RestoreSnapshot();
  weight = ClampWeight(weight);
  auto it = points.find(fixPoint.sourceFileTime);
  if (it.isEnd()) return false;
  it.value()->weight = weight;
  RefreshPoints();
  fixPoint = *it.value();
  return true;
}

// Finds how far the point can shift in block time with its source time fixed, while the average
// speed of the affected segments stays between MinSpeed and MaxSpeed. A side that cannot move
// yields 0 to 0.
void BlockCurveSpeed::GetSpeedChangeLimit(BlockCurveSpeedPoint point, SpeedChangeType type, TimeKey* low,
                                          TimeKey* high) {
  if (OwnerPlaysReversed()) type = Mirrored(type);
  TimeKey lowest(0.0);
  TimeKey highest(0.0);
  auto finish = [&] {
    if (low) *low = lowest;
    if (high) *high = highest;
  };
  auto [previous, next] = NeighboursWithEdges(point.sourceFileTime, nullptr);
  if (!previous && !next) return finish();
  BlockCurveSpeedPoint at = GetPointAt(point.sourceFileTime);
  if (!at.IsValid()) return finish();
  TimeKey c = SourceFileTimeToCurveTime(at.sourceFileTime);
  TimeKey leftLow, leftHigh, rightLow, rightHigh;
  if (previous) {
    TimeKey cp = SourceFileTimeToCurveTime(previous->sourceFileTime);
    TimeKey d = at.sourceFileTime - previous->sourceFileTime;
    // The segment is shortest at MaxSpeed and longest at MinSpeed. If these were 4 and 0.5, a
    // previous point at curve time 0, d = 4 and c = 2 would allow 0 + 1 - 2 = -1 to 0 + 8 - 2 = 6.
    leftLow = cp + d / MaxSpeed - c;
    leftHigh = cp + d / MinSpeed - c;
  }
  if (next) {
    TimeKey cn = SourceFileTimeToCurveTime(next->sourceFileTime);
    TimeKey d = next->sourceFileTime - at.sourceFileTime;
    // Here the later end is fixed, so the longest duration gives the lowest offset. With the same
    // speeds, cn = 6, d = 4 and c = 2 give -4 to 3.
    rightLow = cn - d / MinSpeed - c;
    rightHigh = cn - d / MaxSpeed - c;
  }
  switch (type) {
    case SpeedChangeType::Left:
      if (!previous || at.stuck) return finish();
      lowest = leftLow;
      highest = leftHigh;
      break;
    case SpeedChangeType::Right:
      if (!next || at.stuck) return finish();
      lowest = rightLow;
      highest = rightHigh;
      break;
    case SpeedChangeType::Both:
      if (!previous || !next) return finish();
      // Both segments must stay within the speed limits, so the ranges are intersected: -1 to 6
      // and -4 to 3 leave -1 to 3.
      lowest = ValueKey::MaxOf(leftLow, rightLow);
      highest = ValueKey::MinOf(leftHigh, rightHigh);
      break;
  }
  lowest = lowest / baseSpeed;
  highest = highest / baseSpeed;
  // In reverse playback an offset changes sign, so the limits also trade places: -0.5 to 1.5
  // becomes -1.5 to 0.5.
  if (OwnerPlaysReversed()) {
    TimeKey swapped = lowest;
    lowest = -highest;
    highest = -swapped;
  }
  finish();
}

// Moves the point along curve time with its source time fixed, by solving for the speeds that give
// the adjoining segments their new durations. An offset beyond the limits is refused, not clamped,
// and leaves the restored curve in place.
bool BlockCurveSpeed::PointMoveOnCurveSequence(TimeKey& offset, SpeedChangeType type) {
  if (!IsFixing()) return false;
  RestoreSnapshot();
  // Must come before the scaling and mirroring below, because the stored limits are in block time
  // and filed under the side as the caller names it.
  if (offset < speedChangeLow[type] || offset > speedChangeHigh[type]) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "PointMoveOnCurveSequence:: offset out of range");
    return false;
  }
  offset = offset * baseSpeed;
  TimeKey curveOffset = offset;
  if (OwnerPlaysReversed()) {
    type = Mirrored(type);
    curveOffset = -curveOffset;
  }
  PointPtr exact;
  auto [previous, next] = NeighboursWithEdges(fixPoint.sourceFileTime, &exact);
  if (!previous && !next) return false;
  if (!GetPointAt(fixPoint.sourceFileTime).IsValid() || !exact) {
    ZENTIQ_BLOCK_FAIL("PointMoveOnCurveSequence:: Got none point");
  }
  // A stuck point cannot change one side alone.
  if (exact->stuck) type = SpeedChangeType::Both;
  TimeKey target = exact->curveTime + curveOffset;

  // Computed first, applied once every value is known to be sound.
  ValueKey speedL = exact->speedL;
  ValueKey speedR = exact->speedR;
  ValueKey previousSpeedR = previous ? previous->speedR : ValueKey(0.0);
  ValueKey nextSpeedL = next ? next->speedL : ValueKey(0.0);
  // Solves average = (own + neighbour) / 2 for the point's own speed and changes the neighbour's
  // speed only when that result leaves the limits. With limits 0.5 and 4, average 3 and neighbour
  // 1, own would be 5; it becomes 4 and the neighbour 2.
  auto settle = [](ValueKey average, ValueKey& own, ValueKey& neighbour) {
    own = average * 2.0 - neighbour;
    if (own < MinSpeed) {
      own = MinSpeed;
      neighbour = average * 2.0 - MinSpeed;
    } else if (own > MaxSpeed) {
      own = MaxSpeed;
      neighbour = average * 2.0 - MaxSpeed;
    }
    return IsSpeedInRange(average) && IsSpeedInRange(own) && IsSpeedInRange(neighbour);
  };
  bool sound = true;
  if (type == SpeedChangeType::Left || type == SpeedChangeType::Both) {
    if (!previous) return false;
    // Average speed is source length over curve duration: 4 of source in 2 of curve time gives 2.
    // The neighbour's curve time comes from the segments, which still describe the curve from
    // before the drag.
    ValueKey average = (exact->sourceFileTime - previous->sourceFileTime) /
                       (target - SourceFileTimeToCurveTime(previous->sourceFileTime));
    sound = sound && settle(average, speedL, previousSpeedR);
  }
  if (type == SpeedChangeType::Right || type == SpeedChangeType::Both) {
    if (!next) return false;
    ValueKey average =
        (next->sourceFileTime - exact->sourceFileTime) / (SourceFileTimeToCurveTime(next->sourceFileTime) - target);
    sound = sound && settle(average, speedR, nextSpeedL);
  }
  if (!sound) ZENTIQ_BLOCK_FAIL("PointMoveOnCurveSequence:: wrong speed");
  exact->speedL = speedL;
  exact->speedR = speedR;
  if (previous) previous->speedR = previousSpeedR;
  if (next) next->speedL = nextSpeedL;
  RefreshPoints();
  return true;
}

// Serves both kinds of fixing, since they share the snapshot and the open edit. The points are not
// put back here when commit is false; the flag goes on to the owner.
std::shared_ptr<AttributeCommand> BlockCurveSpeed::EndFixPoint(bool commit) {
  if (!IsFixing()) return nullptr;
  fixPoint.sourceFileTime = -1.0;
  fixSnapshot.clear();
  fixPoints.clear();
  // The segments catch up with the dragged points here, before the owner closes the edit.
  RefreshSegments();
  return EndCurveEdit(commit);
}

std::shared_ptr<AttributeCommand> BlockCurveSpeed::EndFixPoints(bool commit) { return EndFixPoint(commit); }

// One time without a usable point refuses the whole selection before an edit is opened.
bool BlockCurveSpeed::StartFixPoint(std::vector<BlockCurveSpeedPoint>& selection, const std::string& reason) {
  if (IsFixing()) {
    LogStartWhileOpen(fixReason, reason);
    return false;
  }
  if (selection.empty()) return false;
  std::vector<BlockCurveSpeedPoint> created;
  for (auto& element : selection) {
    bool wasCreated = false;
    BlockCurveSpeedPoint point = PointAt(element.sourceFileTime, &wasCreated);
    if (!point.IsValid()) return false;
    element = point;
    // Inserted after the loop, so every new edge point is derived from the unchanged curve.
    if (wasCreated) created.push_back(point);
  }
  if (!BeginCurveEdit()) return false;
  fixReason = reason;
  fixPoints = selection;
  for (const auto& point : created) points.emplace(point.sourceFileTime, std::make_shared<BlockCurveSpeedPoint>(point));
  if (!created.empty()) RefreshPoints();
  fixSnapshot = DeepCopy(points);
  // Reads fixPoints and the live points, so both must be in place by now.
  PointsMoveLimitOnFileSequence(&fixMoveLow, &fixMoveHigh);
  return true;
}

// Finds the live points by their times at the start of the fixing. Callers therefore use it
// straight after the restore; once the points have moved, the lookup would fail. Repeated entries
// are dropped, and the order lets front and back stand for the outermost points.
std::vector<BlockCurveSpeed::PointPtr> BlockCurveSpeed::Selection() const {
  std::vector<PointPtr> selected;
  for (const auto& element : fixPoints) {
    auto it = points.find(element.sourceFileTime);
    if (it.isEnd()) ZENTIQ_BLOCK_FAIL("Found none point");
    if (std::find(selected.begin(), selected.end(), it.value()) == selected.end()) selected.push_back(it.value());
  }
  std::sort(selected.begin(), selected.end(),
            [](const PointPtr& a, const PointPtr& b) { return a->sourceFileTime < b->sourceFileTime; });
  return selected;
}

// Needs a non-empty, sorted selection. Where no point lies outside it, the selection's own end
// point takes that place.
std::pair<BlockCurveSpeed::PointPtr, BlockCurveSpeed::PointPtr> BlockCurveSpeed::SelectionSpan(
    const std::vector<PointPtr>& selected) const {
  PointPtr a = PreviousPoint(selected.front());
  PointPtr b = NextPoint(selected.back());
  return {a ? a : selected.front(), b ? b : selected.back()};
}

// A selection that reaches an edge of the valid range cannot move and gets 0 to 0. Otherwise the
// tightest gap to an unselected neighbour decides, even when the selection has holes.
void BlockCurveSpeed::PointsMoveLimitOnFileSequence(TimeKey* low, TimeKey* high) {
  TimeKey lowest(0.0);
  TimeKey highest(0.0);
  std::vector<PointPtr> selected = Selection();
  FileFragment range = ValidRange();
  if (!selected.empty() && selected.front()->sourceFileTime > range.start &&
      selected.back()->sourceFileTime < range.end()) {
    std::set<BlockCurveSpeedPoint*> members;
    for (const auto& point : selected) members.insert(point.get());
    bool hasLeftEdge = false;
    bool hasRightEdge = false;
    TimeKey lowLimit = ValueKey::Lowest();
    TimeKey highLimit = ValueKey::Max();
    for (const auto& point : selected) {
      PointPtr previous = PreviousPoint(point);
      if (previous && !members.count(previous.get())) {
        // With points 0, 3, 5, 9 and 12, a frame of 1 and 3 and 9 selected, the lower limits are
        // -2 and -3 and the upper ones 1 and 2, so the selection may move from -2 to 1.
        lowLimit = ValueKey::MaxOf(lowLimit, previous->sourceFileTime - point->sourceFileTime + framedur);
        hasLeftEdge = true;
      }
      PointPtr next = NextPoint(point);
      if (next && !members.count(next.get())) {
        highLimit = ValueKey::MinOf(highLimit, next->sourceFileTime - point->sourceFileTime - framedur);
        hasRightEdge = true;
      }
    }
    // A selection with no outside point on one side cannot move that way.
    if (hasLeftEdge) lowest = lowLimit;
    if (hasRightEdge) highest = highLimit;
  }
  if (low) *low = lowest;
  if (high) *high = highest;
}

// Shifts the whole selection by one offset, clamped in place for the caller. The offset counts
// from the start of the drag.
bool BlockCurveSpeed::PointsMoveOnFileSequence(TimeKey& offset, TimeKey* blockShift) {
  if (!IsFixing()) return false;
  RestoreSnapshot();
  TimeKey lowest = ValueKey::MinOf(fixMoveLow, fixMoveHigh);
  TimeKey highest = ValueKey::MaxOf(fixMoveLow, fixMoveHigh);
  if (offset < lowest) offset = lowest;
  if (offset > highest) offset = highest;
  if (offset == 0.0) return false;
  std::vector<PointPtr> selected = Selection();
  if (selected.empty()) return false;
  // Must be found while the selected points are still in the map, because the outer neighbours are
  // looked up there.
  const auto [a, b] = SelectionSpan(selected);
  TimeKey before = b->curveTime - a->curveTime;
  // Taken out together and put back together, so the selection never collides with itself.
  for (const auto& point : selected) points.erase(point->sourceFileTime);
  for (const auto& point : selected) {
    point->sourceFileTime += offset;
    points.emplace(point->sourceFileTime, point);
  }
  RefreshPoints();
  if (blockShift) *blockShift = ((b->curveTime - a->curveTime) - before) / baseSpeed;
  return true;
}

// Adds the changes to the speeds from the snapshot, so repeated calls do not add up. Each point is
// clamped on its own: with a maximum of 4, speeds 1 and 3 raised by 2 become 3 and 4.
bool BlockCurveSpeed::PointsChangeSpeed(ValueKey deltaL, ValueKey deltaR, TimeKey* blockShift) {
  if (!IsFixing()) return false;
  RestoreSnapshot();
  std::vector<PointPtr> selected = Selection();
  if (selected.empty()) return false;
  const auto [a, b] = SelectionSpan(selected);
  TimeKey before = b->curveTime - a->curveTime;
  for (const auto& point : selected) {
    point->speedL = ClampSpeed(point->speedL + deltaL);
    point->speedR = ClampSpeed(point->speedR + deltaR);
  }
  RefreshPoints();
  if (blockShift) *blockShift = ((b->curveTime - a->curveTime) - before) / baseSpeed;
  return true;
}

// Gives every selected point the same weight, as a value and not as a change.
bool BlockCurveSpeed::PointsChangeWeight(ValueKey weight) {
  if (!IsFixing()) return false;
  RestoreSnapshot();
  // Outside [0, 1] the ramp's x would no longer grow with its parameter.
  weight = ClampWeight(weight);
  for (const auto& point : Selection()) point->weight = weight;
  RefreshPoints();
  return true;
}
