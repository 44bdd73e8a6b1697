#pragma once
// Text forms of setting values: ToString (value to text) and FromString (text to value) per
// value type, and JsonToString (a value held as JSON, to text, chosen by its SettingValueType
// code). Numbers are written and read in the "C" conventions whatever the process locale:
// "%f" means fixed notation with six decimals; composite forms separate numbers by "," or
// "x" with no spaces.
//
// FromString never throws; on false the value is left as each overload says. The number
// arrays, BinaryData and SettingResource have no text form: their overloads are deleted and
// JsonToString refuses their codes.

#include <optional>
#include <string>

#include <rapidjson/document.h>

#include "Base/PairF.h"
#include "Base/ValueKey.h"
#include "plugin_base/EffectSettingUniversalTypes.h"

class SettingResource;

std::string ToString(bool value);                // "true" / "false"
std::string ToString(char value);                // "%d"
std::string ToString(int value);                 // "%d"
std::string ToString(long long value);           // "%lld"
std::string ToString(unsigned char value);       // "%lu"
std::string ToString(unsigned int value);        // "%lu"
std::string ToString(unsigned long long value);  // "%llu"
std::string ToString(float value);               // "%f"
std::string ToString(double value);              // "%f"
std::string ToString(const std::string& value);  // the text itself
std::string ToString(const ValueKey& value);     // "%f"
std::string ToString(const PairF& value);        // "%f,%f"
std::string ToString(const ColorValue& value);   // "%d,%d,%d,%d", or "%d,%d,%d" without alpha
std::string ToString(const PixPos& value);       // "%fx%f"
std::string ToString(const PixSize& value);      // "%fx%fx%g": keep as 1 or 0
std::string ToString(const PixRect& value);      // "%fx%f,%fx%f"
std::string ToString(const Range& value);        // "%fx%f"
std::string ToString(const HHMMSS& value);       // "%d,%d,%d"
std::string ToString(const Scale& value);        // "%fx%f" (the flag is not written)
std::string ToString(const Angle& value);        // "%f"
std::string ToString(const Offset& value);       // "%fx%f": dist, angle
std::string ToString(const IntArray&) = delete;
std::string ToString(const FloatArray&) = delete;
std::string ToString(const BinaryData&) = delete;
std::string ToString(const SettingResource&) = delete;

// true for "true" or "yes" (any case) or a first character "1", false for any other
// non-empty text; the empty text gives false and reports failure.
bool FromString(bool& value, const std::string& text);
// The low 8 bits of the number (0 when none); always true.
bool FromString(char& value, const std::string& text);
// These four, float, double and Angle: true when the number was read; unchanged otherwise.
bool FromString(int& value, const std::string& text);
bool FromString(long long& value, const std::string& text);
// The low 8 bits of the number (0 when none); true when a number was read.
bool FromString(unsigned char& value, const std::string& text);
bool FromString(unsigned int& value, const std::string& text);
bool FromString(unsigned long long& value, const std::string& text);
bool FromString(float& value, const std::string& text);
bool FromString(double& value, const std::string& text);
// Always true.
bool FromString(std::string& value, const std::string& text);
// The rows below assign every field even when they report false (0 for what was not read).
bool FromString(ValueKey& value, const std::string& text);
bool FromString(PairF& value, const std::string& text);
// Three or four numbers; without a fourth the colour is opaque (alpha 255) and ha is false.
bool FromString(ColorValue& value, const std::string& text);
bool FromString(PixPos& value, const std::string& text);
// Two or three numbers; a third number 0 clears keep.
bool FromString(PixSize& value, const std::string& text);
bool FromString(PixRect& value, const std::string& text);
bool FromString(Range& value, const std::string& text);
bool FromString(HHMMSS& value, const std::string& text);
// Scale and Offset: a component the text does not give keeps its value.
bool FromString(Scale& value, const std::string& text);
bool FromString(Angle& value, const std::string& text);
bool FromString(Offset& value, const std::string& text);
bool FromString(IntArray&, const std::string&) = delete;
bool FromString(FloatArray&, const std::string&) = delete;
bool FromString(BinaryData&, const std::string&) = delete;
bool FromString(SettingResource&, const std::string&) = delete;

// ToString of a default T read from json with FromJson; nullopt when FromJson refuses it.
template <typename T>
std::optional<std::string> JsonToStringHelper(const rapidjson::Value& json) {
  T value = [] {
    if constexpr (std::is_same_v<T, ValueKey>) {
      return ValueKey(0.0);
    } else {
      return T{};
    }
  }();
  if (!FromJson(value, json)) return std::nullopt;
  return ToString(value);
}

// The JsonToStringHelper of the type with that code: codes 0 to 11, 16, 18 to 22 and 28 to
// 30. Codes 12 to 15 are refused (nullopt); any other code gives the empty text.
std::optional<std::string> JsonToString(int valueType, const rapidjson::Value& json);
