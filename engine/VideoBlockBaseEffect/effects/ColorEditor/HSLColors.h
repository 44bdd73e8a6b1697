#pragma once
// The colour editor's HSL adjustment: an ordered list of qualifier entries, each a hue,
// saturation and lightness range with left and right fall-offs, and the hue, saturation,
// lightness and alpha offsets applied to what it matches. JSON: an array of objects with the
// seventeen integer members named after the fields. Values are held between keyframes.

#include <cstdint>
#include <vector>

#include <rapidjson/document.h>

#include "plugin_base/CustomSettingData.h"

struct HSLColor {
  int32_t daultType = 0;
  int32_t hue = 0;
  int32_t hueRange = 0;
  int32_t hueLeftGradientRange = 0;
  int32_t hueRightGradientRange = 0;
  int32_t sat = 0;
  int32_t satRange = 0;
  int32_t satLeftGradientRange = 0;
  int32_t satRightGradientRange = 0;
  int32_t lum = 0;
  int32_t lumRange = 0;
  int32_t lumLeftGradientRange = 0;
  int32_t lumRightGradientRange = 0;
  int32_t hueOffset = 0;
  int32_t satOffset = 0;
  int32_t lumOffset = 0;
  int32_t alphaOffset = 0;

  // daultType is not compared.
  bool operator==(const HSLColor& o) const;
  // An entry whose four offsets are all 0 changes nothing.
  bool HasOffset() const { return hueOffset != 0 || satOffset != 0 || lumOffset != 0 || alphaOffset != 0; }
};

class HSLColors : public CustomSettingData {
 public:
  HSLColors() = default;
  HSLColors(const HSLColors&) = default;
  HSLColors& operator=(const HSLColors&) = default;
  // Moves take the list; the source's list is left empty.
  HSLColors(HSLColors&& o) noexcept : CustomSettingData(o), colors(std::move(o.colors)) { o.colors.clear(); }
  HSLColors& operator=(HSLColors&& o) noexcept;

  void Unserialize(const rapidjson::Value& value) override;
  rapidjson::Value ToJsonValue(rapidjson::Document& doc) const override;

  bool operator==(const HSLColors& o) const { return colors == o.colors; }
  // Lists have no order.
  bool operator<(const HSLColors&) const { return false; }

  std::vector<HSLColor> colors;
};

rapidjson::Value ToJson(const HSLColors& value, rapidjson::Document& doc);
// For an array: the list becomes its elements that are objects holding all seventeen members as
// integers (others skipped). Anything else leaves value as it is. Always true.
bool FromJson(HSLColors& value, const rapidjson::Value& json);
