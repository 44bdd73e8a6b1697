#pragma once
// RefLine: one guide line over the preview, horizontal or vertical, at a position in picture
// coordinates (0 at the left or top edge, 1 at the right or bottom edge). ReferenceLineSet: the
// user's own lines with the switches that decide which kinds of lines are in force.
// Threads: plain value types.

#include <cstdint>
#include <set>

#include "Base/LineF.h"
#include "Base/ValueKey.h"

struct RefLine {
  // A snapping target: colour 0, 0, 0.
  RefLine(LineF::DIRECTION direction, const ValueKey& position);
  // A new user line carries position -1 until it is first placed.
  RefLine(int32_t red, int32_t green, int32_t blue, LineF::DIRECTION direction,
          const ValueKey& position = ValueKey(-1.0));
  RefLine(const RefLine&) = default;
  RefLine& operator=(const RefLine&) = default;

  // Horizontal lines sort before vertical ones, then by tolerant position; the colour takes no
  // part, so a set keeps one line per place and the first line's colour.
  bool operator<(const RefLine& other) const;
  bool IsVertical() const { return direction == LineF::VERTICAL; }

  int32_t red = 0;  // 0 to 255, drawn opaque
  int32_t green = 0;
  int32_t blue = 0;
  LineF::DIRECTION direction = LineF::HORIZONTAL;
  ValueKey position;
};

class ReferenceLineSet {
 public:
  ReferenceLineSet() = default;
  ReferenceLineSet(const ReferenceLineSet&) = default;
  ReferenceLineSet& operator=(const ReferenceLineSet&) = default;

  std::set<RefLine> lines;  // the user's lines
  bool userLinesOn = true;  // drawn, offered as targets, editable
  bool editable = true;     // may be created, moved and removed (needs userLinesOn)
  bool thirdsOn = false;    // 1/3 and 2/3 both ways: drawn dashed and offered as targets
  bool centerOn = true;     // 0.5 both ways: offered as targets, never drawn
};
