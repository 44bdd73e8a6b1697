// Angles in settings: the value's JSON, text and tween forms, and the angle settings the engine
// builds from its table and from plug-in options.

#include "VideoBlockBaseEffect/effects/Cropper/AngleSettings.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <memory>
#include <string>

#include "Attribute/SettingValueText.h"
#include "Base/BVException.h"
#include "PluginManager/PluginOptions.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/EffectSettingUniversalTypes.h"
#include "plugin_base/LinearDynamicSetting.h"

namespace {

std::string Text(const rapidjson::Value& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  value.Accept(writer);
  return buffer.GetString();
}

TEST(AngleTest, JsonTextAndTweenKeepTheNumberAsItIs) {
  rapidjson::Document doc;
  EXPECT_EQ(Text(Angle(0.1f).ToJsonValue(doc)), "0.10000000149011612");
  EXPECT_EQ(Text(Angle(370.0f).ToJsonValue(doc)), "370.0");
  Angle read;
  read.Unserialize(rapidjson::Value(90));
  EXPECT_EQ(read.angle, 90.0f);
  read.Unserialize(rapidjson::Value("12"));
  EXPECT_EQ(read.angle, 90.0f) << "not a number: unchanged";
  EXPECT_FALSE(Angle(0.0f) == Angle(360.0f));
  EXPECT_FALSE(Angle(NAN) == Angle(NAN));

  EXPECT_EQ(ToString(Angle(45.0f)), "45.000000");
  EXPECT_EQ(ToString(Angle(-0.5f)), "-0.500000");
  struct Case {
    const char* text;
    bool ok;
    float value;
  };
  for (const Case& c : {Case{" 7", true, 7.0f}, Case{"12.5deg", true, 12.5f}, Case{"deg", false, 3.0f}}) {
    Angle angle(3.0f);
    EXPECT_EQ(FromString(angle, c.text), c.ok) << c.text;
    EXPECT_EQ(angle.angle, c.value) << c.text;
  }

  EXPECT_EQ(TweenFunc(Angle(350.0f), Angle(10.0f), 0.5f).angle, 180.0f);
  EXPECT_EQ(TweenFunc(Angle(-90.0f), Angle(90.0f), 0.25f).angle, -45.0f);
  EXPECT_EQ(TweenFunc(Angle(0.3f), Angle(720.0f), 0.0f).angle, 0.3f);
}

TEST(AngleTest, TableSettingsCarryTheirBoundsAndClampKeyOffsets) {
  ASSERT_EQ(AngleSettingEntries().size(), 5u);
  EXPECT_EQ(FindAngleSettingEntry("nothing"), nullptr);
  EXPECT_EQ(ShadowAngleSettingId(3), "shadow-angle-option-94c1c89fcdd1-idx3");
  EXPECT_EQ(ShadowAngleSettingId(12), "shadow-angle-option-94c1c89fcdd1-idx12");
  ASSERT_NE(FindAngleSettingEntry(ShadowAngleSettingId(7)), nullptr);
  EXPECT_EQ(*FindAngleSettingEntry(ShadowAngleSettingId(7))->precision, 0.001f);

  const AngleSettingEntry* sticker = FindAngleSettingEntry("sticker-angle-option");
  ASSERT_NE(sticker, nullptr);
  auto setting = std::dynamic_pointer_cast<LinearDynamicSetting<Angle>>(CreateAngleSetting(
      *sticker, sticker->id, REFERENCE_SOURCE_BLOCK_TIME, TimeKey(4000.0), 0.0f, nullptr));
  ASSERT_NE(setting, nullptr);
  EXPECT_EQ(setting->GetValueType(), 29);
  EXPECT_EQ(setting->GetId(), "sticker-angle-option");
  EXPECT_EQ(setting->GetName(), "Angle");
  setting->SetKeyTime(TimeKey(0.0));
  setting->SetValue(TimeKey(0.0), Angle(3500.0f));
  setting->SetKeyTime(TimeKey(1000.0));
  setting->SetValue(TimeKey(1000.0), Angle(-3500.0f));
  EXPECT_EQ(setting->GetValue(TimeKey(500.0)).angle, 0.0f);
  EXPECT_TRUE(setting->OffsetAllKeyValue(Angle(200.0f)));
  EXPECT_EQ(setting->GetValue(TimeKey(0.0)).angle, 3600.0f);
  EXPECT_EQ(setting->GetValue(TimeKey(1000.0)).angle, -3300.0f);
  EXPECT_TRUE(setting->OffsetAllKeyValue(Angle(-1000.0f)));
  EXPECT_EQ(setting->GetValue(TimeKey(1000.0)).angle, -3600.0f);

  // A minimum above the maximum yields the maximum.
  EffectSetting<Angle> odd(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(1.0), Angle(0.0f),
                           std::make_shared<const Angle>(10.0f), std::make_shared<const Angle>(5.0f), nullptr, nullptr);
  EXPECT_EQ(odd.GetValidValue(Angle(7.0f)).angle, 5.0f);
  EXPECT_TRUE(EffectSetting<Angle>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(1.0), Angle(0.0f), nullptr, nullptr, nullptr,
                                   nullptr)
                  .IsValidValue(Angle(NAN)));
}

TEST(AngleTest, OptionsMakeConstantOrKeyframedSettings) {
  PluginOptionsAngle option;
  option.mUuid = "spin";
  option.mTitle = "Spin";
  option.mLocation = "uSpin";
  option.mEditable = false;
  option.mDefault = 15.0f;
  option.mMin = -90.0f;
  option.mMax = 90.0f;
  option.mStep = 0.5f;
  for (bool animate : {false, true}) {
    option.mAnimate = animate;
    auto setting = std::dynamic_pointer_cast<EffectSetting<Angle>>(
        CreateAngleSettingFromOption(option, REFERENCE_SOURCE_BLOCK_TIME, TimeKey(2000.0), nullptr));
    ASSERT_NE(setting, nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<LinearDynamicSetting<Angle>>(setting) != nullptr, animate);
    EXPECT_EQ(setting->GetId(), "spin");
    EXPECT_EQ(setting->GetName(), "Spin");
    EXPECT_EQ(setting->GetUniformName(), "uSpin");
    EXPECT_FALSE(setting->IsVisible());
    EXPECT_EQ(setting->GetValue(TimeKey(0.0)).angle, 15.0f);
    EXPECT_EQ(setting->MinValue()->angle, -90.0f);
    EXPECT_EQ(setting->MaxValue()->angle, 90.0f);
    EXPECT_EQ(setting->Precision()->angle, 0.5f);
  }
  option.mUuid.clear();
  EXPECT_EQ(CreateAngleSettingFromOption(option, REFERENCE_SOURCE_BLOCK_TIME, TimeKey(2000.0), nullptr), nullptr);
}

TEST(AngleTest, ASettingRefusesAStoredAngleThatIsNoNumber) {
  auto setting = std::make_shared<LinearDynamicSetting<Angle>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(1000.0),
                                                               Angle(20.0f), nullptr, nullptr, nullptr, nullptr);
  setting->SetBaseInfo("Crop_Rotate", "", "");
  rapidjson::Document doc;
  rapidjson::Value json = setting->Serialize(doc);
  rapidjson::Value& constant = json["EffectSetting"]["constantValue"];
  constant.SetString("twenty");
  EXPECT_THROW(setting->Unserialize(json), SerializationException);
  EXPECT_EQ(setting->GetValue(TimeKey(0.0)).angle, 20.0f);
}

}  // namespace
