/*
 * Evaluates the segment between two end points and splits it in two. The constructor turns the
 * positions of the ends and their usable handles into a polygon of two to four points, which the
 * value, slope and split methods read. A time first becomes a curve parameter in GetT, either by
 * solving the x polynomial or by arc length, and GetPointAtT then reads the position there. The
 * end points are shared objects, and splitting rewrites their handles but not the polygon, so
 * segments have to be rebuilt before they are evaluated again.
 */
#include "Attribute/AttributeCurve/BezierCurve.h"

#include <cassert>
#include <deque>

#include "Attribute/AttributeCurve/Bezier.h"
#include "Base/LogSink.h"
#include "Base/Math2D.h"
#include "Base/PolynomialSolver.h"

namespace {

constexpr double kPosXTolerance = 0.0005;
constexpr double kLengthTolerance = 0.001;
constexpr int kLengthIterations = 15;

Bezier::Point ToPoint(const PairF& p) { return Bezier::Point(p.x.Value(), p.y.Value()); }
PairF ToPair(const Bezier::Point& p) { return PairF(p.x(), p.y()); }

// The one-dimensional Bezier polynomial of the control values at t (de Casteljau).
double BernsteinValue(std::vector<double> values, double t) {
  for (size_t level = values.size(); level > 1; --level) {
    for (size_t i = 0; i + 1 < level; ++i) values[i] = (1.0 - t) * values[i] + t * values[i + 1];
  }
  return values.front();
}

// The solvers report 100 when x has no root in [0, 1]: x lies outside the segment's x range, or
// rounding missed a root at the edge. Evaluating the shape at t = 100 would put the point far
// off the segment, so x is brought back to the segment instead.
double ClampedParameter(const std::vector<double>& xs, double x) {
  const double x0 = xs.front();
  const double x3 = xs.back();
  const double direction = x3 - x0;
  // Multiplying by direction lets the same tests serve segments whose x rises and those whose x
  // falls. With ends 100 and 0, x = 120 gives 20 * -100, below zero, and so t = 0.
  if (direction == 0.0 || (x - x0) * direction <= 0.0) return 0.0;
  if ((x - x3) * direction >= 0.0) return 1.0;
  double lo = 0.0;
  double hi = 1.0;
  // The two returns above leave x strictly between the end values, so the polynomial crosses it
  // inside [0, 1] and halving keeps a crossing between lo and hi. Sixty halvings shrink the
  // interval to 2^-60.
  for (int i = 0; i < 60; ++i) {
    double mid = (lo + hi) / 2.0;
    if ((BernsteinValue(xs, mid) - x) * direction < 0.0) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return (lo + hi) / 2.0;
}

void Widen(ValueKey& min, ValueKey& max, const ValueKey& value) {
  if (value < min) min = value;
  if (value > max) max = value;
}

}  // namespace

BezierCurve::BezierCurve(std::shared_ptr<BezierPoint> firstPoint, std::shared_ptr<BezierPoint> lastPoint)
    : first(std::move(firstPoint)), last(std::move(lastPoint)) {
  Bezier::PointVector polygon{ToPoint(first->GetPos())};
  // The strict test leaves out handles lying exactly on an end point, which lowers the order of
  // the curve. A handle on its own end would make the derivative zero there, and the slope at that
  // end would be 0 / 0.
  if (HasFirstControl(true)) polygon.push_back(ToPoint(first->GetNextControl()->GetPos()));
  if (HasLastControl(true)) polygon.push_back(ToPoint(last->GetPrevControl()->GetPos()));
  polygon.push_back(ToPoint(last->GetPos()));
  bezier = std::make_shared<Bezier::Curve>(std::move(polygon));
  length = bezier->Length();
  // A NaN or infinite coordinate shows up in the length. The segment then stays usable as a
  // constant: GetT gives 0, GetPointAtT gives the first point's position, and both split methods
  // return null.
  if (!length.IsFinite()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Wrong Bezier Data");
    valid = false;
    length = 0.0;
  }
}

BezierCurve::~BezierCurve() = default;

// A handle counts when its end point's curve type is not NONE and its position is valid. The
// strict form also refuses a handle that coincides with either end of the segment; the constructor
// uses it, the other methods ask for the loose form.
bool BezierCurve::HasFirstControl(bool strict) const {
  if (first->GetCurveType() == BezierPoint::CURVE_TYPE_NONE) return false;
  const auto& control = first->GetNextControl();
  if (!control || !control->HasValidPos()) return false;
  return !strict || (control->GetPos() != first->GetPos() && control->GetPos() != last->GetPos());
}

bool BezierCurve::HasLastControl(bool strict) const {
  if (last->GetCurveType() == BezierPoint::CURVE_TYPE_NONE) return false;
  const auto& control = last->GetPrevControl();
  if (!control || !control->HasValidPos()) return false;
  return !strict || (control->GetPos() != first->GetPos() && control->GetPos() != last->GetPos());
}

// Clamps the time in the caller's own variable, which is why callers that still need the requested
// time pass a copy.
double BezierCurve::GetT(TimeKey& time) const {
  const TimeKey firstTime = first->Time();
  const TimeKey lastTime = last->Time();
  if (time < firstTime) time = firstTime;
  if (time > lastTime) time = lastTime;
  assert(time >= first->Time() && time <= last->Time());
  if (!valid) return 0.0;
  if (first->UsingPosXAsTime() || last->UsingPosXAsTime()) return GetTValueFromPosX(time);
  // Without x as time, equal times cover equal arc lengths: 250 ms into a segment of 1000 ms and
  // length 200 gives s = 50. A segment of zero length leaves through the s <= 0 return, before the
  // length solver.
  const ValueKey s = (time - firstTime) / (lastTime - firstTime) * length;
  if (s <= 0) return 0.0;
  if (s >= length) return 1.0;
  return bezier->ParameterAtLength(0.0, s.Value(), kLengthTolerance, kLengthIterations);
}

PairF BezierCurve::GetPointAtT(double t) const {
  if (!valid) return first->GetPos();
  return ToPair(bezier->ValueAt(t));
}

PairF BezierCurve::GetPointAtTime(TimeKey time) const { return GetPointAtT(GetT(time)); }

// Uses the loose handle test, so a handle lying on an end point is listed although the polygon
// omits it. The list can therefore be longer than the polygon.
std::vector<IBezierCurve::ConstPoint> BezierCurve::GetPointsVec() const {
  std::vector<ConstPoint> points{first};
  if (HasFirstControl(false)) points.push_back(first->GetNextControl());
  if (HasLastControl(false)) points.push_back(last->GetPrevControl());
  points.push_back(last);
  return points;
}

std::vector<PairF> BezierCurve::GetSamplePoints(int n) const {
  std::vector<PairF> samples;
  if (n < 0) return samples;
  // A single sample is the start of the segment; the loop below would divide 0 by 0. For n = 4 it
  // returns five points, at t = 0, 0.25, 0.5, 0.75 and 1, spaced evenly in the parameter and not
  // in time or length.
  if (n == 0) return {GetPointAtT(0.0)};
  for (int i = 0; i <= n; ++i) samples.push_back(GetPointAtT(static_cast<double>(i) / n));
  return samples;
}

std::pair<IBezierCurve::ConstPoint, IBezierCurve::ConstPoint> BezierCurve::GetEndPoints() const {
  return {first, last};
}

std::pair<IBezierCurve::ConstPoint, IBezierCurve::ConstPoint> BezierCurve::GetActiveControls() const {
  ConstPoint firstControl = HasFirstControl(false) ? first->GetNextControl() : nullptr;
  ConstPoint lastControl = HasLastControl(false) ? last->GetPrevControl() : nullptr;
  return {firstControl, lastControl};
}

PairF BezierCurve::GetSlopeAtT(double t) const {
  if (!valid) return PairF(first->GetPosX(), 0.0);
  const Bezier::Point derivative = bezier->DerivativeAt(t);
  return PairF(bezier->ValueAt(t).x(), derivative.y() / derivative.x());
}

PairF BezierCurve::GetSlopeAtTime(TimeKey time) const {
  TimeKey clamped = time;
  // The x of the result is the time asked for, even outside the segment, while the slope is taken
  // at the clamped time.
  return PairF(time, GetSlopeAtT(GetT(clamped)).y);
}

std::pair<IBezierCurve::ConstPoint, IBezierCurve::ConstPoint> BezierCurve::GetSlopeForms() const {
  ConstPoint firstForm = HasFirstControl(false) ? first->NextSlopeForm() : nullptr;
  ConstPoint lastForm = HasLastControl(false) ? last->PrevSlopeForm() : nullptr;
  return {firstForm, lastForm};
}

double BezierCurve::GetTValueFromPosX(const ValueKey& x) const {
  assert(first->UsingPosXAsTime() && last->UsingPosXAsTime());
  std::vector<double> xs{first->GetPosX().Value()};
  if (HasFirstControl(false)) xs.push_back(first->GetNextControl()->GetPosX().Value());
  if (HasLastControl(false)) xs.push_back(last->GetPrevControl()->GetPosX().Value());
  xs.push_back(last->GetPosX().Value());
  assert(xs.size() >= 2 && xs.size() <= 4);
  double t = 0.0;
  switch (xs.size()) {
    case 2:
      t = SolveBezierT2(xs[0], xs[1], x.Value(), kPosXTolerance);
      break;
    case 3:
      t = SolveBezierT3(xs[0], xs[1], xs[2], x.Value(), kPosXTolerance);
      break;
    default:
      t = SolveBezierT4(xs[0], xs[1], xs[2], xs[3], x.Value(), kPosXTolerance);
      break;
  }
  // This also catches the 100 that the solvers report for no root, so the result stays within [0,
  // 1].
  if (t >= 0.0 && t <= 1.0) return t;
  return ClampedParameter(xs, x.Value());
}

PairF BezierCurve::GetPointAtTimeExtrapolated(TimeKey time) const {
  const TimeKey firstTime = first->Time();
  const TimeKey lastTime = last->Time();
  if (time >= firstTime && time <= lastTime) return GetPointAtTime(time);
  const auto controls = GetActiveControls();
  PairF anchor;
  PairF direction;
  ValueKey distance;
  if (time < firstTime) {
    anchor = first->GetPos();
    // The direction comes from the handle on the side being left, then from the other handle, then
    // from the opposite end point. The distance continues at the segment's mean speed: 250 ms
    // outside a segment of 1000 ms and length 200 gives 50.
    direction = controls.first ? controls.first->GetPos() : controls.second ? controls.second->GetPos() : last->GetPos();
    distance = length * (firstTime - time) / (lastTime - firstTime);
  } else {
    anchor = last->GetPos();
    direction = controls.second ? controls.second->GetPos() : controls.first ? controls.first->GetPos() : first->GetPos();
    distance = length * (time - lastTime) / (lastTime - firstTime);
  }
  const ValueKey angle = Math2D::AspectAngle(direction, anchor, ValueKey(1.0));
  return Math2D::PointOnCircle(anchor, angle, distance);
}

void BezierCurve::GetYRange(ValueKey& min, ValueKey& max) const {
  const ValueKey p0 = first->GetPosY();
  const ValueKey p3 = last->GetPosY();
  const bool hasFirst = HasFirstControl(false);
  const bool hasLast = HasLastControl(false);
  auto endsOnly = [&] {
    min = p0 < p3 ? p0 : p3;
    max = p0 > p3 ? p0 : p3;
  };
  if (!hasFirst && !hasLast) {
    endsOnly();
  } else if (hasFirst != hasLast) {
    const ValueKey p1 = hasFirst ? first->GetNextControl()->GetPosY() : last->GetPrevControl()->GetPosY();
    // With one handle y is a * t^2 + b * t + p0, which turns at -b / (2a). Values 0, 10, 0 give a
    // = -20, b = 20 and t = 0.5, where y = 5 widens the range to 0..5. When a is 0, y is linear
    // and the ends suffice.
    const ValueKey a = p0 - p1 * 2 + p3;
    const ValueKey b = p1 * 2 - p0 * 2;
    endsOnly();
    if (a == 0) return;
    const double tv = (-b / (a * 2)).Value();
    if (tv > 0.0 && tv < 1.0) Widen(min, max, GetPointAtT(tv).y);
  } else {
    const ValueKey p1 = first->GetNextControl()->GetPosY();
    const ValueKey p2 = last->GetPrevControl()->GetPosY();
    // Coefficients of y = a * t^3 + b * t^2 + c * t + p0; its turning points are the roots of 3a *
    // t^2 + 2b * t + c. Values 0, 3, -3, 0 give a = 18, b = -27, c = 9 and roots near 0.21 and
    // 0.79, so the range is about -0.87 to 0.87. Roots outside (0, 1) are not on the segment.
    const ValueKey a = -p0 + p1 * 3 - p2 * 3 + p3;
    const ValueKey b = p0 * 3 - p1 * 6 + p2 * 3;
    const ValueKey c = p1 * 3 - p0 * 3;
    min = p0;
    max = p0;
    Widen(min, max, p3);
    for (double root : SolveQuadratic((a * 3).Value(), (b * 2).Value(), c.Value())) {
      if (root > 0.0 && root < 1.0) Widen(min, max, GetPointAtT(root).y);
    }
  }
}

void BezierCurve::GetSlopeRange(ValueKey& min, ValueKey& max) const {
  const bool hasFirst = HasFirstControl(false);
  const bool hasLast = HasLastControl(false);
  if (!hasFirst && !hasLast) {
    const ValueKey slope = (last->GetPosY() - first->GetPosY()) / (last->GetPosX() - first->GetPosX());
    min = slope;
    max = slope;
    return;
  }
  const ValueKey s0 = GetSlopeAtTime(first->Time()).y;
  const ValueKey s1 = GetSlopeAtTime(last->Time()).y;
  min = s0 < s1 ? s0 : s1;
  max = s0 > s1 ? s0 : s1;
  // With one handle the slope is a ratio of two linear functions of t. It does not turn back while
  // dx/dt stays away from zero, so the two end slopes bound it.
  if (hasFirst != hasLast) return;
  const ValueKey p0 = first->GetPosY();
  const ValueKey p1 = first->GetNextControl()->GetPosY();
  const ValueKey p2 = last->GetPrevControl()->GetPosY();
  const ValueKey p3 = last->GetPosY();
  const ValueKey a = -p0 + p1 * 3 - p2 * 3 + p3;
  const ValueKey b = p0 * 3 - p1 * 6 + p2 * 3;
  if (a == 0) return;
  Widen(min, max, GetSlopeAtT((-b / (a * 3)).Value()).y);
}

std::shared_ptr<BezierPoint> BezierCurve::NewPointAt(const PairF& position, const TimeKey& time) const {
  // The constructor's time argument only follows the first point's time mode; SetTime replaces it
  // with the real time straight after.
  auto point = std::make_shared<BezierPoint>(position, first->UsingPosXAsTime() ? TimeKey(-1.0) : TimeKey(1.0));
  point->SetTime(time);
  return point;
}

// Returns a new point for the caller to store, with a handle only towards the kept side, and
// adjusts the end point on that side. The other end point is left alone, so this suits a cut whose
// other part is dropped or no longer matters. Times at or outside the ends return null.
std::shared_ptr<BezierPoint> BezierCurve::SplitAt(const TimeKey& time, bool keepAfter) {
  if (!valid || time <= first->Time() || time >= last->Time()) return nullptr;
  TimeKey clamped = time;
  const auto parts = bezier->Split(GetT(clamped));
  const Bezier::PointVector& controls = keepAfter ? parts.second.ControlPoints() : parts.first.ControlPoints();
  const PairF split = ToPair(keepAfter ? controls.front() : controls.back());
  std::deque<PairF> inner;
  for (size_t i = 1; i + 1 < controls.size(); ++i) inner.push_back(ToPair(controls[i]));

  auto point = NewPointAt(split, time);
  const bool hasFirst = HasFirstControl(false);
  const bool hasLast = HasLastControl(false);
  point->SetCurveType(hasFirst || hasLast ? BezierPoint::CURVE_TYPE_MANUAL : BezierPoint::CURVE_TYPE_NONE);
  if (keepAfter) {
    // The inner points of the kept part run from the new point to the last one, so the new point
    // takes the front one if the segment had a first handle, and what remains goes to the last
    // point. A cubic fills both; a curve with a first handle only leaves the last point unchanged.
    if (!inner.empty() && hasFirst) {
      point->GetNextControl()->SetPos(inner.front());
      inner.pop_front();
    }
    if (!inner.empty()) {
      last->GetPrevControl()->SetPos(inner.front());
      last->SetCurveType(BezierPoint::CURVE_TYPE_MANUAL);
    }
  } else {
    if (!inner.empty() && hasLast) {
      point->GetPrevControl()->SetPos(inner.back());
      inner.pop_back();
    }
    if (!inner.empty()) {
      first->GetNextControl()->SetPos(inner.front());
      first->SetCurveType(BezierPoint::CURVE_TYPE_MANUAL);
    }
  }
  return point;
}

// Unlike SplitAt, this keeps both parts: the new point gets handles on both sides and both end
// points have their facing handles rewritten. Those changes reach the neighbours even if the
// caller never stores the new point.
std::shared_ptr<BezierPoint> BezierCurve::InsertPointAt(const TimeKey& time) {
  if (!valid || time <= first->Time() || time >= last->Time()) return nullptr;
  TimeKey clamped = time;
  const auto parts = bezier->Split(GetT(clamped));
  const Bezier::PointVector& left = parts.first.ControlPoints();
  const Bezier::PointVector& right = parts.second.ControlPoints();
  auto point = NewPointAt(ToPair(left.back()), time);
  if (!HasFirstControl(false) && !HasLastControl(false)) {
    point->SetCurveType(BezierPoint::CURVE_TYPE_NONE);
    return point;
  }
  point->SetCurveType(BezierPoint::CURVE_TYPE_MANUAL);
  // Two points here mean that handles exist but lie on the end points, so the polygon is a
  // straight line. The handle is put on its own end, where the strict test ignores it and a
  // rebuilt segment stays straight.
  if (left.size() == 2) {
    first->GetNextControl()->SetPos(first->GetPos());
  } else {
    // For a cubic, left holds four points: left[2] lies next to the new point and left[1] next to
    // the first one.
    point->GetPrevControl()->SetPos(ToPair(left[left.size() - 2]));
    first->GetNextControl()->SetPos(ToPair(left[1]));
  }
  first->SetCurveType(BezierPoint::CURVE_TYPE_MANUAL);
  if (right.size() == 2) {
    last->GetPrevControl()->SetPos(last->GetPos());
  } else {
    point->GetNextControl()->SetPos(ToPair(right[1]));
    last->GetPrevControl()->SetPos(ToPair(right[right.size() - 2]));
  }
  last->SetCurveType(BezierPoint::CURVE_TYPE_MANUAL);
  return point;
}
