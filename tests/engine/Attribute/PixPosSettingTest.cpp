// Position settings: exact equality, bounds that hold only when both components leave them,
// straight-line keys, key offsets and the lenient value reader.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Attribute/SettingValueText.h"
#include "SettingTestUtil.h"
#include "plugin_base/LinearDynamicSetting.h"

namespace {

using settingtest::Json;
using settingtest::Parse;
using settingtest::ToText;

template <template <typename> class S = LinearDynamicSetting>
std::shared_ptr<S<PixPos>> PixPosSettingMake(PixPos value = PixPos(), std::shared_ptr<const PixPos> minValue = nullptr,
                                std::shared_ptr<const PixPos> maxValue = nullptr) {
  auto setting = std::make_shared<S<PixPos>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(5.0), value, minValue, maxValue,
                                             std::make_shared<const PixPos>(0.01f, 0.01f), nullptr);
  setting->SetBaseInfo("pos", "Position", "");
  return setting;
}

void AddKey(SimpleDynamicSetting<PixPos>& setting, double timeMs, PixPos value, SettingInterpolationType kind) {
  setting.SetKeyTime(TimeKey(timeMs));
  setting.SetValue(TimeKey(timeMs), value);
  setting.SetInterpolationType(TimeKey(timeMs), kind);
}

std::string Text(const PixPos& p) { return ToString(p); }

TEST(PixPosSettingTest, ValueTextAndEqualityAreExact) {
  EXPECT_EQ(ToString(PixPos()), "0.500000x0.500000");
  PixPos read(9.0f, 9.0f);
  EXPECT_TRUE(FromString(read, "0.25x0.75"));
  EXPECT_TRUE(read == PixPos(0.25f, 0.75f));
  EXPECT_FALSE(FromString(read, "0.25"));

  auto setting = PixPosSettingMake<EffectSetting>(PixPos(1.0f, 2.0f));
  EXPECT_EQ(setting->GetValueType(), SETTING_VALUE_PIXPOS);
  EXPECT_FALSE(setting->SetValue(TimeKey(0.0), PixPos(1.0f, 2.0f)));
  EXPECT_TRUE(setting->SetValue(TimeKey(0.0), PixPos(1.0f, 2.0001f)));
  EXPECT_FALSE(setting->IsDefault());
  EXPECT_TRUE(setting->Reset());
  EXPECT_TRUE(setting->IsDefault());
}

