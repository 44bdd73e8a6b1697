#pragma once
// The value of a title's characters setting: the styled characters with their colouring. JSON:
// {"chars": markup text, "gradient": gradient text, "lbl", "ctype", "angle"}. Copies share
// nothing. ctype, angle and lbl are stored, written, read and compared for the text effects;
// nothing here interprets them. Titles have no order (< and > are always false).

#include <cstdint>
#include <vector>

#include <rapidjson/document.h>

#include "TextEngine/CharData.h"
#include "plugin_base/CustomSettingData.h"
#include "plugin_base/GradientPoint.h"

class TitleData : public CustomSettingData {
 public:
  TitleData() = default;
  TitleData(const TitleData&) = default;
  TitleData& operator=(const TitleData&) = default;

  void Unserialize(const rapidjson::Value& value) override;
  rapidjson::Value ToJsonValue(rapidjson::Document& doc) const override;

  bool operator==(const TitleData& o) const;
  bool operator<(const TitleData&) const { return false; }
  bool operator>(const TitleData&) const { return false; }

  std::vector<brevanto::CharData> chars;
  int32_t ctype = 0;
  std::vector<GradientPoint> gradient;
  float angle = 0.0f;
  bool lbl = true;
};

// Characters are written and read as the text engine's style markup (fonts through its font
// manager).
rapidjson::Value ToJson(const TitleData& value, rapidjson::Document& doc);
// An object: characters and gradient are replaced; absent members (or members of another kind)
// give no characters, ctype 0, angle 0, lbl true; an empty gradient becomes the default one.
// False, value unchanged, for anything else.
bool FromJson(TitleData& value, const rapidjson::Value& json);
