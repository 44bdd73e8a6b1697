#pragma once
// Bezier::Curve: a plane Bezier curve of 2 to 4 control points (order 1 to 3) in doubles, the
// operations the attribute-curve segments and the speed curves need: the point and the first
// two derivatives at a parameter, arc lengths (24-point Gauss-Legendre), the parameter at an arc
// length (Halley steps) and de Casteljau splitting.
// Eigen stays behind this header: include it from .cpp files only.
// Threads: immutable after construction; any thread may read.

#include <Eigen/Core>

#include <utility>
#include <vector>

namespace Bezier {

using Point = Eigen::Vector2d;
using PointVector = std::vector<Point>;

class Curve {
 public:
  // Two to four control points, in order.
  explicit Curve(PointVector controlPoints);

  int Order() const { return static_cast<int>(points_.size()) - 1; }
  const PointVector& ControlPoints() const { return points_; }

  Point ValueAt(double t) const;
  Point DerivativeAt(double t) const;
  Point SecondDerivativeAt(double t) const;

  // Arc length between two parameters.
  double Length(double t0 = 0.0, double t1 = 1.0) const;
  // The parameter whose arc length from t0 is length: Halley steps on the length error until a
  // step made from an error below epsilon, or maxIterations. A length at or below 0 gives t0,
  // one at or past the end of the curve gives 1.
  double ParameterAtLength(double t0, double length, double epsilon, int maxIterations) const;

  // The parts for [0, t] and [t, 1], each of this curve's order.
  std::pair<Curve, Curve> Split(double t) const;

 private:
  PointVector points_;
};

}  // namespace Bezier
