/*
 * Checks a curve of positions in the plane together with the time map it owns, a second curve with
 * keys at the same times. The fixture builds one curve of duration 10 and takes its map, and the
 * tests then edit either side and compare the key times of both. Adding, removing and retiming
 * keys has to cross over in both directions, while moves within the plane stay on the position
 * side. Drags follow a fixed order: start the move, give it one or more targets, then end it with
 * true to keep the result or false to restore the old state. The remaining tests cover handles,
 * cloning, block edits, presets and a map that outlives its curve.
 */
#include "Attribute/AttributeCurve/PositionCurve.h"

#include <rapidjson/document.h>
#include <gtest/gtest.h>

#include "Attribute/AttributeCurve/PositionTimeMap.h"
#include "Base/Math2D.h"
#include "plugin_base/StretchedInfo.h"
#include "CurveTestSupport.h"

namespace {

// Builds the expected list as time keys, so it can be compared directly with what GetPointTimes
// returns.
std::vector<TimeKey> PositionCurveTimes(std::initializer_list<double> times) { return std::vector<TimeKey>(times.begin(), times.end()); }

class PositionCurveTest : public ::testing::Test {
 protected:
  AttributeCurve::PointPtr Add(double time, double x, double y) { return curve.AddPoint(time, PairF(x, y), 0); }

  // Declared before the map because members are initialised in declaration order, and the map is
  // taken from this curve.
  PositionCurve curve{10.0};
  std::shared_ptr<PositionTimeMap> map = curve.GetTimeMap();
};

// With no keys the two curves fall back to different defaults: the middle (0.5, 0.5) for the
// position and (0, 1) for the map.
TEST_F(PositionCurveTest, NewCurveHasAnEmptyTimeMapOfTheSameDuration) {
  ExpectPos(curve.Evaluate(3, false), 0.5, 0.5);
  EXPECT_FALSE(curve.HasPoints());
  ASSERT_NE(map, nullptr);
  EXPECT_FALSE(map->HasPoints());
  EXPECT_EQ(map->GetDuration(), 10.0);
  ExpectPos(map->Evaluate(3, false), 0, 1);
}

// A key added at time 2 appears in the map at (2, 2), so its value starts out equal to its time.
// Removing it empties the map as well.
TEST_F(PositionCurveTest, KeysAddedOrRemovedInEitherCurveFollowInTheOther) {
  auto point = Add(2, 0.2, 0.3);
  EXPECT_FALSE(point->UsingPosXAsTime());
  EXPECT_FALSE(point->GetNextControl()->HasValidPos());
  ASSERT_NE(map->FindPoint(2), nullptr);
  ExpectPos(map->FindPoint(2)->GetPos(), 2, 2);
  EXPECT_TRUE(curve.RemovePoint(point));
  EXPECT_FALSE(map->HasPoints());

  Add(0, 0, 0);
  Add(3, 3, 0);
  // The path is sampled before the map gains its key. The position key created in response has to
  // lie on the existing path at 1.5, so the path must give the same point afterwards, while the
  // value 7 stays in the map alone.
  const PairF before = curve.Evaluate(1.5, true);
  auto added = map->AddPoint(1.5, PairF(0.0, 7.0), 0);
  ASSERT_NE(curve.FindPoint(1.5), nullptr);
  ExpectPos(curve.Evaluate(1.5, true), before.x.Value(), before.y.Value());
  EXPECT_EQ(added->GetPosY(), 7.0);
  EXPECT_EQ(map->GetPointCount(), 3u);

  EXPECT_TRUE(map->RemovePoint(map->FindPoint(1.5)));
  EXPECT_EQ(curve.GetPointTimes(), PositionCurveTimes({0, 3}));
  // Time 11 lies past the duration of 10, so the add is refused with null, and the map must not
  // gain a key either.
  EXPECT_EQ(curve.AddPoint(11, PairF(0.0, 0.0), 0), nullptr);
  EXPECT_EQ(map->GetPointCount(), 2u);
}

// The probe (0.505, 0.5) is 0.005 away from both key 1 and key 2, well inside the 0.02 radius, so
// the order of the search decides.
TEST_F(PositionCurveTest, HitTestPrefersTheLatestKey) {
  Add(1, 0.5, 0.5);
  Add(2, 0.51, 0.5);
  Add(3, 0.9, 0.9);
  EXPECT_EQ(curve.FindPointNear(PairF(0.505, 0.5), 0.02, 0), curve.FindPoint(2));
  // Key 3 is far from the probe yet counts towards the 2 passed over: skipping 3 and 2 leaves key
  // 1. Counting only keys within the radius would leave nothing to return.
  EXPECT_EQ(curve.FindPointNear(PairF(0.505, 0.5), 0.02, 2), curve.FindPoint(1));
  EXPECT_EQ(curve.FindPointNear(PairF(0.7, 0.5), 0.02, 0), nullptr);
}

TEST_F(PositionCurveTest, RetimingAKeyMovesItsTimeMapKeyAndCancellingPutsBothBack) {
  auto point = Add(1, 0.1, 0.1);
  Add(5, 0.5, 0.5);
  // The cancelled pass has to come first. It puts the key back at 1, so the second pass starts
  // from the same state; a kept move would leave the key at 3.
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    ASSERT_TRUE(curve.StartMovePoint(point, false));
    curve.MoveToTime(3, 0);
    EXPECT_EQ(curve.GetPointTimes(), PositionCurveTimes({3, 5}));
    EXPECT_EQ(map->GetPointTimes(), PositionCurveTimes({3, 5}));
    // The path follows the key during the drag.
    ExpectPos(curve.Evaluate(3, true), 0.1, 0.1);
    // A repeated target must neither shift the key again nor treat the key's own place as
    // occupied, in either curve.
    curve.MoveToTime(3, 0);  // the same time again
    EXPECT_EQ(map->GetPointTimes(), PositionCurveTimes({3, 5}));
    EXPECT_EQ(curve.EndMovePoint(keep), keep);
    // The dragged key is the earlier one in both outcomes, so the front of this list is also the
    // time the point itself must report.
    const std::vector<TimeKey> expected = keep ? PositionCurveTimes({3, 5}) : PositionCurveTimes({1, 5});
    EXPECT_EQ(curve.GetPointTimes(), expected);
    EXPECT_EQ(map->GetPointTimes(), expected);
    EXPECT_EQ(point->Time(), expected.front());
  }
}

