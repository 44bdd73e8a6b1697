/*
 * Checks the behaviour that value curves share, through a minimal curve class that adds none of
 * its own editing rules. Points live in a map keyed by time, and segments are built from
 * neighbouring points, so the class calls RebuildCurves after each change to either. Evaluation
 * reads the segments: outside the points it holds the end values, and between them it follows the
 * first point's interpolation type unless the exact shape is asked for. A move needs
 * StartMovePoint, then any number of move calls, then EndMovePoint, which keeps or undoes it.
 */
#include "Attribute/AttributeCurve/AttributeCurve.h"

#include <rapidjson/document.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "Attribute/AttributeCurve/IValueKeyCurve.h"
#include "Base/BVException.h"
#include "Base/Easing.h"
#include "Base/Math2D.h"
#include "CurveTestSupport.h"

namespace {

// The smallest concrete value curve: adds, removes and moves points without any of the editing
// rules of the real value curve, so the shared behaviour can be seen on its own.
class PlainCurve : public IValueKeyCurve {
 public:
  PlainCurve(const TimeKey& duration, const ValueKey& value) : IValueKeyCurve(duration, value) {}

  // The constructor sets the duration and the default value; CopyFrom then brings the points over
  // as separate objects, so the clone can be edited alone.
  std::unique_ptr<AttributeCurve> Clone() const override {
    auto copy = std::make_unique<PlainCurve>(duration, defaultPos.y);
    copy->CopyFrom(*this);
    return copy;
  }
  PointPtr FindPointNear(const PairF&, const ValueKey&, int) override { return nullptr; }
  // The time and the y of the position make the point; the x is ignored. A point already at that
  // time stays in place and the new one is discarded.
  PointPtr AddPoint(const TimeKey& time, const PairF& position, int) override {
    auto it = pointMap.emplace(time, std::make_shared<BezierPoint>(time, position.y, -1.0));
    RebuildCurves();
    return it.value();
  }
  bool RemovePoint(PointPtr point) override {
    // The lookup is for this very point, so one that does not belong to the curve gives false and
    // changes nothing.
    auto it = findEndPoint(point);
    if (it == pointMap.end()) return false;
    pointMap.erase(it);
    RebuildCurves();
    return true;
  }
  PointPtr MoveToPoint(const PairF& target, int) override {
    // Outside a move there is nothing to act on and the result is null. Callers must have had
    // StartMovePoint succeed first.
    if (!modificationEndPoint) return nullptr;
    // A handle is not an entry in the map, so it is simply set to its new position. The end point
    // it belongs to stays where it is.
    if (modificationControl) {
      modificationControl->SetPos(target);
      RebuildCurves();
      return modificationControl;
    }
    RestorePoints();
    // The map is keyed by time, so the point is taken out before SetPos changes its time and is
    // put back under the new one. Moving it first would leave it filed under a time it no longer
    // has.
    pointMap.erase(findEndPoint(modificationEndPoint));
    modificationEndPoint->SetPos(target);
    pointMap.emplace(modificationEndPoint->Time(), modificationEndPoint);
    RebuildCurves();
    return modificationEndPoint;
  }
};

std::unique_ptr<PlainCurve> CurveWith(std::initializer_list<std::pair<double, double>> points, double length = 10) {
  auto curve = std::make_unique<PlainCurve>(length, 0.0);
  for (const auto& [time, value] : points) curve->AddPoint(time, PairF(time, value), 0);
  return curve;
}

TEST(AttributeCurveTest, CurveWithoutPointsGivesItsDefaultEverywhere) {
  PlainCurve curve(10, 4);
  EXPECT_FALSE(curve.HasPoints());
  EXPECT_EQ(curve.GetFirstTime(), -1.0);
  EXPECT_EQ(curve.GetLastTime(), -1.0);
  // With no points the result is the default position, x 0 and y 4, at times before, inside and
  // after the duration alike. The first and last times report -1 in this state.
  for (double time : {-1.0, 0.0, 5.0, 20.0}) ExpectPos(curve.Evaluate(time, false), 0, 4);
}

TEST(AttributeCurveTest, EndsAreHeldAndOnePointHoldsEverywhere) {
  auto single = CurveWith({{3, 7}});
  // A held result is the point's own position, so x stays 3 whatever time is asked for. Only
  // between two points does x follow the time.
  for (double time : {0.0, 3.0, 9.0}) ExpectPos(single->Evaluate(time, false), 3, 7);

  auto curve = CurveWith({{2, 10}, {4, 20}});
  ExpectPos(curve->Evaluate(0, false), 2, 10);
  ExpectPos(curve->Evaluate(9, false), 4, 20);
  ExpectPos(curve->Evaluate(3, false), 3, 15);
}

TEST(AttributeCurveTest, InterpolationTypeOfTheFirstPointShapesTheSegment) {
  struct Case {
    const char* name;
    int type;
    bool exact;
    double expected;
  };
  // At 2.5 of 10 the fraction is 0.25. Linear gives 2.5, quadratic easing in gives 0.25 * 0.25 *
  // 10 = 0.625, and hold stays at the first value. Types outside the easing kinds fall back to
  // linear, and an exact reading ignores the type.
  const Case cases[] = {
      {"hold", INTERPOLATION_HOLD, false, 0},
      {"hold ignored when exact", INTERPOLATION_HOLD, true, 2.5},
      {"linear", INTERPOLATION_LINEAR, false, 2.5},
      {"unknown below the easing kinds", 5, false, 2.5},
      {"unknown above the easing kinds", 999, false, 2.5},
      {"quadratic in", INTERPOLATION_QUAD_IN, false, 0.625},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto curve = CurveWith({{0, 0}, {10, 10}});
    curve->SetIntpType(curve->FindPoint(0), c.type);
    EXPECT_NEAR(curve->Evaluate(2.5, c.exact).y.Value(), c.expected, 1e-9);
  }
}

TEST(AttributeCurveTest, EasingThatOvershootsTheLastPointExtrapolatesTheSegment) {
  auto curve = CurveWith({{0, 0}, {10, 10}});
  curve->SetIntpType(curve->FindPoint(0), INTERPOLATION_BACK_OUT);
  double eased = EaseValue(0.7, INTERPOLATION_BACK_OUT).Value();
  // Without this check the test could pass on an easing that stays below 1. The value beyond the
  // last point must not be clamped to 10.
  ASSERT_GT(eased, 1.0);
  EXPECT_NEAR(curve->Evaluate(7, false).y.Value(), 10 * eased, 1e-9);
}

TEST(AttributeCurveTest, TimesInOneMicrosecondShareAKey) {
  // 1.0004 ms is 1000.4 microseconds and shares the key 1000 with the first point, which keeps its
  // place and its value of 1. 1.0006 ms is nearer to 1001 and finds nothing.
  auto curve = CurveWith({{1.0, 1}, {1.0004, 2}});
  EXPECT_EQ(curve->GetPointCount(), 1u);
  ASSERT_NE(curve->FindPoint(1.0003), nullptr);
  EXPECT_EQ(curve->FindPoint(1.0003)->GetPosY(), 1.0);
  EXPECT_EQ(curve->FindPoint(1.0006), nullptr);
}

TEST(AttributeCurveTest, JsonRoundTripAndReadErrors) {
  PlainCurve empty(10, 4);
  rapidjson::Document doc;
  rapidjson::Value json = empty.Serialize(doc);
  // The three members are the duration and the two parts of the default position; a curve without
  // points writes no pointMap.
  EXPECT_EQ(json.MemberCount(), 3u);
  EXPECT_DOUBLE_EQ(json["defaultPosY"].GetDouble(), 4.0);

  auto curve = CurveWith({{0, 1}, {5, 3}});
  curve->SetCurveType(curve->FindPoint(5), BezierPoint::CURVE_TYPE_MANUAL);
  json = curve->Serialize(doc);
  // The reading curve starts with another duration and no points, so what matches afterwards must
  // have come from the JSON. Comparing samples also shows that the segments were rebuilt after
  // reading.
  PlainCurve read(1, 0);
  read.Unserialize(json);
  EXPECT_EQ(read.GetDuration(), 10.0);
  ASSERT_EQ(read.GetPointCount(), 2u);
  EXPECT_TRUE(*read.FindPoint(5) == *curve->FindPoint(5));
  EXPECT_EQ(read.GetCurves().size(), 1u);
  for (double time : {1.0, 2.5, 4.0}) ExpectPos(read.Evaluate(time, true), time, curve->Evaluate(time, true).y.Value());

  struct Case {
    const char* json;
    const char* message;
  };
  // The cases go from the outside in: no object, a missing required field, points that are no
  // array, and a point without its fields. The messages are compared literally, so their spelling
  // counts.
  const Case cases[] = {
      {R"([])", "AttributeCurve value is not object, atrribute curve"},
      {R"({"duration":1.0,"defaultPosX":0.0})", "value lost key information"},
      {R"({"duration":1.0,"defaultPosX":0.0,"defaultPosY":0.0,"pointMap":{}})", "points is not array"},
      {R"({"duration":1.0,"defaultPosX":0.0,"defaultPosY":0.0,"pointMap":[{"time":3.0}]})",
       "bezier point value lost key information"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    rapidjson::Document bad;
    bad.Parse(c.json);
    auto target = CurveWith({{2, 2}});
    try {
      target->Unserialize(bad);
      ADD_FAILURE() << "no exception";
    } catch (const SerializationException& e) {
      EXPECT_EQ(std::string(e.Message()), c.message);
    }
    // The target had one point before the failed read and must still have it.
    EXPECT_EQ(target->GetPointCount(), 1u);
  }
}

TEST(AttributeCurveTest, ReadingKeepsAPointAlreadyAtTheSameTime) {
  auto curve = CurveWith({{2, 5}});
  auto kept = curve->FindPoint(2);
  rapidjson::Document doc;
  doc.Parse(R"({"duration":10.0,"defaultPosX":0.0,"defaultPosY":0.0,"pointMap":[
      {"PosX":2.0,"PosY":9.0,"time":2.0,"curveType":0,"intpType":240,"usePosXasTime":true},
      {"PosX":4.0,"PosY":1.0,"time":4.0,"curveType":0,"intpType":240,"usePosXasTime":true}]})");
  // Reading merges into the points already there. The entry at 2 is skipped, so the existing
  // object keeps its value of 5, and only the point at 4 is added.
  curve->Unserialize(doc);
  EXPECT_EQ(curve->GetPointCount(), 2u);
  EXPECT_EQ(curve->FindPoint(2), kept);
  EXPECT_EQ(kept->GetPosY(), 5.0);
}

