/*
 * Checks a curve that holds one value per time, where a point's x is its time and its y the value.
 * The fixture starts each test with an empty curve of duration 20, a helper that fills it and one
 * that runs a whole drag. Most tests set the curve type first, since that gives points the handles
 * they examine, then move a point or handle and compare the result with worked numbers. Recurring
 * rules are that two points cannot share a key, that handles stay inside the span between
 * neighbouring points, and that each step of a drag is worked out from the state at its start.
 */
#include "Attribute/AttributeCurve/ValueKeyCurve.h"

#include <gtest/gtest.h>

#include "Base/Math2D.h"
#include "CurveTestSupport.h"

namespace {

class ValueKeyCurveTest : public ::testing::Test {
 protected:
  // The x given here does not matter, because the curve takes it from the time argument.
  void Add(std::initializer_list<std::pair<double, double>> points) {
    for (const auto& [time, value] : points) curve.AddPoint(time, PairF(0.0, value), 0);
  }
  // Drags the point at `from` to each time in turn within one move and keeps the result.
  AttributeCurve::PointPtr Drag(double from, std::initializer_list<double> times) {
    auto point = curve.FindPoint(from);
    EXPECT_TRUE(curve.StartMovePoint(point, false));
    for (double time : times) curve.MoveToTime(time, 0);
    EXPECT_TRUE(curve.EndMovePoint(true));
    return point;
  }