// A second start without an end in between cancels the move in progress: the first key goes from 3
// back to 1 in both curves. Only then does the second key's drag begin, and keeping it gives 1 and
// 7.
TEST_F(PositionCurveTest, StartingAnotherMoveUndoesTheFirstInBothCurves) {
  auto first = Add(1, 0.1, 0.1);
  auto second = Add(5, 0.5, 0.5);
  ASSERT_TRUE(curve.StartMovePoint(first, false));
  curve.MoveToTime(3, 0);
  ASSERT_TRUE(curve.StartMovePoint(second, false));
  EXPECT_EQ(curve.GetPointTimes(), PositionCurveTimes({1, 5}));
  EXPECT_EQ(map->GetPointTimes(), PositionCurveTimes({1, 5}));
  curve.MoveToTime(7, 0);
  EXPECT_TRUE(curve.EndMovePoint(true));
  EXPECT_EQ(curve.GetPointTimes(), PositionCurveTimes({1, 7}));
  EXPECT_EQ(map->GetPointTimes(), PositionCurveTimes({1, 7}));
}

// The same link seen from the map's side: each step of its drag retimes the position key, and
// cancelling there restores both curves.
TEST_F(PositionCurveTest, DraggingATimeMapKeyRetimesThePositionKey) {
  Add(1, 0.1, 0.1);
  Add(5, 0.5, 0.5);
  auto key = map->FindPoint(1);
  ASSERT_TRUE(map->StartMovePoint(key, false));
  map->MoveToTime(2, 0);
  EXPECT_EQ(curve.GetPointTimes(), PositionCurveTimes({2, 5}));
  map->EndMovePoint(false);
  EXPECT_EQ(curve.GetPointTimes(), PositionCurveTimes({1, 5}));
  EXPECT_EQ(map->GetPointTimes(), PositionCurveTimes({1, 5}));
}

TEST_F(PositionCurveTest, RetimingIsNotClampedToTheDurationAndSkipsOccupiedKeys) {
  auto point = Add(1, 0.1, 0.1);
  Add(5, 0.5, 0.5);
  ASSERT_TRUE(curve.StartMovePoint(point, false));
  curve.MoveToTime(12, 0);
  EXPECT_EQ(point->Time(), 12.0);
  // The position key goes to 12, past the duration, while the map reports 10 as its last time. The
  // two curves therefore differ during this step and agree again at the next one.
  EXPECT_EQ(map->GetLastTime(), 10.0);
  // The side is the one the drag started from (1), not the latest step's (12), in both curves;
  // the half-microsecond step back stays in the occupant's key, so the next free key is taken.
  curve.MoveToTime(5, 0);
  // Keys count thousandths of a time unit, so the occupied time 5 is key 5000. The drag began at
  // 1, below it, and the nearest free key on that side is 4999.
  EXPECT_EQ(TimeKeyMap<int>::IndexOf(point->Time()), 4999);
  EXPECT_EQ(map->GetPointTimes(), curve.GetPointTimes());
  curve.EndMovePoint(true);
  EXPECT_EQ(curve.GetPointCount(), 2u);
  // This flag goes with the value curve's slope-form drags; a position curve refuses to start such
  // a move.
  EXPECT_FALSE(curve.StartMovePoint(point, true));

  auto late = Add(8, 0.8, 0.8);
  ASSERT_TRUE(curve.StartMovePoint(late, false));
  curve.MoveToTime(5, 0);
  // This drag began at 8, above the occupant, so the key lands one step later, at 5001.
  EXPECT_EQ(TimeKeyMap<int>::IndexOf(late->Time()), 5001);
  curve.EndMovePoint(true);
  EXPECT_EQ(map->GetPointTimes(), curve.GetPointTimes());
}

