#pragma once
// SimpleDynamicSetting<T>: a setting whose value changes at keyframes and holds from one key
// to the next. Without keys it is its constant value. With keys, its value at a time is the
// value of the last key at or before that time (the first key's before the first key), the
// time first clamped into the valid range. Keys are unique per microsecond slot (TimeKeyMap).
//
// JSON: {"EffectSetting": <the constant setting's object>, "values": [{"time", "intp",
// "value"}, ...]}, "values" only when there are keys; times in milliseconds.
//
// Threads: every key operation takes the setting's lock; GetInterpolationTypeVec returns a
// list built once and never changed.

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Base/BVException.h"
#include "plugin_base/DynamicSetting.h"
#include "plugin_base/SettingKeyValue.h"
#include "plugin_base/TimeKeyMap.h"

template <typename T>
class SimpleDynamicSetting : public DynamicSetting<T> {
 protected:
  using Base = EffectSetting<T>;
  using Base::mutex;
  using Base::constantValue;

 public:
  using KeyMap = TimeKeyMap<SettingKeyValue<T>>;

  SimpleDynamicSetting(TIME_REFERENCE timeReference, const TimeKey& duration, const T& value,
                       std::shared_ptr<const T> minValue, std::shared_ptr<const T> maxValue,
                       std::shared_ptr<const T> precision, Effect* parent)
      : DynamicSetting<T>(timeReference, duration, value, std::move(minValue), std::move(maxValue),
                          std::move(precision), parent) {}
  // Without bounds (enumeration choices).
  SimpleDynamicSetting(TIME_REFERENCE timeReference, const TimeKey& duration, const T& value, Effect* parent)
      : SimpleDynamicSetting(timeReference, duration, value, nullptr, nullptr, nullptr, parent) {}
  ~SimpleDynamicSetting() override = default;