  ValueKeyCurve curve{20.0, 0.0};
};

// A second add at time 2 returns the existing point with its value changed to 5; the 99 passed as
// x is ignored. Times outside 0 to 20 are refused with null.
TEST_F(ValueKeyCurveTest, AddingAtAnOccupiedTimeMovesThatPoint) {
  Add({{2, 1}});
  auto point = curve.FindPoint(2);
  EXPECT_EQ(curve.AddPoint(2, PairF(99.0, 5.0), 0), point);
  EXPECT_EQ(curve.GetPointCount(), 1u);
  ExpectPos(point->GetPos(), 2, 5);
  EXPECT_EQ(curve.AddPoint(-1, PairF(0.0, 1.0), 0), nullptr);
  EXPECT_EQ(curve.AddPoint(21, PairF(0.0, 1.0), 0), nullptr);
}

// A lone point has no neighbour to aim at, so its handles stay unset until others are added.
TEST_F(ValueKeyCurveTest, NewPointTakesItsNeighboursCurveTypeAndAutomaticHandles) {
  Add({{0, 0}});
  auto lone = curve.FindPoint(0);
  EXPECT_FALSE(lone->GetPrevControl()->HasValidPos());
  EXPECT_FALSE(lone->GetNextControl()->HasValidPos());

  Add({{12, 0}});
  curve.SetCurveType(lone, BezierPoint::CURVE_TYPE_MANUAL);
  auto middle = curve.AddPoint(6, PairF(0.0, 6.0), 0);
  EXPECT_EQ(middle->GetCurveType(), BezierPoint::CURVE_TYPE_MANUAL);
  EXPECT_EQ(middle->GetIntpType(), INTERPOLATION_LINEAR);
  // The neighbours (0, 0) and (12, 0) are 12 apart in a flat line. A sixth of that is 2, which
  // places the handles at 4 and 8 on the new point's own height.
  ExpectPos(middle->GetPrevControl()->GetPos(), 4, 6);
  ExpectPos(middle->GetNextControl()->GetPos(), 8, 6);
  // The handles facing the new point are laid flat over a sixth of the new spans.
  ExpectPos(lone->GetNextControl()->GetPos(), 1, 0);
  ExpectPos(curve.FindPoint(12)->GetPrevControl()->GetPos(), 11, 0);
}

// Only the value is compared, so a probe at x 100 still finds the point at time 1. The last
// argument passes over that many points from the start: 2 leaves the point at 3, and 3 leaves only
// the value 9, which is too far off.
TEST_F(ValueKeyCurveTest, HitTestByValueSkipsTheEarliestPoints) {
  Add({{1, 5}, {2, 5}, {3, 5}, {4, 9}});
  EXPECT_EQ(curve.FindPointNear(PairF(100.0, 5.05), 0.1, 0), curve.FindPoint(1));
  EXPECT_EQ(curve.FindPointNear(PairF(0.0, 5.0), 0.1, 2), curve.FindPoint(3));
  EXPECT_EQ(curve.FindPointNear(PairF(0.0, 5.0), 0.1, 3), nullptr);
}

// Unlike a position curve, this one limits a drag to its duration: -3 becomes 0 and 25 becomes 20.
TEST_F(ValueKeyCurveTest, MoveTargetsAreClampedToTheDuration) {
  Add({{5, 1}, {10, 2}});
  EXPECT_EQ(Drag(5, {-3})->Time(), 0.0);
  EXPECT_EQ(Drag(10, {25})->Time(), 20.0);
}

// Expected keys are in thousandths, so time 3 is key 3000. A point that started later takes the
// first free key above it, one that started earlier the first free key below. With 3000, 2999 and
// 2998 taken, a point coming from 1 ends at 2997.
TEST_F(ValueKeyCurveTest, PointDraggedOntoAnotherLandsBesideItOnItsOwnSide) {
  struct Case {
    const char* name;
    double from;
    std::vector<double> occupied;
    double target;
    long long expectedKey;
  };
  const Case cases[] = {
      {"from later", 5.0, {3.0}, 3.0, 3001},
      {"from earlier: the step back stays in the occupant's key", 1.0, {3.0}, 3.0, 2999},
      {"from earlier past a crowd", 1.0, {3.0, 2.999, 2.998}, 3.0, 2997},
      {"from later past a crowd", 5.0, {3.0, 3.001}, 3.0, 3002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    curve.Clear();
    Add({{c.from, 7}});
    for (double time : c.occupied) Add({{time, 1}});
    auto moved = Drag(c.from, {c.target});
    EXPECT_EQ(TimeKeyMap<int>::IndexOf(moved->Time()), c.expectedKey);
    EXPECT_EQ(curve.GetPointCount(), c.occupied.size() + 1);
    // The lookup by the point's own time must find that same point, which shows that its time and
    // its key in the curve agree after the shift.
    EXPECT_EQ(curve.FindPoint(moved->Time()), moved);
    // The occupant keeps its place and its value 1; the dragged point carries 7.
    EXPECT_EQ(curve.FindPoint(3.0)->GetPosY(), 1.0);
  }
}

TEST_F(ValueKeyCurveTest, HandleStaysWithinItsSpan) {
  Add({{0, 0}, {10, 10}});
  auto point = curve.FindPoint(10);
  curve.SetCurveType(point, BezierPoint::CURVE_TYPE_MANUAL);
  ASSERT_TRUE(curve.StartMovePoint(point->GetPrevControl(), false));
  // The span runs from 0 to 10 and the handle must stay a hundredth of it, 0.1, away from the
  // neighbour. At the other end it may reach its own point, so 12 becomes 10.
  curve.MoveToTime(0.05, 0);
  EXPECT_NEAR(point->GetPrevControl()->GetPosX().Value(), 0.1, 1e-9);
  curve.MoveToTime(12, 0);
  EXPECT_NEAR(point->GetPrevControl()->GetPosX().Value(), 10, 1e-9);
  curve.EndMovePoint(true);
}

// A step that changes nothing must return early and leave the segments as they are, so a pointer
// resting on a point does not cause a rebuild.
TEST_F(ValueKeyCurveTest, MoveToTheCurrentPositionChangesNothing) {
  Add({{0, 0}, {10, 10}});
  auto point = curve.FindPoint(10);
  curve.SetCurveType(point, BezierPoint::CURVE_TYPE_MANUAL);
  auto segments = curve.GetCurves();
  ASSERT_TRUE(curve.StartMovePoint(point, false));
  EXPECT_EQ(curve.MoveToPoint(PairF(10.0, 10.0), 0), point);
  EXPECT_EQ(curve.GetCurves(), segments);
  curve.EndMovePoint(true);

  segments = curve.GetCurves();
  const PairF handle = point->GetPrevControl()->GetPos();
  ASSERT_TRUE(curve.StartMovePoint(point->GetPrevControl(), false));
  // The target is the position of the point that owns the handle. The handle is returned but stays
  // where it was.
  EXPECT_EQ(curve.MoveToPoint(PairF(10.0, 10.0), 0), point->GetPrevControl());
  EXPECT_EQ(point->GetPrevControl()->GetPos(), handle);
  curve.EndMovePoint(true);
  EXPECT_NE(curve.GetCurves(), segments);  // ending a move rebuilds
}

TEST_F(ValueKeyCurveTest, DraggingAHandleMakesAnAutomaticPointManualAndCanAlignItsTwin) {
  Add({{0, 0}, {5, 5}, {10, 0}});
  auto point = curve.FindPoint(5);
  curve.SetCurveType(point, BezierPoint::CURVE_TYPE_AUTOMATIC);
  ASSERT_TRUE(curve.StartMovePoint(point->GetNextControl(), false));
  curve.MoveToPoint(PairF(6.0, 6.0), 1);
  curve.EndMovePoint(true);
  EXPECT_EQ(point->GetCurveType(), BezierPoint::CURVE_TYPE_MANUAL);
  ExpectPos(point->GetNextControl()->GetPos(), 6, 6);
  // The opposite handle turned straight away, keeping its length (10 / 6).
  const double length = 10.0 / 6 / std::sqrt(2.0);
  // The length of 10 / 6 is about 1.67, or 1.18 along each axis of the diagonal, so the handle
  // ends near (3.82, 3.82).
  ExpectPos(point->GetPrevControl()->GetPos(), 5 - length, 5 - length);
}

TEST_F(ValueKeyCurveTest, SlopeFormDragSetsTheHandleBySlope) {
  Add({{0, 0}, {10, 0}});
  auto point = curve.FindPoint(0);
  curve.SetCurveType(point, BezierPoint::CURVE_TYPE_MANUAL);
  ASSERT_TRUE(curve.StartMovePoint(point->NextSlopeForm(), true));
  curve.MoveToPoint(PairF(2.0, 3.0), 0);  // (time 2, slope 3)
  curve.EndMovePoint(true);
  // The height is the slope times the distance in time from the point: 3 * 2 = 6.
  ExpectPos(point->GetNextControl()->GetPos(), 2, 6);
}

// Dragging from 2 through 4 to 6 must give the same points as going straight to 6. If a step
// started from the previous one's result, the handles would be rescaled twice and the twins would
// differ.
TEST_F(ValueKeyCurveTest, StepsOfOneDragDoNotAccumulate) {
  Add({{0, 0}, {2, 3}, {8, 1}, {12, 4}});
  for (double time : {0.0, 2.0, 8.0, 12.0}) curve.SetCurveType(curve.FindPoint(time), BezierPoint::CURVE_TYPE_MANUAL);
  ValueKeyCurve twin(20, 0);
  // The copy has to be taken before the drag, so both curves start from the same points and
  // handles.
  twin.CopyFrom(curve);

  Drag(2, {4, 6});
  auto point = twin.FindPoint(2);
  ASSERT_TRUE(twin.StartMovePoint(point, false));
  twin.MoveToTime(6, 0);
  twin.EndMovePoint(true);

  ASSERT_EQ(curve.GetPointTimes(), twin.GetPointTimes());
  for (TimeKey time : curve.GetPointTimes()) {
    SCOPED_TRACE(time.Value());
    EXPECT_TRUE(*curve.FindPoint(time) == *twin.FindPoint(time));
  }
}

TEST_F(ValueKeyCurveTest, MovingAPointInTimeRescalesTheHandlesAroundIt) {
  Add({{0, 0}, {5, 5}, {10, 0}});
  for (double time : {0.0, 5.0, 10.0}) curve.SetCurveType(curve.FindPoint(time), BezierPoint::CURVE_TYPE_MANUAL);
  auto first = curve.FindPoint(0);
  const ValueKey before = Math2D::Distance(first->GetPos(), first->GetNextControl()->GetPos());
  auto moved = Drag(5, {8});
  const ValueKey after = Math2D::Distance(first->GetPos(), first->GetNextControl()->GetPos());
  // The span before the moved point grows from 5 to 8, so the first point's handle grows by 8 / 5.
  EXPECT_NEAR(after.Value(), before.Value() * 8 / 5, 1e-9);
  // The span after it shrinks from 5 to 2, which cuts the handle of 10 / 6 to two fifths, about
  // 0.67.
  EXPECT_NEAR(Math2D::Distance(moved->GetPos(), moved->GetNextControl()->GetPos()).Value(), 10.0 / 6 * 2 / 5, 1e-9);
}

TEST_F(ValueKeyCurveTest, NeighbourHandlesPastTheLimitAreShortened) {
  Add({{0, 0}, {10, 10}});
  auto first = curve.FindPoint(0);
  auto last = curve.FindPoint(10);
  curve.SetCurveType(last, BezierPoint::CURVE_TYPE_MANUAL);
  // Set directly on the point, this handle reaches twice as far as the span and is not limited
  // yet. Dragging the handle at the other end of the same segment brings it back into range.
  first->GetNextControl()->SetPos(PairF(20.0, 10.0));
  ASSERT_TRUE(curve.StartMovePoint(last->GetPrevControl(), false));
  curve.MoveToPoint(PairF(8.0, 9.0), 0);
  curve.EndMovePoint(true);
  // The limit is a hundredth of the span short of the next point, 9.9. The direction is kept, so
  // the height shrinks in proportion: 10 * 9.9 / 20 = 4.95.
  ExpectPos(first->GetNextControl()->GetPos(), 9.9, 4.95);
}

TEST_F(ValueKeyCurveTest, RemovingAPointRefreshesAutomaticNeighbours) {
  Add({{0, 0}, {6, 6}, {12, 0}, {18, 6}});
  auto neighbour = curve.FindPoint(12);
  curve.SetCurveType(neighbour, BezierPoint::CURVE_TYPE_AUTOMATIC);
  // A point object that the curve does not hold is refused, although the curve has a point of its
  // own at time 6.
  EXPECT_FALSE(curve.RemovePoint(std::make_shared<BezierPoint>(6.0, 1.0, -1.0)));
  EXPECT_TRUE(curve.RemovePoint(curve.FindPoint(6)));
  EXPECT_EQ(curve.GetPointCount(), 3u);
  // Now between (0, 0) and (18, 6): one sixth of that distance along that direction.
  const PairF direction = PairF(18.0, 6.0) / Math2D::Distance(PairF(0.0, 0.0), PairF(18.0, 6.0));
  // This comes to (18, 6) / 6 = (3, 1) added to the point at (12, 0), so the handle belongs at
  // (15, 1).
  const PairF expected = neighbour->GetPos() + direction * (Math2D::Distance(PairF(0.0, 0.0), PairF(18.0, 6.0)) / 6);
  ExpectPos(neighbour->GetNextControl()->GetPos(), expected.x.Value(), expected.y.Value());
}

TEST_F(ValueKeyCurveTest, CloneIsAValueCurveWithCopiedPoints) {
  Add({{1, 2}, {3, 4}});
  std::unique_ptr<AttributeCurve> clone = curve.Clone();
  ASSERT_NE(dynamic_cast<ValueKeyCurve*>(clone.get()), nullptr);
  EXPECT_EQ(clone->GetPointTimes(), curve.GetPointTimes());
  // The clone's points must be separate objects with equal contents, or editing one curve would
  // change the other.
  EXPECT_NE(clone->FindPoint(1), curve.FindPoint(1));
  EXPECT_TRUE(*clone->FindPoint(1) == *curve.FindPoint(1));
  EXPECT_EQ(clone->GetDefaultPos(), curve.GetDefaultPos());
}

}  // namespace
