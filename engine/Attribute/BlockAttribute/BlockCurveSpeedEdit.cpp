// BlockCurveSpeed: point queries and the edits that add, remove and reset points, set the base
// speed, cut the curve and rebuild it from a range of another one.
#include "Attribute/AttributeCurve/BezierCurve.h"
#include "Attribute/BlockAttribute/BlockCurveSpeed.h"
#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Base/LogSink.h"
#include "Base/PolynomialSolver.h"

namespace {

constexpr const char* kSpeedChangeReason = "Speed Change";

}  // namespace

// Call it after the checks that can refuse an edit and before the first change to the points. Once
// it returns true, EndCurveEdit has to follow, or the owner's two open states are left unfinished.
bool BlockCurveSpeed::BeginCurveEdit() {
  // Without a block attribute above the owner there is no snapshot to undo to.
  if (!owner || !owner->GetOwner()) return false;
  owner->BeginContinuous(kSpeedChangeReason);
  owner->BeginSpeedChange();
  return true;
}

// Closes the two states in the reverse of the order in which BeginCurveEdit opened them.
std::shared_ptr<AttributeCommand> BlockCurveSpeed::EndCurveEdit(bool commit) {
  if (!owner) return nullptr;
  owner->EndSpeedChange();
  return owner->EndContinuous(commit);
}

// Builds a point without adding it to the curve, and returns null when one already exists at s.
// Outside the present points it keeps the constructor's speeds. The split reads the segments, so
// they must still describe the curve being split.
BlockCurveSpeed::PointPtr BlockCurveSpeed::NewPointAt(const TimeKey& s) {
  if (!points.find(s).isEnd()) return nullptr;
  auto point = std::make_shared<BlockCurveSpeedPoint>(s);
  auto [before, after] = FindNeighbours(s, points, nullptr);
  if (before && after) {
    auto it = segmentsBySource.find(before->sourceFileTime);
    if (!it.isEnd()) {
      // Each half gets the average speed that keeps its present curve duration with a linear
      // speed between its ends, so the other points keep their curve times.
      const BlockCurveSegment& segment = *it.value();
      TimeKey c = SourceFileTimeToCurveTime(s);
      // A half's average speed is its source length divided by its curve duration, and twice that
      // minus the outer speed is the inner one. For source 0 to 4, curve 0 to 2 and end speeds 1
      // and 3, a point at s = 1.5 and c = 1 gets 1.5 * 2 / 1 - 1 = 2 on the left and 2.5 * 2 / 1 -
      // 3 = 2 on the right.
      point->speedL = (s - segment.sourceStart) * 2.0 / (c - segment.curveStart) - segment.speedStart;
      point->speedR = (segment.sourceEnd - s) * 2.0 / (segment.curveEnd - c) - segment.speedEnd;
    }
  }
  return point;
}

// Returns a copy, so changing it does not change the curve. An edge of the valid range without a
// stored point gets a new one, and created tells the caller that it still has to be inserted. For
// other times the result is a default point, which callers detect with IsValid.
BlockCurveSpeedPoint BlockCurveSpeed::PointAt(const TimeKey& time, bool* created) {
  if (created) *created = false;
  auto it = points.find(time);
  if (!it.isEnd()) return *it.value();
  FileFragment range = ValidRange();
  if (time == range.start || time == range.end()) {
    if (auto point = NewPointAt(time)) {
      if (created) *created = true;
      return *point;
    }
  }
  return BlockCurveSpeedPoint();
}

BlockCurveSpeedPoint BlockCurveSpeed::GetPointAt(TimeKey time) { return PointAt(time, nullptr); }

// The map is a copy but its existing entries still point at the curve's own points; writing
// through them would change the curve.
BlockCurveSpeed::PointMap BlockCurveSpeed::PointsWithEdges() {
  PointMap copy = points;
  FileFragment range = ValidRange();
  for (const TimeKey& edge : {range.start, range.end()}) {
    if (!copy.find(edge).isEnd()) continue;
    BlockCurveSpeedPoint point = GetPointAt(edge);
    if (point.IsValid()) copy.emplace(edge, std::make_shared<BlockCurveSpeedPoint>(point));
  }
  return copy;
}

