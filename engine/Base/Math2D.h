#pragma once
// Plane geometry on normalised or pixel coordinates. Functions that take a frame size (or its
// aspect ratio width / height) stretch x by the ratio before measuring angles or rotating and
// undo the stretch afterwards; they return their input unchanged (0 for AspectAngle) for a
// non-positive size or a zero or non-finite ratio. Angles are in radians.
// Threads: free functions without shared state.

#include <memory>

#include "Base/LineF.h"
#include "Base/PairF.h"

namespace Math2D {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kThreeHalfPi = 4.71238898038469;
constexpr double kTwoPi = 6.283185307179586;

ValueKey Distance(const PairF& p, const PairF& q);
ValueKey RadianToDegree(const ValueKey& radians);
ValueKey DegreeToRadian(const ValueKey& degrees);

// Angle of the direction from -> to, in 0 to 2π.
ValueKey AspectAngle(const PairF& from, const PairF& to, const PairF& frameSize);
ValueKey AspectAngle(const PairF& from, const PairF& to, const ValueKey& ratio);
// An angle in normalised coordinates to the angle seen on the frame, and back.
ValueKey AngleToAspect(const ValueKey& angle, const PairF& frameSize);
ValueKey AngleToAspect(const ValueKey& angle, const ValueKey& ratio);
ValueKey AngleFromAspect(const ValueKey& angle, const PairF& frameSize);
ValueKey AngleFromAspect(const ValueKey& angle, const ValueKey& ratio);

// Exact at the quarter angles.
PairF PointOnCircle(const PairF& centre, const ValueKey& angle, const ValueKey& radius);
PairF RotatePoint(const PairF& centre, const PairF& point, const ValueKey& angle, const PairF& frameSize);
PairF RotatePoint(const PairF& centre, const PairF& point, const ValueKey& angle, const ValueKey& ratio);

// Empty for parallel lines and, with inBounds, outside the first line's bounds.
std::shared_ptr<PairF> Intersection(const LineF& l1, const LineF& l2, bool inBounds = true);
std::shared_ptr<PairF> PerpendicularFoot(const LineF& line, const PairF& point);
// 0 when there is no foot.
ValueKey PointLineDistance(const LineF& line, const PairF& point);
void RotateLine(LineF& line, const PairF& centre, const ValueKey& angle, const PairF& frameSize);
void RotateLine(LineF& line, const PairF& centre, const ValueKey& angle, const ValueKey& ratio);

// Scales the size up or down until it touches the bound, keeping its aspect ratio. A
// non-positive bound component means no bound on that axis.
void FitSize(PairF& size, const ValueKey& maxWidth, const ValueKey& maxHeight);
void FitSize(PairF& size, const PairF& bound);
// A whole, even size of at least 2 x 2, fitted into the bound when one is given; an odd bound
// component is kept as it is.
PairF EvenSize(const PairF& size, const PairF& bound);
// Both components rounded up to a multiple of 2..128 (other alignments mean 32).
PairF AlignSize(const PairF& size, int alignment);

}  // namespace Math2D
