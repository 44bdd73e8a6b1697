/*
 * Evaluates a plane curve and its derivatives by repeated linear interpolation of control points,
 * and measures it by numerical integration. Derivatives are curves too: Differences turns a
 * control polygon into that of its derivative, which the same Evaluate then reads. Length
 * integrates the norm of that derivative with a shared quadrature table, and ParameterAtLength
 * calls Length repeatedly to invert it. The control points are set in the constructor and the
 * methods here only read them.
 */
#include "Attribute/AttributeCurve/Bezier.h"

#include <array>
#include <cassert>
#include <cmath>

namespace Bezier {

namespace {

constexpr int kGaussOrder = 24;

struct GaussLegendre {
  std::array<double, kGaussOrder> nodes;
  std::array<double, kGaussOrder> weights;
};

// Nodes and weights on [-1, 1], by Newton's method on the Legendre polynomial; computed once
// rather than typed in, so no digit can be wrong.
const GaussLegendre& Quadrature() {
  // A function-local static is initialised once, on first use, even when several threads arrive
  // together; afterwards the table is only read.
  static const GaussLegendre table = [] {
    GaussLegendre result{};
    const int n = kGaussOrder;
    for (int i = 0; i < n; ++i) {
      double x = std::cos(M_PI * (i + 0.75) / (n + 0.5));
      double derivative = 0.0;
      for (int iteration = 0; iteration < 100; ++iteration) {
        double p0 = 1.0;
        double p1 = x;
        for (int k = 2; k <= n; ++k) {
          double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
          p0 = p1;
          p1 = p2;
        }
        // Here p1 is P_n(x) and p0 is P_(n-1)(x), which give the derivative without a second
        // recurrence. The roots lie strictly inside (-1, 1), so x * x - 1 does not vanish there.
        derivative = n * (x * p1 - p0) / (x * x - 1.0);
        double step = p1 / derivative;
        x -= step;
        if (std::fabs(step) < 1e-16) break;
      }
      result.nodes[i] = x;
      result.weights[i] = 2.0 / ((1.0 - x * x) * derivative * derivative);
    }
    return result;
  }();
  return table;
}

// de Casteljau on any number of points.
Point Evaluate(PointVector points, double t) {
  for (size_t level = points.size(); level > 1; --level) {
    for (size_t i = 0; i + 1 < level; ++i) points[i] = (1.0 - t) * points[i] + t * points[i + 1];
  }
  return points.empty() ? Point(0.0, 0.0) : points[0];
}

// Fewer than two points give an empty polygon, which Evaluate reads as (0, 0). So the second
// derivative of a straight two-point curve is zero without a special case.
PointVector Differences(const PointVector& points) {
  PointVector result;
  if (points.size() < 2) return result;
  const double order = static_cast<double>(points.size() - 1);
  for (size_t i = 0; i + 1 < points.size(); ++i) result.push_back(order * (points[i + 1] - points[i]));
  return result;
}

}  // namespace

Curve::Curve(PointVector controlPoints) : points_(std::move(controlPoints)) {
  assert(points_.size() >= 2 && points_.size() <= 4);
}

Point Curve::ValueAt(double t) const { return Evaluate(points_, t); }

Point Curve::DerivativeAt(double t) const { return Evaluate(Differences(points_), t); }

Point Curve::SecondDerivativeAt(double t) const { return Evaluate(Differences(Differences(points_)), t); }

double Curve::Length(double t0, double t1) const {
  const GaussLegendre& gauss = Quadrature();
  // Maps the nodes from [-1, 1] to [t0, t1]: for 0 to 1, half and middle are both 0.5.
  const double half = (t1 - t0) / 2.0;
  const double middle = (t1 + t0) / 2.0;
  const PointVector derivative = Differences(points_);
  double sum = 0.0;
  for (int i = 0; i < kGaussOrder; ++i) {
    sum += gauss.weights[i] * Evaluate(derivative, half * gauss.nodes[i] + middle).norm();
  }
  return half * sum;
}

double Curve::ParameterAtLength(double t0, double length, double epsilon, int maxIterations) const {
  if (length <= 0.0) return t0;
  const double total = Length(t0, 1.0);
  if (length >= total) return 1.0;
  // The first guess assumes constant speed: length 4 of a total of 10 from t0 = 0 starts at 0.4.
  double t = t0 + (1.0 - t0) * length / total;
  for (int iteration = 0; iteration < maxIterations; ++iteration) {
    const double error = Length(t0, t) - length;
    const Point d1 = DerivativeAt(t);
    const double speed = d1.norm();
    if (speed == 0.0) break;
    // Halley's method on L(t) - length: L' is the speed, L'' its derivative d1·d2 / |d1|.
    const double acceleration = d1.dot(SecondDerivativeAt(t)) / speed;
    const double denominator = 2.0 * speed * speed - error * acceleration;
    if (denominator == 0.0) break;
    t -= 2.0 * error * speed / denominator;
    if (t < t0) t = t0;
    if (t > 1.0) t = 1.0;
    if (std::fabs(error) < epsilon) break;
  }
  return t;
}

// Each level gives its first point to the left part and its last to the right, which is filled
// from the back. One-dimensional points 0, 4, 4 at t = 0.5 give 0, 2, 3 and 3, 4, 4, sharing the
// split point.
std::pair<Curve, Curve> Curve::Split(double t) const {
  PointVector left;
  PointVector right(points_.size());
  PointVector work = points_;
  for (size_t level = work.size(); level > 0; --level) {
    left.push_back(work[0]);
    right[level - 1] = work[level - 1];
    for (size_t i = 0; i + 1 < level; ++i) work[i] = (1.0 - t) * work[i] + t * work[i + 1];
  }
  return {Curve(std::move(left)), Curve(std::move(right))};
}

}  // namespace Bezier
