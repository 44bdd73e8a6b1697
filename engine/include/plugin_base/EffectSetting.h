#pragma once
// EffectSetting<T>: the setting of one value of type T that does not change over time, with
// the default it resets to, optional bounds and precision, value copies between settings, its
// JSON ({"EffectSettingBase": ..., "constantValue": v}) and its preset form. Every
// time-varying setting derives from it and keeps this constant value as its value while it
// has no keys.
//
// What T decides: the JSON kind of a value (CreateValue, ParseValue), equality (T's ==:
// SetValue, Reset, IsDefault), and the ordering of the bounds (T's <; a type without one is
// never out of bounds). SetValue stores any value; callers that need a valid one use
// GetValidValue or IsValidValue first.
//
// Threads: the value operations take the setting's lock. A copy from another setting reads
// the source under the source's lock and writes under its own, one after the other.

#include <concepts>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "Base/BVException.h"
#include "Base/PairF.h"
#include "Base/TimeKey.h"
#include "Base/ValueKey.h"
#include "plugin_base/EffectSettingBase.h"
#include "plugin_base/EffectSettingUniversalTypes.h"
#include "plugin_base/PresetInfo.h"
#include "plugin_base/Rect2DInfo.h"
#include "plugin_base/Segments.h"
#include "plugin_base/SettingResource.h"
#include "plugin_base/SettingValueType.h"

template <typename T>
class EffectSetting : public EffectSettingBase {
 public:
  EffectSetting(TIME_REFERENCE timeReference, const TimeKey& duration, const T& value,
                std::shared_ptr<const T> minValue, std::shared_ptr<const T> maxValue,
                std::shared_ptr<const T> precision, Effect* parent)
      : EffectSettingBase(timeReference, duration, parent),
        minValue(std::move(minValue)),
        maxValue(std::move(maxValue)),
        precision(std::move(precision)),
        constantValue(value),
        defaultValue(value) {}
  ~EffectSetting() override = default;

