#pragma once
// Float pixel geometry of the text engine and the layout directions.

#include <cstdint>
#include <iosfwd>

namespace brevanto {

struct Point {
  float x = 0;
  float y = 0;
};

struct Size {
  float width = 0;
  float height = 0;
};

struct Rect {
  Point origin;
  Size size;

  Rect() = default;
  Rect(float x, float y, float width, float height) : origin{x, y}, size{width, height} {}
  float left() const { return origin.x; }
  float top() const { return origin.y; }
  float right() const { return origin.x + size.width; }
  float bottom() const { return origin.y + size.height; }
};

inline constexpr Point kZeroPoint{};
inline constexpr Size kZeroSize{};
inline const Rect kZeroRect{};

// 0 automatic, 1 left to right, 2 right to left, 3 top to bottom, 4 top to bottom with runs
// turned sideways, 5 bottom to top.
using Direction = int32_t;
// 0 start, 1 centre, 2 end; anything else behaves as 0.
using Alignment = int32_t;

inline bool IsVerticalDirection(Direction d) { return d == 3 || d == 4 || d == 5; }
inline bool IsHorizontalDirection(Direction d) { return d == 0 || d == 1 || d == 2; }

// Each writes its text and a line break.
std::ostream& operator<<(std::ostream& out, const Point& p);
std::ostream& operator<<(std::ostream& out, const Size& s);
std::ostream& operator<<(std::ostream& out, const Rect& r);

}  // namespace brevanto
