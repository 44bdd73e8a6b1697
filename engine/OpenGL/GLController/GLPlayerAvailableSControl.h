#pragma once
// GLPlayerAvailableSControl: one gesture a control offers at the pointer's place (a hint the
// host may show). Threads: plain value type.

#include <cstdint>
#include <string>
#include <utility>

class GLPlayerAvailableSControl {
 public:
  GLPlayerAvailableSControl(int32_t modifiers, int32_t button, std::string text)
      : modifiers(modifiers), button(button), text(std::move(text)) {}

  bool operator==(const GLPlayerAvailableSControl& other) const {
    return modifiers == other.modifiers && button == other.button && text == other.text;
  }

  int32_t modifiers = 0;  // 1 Control, 2 Alt, 4 Shift
  int32_t button = 0;     // 1 left, 2 right, 0 none
  std::string text;
};
