/*
 * Finds the parameter t at which one coordinate of a Bezier curve reaches x. Each SolveBezier
 * function turns its control values into a polynomial in t, solves it and keeps the first root
 * within 0 to 1. The solvers fall back to the next lower degree when the leading coefficient is
 * nearly zero.
 */
#include "Base/PolynomialSolver.h"

#include <cmath>

namespace {

constexpr double kSmall = 1e-6;
constexpr double kThird = 0.3333333333333333;
constexpr double kTwoPiThirds = 2.0943951023931953;
constexpr double kFourPiThirds = 4.1887902047863905;
// Lies outside 0 to 1, so it cannot be mistaken for a parameter.
constexpr double kNotFound = 100.0;

// The NaN test is part of the condition: a NaN root must not pass as a parameter.
double FirstInUnitRange(const std::vector<double>& roots) {
  for (double root : roots) {
    if (root >= 0.0 && root <= 1.0) return root;
  }
  return kNotFound;
}

}  // namespace

std::vector<double> SolveLinear(double a, double b) {
  if (std::fabs(a) > kSmall) return {-b / a};
  return {};
}

std::vector<double> SolveQuadratic(double a, double b, double c) {
  if (std::fabs(a) < kSmall) return SolveLinear(b, c);
  double disc = b * b - 4 * a * c;
  if (disc > 0) {
    double root = std::sqrt(disc);
    // For a positive a the larger root comes first, which decides what FirstInUnitRange picks: (1,
    // -1, 0.1875) gives 0.75, then 0.25.
    return {(root - b) / (2 * a), (-b - root) / (2 * a)};
  }
  if (std::fabs(disc) < kSmall) return {-b / (2 * a)};
  return {};
}

double SignedCubeRoot(double x) {
  // pow gives NaN for a negative base with a fractional exponent, so the sign is handled
  // separately.
  if (x > 0) return std::pow(x, kThird);
  return -std::pow(-x, kThird);
}

std::vector<double> SolveCubic(double a, double b, double c, double d) {
  if (std::fabs(a) < kSmall) return SolveQuadratic(b, c, d);
  // Substituting t = x + b / (3a) removes the square term and leaves t³ + 3·p3·t + 2·q2 = 0. For
  // (1, -6, 11, -6), p3 is -1/3, q2 is 0 and shift is 2; the negative discriminant gives 1, -1 and
  // 0, shifted to 3, 1 and 2.
  double p3 = (c / a - b * b / (3 * a * a)) / 3;
  double q2 = (d / a + 2 * b * b * b / (27 * a * a * a) - b * c / (3 * a * a)) / 2;
  double shift = -b / (3 * a);
  double discriminant = p3 * p3 * p3 + q2 * q2;

  std::vector<double> roots;
  if (discriminant > 0) {
    double root = std::sqrt(discriminant);
    roots = {SignedCubeRoot(root - q2) + SignedCubeRoot(-q2 - root)};
  } else if (discriminant < 0) {
    // The cosine lies inside -1..1 whenever the discriminant is negative, but rounding near a
    // double root can push it a bit past the end, where acos gives NaN roots.
    double cosine = -q2 * std::sqrt(-p3) / (p3 * p3);
    if (cosine > 1.0) cosine = 1.0;
    if (cosine < -1.0) cosine = -1.0;
    double theta = std::acos(cosine);
    double scale = 2 * std::sqrt(-p3);
    roots = {scale * std::cos(theta / 3), scale * std::cos(theta / 3 + kTwoPiThirds),
             scale * std::cos(theta / 3 + kFourPiThirds)};
  } else if (std::fabs(q2) < kSmall) {
    roots = {0.0};
  } else {
    roots = {SignedCubeRoot(q2), -2 * SignedCubeRoot(q2)};
  }
  for (double& root : roots) root += shift;
  return roots;
}

double SolveBezierT2(double p0, double p1, double x, double tolerance) {
  // Testing the ends first returns exactly 0 or 1 there, where a computed root could round to just
  // outside the range.
  if (tolerance > std::fabs(p0 - x)) return 0.0;
  if (tolerance > std::fabs(p1 - x)) return 1.0;
  return FirstInUnitRange(SolveLinear(p1 - p0, p0 - x));
}

double SolveBezierT3(double p0, double p1, double p2, double x, double tolerance) {
  if (tolerance > std::fabs(p0 - x)) return 0.0;
  if (tolerance > std::fabs(p2 - x)) return 1.0;
  // The constant term p0 - x makes a root the t where the curve equals x: for 0, 0, 1 and x =
  // 0.25, t² - 0.25 = 0 gives 0.5.
  return FirstInUnitRange(SolveQuadratic(p0 - 2 * p1 + p2, 2 * p1 - 2 * p0, p0 - x));
}

double SolveBezierT4(double p0, double p1, double p2, double p3, double x, double tolerance) {
  if (tolerance > std::fabs(p0 - x)) return 0.0;
  if (tolerance > std::fabs(p3 - x)) return 1.0;
  return FirstInUnitRange(
      SolveCubic(-p0 + 3 * p1 - 3 * p2 + p3, 3 * p0 - 6 * p1 + 3 * p2, -3 * p0 + 3 * p1, p0 - x));
}
