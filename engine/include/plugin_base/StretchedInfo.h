#pragma once
// What a block stretch hands to each setting, in the setting's own time reference.

#include <vector>

#include "Base/TimeKey.h"

// One span of a stretch.
struct StretchedInfo {
  TimeKey oldStart{0.0};
  TimeKey oldEnd{0.0};
  TimeKey newLength{0.0};  // the span's length after the stretch
  bool hold = false;  // a span of zero old length: hold the value across it
};

struct StretchedInfoVec {
  std::vector<StretchedInfo> infos;  // in timeline order
  TimeKey validStart{0.0};  // the setting's new valid range
  TimeKey validEnd{0.0};
  TimeKey finalDuration{0.0};  // the block's length after the stretch
};
