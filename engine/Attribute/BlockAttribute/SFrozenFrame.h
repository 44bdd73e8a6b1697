#pragma once
// The public description of one frozen frame, in block time.

#include "Base/TimeKey.h"

struct SFrozenFrame {
  TimeKey frozenID{0.0};       // the held frame's source-file time
  TimeKey blockStart{0.0};     // where the frame starts in block time
  TimeKey blockDuration{0.0};  // its length in block time
};
