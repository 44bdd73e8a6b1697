/*
 * Checks Bezier curves at two levels: the bare polynomial, compared with values worked out by
 * hand, and the segment built from two shared end points with optional handles. Segments come in
 * two kinds: value points use x as their time, so a time is solved along x, while position points
 * carry their own times, so a time becomes a share of the arc length. Inserting or splitting also
 * rewrites handles on the end points the test still holds, which is why the path is sampled before
 * it is cut.
 */
#include "Attribute/AttributeCurve/BezierCurve.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Attribute/AttributeCurve/Bezier.h"
#include "LogCapture.h"
#include "CurveTestSupport.h"

namespace {

// The time of -1.0 gives the point no time of its own, so its x serves as the time.
std::shared_ptr<BezierPoint> ValuePoint(double x, double y) { return std::make_shared<BezierPoint>(x, y, -1.0); }
std::shared_ptr<BezierPoint> PositionPoint(double x, double y, double time) {
  return std::make_shared<BezierPoint>(PairF(x, y), time);
}

// Handle positions are absolute, not offsets: for an end at (3, 3), a handle at (2, 3) lies one
// unit to its left.
void SetHandles(const std::shared_ptr<BezierPoint>& first, const PairF& next, const std::shared_ptr<BezierPoint>& last,
                const PairF& prev) {
  first->SetCurveType(BezierPoint::CURVE_TYPE_MANUAL);
  first->GetNextControl()->SetPos(next);
  last->SetCurveType(BezierPoint::CURVE_TYPE_MANUAL);
  last->GetPrevControl()->SetPos(prev);
}

TEST(BezierLibraryTest, PointsDerivativesLengthsAndSplits) {
  Bezier::Curve line({{0, 0}, {3, 4}});
  EXPECT_EQ(line.Order(), 1);
  EXPECT_NEAR(line.Length(), 5.0, 1e-12);
  // A straight line has constant speed, so 2.5 of its length 5 falls at 0.5. Lengths before the
  // start or past the end clamp to exactly 0 or 1.
  EXPECT_NEAR(line.ParameterAtLength(0.0, 2.5, 1e-6, 15), 0.5, 1e-9);
  EXPECT_EQ(line.ParameterAtLength(0.0, -1.0, 1e-6, 15), 0.0);
  EXPECT_EQ(line.ParameterAtLength(0.0, 9.0, 1e-6, 15), 1.0);

  Bezier::Curve cubic({{0, 0}, {1, 2}, {3, 2}, {4, 0}});
  // At 0.5 the four points weigh 1, 3, 3 and 1 eighths: x is (0 + 3 + 9 + 4) / 8 = 2 and y is (0 +
  // 6 + 6 + 0) / 8 = 1.5.
  EXPECT_NEAR(cubic.ValueAt(0.5).x(), 2.0, 1e-12);
  EXPECT_NEAR(cubic.ValueAt(0.5).y(), 1.5, 1e-12);
  // The first derivative at the start is 3(P1 - P0), giving y = 3 * 2 = 6; the second is 6(P2 -
  // 2P1 + P0), giving y = 6 * (2 - 4) = -12.
  EXPECT_NEAR(cubic.DerivativeAt(0.0).y(), 6.0, 1e-12);
  EXPECT_NEAR(cubic.SecondDerivativeAt(0.0).y(), -12.0, 1e-12);
  // The quadrature agrees with a fine polyline.
  double polyline = 0.0;
  for (int i = 0; i < 20000; ++i) polyline += (cubic.ValueAt((i + 1) / 20000.0) - cubic.ValueAt(i / 20000.0)).norm();
  EXPECT_NEAR(cubic.Length(), polyline, 1e-6);
  double t = cubic.ParameterAtLength(0.0, polyline / 3, 1e-6, 15);
  EXPECT_NEAR(cubic.Length(0.0, t), polyline / 3, 1e-6);

  auto [left, right] = cubic.Split(0.3);
  EXPECT_EQ(left.Order(), 3);
  EXPECT_EQ(right.Order(), 3);
  // Each part runs over its own 0 to 1, so s on the left is 0.3s on the whole curve and s on the
  // right is 0.3 + 0.7s.
  for (double s : {0.0, 0.4, 1.0}) {
    EXPECT_TRUE(left.ValueAt(s).isApprox(cubic.ValueAt(0.3 * s), 1e-12));
    EXPECT_TRUE(right.ValueAt(s).isApprox(cubic.ValueAt(0.3 + 0.7 * s), 1e-12));
  }
}

TEST(BezierCurveTest, StraightValueSegmentSolvesItsTimeAlongX) {
  BezierCurve segment(ValuePoint(0, 0), ValuePoint(2, 10));
  TimeKey time = 0.5;
  EXPECT_NEAR(segment.GetT(time), 0.25, 1e-12);
  ExpectPos(segment.GetPointAtTime(0.5), 0.5, 2.5);

  // GetT takes the time by reference and clamps it too: -1 is before the segment, so the caller's
  // variable becomes 0 along with the parameter.
  TimeKey early = -1.0;
  EXPECT_EQ(segment.GetT(early), 0.0);
  EXPECT_EQ(early.Value(), 0.0);

  // The argument counts steps, not points: 4 steps give 5 points including both ends, 0 gives just
  // the start, and a negative count gives none.
  EXPECT_EQ(segment.GetSamplePoints(4).size(), 5u);
  ExpectPos(segment.GetSamplePoints(4).front(), 0, 0);
  ExpectPos(segment.GetSamplePoints(4).back(), 2, 10);
  ASSERT_EQ(segment.GetSamplePoints(0).size(), 1u);
  ExpectPos(segment.GetSamplePoints(0).front(), 0, 0);
  EXPECT_TRUE(segment.GetSamplePoints(-1).empty());
}

TEST(BezierCurveTest, PositionSegmentRunsAtConstantSpeedAndExtrapolatesAlongItsEnds) {
  BezierCurve segment(PositionPoint(0, 0, 0), PositionPoint(10, 0, 1));
  ExpectPos(segment.GetPointAtTime(0.25), 2.5, 0);
  ExpectPos(segment.GetPointAtTime(1.5), 10, 0);
  // Extrapolation carries the end speed on: 10 units per unit of time puts 1.5 at x = 15, where
  // the plain lookup stops at 10.
  ExpectPos(segment.GetPointAtTimeExtrapolated(1.5), 15, 0);
  ExpectPos(segment.GetPointAtTimeExtrapolated(-0.5), -5, 0);

  // Equal times cover equal distances along a curved path too.
  auto first = PositionPoint(0, 0, 0);
  auto last = PositionPoint(4, 0, 8);
  SetHandles(first, PairF(1.0, 3.0), last, PairF(3.0, 3.0));
  BezierCurve curved(first, last);
  Bezier::Curve shape({{0, 0}, {1, 3}, {3, 3}, {4, 0}});
  // Time 2 is a quarter of the span 0 to 8, so the parameter found must leave a quarter of the arc
  // length behind it, wherever that falls in t.
  TimeKey quarter = 2.0;
  EXPECT_NEAR(shape.Length(0.0, curved.GetT(quarter)), curved.GetLength().Value() / 4, 0.001);
}

TEST(BezierCurveTest, HandleOnItsEndPointSolvesXButIsLeftOutOfTheShape) {
  auto first = ValuePoint(0, 0);
  auto last = ValuePoint(3, 3);
  // The first handle coincides with its end point. It stays among the four stored points, but the
  // drawn shape drops it and becomes a quadratic, which passes (1.75, 2.25) at 0.5.
  SetHandles(first, PairF(0.0, 0.0), last, PairF(2.0, 3.0));
  BezierCurve segment(first, last);
  EXPECT_EQ(segment.GetPointsVec().size(), 4u);
  EXPECT_FALSE(segment.HasFirstControl(true));
  EXPECT_TRUE(segment.HasFirstControl(false));
  Bezier::Curve quadratic({{0, 0}, {2, 3}, {3, 3}});
  EXPECT_TRUE(quadratic.ValueAt(0.5).isApprox(Bezier::Point(segment.GetPointAtT(0.5).x.Value(),
                                                             segment.GetPointAtT(0.5).y.Value())));
}

TEST(BezierCurveTest, ParameterFromXSnapsToTheEndsAndStaysOnTheSegment) {
  auto first = ValuePoint(1, 0);
  auto last = ValuePoint(3, 4);
  SetHandles(first, PairF(1.5, 2.0), last, PairF(2.5, 4.0));
  BezierCurve segment(first, last);
  // An x within 0.0004 of an end gives exactly 0 or 1, so rounding near the ends can't leave a
  // tiny leftover parameter.
  EXPECT_EQ(segment.GetTValueFromPosX(1.0004), 0.0);
  EXPECT_EQ(segment.GetTValueFromPosX(2.9996), 1.0);
  double t = segment.GetTValueFromPosX(2.0);
  EXPECT_NEAR(segment.GetPointAtT(t).x.Value(), 2.0, 1e-9);
  // No root: the nearer end rather than the shape far beyond it.
  EXPECT_EQ(segment.GetTValueFromPosX(-5.0), 0.0);
  EXPECT_EQ(segment.GetTValueFromPosX(7.0), 1.0);
  ExpectPos(segment.GetPointAtT(segment.GetTValueFromPosX(7.0)), 3, 4);
}

TEST(BezierCurveTest, YRangeCoversTheTurningPointsInsideTheSegment) {
  struct Case {
    const char* name;
    bool firstHandle;
    bool lastHandle;
    double y[4];
    double min;
    double max;
  };
  // The y values run first point, its handle, last point's handle, last point; entries for an
  // absent handle are ignored. Points 0, 1, 3 turn at t = -1, outside the segment, so the ends set
  // the range. Points 0, 4, 0 turn at 0.5, where y = 0.5 * 4 = 2, and the cubic peaks there at
  // 0.75 * 10 = 7.5.
  const Case cases[] = {
      {"straight", false, false, {5, 0, 0, 2}, 2, 5},
      {"parabola turning outside", true, false, {0, 1, 0, 3}, 0, 3},
      {"parabola turning inside", false, true, {0, 0, 4, 0}, 0, 2},
      {"cubic", true, true, {0, 10, 10, 0}, 0, 7.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto first = ValuePoint(0, c.y[0]);
    auto last = ValuePoint(3, c.y[3]);
    if (c.firstHandle) {
      first->SetCurveType(BezierPoint::CURVE_TYPE_MANUAL);
      first->GetNextControl()->SetPos(PairF(1.0, c.y[1]));
    }
    if (c.lastHandle) {
      last->SetCurveType(BezierPoint::CURVE_TYPE_MANUAL);
      last->GetPrevControl()->SetPos(PairF(2.0, c.y[2]));
    }
    BezierCurve segment(first, last);
    ValueKey min;
    ValueKey max;
    segment.GetYRange(min, max);
    EXPECT_NEAR(min.Value(), c.min, 1e-9);
    EXPECT_NEAR(max.Value(), c.max, 1e-9);
  }
}

TEST(BezierCurveTest, SlopesAndSlopeRange) {
  auto first = ValuePoint(0, 0);
  auto last = ValuePoint(3, 0);
  SetHandles(first, PairF(1.0, 3.0), last, PairF(2.0, 3.0));
  BezierCurve segment(first, last);
  // The result pairs x with dy/dx, not dy with dx. Here x = 3t and dy/dt = 9 - 18t, so the slope
  // is 3 - 6t, falling from 3 to -3.
  ExpectPos(segment.GetSlopeAtT(0.0), 0, 3);
  ExpectPos(segment.GetSlopeAtTime(3.0), 3, -3);
  ValueKey min;
  ValueKey max;
  segment.GetSlopeRange(min, max);
  EXPECT_NEAR(min.Value(), -3, 1e-9);
  EXPECT_NEAR(max.Value(), 3, 1e-9);
  // A slope form keeps the handle's x and replaces its y with the slope between end point and
  // handle: (3 - 0) / (2 - 3) = -3 for the last one.
  auto forms = segment.GetSlopeForms();
  ExpectPos(forms.first->GetPos(), 1, 3);
  ExpectPos(forms.second->GetPos(), 2, -3);
}

TEST(BezierCurveTest, SplittingAtAnEndGivesNothing) {
  auto first = ValuePoint(0, 0);
  auto last = ValuePoint(2, 2);
  SetHandles(first, PairF(0.5, 1.0), last, PairF(1.5, 1.0));
  BezierCurve segment(first, last);
  for (double time : {0.0, 2.0, -1.0, 3.0}) {
    EXPECT_EQ(segment.SplitAt(time, true), nullptr);
    EXPECT_EQ(segment.SplitAt(time, false), nullptr);
    EXPECT_EQ(segment.InsertPointAt(time), nullptr);
  }
  // A refused split must not have touched the shared handles on its way to returning null.
  ExpectPos(first->GetNextControl()->GetPos(), 0.5, 1);
  ExpectPos(last->GetPrevControl()->GetPos(), 1.5, 1);
}

// Inserting a point keeps the path (and, for position points, the timing); splitting keeps the
// kept side's shape.
class BezierSplitTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    bool position = GetParam();
    first = position ? PositionPoint(0, 0, 0) : ValuePoint(0, 0);
    last = position ? PositionPoint(4, 1, 4) : ValuePoint(4, 1);
    SetHandles(first, PairF(1.0, 3.0), last, PairF(3.0, -2.0));
    original = std::make_unique<BezierCurve>(first, last);
    // Sampled up front, because the edits change the end points that this segment is built on.
    for (int i = 0; i <= 40; ++i) expected.push_back(original->GetPointAtTime(i * 0.1));
  }

