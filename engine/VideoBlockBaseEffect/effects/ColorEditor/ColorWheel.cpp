/*
 * Converts the four wheels to and from one flat JSON object, forming each key from a wheel name
 * and a field letter. Reading fills a separate ColorWheel and copies its wheels over at the end,
 * so a failed read changes nothing.
 */
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorWheel.h"

#include <string>

namespace {

// Must follow the order of ColorWheel::Index, since one index selects both name and wheel. The
// names are part of the saved keys.
const char* const kWheelNames[4] = {"Shadows", "Halftone", "Highlights", "Shift"};

}  // namespace

void ColorWheel::Unserialize(const rapidjson::Value& value) { FromJson(*this, value); }
rapidjson::Value ColorWheel::ToJsonValue(rapidjson::Document& doc) const { return ToJson(*this, doc); }

rapidjson::Value ToJson(const ColorWheel& value, rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value object(rapidjson::kObjectType);
  for (int i = 0; i < 4; ++i) {
    const ColorWheelItem& wheel = value.wheels[static_cast<size_t>(i)];
    const std::string prefix = kWheelNames[i];
    const auto add = [&](const char* field, rapidjson::Value member) {
      // The joined name is a local string, so the key below is copied into the document's
      // allocator.
      const std::string name = prefix + field;
      object.AddMember(rapidjson::Value(name.c_str(), allocator), member, allocator);
    };
    add("H", rapidjson::Value(wheel.H));
    add("S", rapidjson::Value(wheel.S));
    add("L", rapidjson::Value(wheel.L));
    add("R", rapidjson::Value(static_cast<double>(wheel.R)));
    add("G", rapidjson::Value(static_cast<double>(wheel.G)));
    add("B", rapidjson::Value(static_cast<double>(wheel.B)));
  }
  return object;
}

bool FromJson(ColorWheel& value, const rapidjson::Value& json) {
  if (!json.IsObject()) return true;
  ColorWheel read;
  for (int i = 0; i < 4; ++i) {
    ColorWheelItem& wheel = read.wheels[static_cast<size_t>(i)];
    const std::string prefix = kWheelNames[i];
    const auto member = [&](const char* field) -> const rapidjson::Value* {
      auto it = json.FindMember((prefix + field).c_str());
      return it == json.MemberEnd() ? nullptr : &it->value;
    };
    const rapidjson::Value* h = member("H");
    const rapidjson::Value* s = member("S");
    const rapidjson::Value* l = member("L");
    const rapidjson::Value* r = member("R");
    const rapidjson::Value* g = member("G");
    const rapidjson::Value* b = member("B");
    // IsInt rejects a number written as 50.0, so such a hue, saturation or lightness abandons the
    // whole read.
    if (!h || !h->IsInt() || !s || !s->IsInt() || !l || !l->IsInt()) return true;
    if (!r || !r->IsNumber() || !g || !g->IsNumber() || !b || !b->IsNumber()) return true;
    wheel.H = h->GetInt();
    wheel.S = s->GetInt();
    wheel.L = l->GetInt();
    wheel.R = static_cast<float>(r->GetDouble());
    wheel.G = static_cast<float>(g->GetDouble());
    wheel.B = static_cast<float>(b->GetDouble());
  }
  // Reached after all four wheels have passed; the base class part of value stays untouched.
  value.wheels = read.wheels;
  return true;
}
