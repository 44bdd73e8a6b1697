#include "plugin_base/TitleColor.h"

#include "Attribute/CopyColorPriv.h"
#include "Attribute/OptionalJsonMember.h"
#include "TextEngine/ColorMarkup.h"

TitleColor::TitleColor(const PluginOptionsTitleColors* option) { CopyColorPriv::Copy(*this, option); }

TitlePattern::TitlePattern(const PluginOptionsTitleColors* option) { CopyPatternPriv::Copy(*this, option); }

void TitleColor::Unserialize(const rapidjson::Value& value) { FromJson(*this, value); }
rapidjson::Value TitleColor::ToJsonValue(rapidjson::Document& doc) const { return ToJson(*this, doc); }

bool TitleColor::operator==(const TitleColor& o) const {
  return color == o.color && lbl == o.lbl && ctype == o.ctype && angle == o.angle && gradient == o.gradient;
}

void TitlePattern::Unserialize(const rapidjson::Value& value) { FromJson(*this, value); }
rapidjson::Value TitlePattern::ToJsonValue(rapidjson::Document& doc) const { return ToJson(*this, doc); }

bool TitlePattern::operator==(const TitlePattern& o) const {
  return TitleColor::operator==(o) && image == o.image;
}

rapidjson::Value ToJson(const TitleColor& value, rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value object(rapidjson::kObjectType);
  object.AddMember("color", json_member::MakeString(brevanto::ColorToMarkup(value.color), doc), allocator);
  object.AddMember("lbl", value.lbl, allocator);
  object.AddMember("gradient", json_member::MakeString(GradientPointsToString(value.gradient), doc), allocator);
  object.AddMember("ctype", value.ctype, allocator);
  object.AddMember("angle", static_cast<double>(value.angle), allocator);
  return object;
}

bool FromJson(TitleColor& value, const rapidjson::Value& json) {
  if (!json.IsObject()) return false;
  value.gradient.clear();
  if (const rapidjson::Value* text = json_member::String(json, "gradient")) {
    value.gradient = ParseGradientPoints(text->GetString(), text->GetStringLength());
  }
  const rapidjson::Value* color = json_member::String(json, "color");
  value.color = color != nullptr ? brevanto::ParseColorHex(color->GetString()) : 0xFFFFFFFFu;
  value.ctype = json_member::Int(json, "ctype", 0);
  value.angle = json_member::Float(json, "angle", 0.0f);
  value.lbl = json_member::Bool(json, "lbl", true);
  if (value.gradient.empty()) ResetToDefaultGradient(value.gradient);
  return true;
}

rapidjson::Value ToJson(const TitlePattern& value, rapidjson::Document& doc) {
  rapidjson::Value object = ToJson(static_cast<const TitleColor&>(value), doc);
  if (!value.image.empty()) {
    object.AddMember("image", json_member::MakeString(value.image, doc), doc.GetAllocator());
  }
  return object;
}

bool FromJson(TitlePattern& value, const rapidjson::Value& json) {
  if (!FromJson(static_cast<TitleColor&>(value), json)) return false;
  value.image = json_member::Text(json, "image", std::string());
  return true;
}
