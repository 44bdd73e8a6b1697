#pragma once
// DisplayP3: the mastering display written into HDR output when the display reports no colour
// description of its own: BT.2020 PQ limited range, Display P3 primaries with a D65 white point,
// 0.0001 to 1000 cd/m². (Its MaxCLL and MaxFALL defaults are not written: an export writes the
// light levels it measured.)

#include "Decoder/ColorParameterPresets.h"

class DisplayP3 : public ColorParameterBT2020 {
 public:
  DisplayP3();
  // Created on first use (thread-safe), never destroyed; callers only read it.
  static DisplayP3* Get();
};
