#pragma once
// A position of a block told in source terms, so that it stays meaningful while the block is
// cut, trimmed or re-timed: a source-file time, or an offset into a frozen frame's segment.

#include "Base/TimeKey.h"

struct SBlockMarkTime {
  TimeKey time{0.0};     // source-file time; with `frozen`, the frozen frame's ID
  bool frozen = false;   // the position lies inside a frozen frame's segment
  TimeKey offset{0.0};   // with `frozen`: distance from that segment's start, source-block time

  TimeKey FrozenID() const { return frozen ? time : TimeKey(-1.0); }
};
