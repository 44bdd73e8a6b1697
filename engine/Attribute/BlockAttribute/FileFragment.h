#pragma once
// A range of a source file (or of file time): start, length and the total it lies in.

#include "Base/TimeKey.h"

struct FileFragment {
  TimeKey start{0.0};
  TimeKey duration{0.0};
  TimeKey total{0.0};

  TimeKey end() const { return TimeKey(start + duration); }
};
