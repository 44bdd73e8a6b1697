/*
 * Fits a natural cubic spline through the curve's points: Prepare solves for one second derivative
 * per point, and Evaluate blends the two points around x with them. Evaluate relies on Prepare
 * having run for the current points.
 */
#include "VideoBlockBaseEffect/effects/ColorEditor/CSplineCurve.h"

#include <algorithm>

CSplineCurve::CSplineCurve(double minValue, double maxValue, bool flag) : ToneCurve(minValue, maxValue, flag) {
  SetDefaultShape();
}

void CSplineCurve::Prepare() {
  // Natural spline: tridiagonal system for the second derivatives, solved by Thomas' method.
  const size_t n = points_.size();
  secondDerivatives_.assign(n, 0.0);
  // Below three points the second derivatives stay 0, so two points give a straight line.
  if (n < 3) return;
  std::vector<double> diagonal(n, 0.0), rhs(n, 0.0), upper(n, 0.0);
  for (size_t i = 1; i + 1 < n; ++i) {
    const double h0 = points_[i].x - points_[i - 1].x;
    const double h1 = points_[i + 1].x - points_[i].x;
    diagonal[i] = (h0 + h1) / 3.0;
    upper[i] = h1 / 6.0;
    rhs[i] = (points_[i + 1].y - points_[i].y) / h1 - (points_[i].y - points_[i - 1].y) / h0;
    if (i > 1) {
      const double lower = h0 / 6.0;
      const double m = lower / diagonal[i - 1];
      diagonal[i] -= m * upper[i - 1];
      rhs[i] -= m * rhs[i - 1];
    }
  }
  // Back substitution runs down from the last inner point; the end entries keep their 0.
  for (size_t i = n - 2; i >= 1; --i) {
    secondDerivatives_[i] = (rhs[i] - upper[i] * secondDerivatives_[i + 1]) / diagonal[i];
  }
}

double CSplineCurve::Evaluate(double x) const {
  const auto upperIt = std::upper_bound(points_.begin(), points_.end(), x,
                                        [](double v, const CurvePoint& p) { return v < p.x; });
  // Needs x at or after the first point and before the last: points at 0, 0.5 and 1 with x = 0.5
  // give i = 1.
  const size_t i = static_cast<size_t>(upperIt - points_.begin()) - 1;
  const CurvePoint& p0 = points_[i];
  const CurvePoint& p1 = points_[i + 1];
  const double h = p1.x - p0.x;
  const double a = (p1.x - x) / h;
  const double b = (x - p0.x) / h;
  const double m0 = secondDerivatives_[i], m1 = secondDerivatives_[i + 1];
  return a * p0.y + b * p1.y + ((a * a * a - a) * m0 + (b * b * b - b) * m1) * h * h / 6.0;
}