bool BlockCurveSpeed::HasPoint(TimeKey time) { return !points.find(time).isEnd(); }

std::vector<BlockCurveSpeedPoint> BlockCurveSpeed::GetPoints() {
  PointMap copy = PointsWithEdges();
  const FileFragment range = ValidRange();
  std::vector<BlockCurveSpeedPoint> result;
  for (auto it = copy.begin(); !it.isEnd(); ++it) {
    const BlockCurveSpeedPoint& point = *it.value();
    if (point.sourceFileTime >= range.start && point.sourceFileTime <= range.end()) result.push_back(point);
  }
  return result;
}

// AddPoint passes its stuck flag as checkStuck, so a stuck point is refused beside another stuck
// one while an ordinary point may go there.
bool BlockCurveSpeed::CanAddPoint(TimeKey time, bool checkStuck) {
  if (!points.find(time).isEnd()) return false;
  if (!checkStuck) return true;
  auto [before, after] = FindNeighbours(time, points, nullptr);
  return !((before && before->stuck) || (after && after->stuck));
}

// Splits the segment around time without changing its total curve duration, so later points keep
// their curve times. Outside the present points, the new point keeps its default speeds.
std::shared_ptr<AttributeCommand> BlockCurveSpeed::AddPoint(TimeKey time, bool stuck) {
  if (!CanAddPoint(time, stuck)) return nullptr;
  if (!BeginCurveEdit()) return nullptr;
  auto point = std::make_shared<BlockCurveSpeedPoint>(time);
  point->stuck = stuck;
  auto [previous, next] = FindNeighbours(time, points, nullptr);
  if (previous && next) {
    const BlockCurveSpeedPoint& a = *previous;
    const BlockCurveSpeedPoint& b = *next;
    auto ramp = MakeSourceBezier(a, b, BlockCurveSpeedPoint::kDefaultWeight);
    // The speed read off the ramp is the fallback for when the equation below has no positive
    // root.
    ValueKey speed = BlockCurveSegment::RampValueAt(*ramp, time);
    // The two new halves, each with a linear speed between its ends, take together the curve
    // duration the old segment had.
    double C = (b.curveTime - a.curveTime).Value();
    double d1 = (time - a.sourceFileTime).Value();
    double d2 = (b.sourceFileTime - time).Value();
    double vL = a.speedR.Value();
    double vR = b.speedL.Value();
    // The roots solve 2 * d1 / (vL + v) + 2 * d2 / (vR + v) = C, multiplied out. With vL = 1, vR =
    // 3, C = 2, d1 = 1.5 and d2 = 2.5 this is 2v² - 8 = 0, and the positive root 2 gives each half
    // a curve duration of 1.
    for (double root : SolveQuadratic(C, C * (vL + vR) - 2.0 * (d1 + d2), C * vL * vR - 2.0 * d1 * vR - 2.0 * d2 * vL)) {
      if (root > 0.0) {
        speed = root;
        break;
      }
    }
    point->speedL = speed;
    point->speedR = speed;
    point->weight = a.weight;
  }
  points.emplace(time, point);
  RefreshPoints();
  RefreshSegments();
  return EndCurveEdit(true);
}

