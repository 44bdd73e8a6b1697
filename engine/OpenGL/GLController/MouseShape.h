#pragma once
// MouseShape: the cursor an on-screen control asks for in answer to an input event.
// Threads: plain value type.

#include <cstdint>
#include <string>

#include "Base/ValueKey.h"

enum MouseShapeType : int32_t {
  MOUSE_SHAPE_NONE = 0,
  MOUSE_SHAPE_ARROW = 1,
  MOUSE_SHAPE_BLANK = 2,
  MOUSE_SHAPE_SIZE_VER = 3,
  MOUSE_SHAPE_SIZE_HOR = 4,
  MOUSE_SHAPE_SIZE_BDIAG = 5,
  MOUSE_SHAPE_SIZE_FDIAG = 6,
  MOUSE_SHAPE_MOVE = 7,
  MOUSE_SHAPE_SPLIT_HOR = 8,
  MOUSE_SHAPE_SPLIT_VER = 9,
  MOUSE_SHAPE_IBEAM = 10,
  MOUSE_SHAPE_OPEN_HAND = 11,
  MOUSE_SHAPE_CLOSED_HAND = 12,
  MOUSE_SHAPE_ROTATE = 13,
  MOUSE_SHAPE_CENTER_ROTATE = 14,
  MOUSE_SHAPE_POS_MOVE = 15,
  MOUSE_SHAPE_KEY_TIME = 17,
  MOUSE_SHAPE_CROSS = 19,
};

class MouseShape {
 public:
  MouseShape(MouseShapeType type, const ValueKey& value) : type(type), value(value) {}
  MouseShape(const MouseShape&) = default;
  MouseShape& operator=(const MouseShape&) = default;
  // Replaces the type alone; name and value stay.
  MouseShape& operator=(const MouseShapeType& newType) {
    type = newType;
    return *this;
  }
  operator MouseShapeType() const { return type; }

  MouseShapeType type;
  std::string name;  // empty; nothing reads it
  ValueKey value;    // the controller's view scale; controls pass 1
};
