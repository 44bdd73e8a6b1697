#pragma once
// The main display's colour description (colorant primaries, white point, peak luminance), as the
// encoder writes it into mastering-display metadata. No display profile is read on this
// platform, so Instance answers null and the encoder keeps its own description.
// Threads: any; Instance and init are serialised by one process-wide guard.

#include "Decoder/ColorParameterPresets.h"

namespace MacOS {
// Red, green, blue and white point, each as the XYZ components of its profile tag.
struct ColorPrimaries {
  struct Entry {
    bool valid = false;
    float X = 1.0f;
    float Y = 1.0f;
    float Z = 1.0f;
  };
  Entry entries[4];  // red, green, blue, white point
};
}  // namespace MacOS

class MacOSColorParameter : public ColorParameterSCRGB {
 public:
  MacOSColorParameter() = default;
  ~MacOSColorParameter() override = default;

  // The process-wide description, or null when the display's primaries cannot be read (always,
  // here).
  static ColorParameter* Instance();

  bool isGet() const { return got_; }
  // Fills the description once: luminance 0 to 203 x peak cd/m², primaries and white point from
  // the entries' X and Y as they stand (not normalised, validity not consulted). Later calls do
  // nothing.
  void init(const MacOS::ColorPrimaries& primaries, double peak);

 private:
  bool got_ = false;
};
