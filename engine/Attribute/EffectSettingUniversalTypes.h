#pragma once
// Structured setting values shared by effects and plug-in options. Only the segment list entry is
// here so far.

#include <cstdint>
#include <string>

// One choice of a segment list.
struct SegmentItem {
  std::string icon;
  std::string title;
  int32_t data = 0;  // the value the choice stands for
  bool enable = true;
  bool visibility = true;
};
