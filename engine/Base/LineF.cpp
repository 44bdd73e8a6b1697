/*
 * Builds the coefficients a, b and c from several descriptions of a line, then answers coordinate,
 * angle and extent queries from them or, for the extent of a segment, from its two end points.
 * Queries that divide by a or b first test for zero and rely on the two not both being zero.
 */
#include "Base/LineF.h"

#include <cmath>
#include <cstdlib>

#include "Base/LogSink.h"

namespace {
constexpr double kLineFPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;

// A line without direction is a caller's bug; nothing sensible can be computed from it.
[[noreturn]] void StopOnBadLine(int line) {
  LogPrint(LOG_ERR, "Base/Math2D", line, "Line error!");
  std::abort();
}
}  // namespace

LineF::LineF(const ValueKey& a, const ValueKey& b, const ValueKey& c) : a(a), b(b), c(c) {
  if (a == 0 && b == 0) StopOnBadLine(__LINE__);
}

// Rearranged as k·x - y + c = 0, which gives b = -1.
LineF::LineF(const ValueKey& k, const ValueKey& c) : a(k), b(-1.0), c(c) {
  if (k == 0) StopOnBadLine(__LINE__);
}

// From (0, 1) and (2, 5): a = 4, b = -2, c = 2, so YAt(1) is (4 + 2) / 2 = 3.
LineF::LineF(const PairF& p1, const PairF& p2, bool isSegment)
    : a(p2.y - p1.y), b(p1.x - p2.x), c(p2.x * p1.y - p1.x * p2.y) {
  if (isSegment) segment = std::make_shared<std::pair<PairF, PairF>>(p1, p2);
}

LineF::LineF(const PairF& point, const ValueKey& angle) : a(0.0), b(1.0), c(0.0) {
  ValueKey normalized(angle);
  // Stepping by π would never end for an infinite angle and take long for a huge one.
  if (!normalized.IsFinite()) normalized = std::nan("");
  // Angles π apart describe the same line, so the reduction keeps the direction. fmod keeps the
  // sign, and a negative rest is lifted by the loop below.
  if (normalized.Abs() > 64 * kLineFPi) normalized = std::fmod(normalized.Value(), kLineFPi);
  while (normalized < 0) normalized += kLineFPi;
  while (normalized >= kLineFPi) normalized -= kLineFPi;
  if (normalized == 0) {
    c = -point.y;
  } else if (normalized == kHalfPi) {
    // The slope form cannot express a vertical line, so x = point.x is written directly.
    a = 1.0;
    b = 0.0;
    c = -point.x;
  } else {
    ValueKey k(std::tan(normalized.Value()));
    a = k;
    b = -1.0;
    c = point.y - k * point.x;
  }
}

std::shared_ptr<ValueKey> LineF::XAt(const ValueKey& y) const {
  if (a == 0) return nullptr;
  return std::make_shared<ValueKey>((b * y + c) / -a);
}

std::shared_ptr<ValueKey> LineF::YAt(const ValueKey& x) const {
  if (b == 0) return nullptr;
  return std::make_shared<ValueKey>((a * x + c) / -b);
}

ValueKey LineF::Angle() const {
  if (a == 0) return ValueKey(0.0);
  if (b == 0) return ValueKey(kHalfPi);
  ValueKey angle(std::atan((-a / b).Value()));
  // atan yields -π/2 to π/2; for a = b = 1 it gives -π/4, which becomes 3π/4.
  if (angle < 0) angle += kLineFPi;
  return angle;
}

// The end points take precedence over the coefficients. An unbounded vertical line has a single x,
// -c / a, so MinX and MaxX agree.
std::shared_ptr<ValueKey> LineF::MinX() const {
  if (segment) return std::make_shared<ValueKey>(ValueKey::MinOf(segment->first.x, segment->second.x));
  if (b == 0) return std::make_shared<ValueKey>(-c / a);
  return nullptr;
}

std::shared_ptr<ValueKey> LineF::MaxX() const {
  if (segment) return std::make_shared<ValueKey>(ValueKey::MaxOf(segment->first.x, segment->second.x));
  if (b == 0) return std::make_shared<ValueKey>(-c / a);
  return nullptr;
}

std::shared_ptr<ValueKey> LineF::MinY() const {
  if (segment) return std::make_shared<ValueKey>(ValueKey::MinOf(segment->first.y, segment->second.y));
  if (a == 0) return std::make_shared<ValueKey>(-c / b);
  return nullptr;
}

std::shared_ptr<ValueKey> LineF::MaxY() const {
  if (segment) return std::make_shared<ValueKey>(ValueKey::MaxOf(segment->first.y, segment->second.y));
  if (a == 0) return std::make_shared<ValueKey>(-c / b);
  return nullptr;
}