  rapidjson::Value Serialize(rapidjson::Document& doc) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto& allocator = doc.GetAllocator();
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("EffectSetting", Base::Serialize(doc), allocator);
    if (!keys.empty()) {
      rapidjson::Value values(rapidjson::kArrayType);
      for (auto it = keys.begin(); it != keys.end(); ++it) {
        rapidjson::Value key(rapidjson::kObjectType);
        key.AddMember("time", it.key().Value(), allocator);
        key.AddMember("intp", static_cast<int>(it.value().intp), allocator);
        key.AddMember("value", this->CreateValue(it.value().value, doc), allocator);
        values.PushBack(key, allocator);
      }
      object.AddMember("values", values, allocator);
    }
    return object;
  }

  // Reads the constant part and adds the keys of "values" to those the setting holds (a key in
  // a taken slot is dropped). Checks the whole object first: on any error it throws
  // SerializationException and the setting stays as it was.
  void Unserialize(const rapidjson::Value& value) override {
    const std::string id = this->GetId();
    if (!value.IsObject()) Fail("value is not object, id: " + id);
    auto setting = value.FindMember("EffectSetting");
    if (setting == value.MemberEnd()) Fail("value lost key information id: " + id);
    auto read = this->ReadSetting(setting->value);

    KeyMap merged = CopyKeys();
    auto values = value.FindMember("values");
    if (values != value.MemberEnd()) {
      if (!values->value.IsArray()) Fail("points is not array");
      for (const auto& element : values->value.GetArray()) {
        if (!element.IsObject()) Fail("value is not obj");
        auto time = element.FindMember("time");
        auto intp = element.FindMember("intp");
        auto keyValue = element.FindMember("value");
        if (time == element.MemberEnd() || intp == element.MemberEnd() || keyValue == element.MemberEnd()) {
          Fail("value lost key information id: " + id);
        }
        if (!time->value.IsNumber()) Fail("time is not number, id: " + id);
        if (!intp->value.IsInt()) Fail("intp is not integer, id: " + id);
        T v = this->ParseValue(keyValue->value);
        merged.emplace(TimeKey(time->value.GetDouble()),
                       SettingKeyValue<T>(static_cast<SettingInterpolationType>(intp->value.GetInt()), v));
      }
    }

    std::lock_guard<std::recursive_mutex> lock(mutex);
    this->ApplySetting(read.first, read.second);
    keys = std::move(merged);
  }

  std::shared_ptr<EffectSettingBase> Clone(Effect* parent) override {
    auto copy = std::make_shared<SimpleDynamicSetting<T>>(this->timeReference, this->GetDuration(),
                                                          this->GetDefaultValue(), this->MinValue(),
                                                          this->MaxValue(), this->Precision(), parent);
    copy->Copy(this->shared_from_this());
    return copy;
  }

  bool HasKeyTime() override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return !keys.empty();
  }

  bool IsKeyTime(const TimeKey& time) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return keys.find(time) != keys.end();
  }

  std::vector<TimeKey> GetAllKeyTime() override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    std::vector<TimeKey> times;
    times.reserve(keys.size());
    for (auto it = keys.begin(); it != keys.end(); ++it) times.push_back(it.key());
    return times;
  }

  const std::vector<SettingInterpolationType>& GetInterpolationTypeVec() override {
    static const std::vector<SettingInterpolationType> kinds{INTERPOLATION_HOLD};
    return kinds;
  }

  // The kind of the key at or before time; the default kind before the first key or without
  // keys (the time is not clamped).
  SettingInterpolationType GetInterpolationType(const TimeKey& time) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (keys.empty()) return GetDefaultInterpolationType();
    auto next = keys.upper_bound(time);
    if (next == keys.begin()) return GetDefaultInterpolationType();
    --next;
    return next.value().intp;
  }

  // Back to the default value and no keys; true when either changed.
  bool Reset() override {
    const bool changed = Base::Reset();
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (keys.empty() && !changed) return false;
    keys.clear();
    return true;
  }

  // The constant setting's copy; then, from a SimpleDynamicSetting<T>, the keys too, which
  // alone gives true.
  bool Copy(std::shared_ptr<EffectSettingBase> source) override {
    if (!Base::Copy(source)) return false;
    auto typed = std::dynamic_pointer_cast<SimpleDynamicSetting<T>>(source);
    if (!typed) return false;
    if (typed.get() == this) return true;
    KeyMap copied = typed->CopyKeys();
    std::lock_guard<std::recursive_mutex> lock(mutex);
    keys = std::move(copied);
    return true;
  }

  // Takes over the source's keys, each landing where this block shows the same moment of the
  // source media (SimpleDynamicSettingRetiming.h).
  bool ValueCopy(std::shared_ptr<EffectSettingBase> source, std::shared_ptr<IBlockDuration> sourceBlock) override;

  // Adds a key at time (clamped into the valid range) holding the record in force there; an
  // existing key in that slot takes the record (for this class: stays as it was).
  bool SetKeyTime(const TimeKey& time) override {
    const TimeKey t = this->GetValidTime(time);
    SettingKeyValue<T> record = GetKeyValue(t);
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto it = keys.find(t);
    if (it != keys.end()) {
      it.value() = record;
    } else {
      keys.emplace(t, record);
    }
    return true;
  }

  // Moves the key at from to to (not clamped). When to's slot is taken, the key lands in the
  // nearest free slot beside the occupant, on the side it came from; it never replaces a key.
  bool MoveKeyTime(const TimeKey& from, const TimeKey& to) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto it = keys.find(from);
    if (it == keys.end()) return false;
    const TimeKey original = it.key();
    const int64_t fromSlot = KeyMap::IndexOf(original);
    SettingKeyValue<T> record = it.value();
    keys.erase(it);

    TimeKey landing = to;
    int64_t slot = KeyMap::IndexOf(to);
    if (keys.find(to) != keys.end()) {
      // Step one slot at a time back toward where the key came from. The old slot is free,
      // so the walk ends there at the latest.
      const int64_t step = slot > fromSlot ? -1 : 1;
      do {
        slot += step;
      } while (slot != fromSlot && keys.find(SlotTime(slot)) != keys.end());
      landing = slot == fromSlot ? original : SlotTime(slot);
    }
    keys.emplace(landing, record);
    return true;
  }

  bool RemoveKeyTime(const TimeKey& time) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto it = keys.find(time);
    if (it == keys.end()) return false;
    keys.erase(it);
    return true;
  }

  bool RemoveAllKeyTime() override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (keys.empty()) return false;
    keys.clear();
    return true;
  }

  // Any kind is stored, listed or not.
  bool SetInterpolationType(const TimeKey& time, SettingInterpolationType kind) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto it = keys.find(time);
    if (it == keys.end() || it.value().intp == kind) return false;
    it.value().intp = kind;
    return true;
  }

  // Moves every key by offset in source-file time; keys leaving the valid range are dropped.
  bool OffsetAllKeyTime(const ValueKey& offset) override;

  // The single-value form, or the keyed form: "fixed_duration" and, when the setting has keys,
  // "values" with the keys of [info.start, info.end], the range first given keys at both ends
  // that carry the record in force there. Moves info's range as SingleValuePresetSerialize does.
  rapidjson::Value PresetSerialize(rapidjson::Document& doc, PresetInfo& info) override {
    rapidjson::Value preset(rapidjson::kObjectType);
    if (this->SingleValuePresetSerialize(doc, info, preset)) return preset;
    KeyMap range = CopyKeys();
    if (range.empty()) return preset;
    for (const TimeKey& edge : {info.start, info.end}) {
      if (range.find(edge) == range.end()) range.emplace(edge, GetKeyValue(edge));
    }
    auto& allocator = doc.GetAllocator();
    rapidjson::Value values(rapidjson::kArrayType);
    for (auto it = range.begin(); it != range.end(); ++it) {
      if (it.key() < info.start || it.key() > info.end) continue;
      values.PushBack(KeyObject(it.key(), it.value(), doc), allocator);
    }
    preset.AddMember("values", values, allocator);
    return preset;
  }

  // Applies a preset: the single value at start, or the keys of a keyed preset replayed over
  // [start, start + length] (length = end - start when end lies after start, else the preset's
  // own length), replacing the keys in that range. The whole preset is read and checked before
  // any key is removed; on an error it throws SerializationException and nothing has changed.
  // A preset of one key puts its record at both ends of the range.
  void PresetUnserialize(const rapidjson::Value& value, const TimeKey& start, const TimeKey& end) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const std::string id = this->GetId();
    if (!value.IsObject()) FailPreset("value is not object, id: " + id);
    TimeKey from = start;
    TimeKey length(0.0);
    if (this->SingleValuePresetUnserialize(value, from, length)) return;
    if (end > from) length = TimeKey(end - from);

    auto values = value.FindMember("values");
    if (values == value.MemberEnd()) FailPreset("value has none values");
    if (!values->value.IsArray()) FailPreset("points is not array");
    KeyMap preset;
    for (const auto& element : values->value.GetArray()) {
      if (!element.IsObject()) FailPreset("value is not obj");
      auto key = ReadKey(element, id, "PresetUnserialize");
      preset.emplace(key.first, key.second);
    }

    const TimeKey to(from + length);
    for (auto it = keys.begin(); it != keys.end();) {
      if (it.key() > to) break;
      auto current = it;
      ++it;
      if (current.key() >= from) keys.erase(current);
    }
    if (preset.empty()) return;

    auto last = preset.end();
    --last;
    const double first = preset.begin().key().Value();
    const double span = last.key().Value() - first;
    if (!(span > 0.0)) {
      keys.emplace(from, preset.begin().value());
      if (length > TimeKey(0.0)) keys.emplace(to, preset.begin().value());
      return;
    }
    for (auto it = preset.begin(); it != preset.end(); ++it) {
      const double fraction = (it.key().Value() - first) / span;
      keys.emplace(TimeKey(from.Value() + fraction * length.Value()), it.value());
    }
  }

  // Block edits (SimpleDynamicSettingRetiming.h); the block's BlockCut and BlockStretch hold
  // the setting's lock around them.
  void CutKeyTime(const TimeKey& start, const TimeKey& end) override;
  void ShiftKeyTime(const TimeKey& start, const TimeKey& end) override;
  void Stretch(const StretchedInfoVec& infoVec) override;

  // The exact time of the first key (ascending) whose value equals value; -1 when none.
  // tolerance and skip serve the curve-driven form only.
  TimeKey FindKeyTimeByValue(const T& value, const T&, int) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    for (auto it = keys.begin(); it != keys.end(); ++it) {
      if (it.value().value == value) return it.key();
    }
    return TimeKey(-1.0);
  }

  T GetValue(const TimeKey& time) override { return GetKeyValue(time).value; }

  // Without keys: the constant path of EffectSetting<T> (the result says whether it changed).
  // With keys: the time and the value are clamped, the key in that slot takes the value or a
  // new key is made with the kind in force there; always true.
  bool SetValue(const TimeKey& time, const T& value) override {
    if (!HasKeyTime()) return Base::SetValue(time, value);
    const TimeKey t = this->GetValidTime(time);
    const T v = this->GetValidValue(value);
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (keys.empty()) {
      constantValue = v;
      return true;
    }
    auto it = keys.find(t);
    if (it != keys.end()) {
      it.value().value = v;
    } else {
      keys.emplace(t, SettingKeyValue<T>(GetInterpolationType(t), v));
    }
    return true;
  }

  // The key record in force at time (clamped into the valid range).
  virtual SettingKeyValue<T> GetKeyValue(const TimeKey& time) {
    const TimeKey t = this->GetValidTime(time);
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (keys.empty()) return SettingKeyValue<T>(GetDefaultInterpolationType(), constantValue);
    auto next = keys.upper_bound(t);
    if (next == keys.begin()) return next.value();
    --next;
    return next.value();
  }

  virtual SettingInterpolationType GetDefaultInterpolationType() { return INTERPOLATION_HOLD; }

 protected:
  [[noreturn]] static void Fail(const std::string& message) {
    throw SerializationException(message, "Unserialize", __FILE__, __LINE__);
  }
  [[noreturn]] static void FailPreset(const std::string& message) {
    throw SerializationException(message, "PresetUnserialize", __FILE__, __LINE__);
  }

  // {"time", "intp", "value"}, as the setting's own JSON writes a key.
  rapidjson::Value KeyObject(const TimeKey& time, const SettingKeyValue<T>& record, rapidjson::Document& doc) {
    auto& allocator = doc.GetAllocator();
    rapidjson::Value key(rapidjson::kObjectType);
    key.AddMember("time", time.Value(), allocator);
    key.AddMember("intp", static_cast<int>(record.intp), allocator);
    key.AddMember("value", this->CreateValue(record.value, doc), allocator);
    return key;
  }

  // One key object read as Unserialize reads it; throws SerializationException from function.
  std::pair<TimeKey, SettingKeyValue<T>> ReadKey(const rapidjson::Value& element, const std::string& id,
                                                 const char* function) {
    auto fail = [function](const std::string& message) {
      throw SerializationException(message, function, __FILE__, __LINE__);
    };
    auto time = element.FindMember("time");
    auto intp = element.FindMember("intp");
    auto keyValue = element.FindMember("value");
    if (time == element.MemberEnd() || intp == element.MemberEnd() || keyValue == element.MemberEnd()) {
      fail("value lost key information id: " + id);
    }
    if (!time->value.IsNumber()) fail("time is not number, id: " + id);
    if (!intp->value.IsInt()) fail("intp is not integer, id: " + id);
    T v = this->ParseValue(keyValue->value);
    return {TimeKey(time->value.GetDouble()),
            SettingKeyValue<T>(static_cast<SettingInterpolationType>(intp->value.GetInt()), v)};
  }

  // The representative time of a microsecond slot.
  static TimeKey SlotTime(int64_t slot) { return TimeKey(static_cast<double>(slot) / 1000.0); }

  // One span of the old timeline during a stretch, with the keys that fall into it.
  struct StretchSegment {
    bool hold = false;  // meaningful only when oldStart equals oldEnd
    TimeKey oldStart;
    TimeKey oldEnd;
    TimeKey newLength;
    KeyMap keys;
  };
  // True when no span of the stretch changes its length.
  static bool KeepsEveryLength(const StretchedInfoVec& infoVec);
  // Cuts [0, duration] into the stretch's spans and the gaps around them and hands each key to
  // its span. keepHold false clears every span's hold flag. Call under the lock.
  std::vector<StretchSegment> SplitForStretch(const StretchedInfoVec& infoVec, bool keepHold);

  KeyMap CopyKeys() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return keys;
  }

  // Guarded by mutex.
  KeyMap keys;
};

#include "plugin_base/SimpleDynamicSettingRetiming.h"

// Each of these instances is compiled once, in the engine file of its value type
// (engine/Attribute/<Kind>Settings.cpp); code that uses them links to that copy.
extern template class SimpleDynamicSetting<bool>;
extern template class SimpleDynamicSetting<PairF>;
extern template class SimpleDynamicSetting<float>;
extern template class SimpleDynamicSetting<int>;
extern template class SimpleDynamicSetting<ColorValue>;
extern template class SimpleDynamicSetting<ValueKey>;
extern template class SimpleDynamicSetting<PixPos>;
extern template class SimpleDynamicSetting<PixSize>;
extern template class SimpleDynamicSetting<PixRect>;
extern template class SimpleDynamicSetting<ColorValuePair>;