TEST(AttributeCurveTest, AddingAtATimeKeepsTheShape) {
  auto curve = CurveWith({{0, 0}, {8, 8}});
  auto first = curve->FindPoint(0);
  auto last = curve->FindPoint(8);
  curve->SetCurveType(first, BezierPoint::CURVE_TYPE_MANUAL);
  curve->SetCurveType(last, BezierPoint::CURVE_TYPE_MANUAL);
  first->GetNextControl()->SetPos(PairF(2.0, 6.0));
  last->GetPrevControl()->SetPos(PairF(6.0, 7.0));
  curve->RebuildCurves();
  std::vector<double> before;
  for (int i = 0; i <= 16; ++i) before.push_back(curve->Evaluate(i * 0.5, true).y.Value());

  // Asking for a time that already has a point returns that point and adds nothing.
  EXPECT_EQ(curve->AddPointAtTime(0), first);
  auto added = curve->AddPointAtTime(3);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(curve->GetPointCount(), 3u);
  // The split at 3 has to give the new point and both neighbours handles that trace the old curve,
  // which the 17 samples confirm.
  for (int i = 0; i <= 16; ++i) EXPECT_NEAR(curve->Evaluate(i * 0.5, true).y.Value(), before[i], 1e-6);

  // The valid range is 0 to the duration of 10; a time outside it is refused with null.
  EXPECT_EQ(curve->AddPointAtTime(-0.1), nullptr);
  EXPECT_EQ(curve->AddPointAtTime(10.1), nullptr);
  // After the last point the new point takes the curve's value there.
  auto after = curve->AddPointAtTime(9);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->GetPosY(), 8.0);
}

