#pragma once
// Which side of a speed point a move on the curve timeline changes.

enum class SpeedChangeType : int {
  Left = 0,   // the segment before the point
  Right = 1,  // the segment after it
  Both = 2,
};
