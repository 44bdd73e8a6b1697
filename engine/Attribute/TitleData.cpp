#include "plugin_base/TitleData.h"

#include "Attribute/OptionalJsonMember.h"

void TitleData::Unserialize(const rapidjson::Value& value) { FromJson(*this, value); }
rapidjson::Value TitleData::ToJsonValue(rapidjson::Document& doc) const { return ToJson(*this, doc); }

bool TitleData::operator==(const TitleData& o) const {
  return chars == o.chars && lbl == o.lbl && ctype == o.ctype && angle == o.angle && gradient == o.gradient;
}

rapidjson::Value ToJson(const TitleData& value, rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value object(rapidjson::kObjectType);
  object.AddMember("chars", json_member::MakeString(brevanto::CharDataToMarkup(value.chars), doc), allocator);
  object.AddMember("gradient", json_member::MakeString(GradientPointsToString(value.gradient), doc), allocator);
  object.AddMember("lbl", value.lbl, allocator);
  object.AddMember("ctype", value.ctype, allocator);
  object.AddMember("angle", static_cast<double>(value.angle), allocator);
  return object;
}

bool FromJson(TitleData& value, const rapidjson::Value& json) {
  if (!json.IsObject()) return false;
  // Read everything first: a markup the text engine refuses leaves the value as it was.
  std::vector<brevanto::CharData> chars;
  if (const rapidjson::Value* markup = json_member::String(json, "chars")) {
    chars = brevanto::MarkupToCharDataN(markup->GetString(), static_cast<int32_t>(markup->GetStringLength()));
  }
  std::vector<GradientPoint> gradient;
  if (const rapidjson::Value* text = json_member::String(json, "gradient")) {
    gradient = ParseGradientPoints(text->GetString(), text->GetStringLength());
  }
  if (gradient.empty()) ResetToDefaultGradient(gradient);
  value.chars = std::move(chars);
  value.gradient = std::move(gradient);
  value.ctype = json_member::Int(json, "ctype", 0);
  value.angle = json_member::Float(json, "angle", 0.0f);
  value.lbl = json_member::Bool(json, "lbl", true);
  return true;
}
