/*
 * Measures, rotates and intersects points and lines, and fits sizes into bounds. The overloads
 * taking a frame size derive width / height through RatioOf and pass it to the ratio overloads,
 * which do the work. Points are stretched in x only, so that both axes share one unit before an
 * angle or rotation is computed. The line functions build on each other: PointLineDistance needs
 * PerpendicularFoot, which needs Intersection.
 */
#include "Base/Math2D.h"

#include <cmath>

namespace Math2D {
namespace {

// A zero ratio would flatten x to nothing and make the way back a division by zero.
bool UsableRatio(const ValueKey& ratio) { return ratio != 0 && ratio.IsFinite(); }

// Width / height, or nothing for a size with a non-positive side.
bool RatioOf(const PairF& frameSize, ValueKey& ratio) {
  if (frameSize.x <= 0 || frameSize.y <= 0) return false;
  ratio = frameSize.x / frameSize.y;
  return true;
}

}  // namespace

ValueKey Distance(const PairF& p, const PairF& q) {
  ValueKey dx = q.x - p.x;
  ValueKey dy = q.y - p.y;
  return ValueKey(std::sqrt((dx * dx + dy * dy).Value()));
}

ValueKey RadianToDegree(const ValueKey& radians) { return radians / kPi * 180.0; }

ValueKey DegreeToRadian(const ValueKey& degrees) { return degrees / 180.0 * kPi; }

ValueKey AspectAngle(const PairF& from, const PairF& to, const PairF& frameSize) {
  ValueKey ratio;
  if (!RatioOf(frameSize, ratio)) return ValueKey(0.0);
  return AspectAngle(from, to, ratio);
}

ValueKey AspectAngle(const PairF& from, const PairF& to, const ValueKey& ratio) {
  if (!UsableRatio(ratio)) return ValueKey(0.0);
  // At ratio 2, the step from (0, 0) to (0.5, 1) becomes dx = 1, dy = 1, an angle of π/4.
  ValueKey dx = to.x * ratio - from.x * ratio;
  ValueKey dy = to.y - from.y;
  ValueKey angle(std::atan2(dy.Value(), dx.Value()));
  // atan2 answers in -π to π; a negative result such as -π/2 moves up to 3π/2.
  if (angle < 0) angle += kTwoPi;
  return angle;
}

ValueKey AngleToAspect(const ValueKey& angle, const PairF& frameSize) {
  ValueKey ratio;
  if (!RatioOf(frameSize, ratio)) return ValueKey(angle);
  return AngleToAspect(angle, ratio);
}

ValueKey AngleToAspect(const ValueKey& angle, const ValueKey& ratio) {
  if (!UsableRatio(ratio)) return ValueKey(angle);
  double a = angle.Value();
  // Stretches the x part of the unit vector at this angle: at ratio 2, π/4 becomes atan2(0.707,
  // 1.414), about 0.464. Unlike AspectAngle, the result is not shifted, so it can be negative.
  return ValueKey(std::atan2(std::sin(a), std::cos(a) * ratio.Value()));
}

ValueKey AngleFromAspect(const ValueKey& angle, const PairF& frameSize) {
  ValueKey ratio;
  if (!RatioOf(frameSize, ratio)) return ValueKey(angle);
  return AngleFromAspect(angle, ratio);
}

ValueKey AngleFromAspect(const ValueKey& angle, const ValueKey& ratio) {
  if (!UsableRatio(ratio)) return ValueKey(angle);
  double a = angle.Value();
  // Divides where AngleToAspect multiplies: at ratio 2, 0.464 returns to about π/4.
  return ValueKey(std::atan2(std::sin(a), std::cos(a) / ratio.Value()));
}

PairF PointOnCircle(const PairF& centre, const ValueKey& angle, const ValueKey& radius) {
  // Drops whole turns, so 5π/2 is handled as π/2. The branches below avoid sin and cos, whose
  // results at these angles carry rounding residue instead of a plain 0.
  ValueKey reduced(std::fmod(angle.Value(), kTwoPi));
  PairF offset;
  if (reduced == 0) {
    offset = PairF(radius, 0.0);
  } else if (reduced == kPi) {
    offset = PairF(-radius, 0.0);
  } else if (reduced == kHalfPi) {
    offset = PairF(0.0, radius);
  } else if (reduced == kThreeHalfPi) {
    offset = PairF(0.0, -radius);
  } else {
    offset = PairF(radius * std::cos(reduced.Value()), radius * std::sin(reduced.Value()));
  }
  return centre + offset;
}

PairF RotatePoint(const PairF& centre, const PairF& point, const ValueKey& angle, const PairF& frameSize) {
  ValueKey ratio;
  if (!RatioOf(frameSize, ratio)) return point;
  return RotatePoint(centre, point, angle, ratio);
}

PairF RotatePoint(const PairF& centre, const PairF& point, const ValueKey& angle, const ValueKey& ratio) {
  if (!UsableRatio(ratio)) return point;
  // The rotation happens in stretched space, and normalize undoes the stretch at the end. At ratio
  // 2 around (0, 0), a quarter turn takes (0.5, 0) through (1, 0) and (0, 1) to (0, 1); without
  // the stretch it would end at (0, 0.5).
  PairF c = centre.materialize(ratio);
  PairF d = point.materialize(ratio) - c;
  double cosine = std::cos(angle.Value());
  double sine = std::sin(angle.Value());
  PairF r = PairF(d.x * cosine - d.y * sine, d.y * cosine + d.x * sine) + c;
  return r.normalize(ratio);
}

std::shared_ptr<PairF> Intersection(const LineF& l1, const LineF& l2, bool inBounds) {
  // Coincident lines also have a zero determinant and give no point.
  if (l1.a * l2.b == l1.b * l2.a) return nullptr;
  // Cramer's rule for lines of the form ax + by + c = 0. For x = 2 as (1, 0, -2) and y = 3 as (0,
  // 1, -3), d is 1 and the point is (2, 3).
  ValueKey d = l1.a * l2.b - l1.b * l2.a;
  ValueKey x = (l1.b * l2.c - l1.c * l2.b) / d;
  ValueKey y = (l1.a * l2.c - l1.c * l2.a) / (l1.b * l2.a - l1.a * l2.b);
  // Only l1 is tested, so the order of the lines matters. A null bound leaves that side open.
  if (inBounds) {
    std::shared_ptr<ValueKey> bound = l1.MinX();
    if (bound && x < *bound) return nullptr;
    bound = l1.MinY();
    if (bound && y < *bound) return nullptr;
    bound = l1.MaxX();
    if (bound && x > *bound) return nullptr;
    bound = l1.MaxY();
    if (bound && y > *bound) return nullptr;
  }
  return std::make_shared<PairF>(x, y);
}

std::shared_ptr<PairF> PerpendicularFoot(const LineF& line, const PairF& point) {
  LineF perpendicular(point, line.Angle() + kHalfPi);
  // Bounds are off, so the foot may lie beyond the ends of a segment, and PointLineDistance
  // measures to the extended line.
  return Intersection(line, perpendicular, false);
}

ValueKey PointLineDistance(const LineF& line, const PairF& point) {
  std::shared_ptr<PairF> foot = PerpendicularFoot(line, point);
  if (!foot) return ValueKey(0.0);
  return Distance(point, *foot);
}

void RotateLine(LineF& line, const PairF& centre, const ValueKey& angle, const PairF& frameSize) {
  ValueKey ratio;
  if (!RatioOf(frameSize, ratio)) return;
  RotateLine(line, centre, angle, ratio);
}

void RotateLine(LineF& line, const PairF& centre, const ValueKey& angle, const ValueKey& ratio) {
  if (!UsableRatio(ratio)) return;
  PairF p1, p2;
  // Two points are enough to rebuild the line: the segment's ends, or two samples. A line with b
  // == 0 has no single y for an x, so it is sampled at y = 0 and 1 instead.
  if (line.segment) {
    p1 = line.segment->first;
    p2 = line.segment->second;
  } else if (line.b == 0) {
    std::shared_ptr<ValueKey> x0 = line.XAt(0.0);
    std::shared_ptr<ValueKey> x1 = line.XAt(1.0);
    if (!x0 || !x1) return;
    p1 = PairF(*x0, 0.0);
    p2 = PairF(*x1, 1.0);
  } else {
    std::shared_ptr<ValueKey> y0 = line.YAt(0.0);
    std::shared_ptr<ValueKey> y1 = line.YAt(1.0);
    if (!y0 || !y1) return;
    p1 = PairF(0.0, *y0);
    p2 = PairF(1.0, *y1);
  }
  bool wasSegment = line.segment != nullptr;
  line = LineF(RotatePoint(centre, p1, angle, ratio), RotatePoint(centre, p2, angle, ratio), wasSegment);
}

void FitSize(PairF& size, const ValueKey& maxWidth, const ValueKey& maxHeight) {
  if (size.x <= 0 || size.y <= 0 || (maxWidth <= 0 && maxHeight <= 0)) return;
  if (maxWidth <= 0) {
    // Needs the old height, so the width must be computed before size.y is overwritten.
    size.x = maxHeight / size.y * size.x;
    size.y = maxHeight;
  } else if (maxHeight <= 0) {
    size.y = maxWidth / size.x * size.y;
    size.x = maxWidth;
  } else {
    ValueKey r = size.x / size.y;
    // A size wider in shape than the bound is limited by width: 4 x 2 in 10 x 10 has r = 2 > 1 and
    // becomes 10 x 5.
    if (r > maxWidth / maxHeight) {
      size.x = maxWidth;
      size.y = size.x / r;
    } else {
      size.y = maxHeight;
      size.x = size.y * r;
    }
  }
}

void FitSize(PairF& size, const PairF& bound) { FitSize(size, bound.x, bound.y); }

PairF EvenSize(const PairF& size, const PairF& bound) {
  PairF result = size;
  PairF roundBound = bound.RoundToInt();
  auto atLeastTwo = [](ValueKey& v) {
    if (v < 2) v = 2.0;
  };
  if (size.x <= 0 || size.y <= 0) {
    // Without two positive sides there is no ratio to fit. Sides of 0 or less stay so, and only a
    // positive side below 2 is raised.
    result = result.RoundToInt();
    if (result.x > 0 && result.x < 2) result.x = 2.0;
    if (result.y > 0 && result.y < 2) result.y = 2.0;
    return result;
  }
  if (roundBound.x > 0 || roundBound.y > 0) {
    FitSize(result, roundBound);
    result = result.RoundToInt();
  }
  // Under an even bound, an odd side can grow by one without passing it: 7 under 8 becomes 8.
  // Under an odd bound of 7 that step would overshoot, so it is skipped.
  if (roundBound.x <= 0 || roundBound.x.ToIntImpl() % 2 == 0) result.x += static_cast<double>(result.x.ToIntImpl() % 2);
  if (roundBound.y <= 0 || roundBound.y.ToIntImpl() % 2 == 0) result.y += static_cast<double>(result.y.ToIntImpl() % 2);
  // A very flat size can truncate to 0: 1000 x 1 in 100 x 100 fits as 100 x 0.1 and ends as 100 x
  // 2.
  atLeastTwo(result.x);
  atLeastTwo(result.y);
  return result;
}

PairF AlignSize(const PairF& size, int alignment) {
  // A side that truncates below zero means "no size": hand it back untouched.
  if (size.x.Value() <= -1.0 || size.y.Value() <= -1.0) return size;
  return PairF(size.x.AlignUp(alignment), size.y.AlignUp(alignment));
}

}  // namespace Math2D
