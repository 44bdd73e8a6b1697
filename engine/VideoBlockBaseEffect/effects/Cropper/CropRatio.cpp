/*
 * Maps ratio presets to width over height, moves them in and out of JSON as integers and decides
 * which preset holds at a time. GetRatioValue joins the parts: it reads the ratio at a time and
 * turns it into a number, where 0 means no fixed ratio.
 */
#include "VideoBlockBaseEffect/effects/Cropper/CropRatio.h"

#include <mutex>

#include "Base/BVException.h"

ValueKey CropRatioToAspect(CropRatio ratio, const ValueKey& sourceAspect) {
  switch (ratio) {
    // A source aspect of 0, which Cropper::SourceAspect gives when it has no video size, comes out
    // the same as a free ratio.
    case CROP_RATIO_SOURCE: return ValueKey(sourceAspect.Value());
    case CROP_RATIO_16_9: return ValueKey(16.0 / 9.0);
    case CROP_RATIO_4_3: return ValueKey(4.0 / 3.0);
    case CROP_RATIO_1_1: return ValueKey(1.0);
    case CROP_RATIO_3_4: return ValueKey(0.75);
    case CROP_RATIO_9_16: return ValueKey(0.5625);
    case CROP_RATIO_1_85: return ValueKey(1.85);
    case CROP_RATIO_2_35: return ValueKey(2.35);
    case CROP_RATIO_3_5: return ValueKey(0.6);
    default: return ValueKey(0.0);
  }
}

template <>
rapidjson::Value EffectSetting<CropRatio>::CreateValue(const CropRatio& value, rapidjson::Document&) {
  return rapidjson::Value(static_cast<int32_t>(value));
}

template <>
CropRatio EffectSetting<CropRatio>::ParseValue(const rapidjson::Value& value) {
  // A string or a fraction here is no ratio; report it as the missing value it stands for
  // rather than reading an arbitrary number out of it.
  if (!value.IsInt()) throw SerializationException("value lost key information", "Unserialize", __FILE__, __LINE__);
  // The enum has int32_t as its fixed base, so an integer outside the list, say 42, is a valid
  // value and is written back as 42.
  return static_cast<CropRatio>(value.GetInt());
}

CropRatioSetting::CropRatioSetting(TIME_REFERENCE timeReference, const TimeKey& duration, Effect* owner)
    : SimpleDynamicSetting<CropRatio>(timeReference, duration, CROP_RATIO_FREE, owner) {}

CropRatioSetting::~CropRatioSetting() = default;

SettingKeyValue<CropRatio> CropRatioSetting::GetKeyValue(const TimeKey& time) {
  const TimeKey t = GetValidTime(time);
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (keys.empty()) return SettingKeyValue<CropRatio>(INTERPOLATION_HOLD, constantValue);
  // upper_bound finds the first key after t, so a key exactly at t is the earlier one. With 16:9
  // at 0 s and 4:3 at 2 s, 0 s gives 16:9, 1 s free and 2 s 4:3.
  auto later = keys.upper_bound(t);
  if (later == keys.begin()) return later.value();
  auto earlier = later;
  --earlier;
  if (later == keys.end()) return earlier.value();
  if (earlier.value().value == later.value().value || t == earlier.key()) return earlier.value();
  return SettingKeyValue<CropRatio>(INTERPOLATION_HOLD, CROP_RATIO_FREE);
}

ValueKey CropRatioSetting::GetRatioValue(const TimeKey& time, const ValueKey& sourceAspect) {
  return CropRatioToAspect(GetValue(time), sourceAspect);
}
