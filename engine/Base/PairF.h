#pragma once
// PairF: a point, a size or a range as two ValueKeys (x or width or start, y or height or
// end). Every comparison is the tolerant ValueKey comparison; results are new pairs.
// Threads: plain value type.

#include "Base/ValueKey.h"

class PairF {
 public:
  PairF() : x(0.0), y(0.0) {}
  PairF(const ValueKey& x, const ValueKey& y) : x(x), y(y) {}
  PairF(const PairF& other) = default;
  PairF(PairF&& other) noexcept = default;
  PairF& operator=(const PairF& other) = default;
  PairF& operator=(PairF&& other) noexcept = default;

  PairF operator+(const PairF& other) const { return PairF(x + other.x, y + other.y); }
  PairF operator-(const PairF& other) const { return PairF(x - other.x, y - other.y); }
  PairF operator*(const PairF& other) const { return PairF(x * other.x, y * other.y); }
  PairF operator/(const PairF& other) const { return PairF(x / other.x, y / other.y); }
  PairF operator+(const ValueKey& k) const { return PairF(x + k, y + k); }
  PairF operator-(const ValueKey& k) const { return PairF(x - k, y - k); }
  PairF operator*(const ValueKey& k) const { return PairF(x * k, y * k); }
  PairF operator/(const ValueKey& k) const { return PairF(x / k, y / k); }
  PairF operator-() const { return PairF(-x, -y); }

  PairF& operator+=(const PairF& other) {
    x += other.x;
    y += other.y;
    return *this;
  }
  PairF& operator-=(const PairF& other) {
    x -= other.x;
    y -= other.y;
    return *this;
  }
  PairF& operator*=(const ValueKey& k) {
    x *= k;
    y *= k;
    return *this;
  }

  PairF abs() const { return PairF(x.Abs(), y.Abs()); }
  // Relative coordinates to absolute ones: (x·r.x, y·r.y); with a single factor, x only.
  PairF materialize(const PairF& r) const { return PairF(x * r.x, y * r.y); }
  PairF materialize(const ValueKey& k) const { return PairF(x * k, y); }
  // The reverse of materialize.
  PairF normalize(const PairF& r) const { return PairF(x / r.x, y / r.y); }
  PairF normalize(const ValueKey& k) const { return PairF(x / k, y); }

  bool operator==(const PairF& other) const { return x == other.x && y == other.y; }
  bool operator!=(const PairF& other) const { return x != other.x || y != other.y; }
  // True only when the relation holds for both components.
  bool operator<(const PairF& other) const { return x < other.x && y < other.y; }
  bool operator>(const PairF& other) const { return x > other.x && y > other.y; }
  bool operator<=(const PairF& other) const { return x <= other.x && y <= other.y; }

  bool IsFinite() const { return x.IsFinite() && y.IsFinite(); }
  bool IsIntegral() const { return x.IsInteger() && y.IsInteger(); }
  bool EqualsAsIntegers(const PairF& other) const { return x.IntegerEquals(other.x) && y.IntegerEquals(other.y); }
  // Components replaced by their ValueKey integer values (truncation with snapping).
  PairF RoundToInt() const {
    return PairF(static_cast<double>(x.ToIntImpl()), static_cast<double>(y.ToIntImpl()));
  }

  // Scales this size in place to fit the box with its aspect ratio kept. A box side of 0 or
  // less follows the other side; nothing changes for a size with a side of 0 or less or for a
  // box without a positive side.
  void FitInside(const PairF& box) {
    if (x.Value() <= 0 || y.Value() <= 0) return;
    if (box.x.Value() <= 0 && box.y.Value() <= 0) return;
    const double ratio = x.Value() / y.Value();
    if (box.x.Value() <= 0) {
      y = box.y;
      x = ValueKey(box.y.Value() * ratio);
    } else if (box.y.Value() <= 0) {
      x = box.x;
      y = ValueKey(box.x.Value() / ratio);
    } else if (ValueKey(ratio) > ValueKey(box.x.Value() / box.y.Value())) {
      x = box.x;
      y = ValueKey(box.x.Value() / ratio);
    } else {
      y = box.y;
      x = ValueKey(box.y.Value() * ratio);
    }
  }

  ValueKey x;
  ValueKey y;
};
