#pragma once
// ValueToJson<T>: a setting's value at a time as JSON, through the ToJson form of its value
// type T (a ValueKey is written as the number its own reader takes). Compiled once, in
// ValueToJson.cpp, for the value types that have a preset form: bool, int, long long, unsigned int, unsigned long long, float,
// double, std::string, ValueKey, ColorValue, PixPos, PixSize, PixRect, Range, HHMMSS, TitleData,
// TitleDirection, TitleColor, TitlePattern, Scale, Angle and Offset. The untyped ValueToJson
// (EffectSettingHelper.h) picks the instance by the setting's value type code.
//
// Threads: the value is read under the setting's lock (GetValue); the document is the caller's.

#include <memory>
#include <string>
#include <type_traits>

#include <rapidjson/fwd.h>

#include "Base/TimeKey.h"
#include "plugin_base/SettingValueType.h"

class EffectSettingBase;

// True for the value types ValueToJson<T> is compiled for.
template <typename T>
inline constexpr bool kHasValueToJson =
    std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, long long> ||
    std::is_same_v<T, unsigned int> || std::is_same_v<T, unsigned long long> || std::is_same_v<T, float> ||
    std::is_same_v<T, double> || std::is_same_v<T, std::string> || std::is_same_v<T, ValueKey> ||
    std::is_same_v<T, ColorValue> || std::is_same_v<T, PixPos> || std::is_same_v<T, PixSize> ||
    std::is_same_v<T, PixRect> || std::is_same_v<T, Range> || std::is_same_v<T, HHMMSS> ||
    std::is_same_v<T, TitleData> || std::is_same_v<T, TitleDirection> || std::is_same_v<T, TitleColor> ||
    std::is_same_v<T, TitlePattern> || std::is_same_v<T, Scale> || std::is_same_v<T, Angle> ||
    std::is_same_v<T, Offset>;

// Throws BVException when the setting is not an EffectSetting<T> (a caller's mistake).
template <typename T>
rapidjson::Value ValueToJson(const std::shared_ptr<EffectSettingBase>& setting, const TimeKey& time,
                             rapidjson::Document& doc);
