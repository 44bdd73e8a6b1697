#pragma once
// Fixed colour descriptions of the working and output colour spaces. Each answers
// IsWideGamut and IsHDR with constants, whatever its fields hold. The four shared presets are
// created on first use (thread-safe) and never destroyed; callers only read them.

#include "Decoder/ColorParameter.h"

class ColorParameterBT2020 : public ColorParameter {
 public:
  ColorParameterBT2020();
  bool IsWideGamut() const override { return true; }
  bool IsHDR() const override { return true; }
  static ColorParameterBT2020* Instance();
};

class ColorParameterBT709 : public ColorParameter {
 public:
  ColorParameterBT709();
  bool IsWideGamut() const override { return false; }
  bool IsHDR() const override { return false; }
  static ColorParameterBT709* Instance();
};

class ColorParameterSRGB : public ColorParameter {
 public:
  ColorParameterSRGB();
  bool IsWideGamut() const override { return false; }
  bool IsHDR() const override { return false; }
  static ColorParameterSRGB* Instance();
};

class ColorParameterSCRGB : public ColorParameter {
 public:
  ColorParameterSCRGB();
  bool IsWideGamut() const override { return true; }
  bool IsHDR() const override { return true; }
  static ColorParameterSCRGB* Instance();
};

// The screen with extended dynamic range; the player sets it from the display's range.
class ColorParameterScreen : public ColorParameterSCRGB {
 public:
  ColorParameterScreen() = default;
  // Both in cd/m²; sets the luminance-present flag.
  void SetDisplayLuminance(float maxLuminance, float minLuminance);
};