TEST_F(PositionCurveTest, HandlesMoveFreelyAndKeysCarryThem) {
  Add(0, 0.1, 0.5);
  auto point = Add(1, 0.5, 0.5);
  Add(2, 0.9, 0.5);
  curve.SetCurveType(point, BezierPoint::CURVE_TYPE_AUTOMATIC);
  ASSERT_TRUE(curve.StartMovePoint(point->GetNextControl(), false));
  // The target lies far outside the keys' own range and is taken as it is, with no limit to a time
  // span as on a value curve. The 1 makes the opposite handle turn with this one.
  curve.MoveToPoint(PairF(3.0, -4.0), 1);
  curve.EndMovePoint(true);
  ExpectPos(point->GetNextControl()->GetPos(), 3, -4);
  EXPECT_EQ(point->GetCurveType(), BezierPoint::CURVE_TYPE_MANUAL);
  // The linked handle turned straight away from the moved one.
  const ValueKey angle = Math2D::AspectAngle(point->GetPos(), point->GetPrevControl()->GetPos(), ValueKey(1.0));
  const ValueKey moved = Math2D::AspectAngle(point->GetPos(), PairF(3.0, -4.0), ValueKey(1.0));
  // The two turns added keep the difference positive, since fmod takes the sign of its first
  // operand. What remains must be half a turn.
  EXPECT_NEAR(std::fmod(angle.Value() - moved.Value() + 2 * Math2D::kTwoPi, Math2D::kTwoPi), Math2D::kPi, 1e-9);

  // The handle is (2.5, -4.5) away from its key. Moving the key to (0.2, 0.2) must keep that
  // offset, which puts the handle at (2.7, -4.3).
  const PairF offset = point->GetNextControl()->GetPos() - point->GetPos();
  ASSERT_TRUE(curve.StartMovePoint(point, false));
  curve.MoveToPoint(PairF(0.2, 0.2), 0);
  curve.EndMovePoint(true);
  const PairF after = point->GetNextControl()->GetPos() - point->GetPos();
  ExpectPos(after, offset.x.Value(), offset.y.Value());
  EXPECT_EQ(map->GetPointTimes(), PositionCurveTimes({0, 1, 2}));  // moves in the plane are not forwarded
}

// Only handles that hold a position are shifted. The unset one has to stay unset, or a straight
// side would gain a handle from the offset alone. A curve without keys reports false.
TEST_F(PositionCurveTest, OffsetMovesKeysAndTheirValidHandles) {
  auto first = Add(1, 0.5, 0.5);
  Add(2, 0.7, 0.7);
  first->GetNextControl()->SetPos(PairF(0.6, 0.5));
  EXPECT_TRUE(curve.OffsetValues(PairF(0.1, -0.2)));
  ExpectPos(first->GetPos(), 0.6, 0.3);
  ExpectPos(first->GetNextControl()->GetPos(), 0.7, 0.3);
  EXPECT_FALSE(first->GetPrevControl()->HasValidPos());
  ExpectPos(curve.FindPoint(2)->GetPos(), 0.8, 0.5);
  PositionCurve empty(1);
  EXPECT_FALSE(empty.OffsetValues(PairF(1.0, 1.0)));
}

TEST_F(PositionCurveTest, AutomaticMiddleKeyTurnsCurvedNeighboursTowardsIt) {
  auto first = Add(0, 0, 0);
  auto middle = Add(1, 6, 0);
  auto last = Add(2, 6, 6);
  curve.SetCurveType(first, BezierPoint::CURVE_TYPE_MANUAL);
  EXPECT_TRUE(curve.SetCurveType(middle, BezierPoint::CURVE_TYPE_AUTOMATIC));
  EXPECT_FALSE(curve.SetCurveType(middle, BezierPoint::CURVE_TYPE_AUTOMATIC));
  // Along first -> last, a sixth of their distance.
  const double d = std::sqrt(72.0) / 6 / std::sqrt(2.0);
  // The distance from first to last is the root of 72, about 8.49. A sixth of it is about 1.41, or
  // 1 along each axis, so the handles are (7, 1) and (5, -1).
  ExpectPos(middle->GetNextControl()->GetPos(), 6 + d, d);
  ExpectPos(middle->GetPrevControl()->GetPos(), 6 - d, -d);
  // The manual neighbour's handle points at the middle key over a sixth of the distance of 6,
  // hence (1, 0).
  ExpectPos(first->GetNextControl()->GetPos(), 1, 0);
  EXPECT_FALSE(last->GetPrevControl()->HasValidPos());  // a straight neighbour keeps its handle
}

