#pragma once
// One choice of a segment-list setting, shared by effects and plug-in options.

#include <cstdint>
#include <string>

struct SegmentItem {
  std::string icon;
  std::string title;
  int32_t data = 0;  // the value the choice stands for
  bool enable = true;
  bool visibility = true;
};
