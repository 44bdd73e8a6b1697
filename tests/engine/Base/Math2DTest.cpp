/*
 * Checks plane geometry: the pair type, lines in general form with an optional segment, and the
 * functions that measure, intersect, rotate and resize them. Expected values come from small
 * figures worked out by hand, compared with a tolerance where rounding may enter. A missing
 * answer, such as the crossing of parallel lines, is a null pointer, while an unusable aspect
 * ratio gives a neutral result or leaves the input as it was. A line without direction is treated
 * far more harshly and ends the process.
 */
#include "Base/Math2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Base/LineF.h"
#include "Base/LogSink.h"
#include "Base/PairF.h"

namespace {

using Math2D::kHalfPi;
using Math2D::kPi;

// A tolerance of 0 turns this into an exact comparison, which the circle test relies on.
void ExpectPair(const PairF& actual, double x, double y, double tolerance = 1e-9) {
  EXPECT_NEAR(actual.x.Value(), x, tolerance);
  EXPECT_NEAR(actual.y.Value(), y, tolerance);
}

TEST(PairFTest, ComponentWiseOperationsAndComparisons) {
  PairF p(3.0, 4.0);
  ExpectPair(p + PairF(1.0, 2.0), 4, 6);
  ExpectPair(p / 2.0, 1.5, 2);
  ExpectPair(-p, -3, -4);
  ExpectPair(PairF(-3.0, 4.0).abs(), 3, 4);
  // materialize scales fractions up to a frame: 0.5 * 1920 = 960 and 0.25 * 1080 = 270. Given a
  // single number it scales x only, so (3, 4) becomes (6, 4). normalize divides in the same two
  // ways.
  ExpectPair(PairF(0.5, 0.25).materialize(PairF(1920, 1080)), 960, 270);
  ExpectPair(p.materialize(2.0), 6, 4);
  ExpectPair(PairF(960, 270).normalize(PairF(1920, 1080)), 0.5, 0.25);
  ExpectPair(p.normalize(2.0), 1.5, 4);
  p *= 2.0;
  p -= PairF(1.0, 1.0);
  ExpectPair(p, 5, 7);

  // Equality has a small tolerance, so a difference of 5e-10 still counts as equal.
  EXPECT_TRUE(PairF(1.0, 1.0) == PairF(1.0 + 5e-10, 1.0));
  EXPECT_TRUE(PairF(1.0, 1.0) != PairF(1.0, 2.0));
  // Orderings hold only when both components agree.
  EXPECT_TRUE(PairF(1, 1) < PairF(2, 2));
  // Pairs such as (1, 3) and (2, 2) are not ordered either way, so a false < must not be read as
  // >=.
  EXPECT_FALSE(PairF(1, 3) < PairF(2, 2));
  EXPECT_FALSE(PairF(3, 1) > PairF(2, 2));
  EXPECT_TRUE(PairF(2, 1) <= PairF(2, 2));
}

TEST(PairFTest, IntegerViews) {
  EXPECT_TRUE(PairF(1920, 1080).IsIntegral());
  EXPECT_FALSE(PairF(1920.5, 1080).IsIntegral());
  EXPECT_TRUE(PairF(1920, 1080).EqualsAsIntegers(PairF(1920.0, 1080.0)));
  EXPECT_FALSE(PairF(1920, 1080).EqualsAsIntegers(PairF(1920.0, 1081.0)));
  // The fraction is cut off, so 7.6 gives 7, but a value a hair below a whole number, like
  // 2.9999999995, is taken as that number.
  ExpectPair(PairF(2.9999999995, 7.6).RoundToInt(), 3, 7);
  EXPECT_FALSE(PairF(std::numeric_limits<double>::infinity(), 1).IsFinite());
}

TEST(LineFTest, ConstructorsGiveTheGeneralForm) {
  LineF through(PairF(0, 0), PairF(1, 1));
  EXPECT_NEAR(through.Angle().Value(), kPi / 4, 1e-12);
  EXPECT_FALSE(through.IsSegment());
  EXPECT_NEAR(through.YAt(5.0)->Value(), 5.0, 1e-12);

  LineF slope(2.0, 1.0);  // y = 2x + 1
  EXPECT_NEAR(slope.YAt(3.0)->Value(), 7.0, 1e-12);
  EXPECT_NEAR(slope.XAt(7.0)->Value(), 3.0, 1e-12);

  LineF vertical(ValueKey(4.0), true);
  // A vertical line has no single y for a given x, so YAt returns null and callers must check
  // before dereferencing. Its x is fixed, so MinX exists while MinY does not; the horizontal line
  // below mirrors this.
  EXPECT_EQ(vertical.YAt(1.0), nullptr);
  EXPECT_NEAR(vertical.XAt(9.0)->Value(), 4.0, 1e-12);
  EXPECT_NEAR(vertical.Angle().Value(), kHalfPi, 1e-12);
  EXPECT_NEAR(vertical.MinX()->Value(), 4.0, 1e-12);
  EXPECT_EQ(vertical.MinY(), nullptr);

  LineF horizontal(ValueKey(2.0), false);
  EXPECT_EQ(horizontal.XAt(1.0), nullptr);
  EXPECT_EQ(horizontal.Angle().Value(), 0.0);
  EXPECT_NEAR(horizontal.MaxY()->Value(), 2.0, 1e-12);
  EXPECT_EQ(horizontal.MaxX(), nullptr);

  // Angles outside 0..π are folded in first.
  LineF steep(PairF(1, 1), ValueKey(-kHalfPi));
  EXPECT_NEAR(steep.XAt(5.0)->Value(), 1.0, 1e-12);
  LineF flat(PairF(1, 3), ValueKey(kPi));
  EXPECT_NEAR(flat.YAt(8.0)->Value(), 3.0, 1e-12);
  // The full turn is removed first, which leaves slope 1 through (0, 1), so y = 2 + 1 = 3 at x =
  // 2.
  LineF diagonal(PairF(0, 1), ValueKey(kPi / 4 + 2 * kPi));
  EXPECT_NEAR(diagonal.YAt(2.0)->Value(), 3.0, 1e-9);
}

TEST(LineFTest, SegmentBoundsAreSharedByCopies) {
  // The end points are given with the larger coordinates first, yet the bounds come out sorted on
  // each axis: x from 1 to 3, y from 2 to 5.
  LineF segment(PairF(3, 5), PairF(1, 2), true);
  LineF copy = segment;
  // Copying a line copies the pointer, not the segment, so both lines refer to one segment object.
  EXPECT_EQ(copy.segment.get(), segment.segment.get());
  EXPECT_EQ(copy.MinX()->Value(), 1.0);
  EXPECT_EQ(copy.MaxX()->Value(), 3.0);
  EXPECT_EQ(copy.MinY()->Value(), 2.0);
  EXPECT_EQ(copy.MaxY()->Value(), 5.0);
}

TEST(LineFDeathTest, LineWithoutDirectionStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The sink is silent until initialised; without a callback it writes to standard error.
  auto logToStderr = [] {
    SetLogCallback(nullptr);
    InitLog(LOG_DEBUG, 1024, nullptr);
  };
  // The log is set up inside the statement because EXPECT_DEATH runs it in a child process and
  // matches that child's standard error. The parent's log settings stay as they were.
  EXPECT_DEATH(
      {
        logToStderr();
        LineF(0.0, 0.0, 1.0);
      },
      "Line error!");
  EXPECT_DEATH(
      {
        logToStderr();
        LineF(0.0, 1.0);
      },
      "Line error!");
}

TEST(Math2DTest, DistancesAndAngles) {
  EXPECT_EQ(Math2D::Distance(PairF(1, 1), PairF(4, 5)).Value(), 5.0);
  EXPECT_NEAR(Math2D::RadianToDegree(kPi).Value(), 180.0, 1e-12);
  EXPECT_NEAR(Math2D::DegreeToRadian(90.0).Value(), kHalfPi, 1e-12);
  // Angles are not reported as negative: the direction (0, -1) gives 3π/2, not -π/2.
  EXPECT_NEAR(Math2D::AspectAngle(PairF(0, 0), PairF(0, -1), 1.0).Value(), 3 * kHalfPi, 1e-12);
  // On a 2:1 frame, a normalised diagonal is flatter than 45 degrees.
  EXPECT_NEAR(Math2D::AspectAngle(PairF(0, 0), PairF(1, 1), PairF(200, 100)).Value(), std::atan2(1.0, 2.0), 1e-12);
  // A frame of zero width and a ratio of 0 both give the angle 0 in place of a meaningless
  // quotient.
  EXPECT_EQ(Math2D::AspectAngle(PairF(0, 0), PairF(1, 1), PairF(0, 100)).Value(), 0.0);
  EXPECT_EQ(Math2D::AspectAngle(PairF(0, 0), PairF(1, 1), 0.0).Value(), 0.0);

  // The two conversions undo each other for the same ratio. With an infinite ratio or a negative
  // frame side, as below, the angle passes through unchanged.
  double seen = Math2D::AngleToAspect(0.5, 2.0).Value();
  EXPECT_NEAR(Math2D::AngleFromAspect(seen, 2.0).Value(), 0.5, 1e-12);
  EXPECT_EQ(Math2D::AngleToAspect(0.5, std::numeric_limits<double>::infinity()).Value(), 0.5);
  EXPECT_EQ(Math2D::AngleFromAspect(0.5, PairF(-1, 1)).Value(), 0.5);
}

TEST(Math2DTest, PointOnCircleIsExactAtQuarterAngles) {
  PairF centre(1, 1);
  // Plain sine and cosine would not meet a tolerance of 0: sin(π) in double is about 1.2e-16, and
  // twice that added to 1 no longer rounds to 1. The angle -π/2 further down is only held to
  // 1e-12.
  ExpectPair(Math2D::PointOnCircle(centre, kHalfPi, 2.0), 1, 3, 0);
  ExpectPair(Math2D::PointOnCircle(centre, 2 * kPi, 2.0), 3, 1, 0);
  ExpectPair(Math2D::PointOnCircle(centre, kPi, 2.0), -1, 1, 0);
  ExpectPair(Math2D::PointOnCircle(centre, 3 * kHalfPi, 2.0), 1, -1, 0);
  PairF general = Math2D::PointOnCircle(centre, -kHalfPi, 2.0);
  EXPECT_NEAR(general.x.Value(), 1.0, 1e-12);
  EXPECT_NEAR(general.y.Value(), -1.0, 1e-12);
}

// The turn is made in pixel proportions. On a frame of 200 by 100 an x offset of 0.5 is 100
// pixels, which after a quarter turn is the full height, hence y = 1. A ratio of 0 leaves the
// point where it is.
TEST(Math2DTest, RotatePointStretchesByTheAspectRatio) {
  ExpectPair(Math2D::RotatePoint(PairF(0, 0), PairF(1, 0), kHalfPi, 1.0), 0, 1);
  // On a 2:1 frame a quarter turn of (0.5, 0) about the origin lands at y = 1 in pixels.
  ExpectPair(Math2D::RotatePoint(PairF(0, 0), PairF(0.5, 0), kHalfPi, PairF(200, 100)), 0, 1);
  ExpectPair(Math2D::RotatePoint(PairF(0, 0), PairF(0.5, 0), kHalfPi, 0.0), 0.5, 0);
}

TEST(Math2DTest, IntersectionsAndFeet) {
  auto crossing = Math2D::Intersection(LineF(PairF(0, 0), PairF(2, 2)), LineF(PairF(0, 2), PairF(2, 0)));
  ASSERT_NE(crossing, nullptr);
  ExpectPair(*crossing, 1, 1);
  EXPECT_EQ(Math2D::Intersection(LineF(PairF(0, 0), PairF(1, 1)), LineF(PairF(0, 1), PairF(1, 2))), nullptr);

  LineF segment(PairF(0, 0), PairF(1, 1), true);
  LineF upright(PairF(2, 0), PairF(2, 5));
  // The lines meet at (2, 2), beyond the segment's end at (1, 1), so the bounded search finds
  // nothing. Passing false ignores the segment's ends and returns the point.
  EXPECT_EQ(Math2D::Intersection(segment, upright), nullptr);
  auto unbounded = Math2D::Intersection(segment, upright, false);
  ASSERT_NE(unbounded, nullptr);
  ExpectPair(*unbounded, 2, 2);

  LineF diagonal(PairF(0, 0), PairF(1, 1));
  auto foot = Math2D::PerpendicularFoot(diagonal, PairF(0, 2));
  ASSERT_NE(foot, nullptr);
  ExpectPair(*foot, 1, 1);
  // The foot of (0, 2) on y = x is (1, 1), one unit away on each axis, hence the square root of 2.
  EXPECT_NEAR(Math2D::PointLineDistance(diagonal, PairF(0, 2)).Value(), std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(Math2D::PointLineDistance(LineF(ValueKey(3.0), true), PairF(1, 7)).Value(), 2.0, 1e-12);
}

TEST(Math2DTest, RotateLineKeepsItsKind) {
  LineF horizontal(ValueKey(1.0), false);  // y = 1
  // A quarter turn about the origin takes (x, y) to (-y, x), so y = 1 becomes x = -1.
  Math2D::RotateLine(horizontal, PairF(0, 0), kHalfPi, 1.0);
  EXPECT_FALSE(horizontal.IsSegment());
  EXPECT_NEAR(horizontal.XAt(5.0)->Value(), -1.0, 1e-9);

  LineF segment(PairF(0, 0), PairF(1, 0), true);
  Math2D::RotateLine(segment, PairF(0, 0), kHalfPi, 1.0);
  ASSERT_TRUE(segment.IsSegment());
  // A segment's stored end points have to turn along with the line's coefficients: (1, 0) ends up
  // at (0, 1).
  ExpectPair(segment.segment->second, 0, 1);

  LineF vertical(ValueKey(2.0), true);
  Math2D::RotateLine(vertical, PairF(0, 0), kHalfPi, 1.0);  // becomes y = 2
  EXPECT_NEAR(vertical.YAt(7.0)->Value(), 2.0, 1e-9);

  LineF untouched(ValueKey(2.0), true);
  Math2D::RotateLine(untouched, PairF(0, 0), kHalfPi, PairF(0, 1));
  // A frame of zero width has no usable ratio, so the line is left alone. The value -2 is the
  // constant of x - 2 = 0.
  EXPECT_EQ(untouched.c.Value(), -2.0);
}

TEST(Math2DTest, SizesFitEvenAndAligned) {
  PairF size(1920, 1080);
  // The smaller of the two scales wins: 1280 / 1920 is 2/3, which gives 1280 by 720. The next case
  // shows that a size is also enlarged to fit.
  Math2D::FitSize(size, PairF(1280, 1280));
  ExpectPair(size, 1280, 720);
  size = PairF(100, 50);
  Math2D::FitSize(size, 400.0, 400.0);
  ExpectPair(size, 400, 200);
  size = PairF(100, 50);
  // A limit of zero or less leaves that side unbounded, so the height alone sets the scale: 200 /
  // 50 = 4.
  Math2D::FitSize(size, 0.0, 200.0);
  ExpectPair(size, 400, 200);
  size = PairF(100, 50);
  Math2D::FitSize(size, 50.0, -1.0);
  ExpectPair(size, 50, 25);
  // A size with a negative side is not scaled at all.
  size = PairF(-100, 50);
  Math2D::FitSize(size, 50.0, 50.0);
  ExpectPair(size, -100, 50);

  // Odd sides go up to the next even number, and a limit of (0, 0) means no limit.
  ExpectPair(Math2D::EvenSize(PairF(1921, 1081), PairF(0, 0)), 1922, 1082);
  ExpectPair(Math2D::EvenSize(PairF(1, 1), PairF(0, 0)), 2, 2);
  // Here the limit sets the scale: 1080 * 1281 / 1920 = 720.56 comes out as 720, and the width
  // takes the limit itself.
  ExpectPair(Math2D::EvenSize(PairF(1920, 1080), PairF(1281, 1281)), 1281, 720);
  ExpectPair(Math2D::EvenSize(PairF(1, 0), PairF(0, 0)), 2, 0);

  // Each side goes up to the next multiple of 32: 60 * 32 = 1920 and 34 * 32 = 1088. An alignment
  // of 3 gives the same result in the next line.
  ExpectPair(Math2D::AlignSize(PairF(1919, 1079), 32), 1920, 1088);
  ExpectPair(Math2D::AlignSize(PairF(1919, 1079), 3), 1920, 1088);
  ExpectPair(Math2D::AlignSize(PairF(30, 30), 8), 32, 32);
  // One negative side is enough to return the whole size unchanged; otherwise 30 would have become
  // 32.
  ExpectPair(Math2D::AlignSize(PairF(-1, 30), 8), -1, 30);
}

}  // namespace