TEST(AttributeCurveTest, CurveTypeChangesPlaceAutomaticHandles) {
  auto curve = CurveWith({{0, 0}, {3, 3}, {6, 0}});
  auto middle = curve->FindPoint(3);
  EXPECT_FALSE(curve->SetCurveType(middle, BezierPoint::CURVE_TYPE_NONE));
  EXPECT_TRUE(curve->SetCurveType(middle, BezierPoint::CURVE_TYPE_MANUAL));
  // Along prev -> next (horizontal here), one sixth of their distance.
  ExpectPos(middle->GetNextControl()->GetPos(), 4, 3);
  // The neighbours are 6 apart, so each handle lies 1 away from the point at 3.
  ExpectPos(middle->GetPrevControl()->GetPos(), 2, 3);

  middle->GetNextControl()->SetPos(PairF(4.0, 5.0));
  // Switching to automatic throws away a handle placed by hand and puts it back at (4, 3).
  EXPECT_TRUE(curve->SetCurveType(middle, BezierPoint::CURVE_TYPE_AUTOMATIC));
  ExpectPos(middle->GetNextControl()->GetPos(), 4, 3);
  middle->GetNextControl()->SetPos(PairF(4.0, 5.0));
  // Going from automatic to manual keeps the handles where they are. They are placed afresh only
  // when the point had no curve type before, as in the first switch above.
  EXPECT_TRUE(curve->SetCurveType(middle, BezierPoint::CURVE_TYPE_MANUAL));
  ExpectPos(middle->GetNextControl()->GetPos(), 4, 5);

  // The stranger has the same time as the middle point but is another object. Points are matched
  // by identity here, so it is refused.
  auto stranger = std::make_shared<BezierPoint>(3.0, 9.0, -1.0);
  EXPECT_FALSE(curve->SetCurveType(stranger, BezierPoint::CURVE_TYPE_AUTOMATIC));
  EXPECT_FALSE(curve->SetIntpType(stranger, INTERPOLATION_HOLD));
}

