#pragma once
// SmoothBezierCurve: a tone curve of cubic Bezier segments between its points, whose handles lie
// a third along the Catmull-Rom tangent at each point ((P[i+1] - P[i-1]) / 2; at an end point
// the chord to its neighbour). y at x is found by solving x(t) = x on the segment. The colour
// editor's fixed curves are of this kind.

#include "VideoBlockBaseEffect/effects/ColorEditor/ToneCurve.h"

class SmoothBezierCurve : public ToneCurve {
 public:
  SmoothBezierCurve() : SmoothBezierCurve(0.0, 1.0, false) {}
  SmoothBezierCurve(double minValue, double maxValue, bool flag);
  SmoothBezierCurve(const SmoothBezierCurve&) = default;
  SmoothBezierCurve& operator=(const SmoothBezierCurve&) = default;

 protected:
  void Prepare() override;
  double Evaluate(double x) const override;

 private:
  // Per point: its tangent divided by 3 (the handle offset).
  std::vector<CurvePoint> handles_;
};
