#pragma once
// Readers of optional members of a JSON object for the value types whose members all have a
// fallback: a member that is absent, or of another kind, gives the fallback. The object itself
// may be of any kind (it comes from a file): only an object has members.

#include <cstdint>
#include <string>

#include <rapidjson/document.h>

namespace json_member {

inline const rapidjson::Value* Find(const rapidjson::Value& object, const char* key) {
  if (!object.IsObject()) return nullptr;
  auto it = object.FindMember(key);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

inline int32_t Int(const rapidjson::Value& object, const char* key, int32_t fallback) {
  const rapidjson::Value* v = Find(object, key);
  return v != nullptr && v->IsInt() ? v->GetInt() : fallback;
}

inline float Float(const rapidjson::Value& object, const char* key, float fallback) {
  const rapidjson::Value* v = Find(object, key);
  return v != nullptr && v->IsNumber() ? static_cast<float>(v->GetDouble()) : fallback;
}

inline bool Bool(const rapidjson::Value& object, const char* key, bool fallback) {
  const rapidjson::Value* v = Find(object, key);
  return v != nullptr && v->IsBool() ? v->GetBool() : fallback;
}

// Null when absent or not a string.
inline const rapidjson::Value* String(const rapidjson::Value& object, const char* key) {
  const rapidjson::Value* v = Find(object, key);
  return v != nullptr && v->IsString() ? v : nullptr;
}

inline std::string Text(const rapidjson::Value& object, const char* key, const std::string& fallback) {
  const rapidjson::Value* v = String(object, key);
  return v != nullptr ? std::string(v->GetString(), v->GetStringLength()) : fallback;
}

inline rapidjson::Value MakeString(const std::string& text, rapidjson::Document& doc) {
  return rapidjson::Value(text.data(), static_cast<rapidjson::SizeType>(text.size()), doc.GetAllocator());
}

}  // namespace json_member