  // Rounding, not truncating, picks the sample, so a time such as 0.3 with a small floating-point
  // error still finds index 3. Valid times run from 0 to 4.
  PairF Expected(double time) const { return expected[static_cast<size_t>(std::lround(time * 10))]; }

  std::shared_ptr<BezierPoint> first;
  std::shared_ptr<BezierPoint> last;
  std::unique_ptr<BezierCurve> original;
  std::vector<PairF> expected;
};

TEST_P(BezierSplitTest, InsertedPointKeepsBothHalvesOnThePath) {
  auto point = original->InsertPointAt(1.5);
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->Time(), 1.5);
  EXPECT_EQ(point->GetCurveType(), BezierPoint::CURVE_TYPE_MANUAL);
  BezierCurve left(first, point);
  BezierCurve right(point, last);
  for (int i = 0; i <= 40; ++i) {
    double time = i * 0.1;
    SCOPED_TRACE(time);
    PairF actual = time <= 1.5 ? left.GetPointAtTime(time) : right.GetPointAtTime(time);
    ExpectPos(actual, Expected(time).x.Value(), Expected(time).y.Value(), 0.002);
  }
}

TEST_P(BezierSplitTest, SplitKeepsTheShapeOfTheKeptSide) {
  for (bool keepAfter : {true, false}) {
    SCOPED_TRACE(keepAfter);
    // The previous pass cut the shared end points, so each side needs a fresh segment. The samples
    // are appended again, but lookups stay within the first 41, which hold the same values.
    SetUp();
    auto point = original->SplitAt(2.5, keepAfter);
    ASSERT_NE(point, nullptr);
    BezierCurve kept = keepAfter ? BezierCurve(point, last) : BezierCurve(first, point);
    for (int i = keepAfter ? 25 : 0; i <= (keepAfter ? 40 : 25); ++i) {
      double time = i * 0.1;
      SCOPED_TRACE(time);
      ExpectPos(kept.GetPointAtTime(time), Expected(time).x.Value(), Expected(time).y.Value(), 0.002);
    }
  }
}

// Runs each test twice: false builds value points, true builds position points.
INSTANTIATE_TEST_SUITE_P(ValueAndPositionPoints, BezierSplitTest, ::testing::Bool());

TEST(BezierCurveTest, SegmentWithoutFiniteLengthIsLoggedAndGivesItsFirstPoint) {
  LogCapture log;
  // Both ends are finite, but their distance of 2e308 exceeds the largest double, so the length
  // overflows to infinity. The log is captured before construction, since that is when the message
  // is written.
  BezierCurve segment(PositionPoint(-1e308, 0, 0), PositionPoint(1e308, 0, 1));
  EXPECT_TRUE(log.Contains("Wrong Bezier Data"));
  ExpectPos(segment.GetPointAtTime(0.5), -1e308, 0);
  EXPECT_EQ(segment.InsertPointAt(0.5), nullptr);
}

}  // namespace