TEST(AttributeCurveTest, OppositeHandleTurnsStraightAwayKeepingItsLength) {
  auto curve = CurveWith({{0, 0}, {3, 3}, {6, 0}});
  auto middle = curve->FindPoint(3);
  curve->SetCurveType(middle, BezierPoint::CURVE_TYPE_MANUAL);
  middle->GetNextControl()->SetPos(PairF(4.0, 4.0));
  // The moved handle now points along (1, 1). The opposite one was 1 long, so it turns to (-1, -1)
  // at that length, which is the square root of 0.5 on each axis.
  curve->AlignOppositeControl(middle->GetNextControl());
  ExpectPos(middle->GetPrevControl()->GetPos(), 3 - std::sqrt(0.5), 3 - std::sqrt(0.5));
}

TEST(AttributeCurveTest, MoveIsKeptOrUndone) {
  auto curve = CurveWith({{1, 1}, {4, 4}, {8, 0}});
  auto moving = curve->FindPoint(4);
  EXPECT_FALSE(curve->EndMovePoint(true));
  EXPECT_FALSE(curve->StartMovePoint(std::make_shared<BezierPoint>(5.0, 5.0, -1.0), false));

  ASSERT_TRUE(curve->StartMovePoint(moving, false));
  // The start records the spans between neighbours on their handles.
  ASSERT_TRUE(moving->GetPrevControl()->HasRef());
  // The span runs from the moving point to its neighbour: (1, 1) minus (4, 4) is (-3, -3).
  ExpectPos(moving->GetPrevControl()->GetRef(), -3, -3);
  curve->MoveToTime(6, 0);
  curve->MoveToValue(2, 0);
  EXPECT_EQ(curve->FindPoint(6), moving);
  // False here means that the move was undone. The point goes back under its old time as the same
  // object, and the segments around it are rebuilt too.
  EXPECT_FALSE(curve->EndMovePoint(false));
  EXPECT_EQ(curve->FindPoint(4), moving);
  EXPECT_EQ(curve->FindPoint(6), nullptr);
  ExpectPos(moving->GetPos(), 4, 4);
  ExpectPos(curve->Evaluate(6, true), 6, 2);

  ASSERT_TRUE(curve->StartMovePoint(moving, false));
  curve->MoveToTime(6, 0);
  // Starting another move first undoes this one.
  ASSERT_TRUE(curve->StartMovePoint(curve->FindPoint(1), false));
  ExpectPos(moving->GetPos(), 4, 4);
  curve->MoveToValue(3, 0);
  EXPECT_TRUE(curve->EndMovePoint(true));
  ExpectPos(curve->FindPoint(1)->GetPos(), 1, 3);
  // Ending the move clears the point being moved, so a later move call finds nothing to act on.
  EXPECT_EQ(curve->MoveToValue(5, 0), nullptr);
}

