/*
 * Checks real-root solvers up to degree three and the functions that find a Bezier parameter for a
 * given coordinate. Roots are compared in the order the solvers return them, which is fixed but
 * not sorted. The Bezier functions answer 100.0 when no parameter fits, a value well outside the
 * valid range of 0 to 1.
 */
#include "Base/PolynomialSolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

void ExpectRoots(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance = 1e-9) {
  // A wrong count leaves this helper at once, so the loop cannot read past the end of actual.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "root " << i;
}

TEST(PolynomialSolverTest, LinearAndQuadraticRootsInTheirOrder) {
  ExpectRoots(SolveLinear(0.0000005, 1), {});
  ExpectRoots(SolveLinear(2, -1), {0.5});
  ExpectRoots(SolveQuadratic(1, -3, 2), {2, 1});
  ExpectRoots(SolveQuadratic(1, 2, 1), {-1});
  ExpectRoots(SolveQuadratic(1, 0, 1), {});
  // A leading coefficient this close to zero is dropped, which leaves 2t - 4 = 0 and the root 2.
  ExpectRoots(SolveQuadratic(0.0000001, 2, -4), {2});
  // Just below zero still counts as the double root.
  ExpectRoots(SolveQuadratic(1, 2, 1 + 1e-7), {-1});
}

TEST(PolynomialSolverTest, CubicBranches) {
  ExpectRoots(SolveCubic(1, -6, 11, -6), {3, 1, 2});
  ExpectRoots(SolveCubic(1, 0, 0, -8), {2});
  ExpectRoots(SolveCubic(1, 0, 0, 0), {0});
  ExpectRoots(SolveCubic(0, 1, -3, 2), {2, 1});
  // (t - 1)² (t + 2): zero discriminant with a double root.
  ExpectRoots(SolveCubic(1, 0, -3, 2), {1, -2});
  // Zero takes the negative branch and comes back as -0.0, which equals 0 but has its sign bit
  // set.
  EXPECT_TRUE(std::signbit(SignedCubeRoot(0.0)));
  EXPECT_NEAR(SignedCubeRoot(-27), -3, 1e-12);
}

TEST(PolynomialSolverTest, CubicNearADoubleRootGivesNoNaN) {
  // (t - 0.625)² (t - 2.25): the discriminant rounds just below zero and the cosine just past -1..1.
  std::vector<double> roots = SolveCubic(1.0, -3.5, 3.203125, -0.87890625);
  ASSERT_EQ(roots.size(), 3u);
  for (double root : roots) EXPECT_FALSE(std::isnan(root));
  // Near a double root small rounding errors grow, hence the wider tolerance. The root is listed
  // twice here, but once when the discriminant is exactly zero.
  ExpectRoots(roots, {2.25, 0.625, 0.625}, 1e-6);
}

TEST(PolynomialSolverTest, BezierParameters) {
  EXPECT_NEAR(SolveBezierT4(0, 0.25, 0.75, 1, 0.5, 0.0005), 0.5, 1e-12);
  // A coordinate within the tolerance of an end point gives exactly 0 or 1, without rounding
  // noise.
  EXPECT_EQ(SolveBezierT4(0, 0.25, 0.75, 1, 0.0003, 0.0005), 0.0);
  EXPECT_EQ(SolveBezierT4(0, 0.25, 0.75, 1, 0.9996, 0.0005), 1.0);
  EXPECT_NEAR(SolveBezierT4(0, 0, 1, 1, 0.5, 0.0005), 0.5, 1e-9);
  EXPECT_NEAR(SolveBezierT2(0, 10, 4, 0.0005), 0.4, 1e-12);
  EXPECT_EQ(SolveBezierT2(0, 10, 12, 0.0005), 100.0);
  EXPECT_NEAR(SolveBezierT3(0, 5, 10, 2.5, 0.0005), 0.25, 1e-12);
  // With these control points the curve is 10t², so 2.5 gives t = 0.5; evenly spaced points make
  // it 10t and give 0.25.
  EXPECT_NEAR(SolveBezierT3(0, 0, 10, 2.5, 0.0005), 0.5, 1e-12);
  EXPECT_EQ(SolveBezierT3(0, 5, 10, 20, 0.0005), 100.0);
  // NaN roots are not parameters.
  EXPECT_EQ(SolveBezierT4(0, 0.25, 0.75, 1, std::nan(""), 0.0005), 100.0);
}

}  // namespace
