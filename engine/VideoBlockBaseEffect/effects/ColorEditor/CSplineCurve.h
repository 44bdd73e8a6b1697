#pragma once
// CSplineCurve: a tone curve that is the natural cubic spline through its points (second
// derivative 0 at both ends). The colour editor's nine curve settings hold curves of this kind.

#include "VideoBlockBaseEffect/effects/ColorEditor/ToneCurve.h"

class CSplineCurve : public ToneCurve {
 public:
  CSplineCurve() : CSplineCurve(0.0, 1.0, false) {}
  CSplineCurve(double minValue, double maxValue, bool flag);
  CSplineCurve(const CSplineCurve&) = default;
  CSplineCurve& operator=(const CSplineCurve&) = default;

 protected:
  void Prepare() override;
  double Evaluate(double x) const override;
  // A natural spline through two points has no bend.
  bool TwoPointsAreStraight() const override { return true; }

 private:
  std::vector<double> secondDerivatives_;  // one per point
};