  rapidjson::Value Serialize(rapidjson::Document& doc) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto& allocator = doc.GetAllocator();
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("EffectSettingBase", EffectSettingBase::Serialize(doc), allocator);
    object.AddMember("constantValue", CreateValue(constantValue, doc), allocator);
    return object;
  }

  // Checks the whole object before it changes anything.
  void Unserialize(const rapidjson::Value& value) override {
    auto read = ReadSetting(value);
    ApplySetting(read.first, read.second);
  }

  std::shared_ptr<EffectSettingBase> Clone(Effect* parent) override {
    auto copy = std::make_shared<EffectSetting<T>>(timeReference, GetDuration(), GetDefaultValue(), minValue,
                                                   maxValue, precision, parent);
    copy->Copy(shared_from_this());
    return copy;
  }

  int GetValueType() override { return SettingValueTypeOf<T>::value; }

  bool IsDefault() override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return !HasKeyTime() && constantValue == GetDefaultValue();
  }
  bool IsDynamic() override { return false; }
  bool HasKeyTime() override { return false; }
  bool IsKeyTime(const TimeKey&) override { return false; }
  std::vector<TimeKey> GetAllKeyTime() override { return {}; }
  bool IsCurve() override { return false; }
  AttributeCurve* CloneCurve() override { return nullptr; }
  int GetCurveEndpointType(const TimeKey&) override { return 0; }
  const std::vector<SettingInterpolationType>& GetInterpolationTypeVec() override {
    static const std::vector<SettingInterpolationType> kinds;
    return kinds;
  }
  SettingInterpolationType GetInterpolationType(const TimeKey&) override { return INTERPOLATION_HOLD; }
  void DeleteObject(SerializationBase* object) override { delete object; }

  bool Reset() override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (constantValue == defaultValue) return false;
    constantValue = defaultValue;
    return true;
  }

  // The base information always; the constant value only from an EffectSetting<T> (or a class
  // derived from it), which alone gives true.
  bool Copy(std::shared_ptr<EffectSettingBase> source) override {
    EffectSettingBase::Copy(source);
    auto typed = std::dynamic_pointer_cast<EffectSetting<T>>(source);
    if (!typed) return false;
    SetConstantValue(typed->ReadConstantValue());
    return true;
  }

  bool ValueCopy(std::shared_ptr<EffectSettingBase> source, std::shared_ptr<IBlockDuration> sourceDuration) override {
    EffectSettingBase::ValueCopy(source, sourceDuration);
    auto typed = std::dynamic_pointer_cast<EffectSetting<T>>(source);
    if (!typed) return false;
    SetConstantValue(typed->ReadConstantValue());
    return true;
  }

  // Reset, then the source's value at time as the constant value.
  bool ValueCopySingleValue(std::shared_ptr<EffectSettingBase> source, std::shared_ptr<IBlockDuration>,
                            const TimeKey& time) override {
    auto typed = std::dynamic_pointer_cast<EffectSetting<T>>(source);
    if (!typed) return false;
    Reset();
    T v = typed->GetValue(time);
    SetValue(TimeKey(0.0), v);
    return true;
  }

  // {"constantValue": v}; the preset information is not used.
  rapidjson::Value PresetSerialize(rapidjson::Document& doc, PresetInfo&) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("constantValue", CreateValue(constantValue, doc), doc.GetAllocator());
    return object;
  }

  void PresetUnserialize(const rapidjson::Value& value, const TimeKey&, const TimeKey&) override {
    if (!value.IsObject()) {
      throw SerializationException("value is not object", "PresetUnserialize", __FILE__, __LINE__);
    }
    auto it = value.FindMember("constantValue");
    if (it == value.MemberEnd()) {
      throw SerializationException("value lost key information", "PresetUnserialize", __FILE__, __LINE__);
    }
    SetConstantValue(ParseValue(it->value));
  }

  virtual const T& GetDefaultValue() { return defaultValue; }

  // A constant setting has no key times: -1. The keyframed and curve forms search their keys.
  virtual TimeKey FindKeyTimeByValue(const T&, const T&, int) { return TimeKey(-1.0); }

  // The constant value; the time is not used.
  virtual T GetValue(const TimeKey&) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return constantValue;
  }

  // Stores value when it differs from the constant value; no bounds test, no clamp.
  virtual bool SetValue(const TimeKey&, const T& value) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (constantValue == value) return false;
    constantValue = value;
    return true;
  }

  // The undoable SetValue: a copy command, or null when the value did not change (see
  // EffectSettingBase::ResetCmd for the contract).
  std::shared_ptr<AttributeCommand> SetValueCmd(const TimeKey& time, const T& value) {
    return this->RunCommand("SetValue", [&] { return SetValue(time, value); });
  }

  virtual bool OffsetAllKeyValue(const T&) { return false; }

  // Inclusive bounds, each optional.
  virtual bool IsValidValue(const T& value) {
    if constexpr (kOrdered) {
      if (minValue && value < *minValue) return false;
      if (maxValue && *maxValue < value) return false;
    }
    return true;
  }

  // Raised to the minimum first, then lowered to the maximum: with min > max every value comes
  // out as the maximum.
  virtual T GetValidValue(T value) {
    if constexpr (kOrdered) {
      if (minValue && value < *minValue) value = *minValue;
      if (maxValue && *maxValue < value) value = *maxValue;
    }
    return value;
  }

  virtual rapidjson::Value CreateValue(const T& value, rapidjson::Document& doc);
  // Throws SerializationException (function "ParseValue") for JSON of the wrong kind, except for
  // positions, sizes, rectangles (also Rect2DInfo) and resource references, which read as their
  // type's default.
  virtual T ParseValue(const rapidjson::Value& value);

  std::shared_ptr<const T> MinValue() const { return minValue; }
  std::shared_ptr<const T> MaxValue() const { return maxValue; }
  std::shared_ptr<const T> Precision() const { return precision; }

 protected:
  static constexpr bool kOrdered = requires(const T& a, const T& b) {
    { a < b } -> std::convertible_to<bool>;
  };

  // Reads {"EffectSettingBase", "constantValue"} without changing anything.
  std::pair<BaseInfo, T> ReadSetting(const rapidjson::Value& value) {
    if (!value.IsObject()) {
      throw SerializationException("value is not object", "Unserialize", __FILE__, __LINE__);
    }
    auto base = value.FindMember("EffectSettingBase");
    if (base == value.MemberEnd()) {
      throw SerializationException("value lost key information", "Unserialize", __FILE__, __LINE__);
    }
    BaseInfo info = ReadBaseInfo(base->value);
    auto constant = value.FindMember("constantValue");
    if (constant == value.MemberEnd()) {
      throw SerializationException("value lost key information", "Unserialize", __FILE__, __LINE__);
    }
    return {std::move(info), ParseValue(constant->value)};
  }

  void ApplySetting(const BaseInfo& info, const T& value) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    ApplyBaseInfo(info);
    constantValue = value;
  }

  T ReadConstantValue() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return constantValue;
  }

  void SetConstantValue(const T& value) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    constantValue = value;
  }

  // Shared and immutable; a clone shares them. Empty means no bound.
  const std::shared_ptr<const T> minValue;
  const std::shared_ptr<const T> maxValue;
  // The step a plug-in option gives; stored and handed out, never computed with.
  const std::shared_ptr<const T> precision;
  // Guarded by mutex.
  T constantValue;
  const T defaultValue;
};

namespace setting_json {

[[noreturn]] inline void ThrowWrongKind(const char* expected) {
  throw SerializationException(std::string("value is not ") + expected, "ParseValue", __FILE__, __LINE__);
}

}  // namespace setting_json

