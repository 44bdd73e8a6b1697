#pragma once
// The description of a block stretch handed to every setting: the spans of the source in
// order, each with the length it takes afterwards, and the setting's new valid range and
// duration. Shared with the settings framework and the block attributes; kept here with only
// what the curves read until it moves to the block attributes.

#include <vector>

#include "Base/TimeKey.h"
#include "Base/ValueKey.h"

// One span of a block stretch.
struct StretchedInfo {
  ValueKey sourceStart;     // the span in source time
  ValueKey sourceEnd;
  ValueKey targetDuration;  // its length afterwards; 0 for a span cut away
  bool frozen = false;      // an inserted frozen frame: empty source span held for targetDuration
};

struct StretchedInfoVec {
  std::vector<StretchedInfo> items;  // in source order
  TimeKey validStart;
  TimeKey validEnd;
  TimeKey finalDuration;  // the duration after the stretch
};
