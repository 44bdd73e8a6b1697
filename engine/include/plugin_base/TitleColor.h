#pragma once
// The colouring of a title (TitleColor) and its picture pattern (TitlePattern). JSON:
// {"color": "#AARRGGBB", "lbl", "gradient": gradient text, "ctype", "angle"}, a pattern adding
// "image" when it has one. ctype, angle and lbl are stored, written, read and compared for the
// text effects; nothing here interprets them. Neither has an order (< and > are always false).

#include <cstdint>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "plugin_base/CustomSettingData.h"
#include "plugin_base/GradientPoint.h"

class PluginOptionsTitleColors;

class TitleColor : public CustomSettingData {
 public:
  TitleColor() = default;
  // The defaults, then the option's colouring (CopyColorPriv::Copy).
  explicit TitleColor(const PluginOptionsTitleColors* option);
  TitleColor(const TitleColor&) = default;
  TitleColor& operator=(const TitleColor&) = default;

  void Unserialize(const rapidjson::Value& value) override;
  rapidjson::Value ToJsonValue(rapidjson::Document& doc) const override;

  bool operator==(const TitleColor& o) const;
  bool operator<(const TitleColor&) const { return false; }
  bool operator>(const TitleColor&) const { return false; }

  int32_t ctype = 0;
  uint32_t color = 0;  // AARRGGBB
  std::vector<GradientPoint> gradient;
  float angle = 0.0f;
  bool lbl = true;
};

class TitlePattern : public TitleColor {
 public:
  TitlePattern() = default;
  // The defaults, then the option's colouring and picture (CopyPatternPriv::Copy).
  explicit TitlePattern(const PluginOptionsTitleColors* option);
  TitlePattern(const TitlePattern&) = default;
  TitlePattern& operator=(const TitlePattern&) = default;

  void Unserialize(const rapidjson::Value& value) override;
  rapidjson::Value ToJsonValue(rapidjson::Document& doc) const override;

  bool operator==(const TitlePattern& o) const;
  bool operator<(const TitlePattern&) const { return false; }
  bool operator>(const TitlePattern&) const { return false; }

  std::string image;  // the picture used as the pattern
};

rapidjson::Value ToJson(const TitleColor& value, rapidjson::Document& doc);
// An object: the gradient is replaced; "color" absent gives opaque white, the other absent
// members ctype 0, angle 0, lbl true (a member of another kind counts as absent); an empty
// gradient becomes the default one. False, value unchanged, for anything else.
bool FromJson(TitleColor& value, const rapidjson::Value& json);
// The colour members, then "image" only when there is one.
rapidjson::Value ToJson(const TitlePattern& value, rapidjson::Document& doc);
// As TitleColor; the image is read, or emptied when "image" is absent.
bool FromJson(TitlePattern& value, const rapidjson::Value& json);
