#pragma once
// A source-file time anchored to the span of a speed curve it lies in: the span's ends in
// source-file time and the position's fraction of the span's curve duration, so the position
// can be found again after the curve was edited.

#include "Base/TimeKey.h"

struct SpeedCSTime {
  TimeKey spanStart{0.0};
  TimeKey spanEnd{0.0};
  ValueKey ratio{0.0};  // in [0, 1]
};
