#include "Attribute/ValueToJson.h"

#include <string>
#include <type_traits>

#include <rapidjson/document.h>

#include "Base/BVException.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/EffectSettingUniversalTypes.h"
#include "plugin_base/TitleColor.h"
#include "plugin_base/TitleData.h"
#include "plugin_base/TitleDirection.h"

template <typename T>
rapidjson::Value ValueToJson(const std::shared_ptr<EffectSettingBase>& setting, const TimeKey& time,
                             rapidjson::Document& doc) {
  auto typed = std::dynamic_pointer_cast<EffectSetting<T>>(setting);
  if (!typed) {
    throw BVException(StringFormat("setting %s does not hold values of type %d", setting ? setting->GetId().c_str() : "",
                                   SettingValueTypeOf<T>::value),
                      "ValueToJson", __FILE__, __LINE__);
  }
  if constexpr (std::is_same_v<T, std::string>) {
    // Text as a C string: up to its first NUL character.
    const std::string text = typed->GetValue(time);
    return ToJson(std::string(text.c_str()), doc);
  } else {
    return ToJson(typed->GetValue(time), doc);
  }
}

#define ZENTIQ_VALUE_TO_JSON(Type)                                                                     \
  template rapidjson::Value ValueToJson<Type>(const std::shared_ptr<EffectSettingBase>&, const TimeKey&, \
                                              rapidjson::Document&);

ZENTIQ_VALUE_TO_JSON(bool)
ZENTIQ_VALUE_TO_JSON(int)
ZENTIQ_VALUE_TO_JSON(long long)
ZENTIQ_VALUE_TO_JSON(unsigned int)
ZENTIQ_VALUE_TO_JSON(unsigned long long)
ZENTIQ_VALUE_TO_JSON(float)
ZENTIQ_VALUE_TO_JSON(double)
ZENTIQ_VALUE_TO_JSON(std::string)
ZENTIQ_VALUE_TO_JSON(ValueKey)
ZENTIQ_VALUE_TO_JSON(ColorValue)
ZENTIQ_VALUE_TO_JSON(PixPos)
ZENTIQ_VALUE_TO_JSON(PixSize)
ZENTIQ_VALUE_TO_JSON(PixRect)
ZENTIQ_VALUE_TO_JSON(Range)
ZENTIQ_VALUE_TO_JSON(HHMMSS)
ZENTIQ_VALUE_TO_JSON(TitleData)
ZENTIQ_VALUE_TO_JSON(TitleDirection)
ZENTIQ_VALUE_TO_JSON(TitleColor)
ZENTIQ_VALUE_TO_JSON(TitlePattern)
ZENTIQ_VALUE_TO_JSON(Scale)
ZENTIQ_VALUE_TO_JSON(Angle)
ZENTIQ_VALUE_TO_JSON(Offset)

#undef ZENTIQ_VALUE_TO_JSON
