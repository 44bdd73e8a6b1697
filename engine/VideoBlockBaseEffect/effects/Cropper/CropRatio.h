#pragma once
// CropRatio: the aspect-ratio preset a crop keeps, and CropRatioSetting, the keyframed setting
// that holds it. A ratio is stored and written to JSON as a bare integer; values outside the
// preset list are kept as they are and mean "free". Between two keys with different ratios the
// setting reads as free, since no ratio lies between two presets.
// Threads: CropRatioSetting takes the setting's own lock, as every setting does.

#include <cstdint>

#include <rapidjson/document.h>

#include "Base/TimeKey.h"
#include "Base/ValueKey.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/SimpleDynamicSetting.h"

enum CropRatio : int32_t {
  CROP_RATIO_FREE = 0,
  CROP_RATIO_SOURCE = 1,
  CROP_RATIO_16_9 = 2,
  CROP_RATIO_4_3 = 3,
  CROP_RATIO_1_1 = 4,
  CROP_RATIO_3_4 = 5,
  CROP_RATIO_9_16 = 6,
  CROP_RATIO_1_85 = 7,
  CROP_RATIO_2_35 = 8,
  CROP_RATIO_3_5 = 9,
};

// Width over height of a preset: sourceAspect for CROP_RATIO_SOURCE, 0 for free and unknown values.
ValueKey CropRatioToAspect(CropRatio ratio, const ValueKey& sourceAspect);

// Every setting over CropRatio writes the integer and reads a 32-bit JSON integer; anything else
// counts as a missing value (SerializationException "value lost key information").
template <>
rapidjson::Value EffectSetting<CropRatio>::CreateValue(const CropRatio& value, rapidjson::Document& doc);
template <>
CropRatio EffectSetting<CropRatio>::ParseValue(const rapidjson::Value& value);

class CropRatioSetting : public SimpleDynamicSetting<CropRatio> {
 public:
  // Default CROP_RATIO_FREE, no bounds.
  CropRatioSetting(TIME_REFERENCE timeReference, const TimeKey& duration, Effect* owner);
  ~CropRatioSetting() override;

  // The held key before the time, except strictly between two keys of different ratios: free.
  SettingKeyValue<CropRatio> GetKeyValue(const TimeKey& time) override;
  // CropRatioToAspect of the value at time.
  ValueKey GetRatioValue(const TimeKey& time, const ValueKey& sourceAspect);
};