TEST(PixPosSettingTest, BoundsHoldOnlyWhenBothComponentsLeaveThemTheSameWay) {
  auto setting = PixPosSettingMake(PixPos(), std::make_shared<const PixPos>(0.0f, 0.0f), std::make_shared<const PixPos>(1.0f, 1.0f));
  struct Case {
    PixPos value;
    bool valid;
    PixPos clamped;
  };
  const Case cases[] = {
      {PixPos(-0.2f, 0.5f), true, PixPos(-0.2f, 0.5f)},   {PixPos(-0.2f, -0.3f), false, PixPos(0.0f, 0.0f)},
      {PixPos(1.5f, 1.2f), false, PixPos(1.0f, 1.0f)},    {PixPos(1.5f, -3.0f), true, PixPos(1.5f, -3.0f)},
      {PixPos(0.0f, 0.0f), true, PixPos(0.0f, 0.0f)},     {PixPos(0.3f, 0.6f), true, PixPos(0.3f, 0.6f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text(c.value));
    EXPECT_EQ(setting->IsValidValue(c.value), c.valid);
    EXPECT_EQ(Text(setting->GetValidValue(c.value)), Text(c.clamped));
  }
}

TEST(PixPosSettingTest, KeysMoveOnAStraightLineOrHold) {
  auto linear = PixPosSettingMake();
  EXPECT_EQ(linear->GetKeyValue(TimeKey(2.0)).intp, INTERPOLATION_LINEAR);
  EXPECT_EQ(Text(linear->GetValue(TimeKey(2.0))), "0.500000x0.500000");
  AddKey(*linear, 1.0, PixPos(0.0f, 0.0f), INTERPOLATION_LINEAR);
  AddKey(*linear, 3.0, PixPos(1.0f, 0.5f), INTERPOLATION_LINEAR);

  auto held = PixPosSettingMake<SimpleDynamicSetting>();
  AddKey(*held, 1.0, PixPos(0.0f, 0.0f), INTERPOLATION_HOLD);
  AddKey(*held, 3.0, PixPos(1.0f, 0.5f), INTERPOLATION_HOLD);

  struct Case {
    double timeMs;
    const char* linear;
    const char* held;
  };
  const Case cases[] = {
      {0.0, "0.000000x0.000000", "0.000000x0.000000"}, {1.0, "0.000000x0.000000", "0.000000x0.000000"},
      {1.5, "0.250000x0.125000", "0.000000x0.000000"}, {2.0, "0.500000x0.250000", "0.000000x0.000000"},
      {3.0, "1.000000x0.500000", "1.000000x0.500000"}, {5.0, "1.000000x0.500000", "1.000000x0.500000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeMs);
    EXPECT_EQ(Text(linear->GetValue(TimeKey(c.timeMs))), c.linear);
    EXPECT_EQ(Text(held->GetValue(TimeKey(c.timeMs))), c.held);
  }
  // A hold kind on the earlier key of a linear setting keeps its value up to the next key.
  linear->SetInterpolationType(TimeKey(1.0), INTERPOLATION_HOLD);
  EXPECT_EQ(Text(linear->GetValue(TimeKey(2.9))), "0.000000x0.000000");

  auto constant = PixPosSettingMake<EffectSetting>(PixPos(0.1f, 0.2f));
  EXPECT_EQ(Text(constant->GetValue(TimeKey(4.0))), "0.100000x0.200000");
  EXPECT_TRUE(constant->GetInterpolationTypeVec().empty());
  EXPECT_EQ(held->GetInterpolationTypeVec().size(), 1u);
  EXPECT_EQ(linear->GetInterpolationTypeVec().size(), 32u);
}

TEST(PixPosSettingTest, OffsettingKeyValuesAddsThenClampsAndNeedsKeys) {
  auto setting = PixPosSettingMake(PixPos(), nullptr, std::make_shared<const PixPos>(1.0f, 1.0f));
  EXPECT_FALSE(setting->OffsetAllKeyValue(PixPos(0.5f, 0.5f)));
  EXPECT_EQ(Text(setting->GetValue(TimeKey(0.0))), "0.500000x0.500000");
  AddKey(*setting, 0.0, PixPos(0.2f, 0.2f), INTERPOLATION_LINEAR);
  AddKey(*setting, 4.0, PixPos(0.8f, 0.8f), INTERPOLATION_LINEAR);
  EXPECT_TRUE(setting->OffsetAllKeyValue(PixPos(0.5f, 0.5f)));
  EXPECT_EQ(Text(setting->GetValue(TimeKey(0.0))), "0.700000x0.700000");
  EXPECT_EQ(Text(setting->GetValue(TimeKey(4.0))), "1.000000x1.000000");

  auto held = PixPosSettingMake<SimpleDynamicSetting>();
  AddKey(*held, 0.0, PixPos(0.2f, 0.2f), INTERPOLATION_HOLD);
  EXPECT_FALSE(held->OffsetAllKeyValue(PixPos(0.5f, 0.5f)));
  EXPECT_EQ(Text(held->GetValue(TimeKey(0.0))), "0.200000x0.200000");
}

TEST(PixPosSettingTest, JsonWidensEachComponentAndAnIncompleteValueReadsAsTheMiddle) {
  auto setting = PixPosSettingMake<EffectSetting>(PixPos(0.25f, 0.75f));
  auto doc = Parse(Json(*setting));
  EXPECT_EQ(ToText((*doc)["constantValue"]), R"({"x":0.25,"y":0.75})");
  setting->SetValue(TimeKey(0.0), PixPos(0.1f, 0.0f));
  EXPECT_EQ(ToText((*Parse(Json(*setting)))["constantValue"]), R"({"x":0.10000000149011612,"y":0.0})");

  // The constant, a key and a preset value that lack "y" all read as (0.5, 0.5), not as the
  // setting's default.
  (*doc)["constantValue"].CopyFrom(*Parse(R"({"x":0.25})"), doc->GetAllocator());
  setting->Unserialize(*doc);
  EXPECT_EQ(Text(setting->GetValue(TimeKey(0.0))), "0.500000x0.500000");

  auto keyed = PixPosSettingMake(PixPos(0.1f, 0.1f));
  keyed->Unserialize(*Parse(std::string(R"({"EffectSetting":)") + Json(*PixPosSettingMake<EffectSetting>(PixPos(0.1f, 0.1f))) +
                            R"(,"values":[{"time":1.0,"intp":240,"value":{"x":3}}]})"));
  EXPECT_EQ(Text(keyed->GetValue(TimeKey(1.0))), "0.500000x0.500000");

  auto preset = PixPosSettingMake(PixPos(0.1f, 0.1f));
  preset->PresetUnserialize(*Parse(R"({"constantValue":"far"})"), TimeKey(0.0), TimeKey(0.0));
  EXPECT_EQ(Text(preset->GetValue(TimeKey(0.0))), "0.500000x0.500000");
}

}  // namespace
