/*
 * Converts a blend colour to and from a flat JSON object. The two class methods forward to the
 * free functions, which use the same seven member names. Reading is all or nothing, so an
 * incomplete object leaves the previous colour in place.
 */
#include "VideoBlockBaseEffect/effects/ColorEditor/BlendColor.h"

void BlendColor::Unserialize(const rapidjson::Value& value) { FromJson(*this, value); }
rapidjson::Value BlendColor::ToJsonValue(rapidjson::Document& doc) const { return ToJson(*this, doc); }

// The members live in doc's allocator, so the result must not outlive doc.
rapidjson::Value ToJson(const BlendColor& value, rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value object(rapidjson::kObjectType);
  object.AddMember("r", value.r, allocator);
  object.AddMember("g", value.g, allocator);
  object.AddMember("b", value.b, allocator);
  object.AddMember("a", value.a, allocator);
  object.AddMember("enabled", value.enabled, allocator);
  object.AddMember("mode", value.mode, allocator);
  object.AddMember("upper", value.upper, allocator);
  return object;
}

bool FromJson(BlendColor& value, const rapidjson::Value& json) {
  if (!json.IsObject()) return true;
  const auto find = [&](const char* name) -> const rapidjson::Value* {
    auto it = json.FindMember(name);
    return it == json.MemberEnd() ? nullptr : &it->value;
  };
  // The order matters, as the values are taken out by index below.
  const rapidjson::Value* channels[5] = {find("r"), find("g"), find("b"), find("a"), find("mode")};
  for (const rapidjson::Value* channel : channels) {
    // IsInt refuses 255.0 and anything beyond 32 bits.
    if (!channel || !channel->IsInt()) return true;
  }
  const rapidjson::Value* enabled = find("enabled");
  const rapidjson::Value* upper = find("upper");
  if (!enabled || !enabled->IsBool() || !upper || !upper->IsBool()) return true;
  // Assignment starts only after all seven checks.
  value.r = channels[0]->GetInt();
  value.g = channels[1]->GetInt();
  value.b = channels[2]->GetInt();
  value.a = channels[3]->GetInt();
  value.mode = channels[4]->GetInt();
  value.enabled = enabled->GetBool();
  value.upper = upper->GetBool();
  return true;
}
