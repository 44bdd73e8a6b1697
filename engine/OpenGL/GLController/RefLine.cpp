/*
 * Builds guide lines and orders them for sorted containers, where two lines with the same
 * direction and position count as one whatever their colours.
 */
#include "OpenGL/GLController/RefLine.h"

RefLine::RefLine(LineF::DIRECTION direction, const ValueKey& position) : direction(direction), position(position) {}

RefLine::RefLine(int32_t red, int32_t green, int32_t blue, LineF::DIRECTION direction, const ValueKey& position)
    : red(red), green(green), blue(blue), direction(direction), position(position) {}

bool RefLine::operator<(const RefLine& other) const {
  if (direction != other.direction) return direction == LineF::HORIZONTAL;
  return position < other.position;
}
