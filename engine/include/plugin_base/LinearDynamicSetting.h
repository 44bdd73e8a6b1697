#pragma once
// LinearDynamicSetting<T>: a keyframed setting whose value moves continuously from one key to
// the next. Between two keys the earlier key's kind decides: hold keeps its value; linear and
// the thirty easing curves shape the elapsed fraction (EaseValue), TweenFunc blends the two
// key values by it, and the result is clamped into the bounds. Keys, JSON and edits are those
// of SimpleDynamicSetting<T>, which looks values up through GetKeyValue and so picks up the
// interpolated values.
//
// Threads: GetKeyValue and OffsetAllKeyValue run under the setting's lock.

#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "Base/Easing.h"
#include "plugin_base/EffectSettingUniversalTypes.h"
#include "plugin_base/SimpleDynamicSetting.h"

// (b - a) * t + a with T's own operators, in that order. For integers the difference is taken
// exactly, the product and sum in single precision, and the result truncated toward zero and
// held in T's range: keys far apart (or an easing's overshoot) would otherwise leave it.
template <typename T>
T TweenFunc(const T& a, const T& b, float t) {
  if constexpr (std::is_integral_v<T>) {
    // The difference of two ints is exact in a double; rounding it to float then gives what the
    // int difference would, had it not overflowed.
    const float difference = static_cast<float>(static_cast<double>(b) - static_cast<double>(a));
    const float value = difference * t + static_cast<float>(a);
    // The float of T's largest value rounds up past it; the smallest is exact.
    if (value >= static_cast<float>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    if (value <= static_cast<float>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    return static_cast<T>(value);
  } else {
    return static_cast<T>((b - a) * t + a);
  }
}

// Colours blend per channel with clamping.
template <>
inline ColorValue TweenFunc<ColorValue>(const ColorValue& a, const ColorValue& b, float t) {
  return InterpolateColorValue(a, b, t);
}

template <>
inline ColorValuePair TweenFunc<ColorValuePair>(const ColorValuePair& a, const ColorValuePair& b, float t) {
  return InterpolateColorValuePair(a, b, t);
}

template <typename T>
class LinearDynamicSetting : public SimpleDynamicSetting<T> {
  using Simple = SimpleDynamicSetting<T>;
  using Simple::keys;
  using Simple::mutex;
  using Simple::constantValue;

 public:
  LinearDynamicSetting(TIME_REFERENCE timeReference, const TimeKey& duration, const T& value,
                       std::shared_ptr<const T> minValue, std::shared_ptr<const T> maxValue,
                       std::shared_ptr<const T> precision, Effect* parent)
      : Simple(timeReference, duration, value, std::move(minValue), std::move(maxValue), std::move(precision),
               parent) {}
  // All three bounds present.
  LinearDynamicSetting(TIME_REFERENCE timeReference, const TimeKey& duration, const T& value, const T& minValue,
                       const T& maxValue, const T& precision, Effect* parent)
      : Simple(timeReference, duration, value, std::make_shared<const T>(minValue),
               std::make_shared<const T>(maxValue), std::make_shared<const T>(precision), parent) {}
  ~LinearDynamicSetting() override = default;

  std::shared_ptr<EffectSettingBase> Clone(Effect* parent) override {
    auto copy = std::make_shared<LinearDynamicSetting<T>>(this->timeReference, this->GetDuration(),
                                                          this->GetDefaultValue(), this->MinValue(),
                                                          this->MaxValue(), this->Precision(), parent);
    copy->Copy(this->shared_from_this());
    return copy;
  }

  // Hold, linear and the thirty easing kinds.
  const std::vector<SettingInterpolationType>& GetInterpolationTypeVec() override {
    return DynamicSetting<T>::AllInterpolationTypes();
  }

  // True only when the keyframed copy succeeded and the source interpolates too; what the
  // keyframed copy took over stays either way.
  bool Copy(std::shared_ptr<EffectSettingBase> source) override {
    const bool copied = Simple::Copy(source);
    return copied && std::dynamic_pointer_cast<LinearDynamicSetting<T>>(source) != nullptr;
  }

  bool ValueCopy(std::shared_ptr<EffectSettingBase> source, std::shared_ptr<IBlockDuration> sourceDuration) override {
    const bool copied = Simple::ValueCopy(source, sourceDuration);
    return copied && std::dynamic_pointer_cast<LinearDynamicSetting<T>>(source) != nullptr;
  }

  // Every key value becomes GetValidValue(value + delta); false without keys (the constant
  // value stays).
  bool OffsetAllKeyValue(const T& delta) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (keys.empty()) return false;
    for (auto it = keys.begin(); it != keys.end(); ++it) {
      it.value().value = this->GetValidValue(static_cast<T>(it.value().value + delta));
    }
    return true;
  }

  // The segment is chosen by microsecond slot but the fraction uses the exact key times, so a
  // time just before a key inside its slot gives a fraction slightly below 0: linear
  // extrapolates by that much (still clamped into the bounds), the easing curves clamp it to 0.
  SettingKeyValue<T> GetKeyValue(const TimeKey& time) override {
    const TimeKey t = this->GetValidTime(time);
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (keys.empty()) return SettingKeyValue<T>(GetDefaultInterpolationType(), constantValue);
    auto next = keys.upper_bound(t);
    if (next == keys.begin()) return next.value();
    auto prev = next;
    --prev;
    if (next == keys.end()) return prev.value();
    const SettingKeyValue<T>& from = prev.value();
    if (from.intp == INTERPOLATION_HOLD) return from;
    const double start = prev.key().Value();
    const double fraction = (t.Value() - start) / (next.key().Value() - start);
    const ValueKey eased = EaseValue(ValueKey(fraction), static_cast<int>(from.intp));
    T v = TweenFunc<T>(from.value, next.value().value, static_cast<float>(eased.Value()));
    return SettingKeyValue<T>(from.intp, this->GetValidValue(v));
  }

  SettingInterpolationType GetDefaultInterpolationType() override { return INTERPOLATION_LINEAR; }
};

// Each of these instances is compiled once, in the engine file of its value type
// (engine/Attribute/<Kind>Settings.cpp); code that uses them links to that copy.
extern template class LinearDynamicSetting<float>;
extern template class LinearDynamicSetting<PairF>;
extern template class LinearDynamicSetting<int>;
extern template class LinearDynamicSetting<ColorValue>;
extern template class LinearDynamicSetting<ValueKey>;
extern template class LinearDynamicSetting<PixPos>;
extern template class LinearDynamicSetting<PixSize>;
extern template class LinearDynamicSetting<PixRect>;
extern template class LinearDynamicSetting<ColorValuePair>;
