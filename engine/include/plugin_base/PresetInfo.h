#pragma once
// The time range whose values go into a preset.

#include "Base/TimeKey.h"

struct PresetInfo {
  TimeKey start{0.0};  // in the setting's time
  // false: the preset keeps the single value; true: the keys of the range, with its length.
  bool isFixedDuration = false;
  TimeKey end{0.0};
  TimeKey duration{0.0};  // saved as "fixed_duration"
};