template <typename T>
rapidjson::Value EffectSetting<T>::CreateValue(const T& value, rapidjson::Document& doc) {
  if constexpr (std::is_same_v<T, bool>) {
    return rapidjson::Value(value);
  } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, signed char>) {
    return rapidjson::Value(static_cast<int>(value));
  } else if constexpr (std::is_same_v<T, int>) {
    return rapidjson::Value(value);
  } else if constexpr (std::is_same_v<T, long long> || std::is_same_v<T, long>) {
    return rapidjson::Value(static_cast<int64_t>(value));
  } else if constexpr (std::is_same_v<T, unsigned char> || std::is_same_v<T, unsigned int>) {
    return rapidjson::Value(static_cast<unsigned>(value));
  } else if constexpr (std::is_same_v<T, unsigned long long> || std::is_same_v<T, unsigned long>) {
    return rapidjson::Value(static_cast<uint64_t>(value));
  } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
    return rapidjson::Value(static_cast<double>(value));
  } else if constexpr (std::is_same_v<T, std::string>) {
    return rapidjson::Value(value.data(), static_cast<rapidjson::SizeType>(value.size()), doc.GetAllocator());
  } else if constexpr (std::is_same_v<T, ValueKey>) {
    return rapidjson::Value(value.Value());
  } else if constexpr (std::is_same_v<T, PairF>) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("x", value.x.Value(), doc.GetAllocator());
    object.AddMember("y", value.y.Value(), doc.GetAllocator());
    return object;
  } else {
    return value.ToJsonValue(doc);
  }
}

template <typename T>
T EffectSetting<T>::ParseValue(const rapidjson::Value& value) {
  using setting_json::ThrowWrongKind;
  if constexpr (std::is_same_v<T, bool>) {
    if (!value.IsBool()) ThrowWrongKind("a boolean");
    return value.GetBool();
  } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, signed char>) {
    if (!value.IsInt()) ThrowWrongKind("an integer");
    return static_cast<T>(value.GetInt());
  } else if constexpr (std::is_same_v<T, int>) {
    if (!value.IsInt()) ThrowWrongKind("a 32-bit integer");
    return value.GetInt();
  } else if constexpr (std::is_same_v<T, long long> || std::is_same_v<T, long>) {
    if (!value.IsInt64()) ThrowWrongKind("a 64-bit integer");
    return static_cast<T>(value.GetInt64());
  } else if constexpr (std::is_same_v<T, unsigned char> || std::is_same_v<T, unsigned int>) {
    if (!value.IsUint()) ThrowWrongKind("an unsigned integer");
    return static_cast<T>(value.GetUint());
  } else if constexpr (std::is_same_v<T, unsigned long long> || std::is_same_v<T, unsigned long>) {
    if (!value.IsUint64()) ThrowWrongKind("an unsigned 64-bit integer");
    return static_cast<T>(value.GetUint64());
  } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
    if (!value.IsNumber()) ThrowWrongKind("a number");
    return static_cast<T>(value.GetDouble());
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!value.IsString()) ThrowWrongKind("a string");
    return std::string(value.GetString(), value.GetStringLength());
  } else if constexpr (std::is_same_v<T, ValueKey>) {
    if (!value.IsNumber()) ThrowWrongKind("a number");
    return ValueKey(value.GetDouble());
  } else if constexpr (std::is_same_v<T, PairF>) {
    // A point that is not a complete object reads as (0, 0), as older projects expect.
    PairF point;
    if (value.IsObject() && value.HasMember("x") && value.HasMember("y") && value["x"].IsNumber() &&
        value["y"].IsNumber()) {
      point.x.SetValue(value["x"].GetDouble());
      point.y.SetValue(value["y"].GetDouble());
    }
    return point;
  } else if constexpr (std::is_same_v<T, PixPos> || std::is_same_v<T, PixSize> || std::is_same_v<T, PixRect> ||
                       std::is_same_v<T, SettingResource> || std::is_same_v<T, Rect2DInfo>) {
    // A position, size, rectangle or resource reference that does not read whole comes back as
    // the type's default (not the setting's), so one bad value never stops a project loading.
    T read;
    FromJson(read, value);
    return read;
  } else if constexpr (std::is_same_v<T, ColorValuePair>) {
    // Every member is optional; a member that is missing keeps the default.
    if (!value.IsObject()) ThrowWrongKind("an object");
    T read;
    read.Unserialize(value);
    return read;
  } else {
    T read;
    if (!FromJson(read, value)) ThrowWrongKind("in the form of its value type");
    return read;
  }
}

// Each of these instances is compiled once, in the engine file of its value type
// (engine/Attribute/<Kind>Settings.cpp); code that uses them links to that copy.
extern template class EffectSetting<bool>;
extern template class EffectSetting<std::string>;
extern template class EffectSetting<ValueKey>;
extern template class EffectSetting<float>;
extern template class EffectSetting<int>;
extern template class EffectSetting<PairF>;
extern template class EffectSetting<HHMMSS>;
extern template class EffectSetting<Segments>;
extern template class EffectSetting<ColorValue>;
extern template class EffectSetting<FloatArray>;
extern template class EffectSetting<IntArray>;
extern template class EffectSetting<PixPos>;
extern template class EffectSetting<PixSize>;
extern template class EffectSetting<PixRect>;
extern template class EffectSetting<ColorValuePair>;
extern template class EffectSetting<SettingResource>;
extern template class EffectSetting<Rect2DInfo>;
