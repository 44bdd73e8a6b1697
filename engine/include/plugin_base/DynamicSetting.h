#pragma once
// DynamicSetting<T>: the abstract base of every time-varying setting (keyframed,
// interpolating and curve-driven). It marks the setting as dynamic, offers the full list of
// interpolation kinds, and writes and reads the two forms of a preset's head: the single value
// ({"constantValue": v}) or the length of a keyed range ({"fixed_duration": whole ms}, with the
// keys added by the subclass).

#include <cstdint>
#include <mutex>
#include <vector>

#include "plugin_base/EffectSetting.h"
#include "plugin_base/PresetInfo.h"

template <typename T>
class DynamicSetting : public EffectSetting<T> {
 public:
  using EffectSetting<T>::EffectSetting;
  ~DynamicSetting() override = default;

  bool IsDynamic() override { return true; }

  // Hold, linear and the thirty easing kinds, in that order (32 entries).
  const std::vector<SettingInterpolationType>& GetInterpolationTypeVec() override { return AllInterpolationTypes(); }

  bool OffsetAllKeyTime(const ValueKey& offset) override = 0;

  // Moves info.start into the valid range. With isFixedDuration, writes "fixed_duration" (the
  // duration to whole milliseconds, halves away from zero; an end before the start becomes the
  // valid end) and returns false; otherwise writes "constantValue" (the constant value, whatever
  // keys there are) and returns true.
  bool SingleValuePresetSerialize(rapidjson::Document& doc, PresetInfo& info, rapidjson::Value& preset) {
    std::lock_guard<std::recursive_mutex> lock(this->mutex);
    info.start = ClampIntoValidRange(info.start);
    auto& allocator = doc.GetAllocator();
    if (info.isFixedDuration) {
      if (info.end < info.start) info.end = this->validEnd;
      preset.AddMember("fixed_duration", static_cast<int64_t>(info.duration.ToMilliseconds()), allocator);
      return false;
    }
    preset.AddMember("constantValue", this->CreateValue(this->constantValue, doc), allocator);
    return true;
  }

  // Moves start into the valid range. A preset with "constantValue" has it applied with SetValue
  // at start (true). Otherwise length becomes "fixed_duration" in milliseconds, or, when that is
  // not above 0, start and length become the whole valid range (false). Throws
  // SerializationException "value has none values" when the preset has neither member; nothing
  // is changed before a value has been read.
  bool SingleValuePresetUnserialize(const rapidjson::Value& preset, TimeKey& start, TimeKey& length) {
    start = ClampIntoValidRange(start);
    if (!preset.IsObject()) {
      throw SerializationException("value has none values", "SingleValuePresetUnserialize", __FILE__, __LINE__);
    }
    auto constant = preset.FindMember("constantValue");
    if (constant != preset.MemberEnd()) {
      const T value = this->ParseValue(constant->value);
      this->SetValue(start, value);
      return true;
    }
    auto fixed = preset.FindMember("fixed_duration");
    if (fixed == preset.MemberEnd() || !fixed->value.IsNumber()) {
      throw SerializationException("value has none values", "SingleValuePresetUnserialize", __FILE__, __LINE__);
    }
    length = TimeKey(fixed->value.GetDouble());
    if (length <= TimeKey(0.0)) {
      std::lock_guard<std::recursive_mutex> lock(this->mutex);
      start = this->validStart;
      length = TimeKey(this->validEnd - this->validStart);
    }
    return false;
  }

 protected:
  TimeKey ClampIntoValidRange(const TimeKey& time) {
    std::lock_guard<std::recursive_mutex> lock(this->mutex);
    if (time < this->validStart) return this->validStart;
    if (time > this->validEnd) return this->validEnd;
    return time;
  }

  static const std::vector<SettingInterpolationType>& AllInterpolationTypes() {
    static const std::vector<SettingInterpolationType> kinds = [] {
      std::vector<SettingInterpolationType> list{INTERPOLATION_HOLD};
      for (int kind = INTERPOLATION_LINEAR; kind <= INTERPOLATION_BOUNCE_IN_OUT; ++kind) {
        list.push_back(static_cast<SettingInterpolationType>(kind));
      }
      return list;
    }();
    return kinds;
  }
};

// Each of these instances is compiled once, in the engine file of its value type
// (engine/Attribute/<Kind>Settings.cpp); code that uses them links to that copy.
extern template class DynamicSetting<bool>;
extern template class DynamicSetting<float>;
extern template class DynamicSetting<int>;
extern template class DynamicSetting<PairF>;
extern template class DynamicSetting<ColorValue>;
extern template class DynamicSetting<ValueKey>;
extern template class DynamicSetting<PixPos>;
extern template class DynamicSetting<PixSize>;
extern template class DynamicSetting<PixRect>;
extern template class DynamicSetting<ColorValuePair>;
