#pragma once
// The main display's colour description (colorant primaries, white point, peak luminance), as the
// encoder writes it into mastering-display metadata. The primaries come from the screen's ICC
// profile; the peak from the displays' extended-range headroom, which no display reports here, so
// Instance answers null and the encoder takes its own description.
// Threads: any; Instance and init are serialised by one process-wide guard.

#include <atomic>

#include "Decoder/ColorParameterPresets.h"
#include "display/DisplayColorPrimaries.h"

class MacOSColorParameter : public ColorParameterSCRGB {
 public:
  MacOSColorParameter() = default;
  ~MacOSColorParameter() override = default;

  // The process-wide description, filled on the first call whose displays report a peak; null
  // while none does, since a description without a positive peak would state a negative
  // luminance.
  static ColorParameter* Instance();

  bool isGet() const { return got_.load(); }
  // Fills the description once: luminance 0 to 203 x peak cd/m², primaries and white point from
  // the entries' X and Y as they stand (not normalised, validity not consulted). Later calls do
  // nothing.
  void init(const MacOS::ColorPrimaries& primaries, double peak);

 private:
  std::atomic<bool> got_{false};
};
