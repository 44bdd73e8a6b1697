#pragma once
// The colour the colour editor blends with the picture: channels on a 0 to 255 scale, an on/off
// flag, the blend mode handed to GLPainter::Blend and the layer order ("upper": the colour over
// the picture). JSON: {"r", "g", "b", "a", "enabled", "mode", "upper"}.

#include <cstdint>

#include <rapidjson/document.h>

#include "plugin_base/CustomSettingData.h"

class BlendColor : public CustomSettingData {
 public:
  BlendColor() = default;
  BlendColor(const BlendColor&) = default;
  BlendColor& operator=(const BlendColor&) = default;

  void Unserialize(const rapidjson::Value& value) override;
  rapidjson::Value ToJsonValue(rapidjson::Document& doc) const override;

  bool operator==(const BlendColor& o) const {
    return r == o.r && g == o.g && b == o.b && a == o.a && enabled == o.enabled && mode == o.mode &&
           upper == o.upper;
  }
  // Blend colours have no order; the settings never bound them.
  bool operator<(const BlendColor&) const { return true; }

  int32_t r = 0;
  int32_t g = 0;
  int32_t b = 0;
  int32_t a = 0;
  bool enabled = false;
  int32_t mode = 0;
  bool upper = false;
};

rapidjson::Value ToJson(const BlendColor& value, rapidjson::Document& doc);
// Sets every field only when json is an object holding all seven members of their kinds
// (integers, and booleans for the flags; a member of the wrong kind counts as missing);
// otherwise value is left as it is. Always true.
bool FromJson(BlendColor& value, const rapidjson::Value& json);
