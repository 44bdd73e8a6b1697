#pragma once
// The colour editor's four colour wheels (shadows, halftone, highlights, shift), each a hue,
// saturation and lightness as the user set them and the red, green and blue gains the editor
// renders with. JSON: an object of the 24 members "ShadowsH" ... "ShiftB" (H, S, L integers,
// R, G, B numbers). Values are held between keyframes, never blended.

#include <array>
#include <cstdint>

#include <rapidjson/document.h>

#include "plugin_base/CustomSettingData.h"

struct ColorWheelItem {
  int32_t H = 0;
  int32_t S = 0;
  int32_t L = 50;
  float R = 0.0f;
  float G = 0.0f;
  float B = 0.0f;

  // Exact comparison: a not-a-number gain is never equal, not even to itself.
  bool operator==(const ColorWheelItem& o) const {
    return H == o.H && S == o.S && L == o.L && R == o.R && G == o.G && B == o.B;
  }
  bool IsDefault() const { return *this == ColorWheelItem(); }
};

class ColorWheel : public CustomSettingData {
 public:
  enum Index { kShadows = 0, kHalftone = 1, kHighlights = 2, kShift = 3 };

  ColorWheel() = default;
  ColorWheel(const ColorWheel&) = default;
  ColorWheel& operator=(const ColorWheel&) = default;

  void Unserialize(const rapidjson::Value& value) override;
  rapidjson::Value ToJsonValue(rapidjson::Document& doc) const override;

  // The base is not compared.
  bool operator==(const ColorWheel& o) const { return wheels == o.wheels; }
  // Wheels have no order; the settings never bound them.
  bool operator<(const ColorWheel&) const { return true; }

  ColorWheelItem& Shadows() { return wheels[kShadows]; }
  ColorWheelItem& Halftone() { return wheels[kHalftone]; }
  ColorWheelItem& Highlights() { return wheels[kHighlights]; }
  ColorWheelItem& Shift() { return wheels[kShift]; }

  std::array<ColorWheelItem, 4> wheels{};
};

rapidjson::Value ToJson(const ColorWheel& value, rapidjson::Document& doc);
// Sets every field only when json is an object holding all 24 members, each of its kind (a
// member of the wrong kind counts as missing); otherwise value is left as it is. Always true:
// a value that does not read whole is the default, never an error.
bool FromJson(ColorWheel& value, const rapidjson::Value& json);
