/*
 * Reads, writes and compares HSL entries through one table that pairs each JSON name with a member
 * pointer. A new HSLColor field therefore needs a row in that table and a larger count in its size
 * and in the comparison loop, or it is neither saved nor compared.
 */
#include "VideoBlockBaseEffect/effects/ColorEditor/HSLColors.h"

#include <utility>

namespace {

struct Field {
  const char* name;
  int32_t HSLColor::*member;
};

// daultType must stay in row 0, because the comparison skips that row by starting at 1.
const Field kFields[17] = {
    {"daultType", &HSLColor::daultType},
    {"hue", &HSLColor::hue},
    {"hueRange", &HSLColor::hueRange},
    {"hueLeftGradientRange", &HSLColor::hueLeftGradientRange},
    {"hueRightGradientRange", &HSLColor::hueRightGradientRange},
    {"sat", &HSLColor::sat},
    {"satRange", &HSLColor::satRange},
    {"satLeftGradientRange", &HSLColor::satLeftGradientRange},
    {"satRightGradientRange", &HSLColor::satRightGradientRange},
    {"lum", &HSLColor::lum},
    {"lumRange", &HSLColor::lumRange},
    {"lumLeftGradientRange", &HSLColor::lumLeftGradientRange},
    {"lumRightGradientRange", &HSLColor::lumRightGradientRange},
    {"hueOffset", &HSLColor::hueOffset},
    {"satOffset", &HSLColor::satOffset},
    {"lumOffset", &HSLColor::lumOffset},
    {"alphaOffset", &HSLColor::alphaOffset},
};

}  // namespace

bool HSLColor::operator==(const HSLColor& o) const {
  for (size_t i = 1; i < 17; ++i) {
    if (this->*kFields[i].member != o.*kFields[i].member) return false;
  }
  return true;
}

HSLColors& HSLColors::operator=(HSLColors&& o) noexcept {
  CustomSettingData::operator=(o);
  // Without this check, assigning a list to itself would end in the clear below and lose its
  // entries.
  if (this != &o) {
    colors = std::move(o.colors);
    // A moved-from vector is only guaranteed to be valid, so the clear makes it certainly empty.
    o.colors.clear();
  }
  return *this;
}

void HSLColors::Unserialize(const rapidjson::Value& value) { FromJson(*this, value); }
rapidjson::Value HSLColors::ToJsonValue(rapidjson::Document& doc) const { return ToJson(*this, doc); }

rapidjson::Value ToJson(const HSLColors& value, rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value array(rapidjson::kArrayType);
  for (const HSLColor& color : value.colors) {
    rapidjson::Value object(rapidjson::kObjectType);
    for (const Field& field : kFields) {
      // StringRef stores the pointer without copying, which works because the names are string
      // literals.
      object.AddMember(rapidjson::StringRef(field.name), color.*field.member, allocator);
    }
    array.PushBack(object, allocator);
  }
  return array;
}

bool FromJson(HSLColors& value, const rapidjson::Value& json) {
  if (!json.IsArray()) return true;
  // Happens after the array check, so an empty array empties the list while a non-array keeps it.
  value.colors.clear();
  for (const rapidjson::Value& element : json.GetArray()) {
    if (!element.IsObject()) continue;
    HSLColor color;
    bool whole = true;
    for (const Field& field : kFields) {
      auto it = element.FindMember(field.name);
      if (it == element.MemberEnd() || !it->value.IsInt()) {
        whole = false;
        break;
      }
      color.*field.member = it->value.GetInt();
    }
    // Drops a partly filled entry: of three objects where the second lacks "lum", the first and
    // third remain, in order.
    if (whole) value.colors.push_back(color);
  }
  return true;
}
