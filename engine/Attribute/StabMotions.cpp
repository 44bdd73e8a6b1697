#include "plugin_base/StabMotions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

namespace {

// The leading decimal integer of a member name, as strtoll reads it; false when there is none
// or it does not fit in 64 bits.
bool ReadKey(const rapidjson::Value& name, int64_t& key) {
  const char* p = name.GetString();
  const char* end = p + name.GetStringLength();
  while (p != end && std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (p != end && *p == '+') ++p;  // from_chars takes a minus sign only
  auto result = std::from_chars(p, end, key, 10);
  return result.ec == std::errc();
}

rapidjson::Value KeyName(int64_t key, rapidjson::Document& doc) {
  const std::string text = std::to_string(key);
  return rapidjson::Value(text.data(), static_cast<rapidjson::SizeType>(text.size()), doc.GetAllocator());
}

const rapidjson::Value* Member(const rapidjson::Value& json, const char* name) {
  if (!json.IsObject()) return nullptr;
  auto it = json.FindMember(name);
  return it == json.MemberEnd() ? nullptr : &it->value;
}

}  // namespace

void StabMotions::Unserialize(const rapidjson::Value& value) { FromJson(*this, value); }
rapidjson::Value StabMotions::ToJsonValue(rapidjson::Document& doc) const { return ToJson(*this, doc); }
void StabTrimRatios::Unserialize(const rapidjson::Value& value) { FromJson(*this, value); }
rapidjson::Value StabTrimRatios::ToJsonValue(rapidjson::Document& doc) const { return ToJson(*this, doc); }

rapidjson::Value ToJson(const StabMotions& value, rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value entries(rapidjson::kObjectType);
  for (const auto& [key, matrix] : value.motions) {
    rapidjson::Value numbers(rapidjson::kArrayType);
    for (float v : matrix) numbers.PushBack(static_cast<double>(v), allocator);
    rapidjson::Value name = KeyName(key, doc);
    entries.AddMember(name, numbers, allocator);
  }
  rapidjson::Value object(rapidjson::kObjectType);
  object.AddMember("StabMotions", entries, allocator);
  return object;
}

rapidjson::Value ToJson(const StabTrimRatios& value, rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value entries(rapidjson::kObjectType);
  for (const auto& [key, ratio] : value.ratios) {
    rapidjson::Value number(static_cast<double>(ratio));
    entries.AddMember(KeyName(key, doc), number, allocator);
  }
  rapidjson::Value object(rapidjson::kObjectType);
  object.AddMember("StabTrimRatios", entries, allocator);
  return object;
}

bool FromJson(StabMotions& value, const rapidjson::Value& json) {
  const rapidjson::Value* entries = Member(json, "StabMotions");
  if (entries == nullptr || !entries->IsObject()) return false;
  for (auto it = entries->MemberBegin(); it != entries->MemberEnd(); ++it) {
    int64_t key = 0;
    if (!ReadKey(it->name, key) || !it->value.IsArray()) return false;
    const auto numbers = it->value.GetArray();
    const rapidjson::SizeType count = std::min<rapidjson::SizeType>(numbers.Size(), 9);
    for (rapidjson::SizeType i = 0; i < count; ++i) {
      if (!numbers[i].IsNumber()) return false;
    }
    StabMotions::Matrix& matrix = value.motions.try_emplace(key, StabMotions::Matrix{}).first->second;
    for (rapidjson::SizeType i = 0; i < count; ++i) matrix[i] = static_cast<float>(numbers[i].GetDouble());
  }
  return true;
}

bool FromJson(StabTrimRatios& value, const rapidjson::Value& json) {
  const rapidjson::Value* entries = Member(json, "StabTrimRatios");
  if (entries == nullptr || !entries->IsObject()) return false;
  for (auto it = entries->MemberBegin(); it != entries->MemberEnd(); ++it) {
    if (!it->value.IsNumber()) continue;
    int64_t key = 0;
    if (!ReadKey(it->name, key)) return false;
    value.ratios[key] = static_cast<float>(it->value.GetDouble());
  }
  return true;
}