std::shared_ptr<AttributeCommand> BlockCurveSpeed::RemovePoint(TimeKey time) {
  auto found = points.find(time);
  if (found.isEnd()) return nullptr;
  // The new point set is made aside: removing the point before adding the edge points lets a
  // point at the edge of the valid range be replaced by a default one, and a set that would be
  // left with fewer than two points is refused before anything changes.
  PointMap changed = points;
  auto [previous, next] = FindNeighbours(time, points, nullptr);
  FileFragment range = ValidRange();
  changed.erase(time);
  // A stuck neighbour goes together with the removed point.
  if (previous && previous->stuck) changed.erase(previous->sourceFileTime);
  if (next && next->stuck) changed.erase(next->sourceFileTime);
  // Removing the first or last point puts a default one at that edge: from 0, 4 and 10 in a valid
  // range of 0 to 10, removing 0 leaves a fresh 0 with 4 and 10.
  if (!previous) changed.emplace(range.start, std::make_shared<BlockCurveSpeedPoint>(range.start));
  if (!next) changed.emplace(range.end(), std::make_shared<BlockCurveSpeedPoint>(range.end()));
  // From 0, 4 and 10 with only 0 stuck, removing 4 would leave 10 alone, so the call is refused.
  if (changed.size() < 2) return nullptr;
  if (!BeginCurveEdit()) return nullptr;
  points = std::move(changed);
  RefreshPoints();
  RefreshSegments();
  return EndCurveEdit(true);
}

// Source and curve times do not depend on the base speed, so points and segments need no refresh.
// The first test is written so that a value that is no number is refused too.
std::shared_ptr<AttributeCommand> BlockCurveSpeed::SetBaseSpeed(ValueKey speed) {
  // Block times are curve times divided by the base speed.
  if (!(speed > 0.0) || !speed.IsFinite()) return nullptr;
  if (!BeginCurveEdit()) return nullptr;
  baseSpeed = speed;
  return EndCurveEdit(true);
}

// Puts one default point at each end of the valid range and leaves the base speed alone.
std::shared_ptr<AttributeCommand> BlockCurveSpeed::Reset() {
  if (IsFixing()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__,
             "BlockCurveSpeed::Reset while last fixing is not finished, last fixing reason: %s, current fixing reason: %s",
             fixReason.c_str(), "Reset");
  }
  FileFragment range = ValidRange();
  BlockCurveSpeedPoint a(range.start);
  BlockCurveSpeedPoint b(range.end());
  // A curve that is already in its default state returns null before an edit is opened.
  if (points.size() == 2 && *points.begin().value() == a && *points.rbegin().value() == b) return nullptr;
  if (a.sourceFileTime == b.sourceFileTime) return nullptr;
  if (!BeginCurveEdit()) return nullptr;
  PointMap fresh;
  fresh.emplace(a.sourceFileTime, std::make_shared<BlockCurveSpeedPoint>(a));
  fresh.emplace(b.sourceFileTime, std::make_shared<BlockCurveSpeedPoint>(b));
  points = std::move(fresh);
  RefreshPoints();
  RefreshSegments();
  return EndCurveEdit(true);
}

