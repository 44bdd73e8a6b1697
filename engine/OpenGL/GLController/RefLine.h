#pragma once
// RefLine: one guide line over the picture, a snapping target for the on-screen controls and,
// with a colour, a line the user placed. Threads: plain value type.

#include <cstdint>

#include "Base/LineF.h"
#include "Base/ValueKey.h"

struct RefLine {
  RefLine(LineF::DIRECTION direction, const ValueKey& position) : direction(direction), position(position) {}
  RefLine(int32_t red, int32_t green, int32_t blue, LineF::DIRECTION direction, const ValueKey& position = -1.0)
      : red(red), green(green), blue(blue), direction(direction), position(position) {}
  RefLine(const RefLine&) = default;
  RefLine& operator=(const RefLine&) = default;

  // Horizontal lines sort before vertical ones; within a direction by tolerant position. The
  // colour takes no part.
  bool operator<(const RefLine& other) const {
    if (direction != other.direction) return direction == LineF::HORIZONTAL;
    return position < other.position;
  }

  int32_t red = 0;
  int32_t green = 0;
  int32_t blue = 0;
  LineF::DIRECTION direction = LineF::HORIZONTAL;  // HORIZONTAL: position is a y; VERTICAL: an x
  ValueKey position;
};
