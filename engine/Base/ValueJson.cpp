/*
 * Turns the base value types into RapidJSON values and back, and renders a value as compact text.
 * Each writer resets the target to the needed type before filling it. Each reader goes from type
 * to members to member types and assigns last, so a mismatch simply returns. Writers and readers
 * must change together: the readers insist on doubles, except for the integers of a date or a
 * rational pair.
 */
#include "Base/ValueJson.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

// RapidJSON formats and parses numbers itself, so these forms do not depend on the locale.

rapidjson::Value& WriteValueKeyJson(rapidjson::Value& target, const ValueKey& value) {
  target.SetDouble(value.Value());
  return target;
}

rapidjson::Value& WritePairFJson(rapidjson::Value& target, const PairF& value, rapidjson::Document& document) {
  auto& allocator = document.GetAllocator();
  target.SetObject();
  // The key is a string literal, which RapidJSON refers to without copying; only the member
  // storage comes from the allocator.
  target.AddMember("x", rapidjson::Value(value.x.Value()), allocator);
  target.AddMember("y", rapidjson::Value(value.y.Value()), allocator);
  return target;
}

rapidjson::Value& WriteRationalJson(rapidjson::Value& target, const Rational& value, rapidjson::Document& document) {
  // The exact value takes precedence over the fraction, and the JSON type tells ReadRationalJson
  // which form it has: a number or an array.
  if (value.HasValueKey()) {
    target.SetDouble(value.ToValueKey().Value());
    return target;
  }
  auto& allocator = document.GetAllocator();
  target.SetArray();
  target.PushBack(value.Numerator(), allocator);
  target.PushBack(value.Denominator(), allocator);
  return target;
}

rapidjson::Value& WriteColorRGBAJson(rapidjson::Value& target, const ColorRGBA& value, rapidjson::Document& document) {
  auto& allocator = document.GetAllocator();
  target.SetObject();
  // Stored as a double so that even a whole value such as 1 is written as 1.0, which the reader's
  // IsDouble test needs.
  target.AddMember("r", rapidjson::Value(static_cast<double>(value.r)), allocator);
  target.AddMember("g", rapidjson::Value(static_cast<double>(value.g)), allocator);
  target.AddMember("b", rapidjson::Value(static_cast<double>(value.b)), allocator);
  target.AddMember("a", rapidjson::Value(static_cast<double>(value.a)), allocator);
  return target;
}

rapidjson::Value& WriteLocalDateTimeJson(rapidjson::Value& target, const LocalDateTime& value,
                                         rapidjson::Document& document) {
  auto& allocator = document.GetAllocator();
  target.SetObject();
  target.AddMember("y", value.year, allocator);
  target.AddMember("m", value.month, allocator);
  target.AddMember("d", value.day, allocator);
  target.AddMember("h", value.hour, allocator);
  target.AddMember("min", value.minute, allocator);
  target.AddMember("s", value.second, allocator);
  return target;
}

void ReadValueKeyJson(const rapidjson::Value& source, ValueKey& value) {
  if (source.IsDouble()) value.SetValue(source.GetDouble());
}

void ReadPairFJson(const rapidjson::Value& source, PairF& value) {
  if (!source.IsObject() || !source.HasMember("x") || !source.HasMember("y")) return;
  const rapidjson::Value& x = source["x"];
  const rapidjson::Value& y = source["y"];
  // Both are tested before either is set, so a bad y cannot leave a new x beside the old y.
  if (!x.IsDouble() || !y.IsDouble()) return;
  value.x.SetValue(x.GetDouble());
  value.y.SetValue(y.GetDouble());
}

void ReadRationalJson(const rapidjson::Value& source, Rational& value) {
  if (source.IsArray()) {
    // The size is tested first, because RapidJSON asserts that an index lies within the array.
    // [30000, 1001] passes; [30000.0, 1001] does not.
    if (source.Size() == 2 && source[0].IsInt() && source[1].IsInt()) {
      value = Rational(source[0].GetInt(), source[1].GetInt());
    }
    return;
  }
  if (source.IsDouble()) value = Rational(source.GetDouble());
}

void ReadColorRGBAJson(const rapidjson::Value& source, ColorRGBA& value) {
  static const char* const kKeys[] = {"r", "g", "b", "a"};
  if (!source.IsObject()) return;
  for (const char* key : kKeys) {
    // Looked up before the access below, since RapidJSON's operator[] asserts when the member is
    // missing.
    if (!source.HasMember(key)) return;
    const rapidjson::Value& member = source[key];
    // IsFloat tests the range of the double: 1e300 is refused, as it would not fit the float that
    // GetFloat returns.
    if (!member.IsDouble() || !member.IsFloat()) return;
  }
  value = ColorRGBA{source["r"].GetFloat(), source["g"].GetFloat(), source["b"].GetFloat(), source["a"].GetFloat()};
}

void ReadLocalDateTimeJson(const rapidjson::Value& source, LocalDateTime& value) {
  static const char* const kKeys[] = {"y", "m", "d", "h", "min", "s"};
  if (!source.IsObject()) return;
  for (const char* key : kKeys) {
    if (!source.HasMember(key)) return;
  }
  for (const char* key : kKeys) {
    // IsInt refuses 5.0 as well as whole numbers beyond 32 bits, so each GetInt below is valid.
    if (!source[key].IsInt()) return;
  }
  value.year = source["y"].GetInt();
  value.month = source["m"].GetInt();
  value.day = source["d"].GetInt();
  value.hour = source["h"].GetInt();
  value.minute = source["min"].GetInt();
  value.second = source["s"].GetInt();
}

std::string CompactJsonText(const rapidjson::Value& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  // The writer stops with false at a NaN or an infinity; the text gathered so far is dropped
  // rather than returned cut off.
  if (!value.Accept(writer)) return std::string();
  return std::string(buffer.GetString(), buffer.GetSize());
}