// Side 0 keeps what lies before t, any other side what lies after it. No edit is opened here, so
// no undo command results; CopyRange runs it on a clone. A single segment of constant speed is
// left as it is.
bool BlockCurveSpeed::Cut(TimeKey t, int side, bool fromBlockTime) {
  if (segmentsBySource.size() == 1 && segmentsBySource.begin().value()->IsConstantSpeed()) return true;
  if (IsFixing()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__,
             "BlockCurveSpeed::Cut while last fixing is not finished, last fixing reason: %s, current fixing reason: %s",
             fixReason.c_str(), "Cut");
  }
  if (fromBlockTime) t = CurveTimeToSourceFileTime(TimeKey(t * baseSpeed));
  // Made before any point is erased, while the segment around t can still supply its speeds. It is
  // null when a point already sits at t; that point then serves as the cut.
  PointPtr cutPoint = NewPointAt(t);
  if (cutPoint) points.emplace(t, cutPoint);
  FileFragment range = ValidRange();
  if (side == 0) {
    while (!points.empty()) {
      PointPtr last = points.rbegin().value();
      if (last->sourceFileTime < t) break;
      if (last->sourceFileTime == t) {
        last->stuck = false;
        break;
      }
      points.erase(last->sourceFileTime);
    }
    // A segment needs two points. If the cut point is the only one left, the start of the valid
    // range becomes the other.
    if (points.size() == 1) {
      if (auto point = NewPointAt(range.start)) points.emplace(range.start, point);
    }
    if (cutPoint) {
      // Nothing of the curve remains on this side of the cut, where time runs at speed 1.
      cutPoint->speedR = 1.0;
      cutPoint->stuck = false;
    }
    // Reached when the cut lies on the start of the valid range itself, so the previous step had
    // nothing to add.
    if (points.size() == 1) points.emplace(duration, std::make_shared<BlockCurveSpeedPoint>(duration));
  } else {
    while (!points.empty()) {
      PointPtr first = points.begin().value();
      if (first->sourceFileTime > t) break;
      if (first->sourceFileTime == t) {
        first->stuck = false;
        break;
      }
      points.erase(first->sourceFileTime);
    }
    // Mirrors the other side: the end of the valid range becomes the second point and, failing
    // that, time 0.
    if (points.size() == 1) {
      if (auto point = NewPointAt(range.end())) points.emplace(range.end(), point);
    }
    if (cutPoint) {
      cutPoint->speedL = 1.0;
      cutPoint->stuck = false;
    }
    if (points.size() == 1) points.emplace(TimeKey(0.0), std::make_shared<BlockCurveSpeedPoint>(TimeKey(0.0)));
  }
  RefreshPoints();
  RefreshSegments();
  return true;
}

// Takes over the part of another curve between two block times, stretches it over this curve's
// duration and sets a base speed that plays it in the same block time. The checks that refuse come
// before the first assignment, so a false result leaves this curve unchanged.
bool BlockCurveSpeed::CopyRange(std::shared_ptr<IBlockCurveSpeed> source, TimeKey blockStart, TimeKey blockEnd) {
  auto other = std::dynamic_pointer_cast<BlockCurveSpeed>(source);
  if (!other) return false;
  // An empty range has no speed to take over (and would divide by its length).
  if (!(blockEnd > blockStart)) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "BlockCurveSpeed::CopyRange: empty range [%f, %f]", blockStart.Value(),
             blockEnd.Value());
    return false;
  }
  // The cuts work on a clone, which keeps the source curve intact. Both block times are converted
  // before the first cut, because a cut changes the curve that the conversion reads.
  auto copy = other->Clone();
  TimeKey s0 = copy->BlockTimeToSourceFileTime(blockStart);
  TimeKey s1 = copy->BlockTimeToSourceFileTime(blockEnd);
  copy->Cut(s0, 1, false);
  copy->Cut(s1, 0, false);
  TimeKey first = copy->points.begin().key();
  TimeKey last = copy->points.rbegin().key();
  if (!(last > first)) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "BlockCurveSpeed::CopyRange: empty source range");
    return false;
  }
  ValueKey scale = duration / (last - first);
  PointMap rebuilt;
  for (auto it = copy->points.begin(); !it.isEnd(); ++it) {
    const BlockCurveSpeedPoint& point = *it.value();
    if (point.sourceFileTime < first) continue;
    if (point.sourceFileTime > last) break;
    auto moved = std::make_shared<BlockCurveSpeedPoint>(point);
    // Moves the first point to 0 and the last to the duration. With first = 2, last = 6 and a
    // duration of 8 the scale is 2, and a point at 3 lands at 2. Speeds and weights are kept.
    moved->sourceFileTime = (point.sourceFileTime - first) * scale;
    rebuilt.emplace(moved->sourceFileTime, moved);
  }
  // A duration of 0 puts every point at time 0, and a single point makes no segment.
  if (rebuilt.size() < 2) return false;
  points = std::move(rebuilt);
  RefreshPoints();
  RefreshSegments();
  // Needs the refreshed segments. A curve that ends at 10 and has to fill 5 of block time gets
  // base speed 2.
  baseSpeed = segmentsBySource.rbegin().value()->curveEnd / (blockEnd - blockStart);
  return true;
}