// A clone copies the map with its edited values instead of sharing it, so later keys reach only
// the copy's own map. Copying between a position curve and a value curve is refused both ways and
// leaves the keys alone.
TEST_F(PositionCurveTest, CloneHasItsOwnTimeMap) {
  Add(1, 0.1, 0.1);
  map->FindPoint(1)->SetPosY(4);
  std::unique_ptr<AttributeCurve> clone = curve.Clone();
  auto* copy = dynamic_cast<PositionCurve*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->GetTimeMap(), map);
  EXPECT_EQ(copy->GetTimeMap()->FindPoint(1)->GetPosY(), 4.0);
  EXPECT_FALSE(*copy == curve);
  copy->AddPoint(3, PairF(0.3, 0.3), 0);
  EXPECT_EQ(map->GetPointCount(), 1u);
  EXPECT_EQ(copy->GetTimeMap()->GetPointCount(), 2u);
  EXPECT_TRUE(curve == curve);

  ValueKeyCurve values(10, 0);
  EXPECT_FALSE(curve.CopyFrom(values));
  EXPECT_FALSE(values.CopyFrom(curve));
  EXPECT_EQ(curve.GetPointCount(), 1u);
  std::unique_ptr<AttributeCurve> mapClone = map->Clone();
  EXPECT_TRUE(mapClone->AddPointAtTime(2) != nullptr);  // no owner to forward to
  EXPECT_EQ(curve.GetPointCount(), 1u);
}

TEST_F(PositionCurveTest, MirroredBlockEditsReachBothCurvesWhileTheSharedFormsDoNot) {
  Add(0, 0, 0);
  Add(4, 4, 4);
  // Through the base class reference the cut reaches only the position curve. It adds keys at the
  // edges 1 and 3 and moves everything back by 1, so 0, 1, 3, 4 become -1, 0, 2, 3, while the map
  // keeps 0 and 4.
  AttributeCurve& shared = curve;
  shared.Cut(1, 3, nullptr);
  EXPECT_EQ(curve.GetPointTimes(), PositionCurveTimes({-1, 0, 2, 3}));
  EXPECT_EQ(map->GetPointTimes(), PositionCurveTimes({0, 4}));

  // Each curve stretches over its own duration: the cut curve's 2, the map's 10.
  curve.Stretch(StretchedInfoVec{{{0.0, 2.0, 4.0, false}}, 0.0, 0.0, 4.0});
  EXPECT_EQ(curve.GetPointTimes(), PositionCurveTimes({-2, 0, 4, 6}));
  // In the map only the part from 0 to 2 is doubled. The key at 4 lies after it and moves by the 2
  // units gained, to 6.
  EXPECT_EQ(map->GetPointTimes(), PositionCurveTimes({0, 6}));

  curve.Clear();
  EXPECT_FALSE(curve.HasPoints());
  EXPECT_FALSE(map->HasPoints());
}

// The inner block destroys the curve while the shared pointer keeps its map alive. Adding and
// removing must then work on the map alone, without reaching for the curve that is gone.
TEST_F(PositionCurveTest, TimeMapOutlivingItsCurveForwardsNothing) {
  std::shared_ptr<PositionTimeMap> kept;
  {
    PositionCurve owner(5);
    owner.AddPoint(1, PairF(0.1, 0.1), 0);
    kept = owner.GetTimeMap();
  }
  EXPECT_NE(kept->AddPoint(2, PairF(0.0, 2.0), 0), nullptr);
  EXPECT_TRUE(kept->RemovePoint(kept->FindPoint(1)));
  EXPECT_EQ(kept->GetPointTimes(), PositionCurveTimes({2}));
}

TEST_F(PositionCurveTest, PresetPointsTakeTheirNewTimes) {
  Add(0, 0.1, 0.1);
  Add(2, 0.3, 0.3);
  rapidjson::Document doc;
  rapidjson::Value preset = curve.PresetSerialize(doc, 0, 2, nullptr);
  PositionCurve target(10);
  target.PresetUnserialize(preset, 5, 6);
  ASSERT_EQ(target.GetPointTimes(), PositionCurveTimes({5, 6}));
  auto point = target.FindPoint(6);
  EXPECT_EQ(point->Time(), 6.0);
  // The preset's range 0 to 2 is squeezed into 5 to 6, so 5.5 is halfway between the two keys:
  // (0.1 + 0.3) / 2 = 0.2.
  ExpectPos(target.Evaluate(5.5, true), 0.2, 0.2);
  EXPECT_TRUE(target.RemovePoint(point));
}

}  // namespace
