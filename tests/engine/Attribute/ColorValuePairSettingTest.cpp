// Colours and colour pairs as setting values, and the keyframed colour-pair setting a block
// background keeps its fill in.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Attribute/SettingValueText.h"
#include "SettingTestUtil.h"
#include "SettingValueSamples.h"
#include "plugin_base/LinearDynamicSetting.h"

namespace {

using settingtest::Json;
using settingtest::Parse;
using settingtest::SamplePair;
using settingtest::ToText;

// Writes the channels as decimal numbers and adds " no alpha" only when the flag ha is off, so one
// string comparison covers all five members.
std::string Channels(const ColorValue& c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a) +
         (c.ha ? "" : " no alpha");
}

// The level is narrowed to uint8_t, so callers must stay within 0..255: 256 would wrap to 0. Both
// ends get the same opaque grey, so a test can check either end against one level.
ColorValuePair Grey(int level, bool gradual = false, double rotate = 0.0) {
  const auto v = static_cast<uint8_t>(level);
  return SamplePair(gradual, rotate, ColorValue(v, v, v, 255), ColorValue(v, v, v, 255));
}

// The setting class is a template parameter so that the same construction serves the linear kind
// and the simple kind, whose new keys hold instead of blending.
template <template <typename> class S = LinearDynamicSetting>
std::shared_ptr<S<ColorValuePair>> ColorValuePairSettingMake(const ColorValuePair& value = ColorValuePair()) {
  auto setting = std::make_shared<S<ColorValuePair>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10.0), value, nullptr,
                                                     nullptr, nullptr, nullptr);
  setting->SetBaseInfo("BackgroundColor", "Colour", "");
  return setting;
}

void AddKey(SimpleDynamicSetting<ColorValuePair>& setting, double timeMs, const ColorValuePair& value,
            SettingInterpolationType kind) {
  // The key is made first, so that the value and the interpolation kind are both written to a key
  // existing at that time.
  setting.SetKeyTime(TimeKey(timeMs));
  setting.SetValue(TimeKey(timeMs), value);
  setting.SetInterpolationType(TimeKey(timeMs), kind);
}

TEST(ColorValueTest, DefaultsTextAndChannelBlends) {
  EXPECT_EQ(Channels(ColorValue()), "0,0,0,255");
  EXPECT_EQ(ToString(ColorValue()), "0,0,0,255");
  EXPECT_FALSE(ColorValue(1, 2, 3, 255, false) == ColorValue(1, 2, 3, 255, true));
  const ColorValuePair pair;
  EXPECT_FALSE(pair.changingGradual);
  EXPECT_DOUBLE_EQ(pair.rotate.Value(), 0.0);
  EXPECT_TRUE(pair.start == ColorValue() && pair.end == ColorValue());

  struct Case {
    int from;
    int to;
    float t;
    int expected;
  };
  // A falling channel blends downwards (the difference operator would stop at 0); a result is
  // truncated and kept within 0..255.
  const Case cases[] = {{200, 100, 0.5f, 150}, {200, 100, 0.0f, 200}, {200, 100, 1.0f, 100},
                        {0, 255, 0.5f, 127},   {10, 250, 2.0f, 255},   {250, 10, 2.0f, 0}};
  // Worked through: 200 to 100 at 0.5 gives 150, 0 to 255 at 0.5 gives 127.5 cut to 127, 10 to 250
  // at 2.0 gives 490 held at 255, and 250 to 10 at 2.0 gives -230 held at 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    const auto from = static_cast<uint8_t>(c.from);
    const auto to = static_cast<uint8_t>(c.to);
    const ColorValue blended = TweenFunc<ColorValue>(ColorValue(from, from, from, from, false),
                                                     ColorValue(to, to, to, to, true), c.t);
    EXPECT_EQ(blended.r, c.expected);
    EXPECT_EQ(blended.a, c.expected);
    // The flag is not blended: it comes from the first colour even at t = 1.0, where the channels
    // are those of the second.
    EXPECT_FALSE(blended.ha);
  }
}

TEST(ColorValuePairTest, JsonRoundTripsAndReadsOnlyTheMembersItFinds) {
  const ColorValuePair pair = SamplePair(true, 37.5, ColorValue(1, 2, 3, 4, false), ColorValue(250, 251, 252, 253));
  rapidjson::Document doc;
  const std::string text = ToText(pair.ToJsonValue(doc));
  EXPECT_EQ(text, R"({"changingGradual":true,"rotate":37.5,"start":{"r":1,"g":2,"b":3,"a":4,"ha":false},)"
                  R"("end":{"r":250,"g":251,"b":252,"a":253,"ha":true}})");
  ColorValuePair back;
  back.Unserialize(*Parse(text));
  EXPECT_TRUE(back == pair);
  // An object without members leaves the earlier values standing instead of resetting them to the
  // defaults.
  back.Unserialize(*Parse("{}"));
  EXPECT_TRUE(back == pair);

  // The switch comes from the first pair, while the angle is blended: halfway from 0 to 90 is 45.
  const ColorValuePair blended = TweenFunc<ColorValuePair>(Grey(0, true, 0.0), Grey(255, false, 90.0), 0.5f);
  EXPECT_TRUE(blended.changingGradual);
  EXPECT_DOUBLE_EQ(blended.rotate.Value(), 45.0);
  EXPECT_EQ(Channels(blended.start), "127,127,127,255");
}

