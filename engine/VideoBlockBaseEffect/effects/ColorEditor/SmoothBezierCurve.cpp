#include "VideoBlockBaseEffect/effects/ColorEditor/SmoothBezierCurve.h"

#include <algorithm>

#include "Base/PolynomialSolver.h"

SmoothBezierCurve::SmoothBezierCurve(double minValue, double maxValue, bool flag)
    : ToneCurve(minValue, maxValue, flag) {
  SetDefaultShape();
}

void SmoothBezierCurve::Prepare() {
  const size_t n = points_.size();
  handles_.assign(n, CurvePoint{});
  for (size_t i = 0; i < n; ++i) {
    const CurvePoint& before = points_[i == 0 ? 0 : i - 1];
    const CurvePoint& after = points_[i + 1 == n ? n - 1 : i + 1];
    // Interior points take half the chord of their neighbours; end points the whole chord to
    // their one neighbour.
    const double scale = (i == 0 || i + 1 == n) ? 1.0 : 0.5;
    handles_[i] = {(after.x - before.x) * scale / 3.0, (after.y - before.y) * scale / 3.0};
  }
}

double SmoothBezierCurve::Evaluate(double x) const {
  const auto upper = std::upper_bound(points_.begin(), points_.end(), x,
                                      [](double v, const CurvePoint& p) { return v < p.x; });
  const size_t i = static_cast<size_t>(upper - points_.begin()) - 1;
  const CurvePoint& p0 = points_[i];
  const CurvePoint& p3 = points_[i + 1];
  const double x1 = p0.x + handles_[i].x, y1 = p0.y + handles_[i].y;
  const double x2 = p3.x - handles_[i + 1].x, y2 = p3.y - handles_[i + 1].y;
  double t = SolveBezierT4(p0.x, x1, x2, p3.x, x, 1e-12);
  // Handles of very uneven neighbours can fold x(t); fall back to the chord then.
  if (t < 0.0 || t > 1.0) t = (x - p0.x) / (p3.x - p0.x);
  const double s = 1.0 - t;
  return s * s * s * p0.y + 3.0 * s * s * t * y1 + 3.0 * s * t * t * y2 + t * t * t * p3.y;
}
