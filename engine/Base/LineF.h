#pragma once
// LineF: the line a·x + b·y + c = 0, optionally limited to the segment between two points.
// Invariant: a and b are not both 0; the coefficient and slope constructors treat a breach
// as a programming error and stop the process. Copies share the segment record, which is
// never changed after construction.
// Threads: plain value type.

#include <concepts>
#include <memory>
#include <utility>

#include "Base/PairF.h"

class LineF {
 public:
  // The axis of a guide line.
  enum DIRECTION : int {
    HORIZONTAL = 0,  // the line's value is a y
    VERTICAL = 1,    // the line's value is an x
  };

  LineF(const ValueKey& a, const ValueKey& b, const ValueKey& c);
  // Slope form y = k·x + c; k must not be 0.
  LineF(const ValueKey& k, const ValueKey& c);
  LineF(const PairF& p1, const PairF& p2, bool isSegment = false);
  // Through the point at the angle (radians).
  LineF(const PairF& point, const ValueKey& angle);
  // x = value when vertical, else y = value. The flag must be a real bool, so that two
  // numbers always pick the slope form.
  LineF(const ValueKey& value, std::same_as<bool> auto vertical)
      : a(vertical ? 1.0 : 0.0), b(vertical ? 0.0 : 1.0), c(-value) {}

  LineF(const LineF& other) = default;
  LineF(LineF&& other) noexcept = default;
  LineF& operator=(const LineF& other) = default;
  LineF& operator=(LineF&& other) noexcept = default;

  // Empty when the line is horizontal (XAt) or vertical (YAt).
  std::shared_ptr<ValueKey> XAt(const ValueKey& y) const;
  std::shared_ptr<ValueKey> YAt(const ValueKey& x) const;
  // In 0 to π.
  ValueKey Angle() const;
  // Empty when the line is unbounded in that direction.
  std::shared_ptr<ValueKey> MinX() const;
  std::shared_ptr<ValueKey> MaxX() const;
  std::shared_ptr<ValueKey> MinY() const;
  std::shared_ptr<ValueKey> MaxY() const;

  bool IsSegment() const { return segment != nullptr; }

  ValueKey a;
  ValueKey b;
  ValueKey c;
  std::shared_ptr<std::pair<PairF, PairF>> segment;
};