TEST(ColorValuePairSettingTest, KeysBlendChannelsAndTakeTheGradientSwitchOfTheEarlierKey) {
  auto setting = ColorValuePairSettingMake();
  EXPECT_EQ(setting->GetValueType(), SETTING_VALUE_COLORPAIR);
  setting->SetKeyTime(TimeKey(2.0));
  EXPECT_EQ(setting->GetKeyValue(TimeKey(2.0)).intp, INTERPOLATION_LINEAR);
  EXPECT_FALSE(setting->IsDefault());  // a key holding the default still counts as a change
  setting->SetValue(TimeKey(2.0), Grey(0, true));
  AddKey(*setting, 6.0, Grey(255, false, 90.0), INTERPOLATION_LINEAR);
  AddKey(*setting, 8.0, Grey(100), INTERPOLATION_HOLD);
  AddKey(*setting, 9.0, Grey(200), INTERPOLATION_LINEAR);

  struct Case {
    double timeMs;
    int level;
    bool gradual;
    double rotate;
  };
  // Time 4.0 lies halfway between the keys at 2.0 and 6.0, hence 127 and 45 degrees with the
  // earlier key's switch. At 8.5 the hold key at 8.0 still shows 100, where a blend would give
  // 150. Times before the first or after the last key show that key's value.
  const Case cases[] = {{0.0, 0, true, 0.0},     {2.0, 0, true, 0.0},   {4.0, 127, true, 45.0},
                        {6.0, 255, false, 90.0}, {8.5, 100, false, 0.0}, {10.0, 200, false, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeMs);
    const ColorValuePair v = setting->GetValue(TimeKey(c.timeMs));
    EXPECT_EQ(v.start.r, c.level);
    EXPECT_EQ(v.end.b, c.level);
    EXPECT_EQ(v.changingGradual, c.gradual);
    EXPECT_DOUBLE_EQ(v.rotate.Value(), c.rotate);
  }
  EXPECT_DOUBLE_EQ(setting->FindKeyTimeByValue(Grey(100), ColorValuePair(), 0).Value(), 8.0);
  // One level off is no match, and -1 is the answer for no key found.
  EXPECT_DOUBLE_EQ(setting->FindKeyTimeByValue(Grey(101), ColorValuePair(), 0).Value(), -1.0);

  // Offsets add angles and clamp channels; the keys keep their own switch.
  EXPECT_TRUE(setting->OffsetAllKeyValue(Grey(100, true, 10.0)));
  const ColorValuePair shifted = setting->GetValue(TimeKey(6.0));
  // The key at 6.0 held 255, so adding 100 is clamped instead of wrapping round to 99.
  EXPECT_EQ(Channels(shifted.start), "255,255,255,255");
  EXPECT_DOUBLE_EQ(shifted.rotate.Value(), 100.0);
  EXPECT_FALSE(shifted.changingGradual);

  // Without keys again, the constant value it had before the first key shows.
  EXPECT_TRUE(setting->RemoveAllKeyTime());
  EXPECT_TRUE(setting->GetValue(TimeKey(4.0)) == ColorValuePair());
  // With no keys and the default constant, neither call has anything to change, and both say so by
  // returning false.
  EXPECT_FALSE(setting->OffsetAllKeyValue(Grey(1)));
  EXPECT_FALSE(setting->Reset());
}

TEST(ColorValuePairSettingTest, KeysShareAMicrosecondSlotAndReadKeysNeverReplaceHeldOnes) {
  auto setting = ColorValuePairSettingMake();
  // Key times are rounded to the nearest microsecond: 1.0001 and 1.0004 ms both become 1000 and
  // share a key, while 1.0006 ms becomes 1001 and gets its own.
  AddKey(*setting, 1.0001, Grey(10), INTERPOLATION_LINEAR);
  setting->SetKeyTime(TimeKey(1.0004));
  EXPECT_EQ(setting->GetAllKeyTime().size(), 1u);
  setting->SetKeyTime(TimeKey(1.0006));
  EXPECT_EQ(setting->GetAllKeyTime().size(), 2u);

  auto held = ColorValuePairSettingMake<SimpleDynamicSetting>();
  held->SetKeyTime(TimeKey(0.0));
  EXPECT_EQ(held->GetKeyValue(TimeKey(0.0)).intp, INTERPOLATION_HOLD);

  // A keyed form read into a setting with keys adds only the keys whose slots are free.
  auto source = ColorValuePairSettingMake();
  AddKey(*source, 1.0, Grey(99), INTERPOLATION_LINEAR);
  AddKey(*source, 5.0, Grey(50), INTERPOLATION_LINEAR);
  // The source's key at 1.0 falls in the slot already taken by 1.0001, so grey 10 stays. Its key
  // at 5.0 finds a free slot and makes the third key.
  setting->Unserialize(*Parse(Json(*source)));
  EXPECT_EQ(setting->GetAllKeyTime().size(), 3u);
  EXPECT_EQ(setting->GetValue(TimeKey(1.0)).start.r, 10);
  EXPECT_EQ(setting->GetValue(TimeKey(5.0)).start.r, 50);

  // A linear setting copies the keys of a held one but reports that the kinds differ.
  auto copy = ColorValuePairSettingMake();
  EXPECT_FALSE(copy->Copy(held));
  EXPECT_EQ(copy->GetAllKeyTime().size(), 1u);
  // Unlike reading JSON, copying replaces the keys: the one taken from the held setting at 0.0 is
  // gone, or the texts would differ.
  EXPECT_TRUE(copy->Copy(source));
  EXPECT_EQ(Json(*copy), Json(*source));
}

}  // namespace