TEST(AttributeCurveTest, HandleMoveIsUndoneOnItsOwn) {
  auto curve = CurveWith({{0, 0}, {4, 4}});
  auto last = curve->FindPoint(4);
  curve->SetCurveType(last, BezierPoint::CURVE_TYPE_MANUAL);
  // The position is copied before the move, since the handle itself is about to change.
  const PairF start = last->GetPrevControl()->GetPos();
  ASSERT_TRUE(curve->StartMovePoint(last->GetPrevControl(), false));
  curve->MoveToValue(1, 0);
  EXPECT_EQ(last->GetPrevControl()->GetPosY(), 1.0);
  curve->EndMovePoint(false);
  EXPECT_EQ(last->GetPrevControl()->GetPos(), start);

  // A slope form stands for its handle.
  ASSERT_TRUE(curve->StartMovePoint(last->PrevSlopeForm(), true));
  curve->MoveToValue(2, 0);
  EXPECT_EQ(last->GetPrevControl()->GetPosY(), 2.0);
  EXPECT_TRUE(curve->EndMovePoint(true));
}

TEST(AttributeCurveTest, CopiesAreIndependentWhileReplacedRangesShareTheirPoints) {
  auto source = CurveWith({{0, 0}, {2, 2}});
  PlainCurve copy(1, 0);
  EXPECT_TRUE(copy.CopyFrom(*source));
  EXPECT_EQ(copy.GetDuration(), 10.0);
  // The change to the copy must not show in the source, because CopyFrom makes new point objects.
  copy.FindPoint(2)->SetPosY(9);
  EXPECT_EQ(source->FindPoint(2)->GetPosY(), 2.0);
  EXPECT_FALSE(copy == *source);
  EXPECT_TRUE(*source == *source);

  auto target = CurveWith({{0, 5}, {3, 5}, {6, 5}});
  // The source spans 0 to 2 and is laid over 2 to 4, replacing the target's point at 3. Both
  // curves then hold the very same objects, so editing such a point in one changes it in the
  // other.
  target->ReplaceRange(*source, 2, 4, 0);
  EXPECT_EQ(target->GetPointTimes(), (std::vector<TimeKey>{0, 2, 4, 6}));
  EXPECT_EQ(target->FindPoint(2), source->FindPoint(0));
  EXPECT_EQ(target->FindPoint(4), source->FindPoint(2));

  // A single point has no span to spread: it goes to the start of the range.
  auto single = CurveWith({{7, 1}});
  auto other = CurveWith({{0, 5}});
  other->ReplaceRange(*single, 3, 5, 0);
  EXPECT_EQ(other->GetPointTimes(), (std::vector<TimeKey>{0, 3}));
}

TEST(AttributeCurveTest, NeighboursAndSegmentsOfAPoint) {
  auto curve = CurveWith({{0, 0}, {2, 2}, {4, 0}});
  auto middle = curve->FindPoint(2);
  EXPECT_EQ(curve->GetPrevPoint(middle), curve->FindPoint(0));
  EXPECT_EQ(curve->GetNextPoint(middle), curve->FindPoint(4));
  EXPECT_EQ(curve->GetNextCurve(middle)->GetFirst(), middle);
  EXPECT_EQ(curve->GetPrevCurve(middle)->GetLast(), middle);
  EXPECT_EQ(curve->GetPrevCurve(curve->FindPoint(0)), nullptr);
  // The neighbour lookup gives the last point at or before the time: at 3 that is the one at 2,
  // and before the first point there is none.
  EXPECT_EQ(curve->GetNeighboursAt(3).point, middle);
  EXPECT_EQ(curve->GetNeighboursAt(-1).point, nullptr);
}

TEST(AttributeCurveTest, ValueRangeScalingKeepsTheCurveOutsideTheRange) {
  auto curve = CurveWith({{0, 1}, {10, 1}});
  double minimum = 0;
  double maximum = 0;
  PlainCurve empty(1, 0);
  empty.GetValueRange(minimum, maximum);
  // Without points the range comes back reversed, with the minimum above the maximum. Callers must
  // check for this before using it as a range.
  EXPECT_EQ(minimum, DBL_MAX);
  EXPECT_EQ(maximum, -DBL_MAX);

  // Inside 4 to 6 the value 1 becomes 3, while 2 and 8 lie outside and still read 1. The whole
  // curve therefore ranges from 1 to 3.
  EXPECT_TRUE(curve->ScaleValueRange(4, 6, 3));
  EXPECT_NEAR(curve->Evaluate(5, true).y.Value(), 3, 1e-9);
  EXPECT_NEAR(curve->Evaluate(2, true).y.Value(), 1, 1e-9);
  EXPECT_NEAR(curve->Evaluate(8, true).y.Value(), 1, 1e-9);
  curve->GetValueRange(minimum, maximum);
  EXPECT_NEAR(minimum, 1, 1e-9);
  EXPECT_NEAR(maximum, 3, 1e-9);
}

}  // namespace
