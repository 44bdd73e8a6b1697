#include "plugin_base/TitleDirection.h"

#include "Attribute/OptionalJsonMember.h"

void TitleDirection::Unserialize(const rapidjson::Value& value) { FromJson(*this, value); }
rapidjson::Value TitleDirection::ToJsonValue(rapidjson::Document& doc) const { return ToJson(*this, doc); }

rapidjson::Value ToJson(const TitleDirection& value, rapidjson::Document& doc) {
  rapidjson::Value object(rapidjson::kObjectType);
  object.AddMember("dir", value.dir, doc.GetAllocator());
  return object;
}

bool FromJson(TitleDirection& value, const rapidjson::Value& json) {
  if (!json.IsObject()) return false;
  value.dir = json_member::Int(json, "dir", 0);
  return true;
}
