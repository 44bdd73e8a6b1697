/*
 * Checks how a keyed setting is written as a preset and how a preset is laid over a time range of
 * another setting. The tests build their settings with MakeKeyed, then either turn them into JSON
 * through Preset or feed them JSON through Apply, and compare text, key times and values. A preset
 * has two forms: a lone constantValue, or a fixed_duration with a list of keys whose times are
 * mapped onto the target range. The valid range is 0 to 10000 ms and the constant is 0.5
 * throughout, so the expected numbers rest on both.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Attribute/BlockAttribute/AttributePreset.h"
#include "SettingTestUtil.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "plugin_base/SimpleDynamicSetting.h"

namespace {

using settingtest::Json;
using settingtest::Parse;
using settingtest::SerializationMessage;
using settingtest::ToText;

// Builds a setting with one key per pair. An empty list leaves it without keys, so it stays at the
// constant 0.5.
template <typename S = SimpleDynamicSetting<float>>
std::shared_ptr<S> MakeKeyed(std::vector<std::pair<double, float>> keys) {
  auto s = std::make_shared<S>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10000.0), 0.5f, nullptr, nullptr, nullptr,
                               nullptr);
  s->SetBaseInfo("level", "", "");
  for (const auto& [time, value] : keys) {
    // The key must exist before its value is set: on a setting without keys SetValue changes the
    // constant, and the first test would no longer read 0.5.
    s->SetKeyTime(TimeKey(time));
    s->SetValue(TimeKey(time), value);
  }
  return s;
}

// The info is taken by mutable reference because writing a preset may correct its start and end,
// which the range test reads afterwards.
std::string Preset(EffectSettingBase& setting, PresetInfo& info) {
  rapidjson::Document doc;
  return ToText(setting.PresetSerialize(doc, info));
}

// The fixed flag picks the form: false writes only the constant, true writes the duration and the
// keys.
PresetInfo KeyframedPresetRange(double start, double end, bool fixed, double duration) {
  PresetInfo info;
  info.start = start;
  info.end = end;
  info.isFixedDuration = fixed;
  info.duration = duration;
  return info;
}

// Gives false when the preset is malformed. The AttributePreset lives only for the duration of the
// call.
bool Apply(EffectSettingBase& setting, const std::string& json, double start, double end) {
  AttributePreset preset;
  preset.SetValue(*Parse(json));
  return setting.ApplyPreset(&preset, start, end);
}

TEST(KeyframedPresetTest, SingleValueFormWritesOnlyTheConstantValueEvenWithKeys) {
  auto setting = MakeKeyed({{1000.0, 1.0f}, {3000.0, 3.0f}});
  PresetInfo info = KeyframedPresetRange(0.0, 5000.0, false, 5000.0);
  EXPECT_EQ(Preset(*setting, info), R"({"constantValue":0.5})");
}

TEST(KeyframedPresetTest, KeyedFormWritesWholeMillisecondsAndKeysAtBothEndsOfTheRange) {
  auto held = MakeKeyed({{1000.0, 1.0f}, {4000.0, 4.0f}});
  // Neither end of 2000 to 3000 has a key, so both are sampled. A held setting still has the value
  // of the key at 1000 there, hence 1.0 twice.
  PresetInfo info = KeyframedPresetRange(2000.0, 3000.0, true, 2500.4);
  EXPECT_EQ(Preset(*held, info),
            R"({"fixed_duration":2500,"values":[{"time":2000.0,"intp":0,"value":1.0},)"
            R"({"time":3000.0,"intp":0,"value":1.0}]})");
  info.duration = 2500.5;  // halves away from zero, no longer stretched to whole seconds
  EXPECT_NE(Preset(*held, info).find(R"("fixed_duration":2501)"), std::string::npos);

  // The linear setting is a third of the way from 1.0 to 4.0 at 2000 and two thirds at 3000, so
  // the sampled ends are 2.0 and 3.0.
  auto linear = MakeKeyed<LinearDynamicSetting<float>>({{1000.0, 1.0f}, {4000.0, 4.0f}});
  info = KeyframedPresetRange(2000.0, 3000.0, true, 1000.0);
  EXPECT_EQ(Preset(*linear, info),
            R"({"fixed_duration":1000,"values":[{"time":2000.0,"intp":240,"value":2.0},)"
            R"({"time":3000.0,"intp":240,"value":3.0}]})");

  // Without keys the values member is left out rather than written as an empty list.
  auto empty = MakeKeyed({});
  EXPECT_EQ(Preset(*empty, info), R"({"fixed_duration":1000})");
}

TEST(KeyframedPresetTest, RangeStartIsMovedIntoTheValidRangeAndTheCallerSeesIt) {
  auto setting = MakeKeyed({{1000.0, 1.0f}});
  PresetInfo info = KeyframedPresetRange(-300.0, 500.0, true, 800.0);
  Preset(*setting, info);
  EXPECT_DOUBLE_EQ(info.start.Value(), 0.0);
  info = KeyframedPresetRange(20000.0, 100.0, true, 0.0);
  Preset(*setting, info);
  EXPECT_DOUBLE_EQ(info.start.Value(), 10000.0);
  EXPECT_DOUBLE_EQ(info.end.Value(), 10000.0);  // an end before the start becomes the valid end
}

TEST(KeyframedPresetTest, SingleValueAppliedBetweenKeysAddsAKeyWithTheKindInForce) {
  auto setting = MakeKeyed<LinearDynamicSetting<float>>({{1000.0, 1.0f}, {3000.0, 3.0f}});
  // This kind governs the segment from 1000 to 3000, so a key put in at 2000 has to inherit it.
  setting->SetInterpolationType(1000.0, INTERPOLATION_QUAD_IN);
  ASSERT_TRUE(Apply(*setting, R"({"constantValue":9.0})", 2000.0, 2000.0));
  EXPECT_EQ(settingtest::KeyTimes(*setting), (std::vector<double>{1000.0, 2000.0, 3000.0}));
  EXPECT_EQ(setting->GetInterpolationType(2000.0), INTERPOLATION_QUAD_IN);
  EXPECT_FLOAT_EQ(setting->GetValue(2000.0), 9.0f);

  // With no keys there is nothing to insert between: the constant is replaced and the setting
  // stays unkeyed.
  auto constant = MakeKeyed({});
  ASSERT_TRUE(Apply(*constant, R"({"constantValue":9.0})", 2000.0, 2000.0));
  EXPECT_FALSE(constant->HasKeyTime());
  EXPECT_FLOAT_EQ(constant->GetValue(0.0), 9.0f);
}

TEST(KeyframedPresetTest, KeyedPresetReplacesTheKeysOfTheTargetRange) {
  const char* preset =
      R"({"fixed_duration":4000,"values":[{"time":10000.0,"intp":0,"value":10.0},)"
      R"({"time":11000.0,"intp":240,"value":11.0},{"time":14000.0,"intp":0,"value":14.0}]})";
  // The preset spans 10000 to 14000, as long as the target, so its keys only shift: 11000 lands on
  // 3000. The old keys at 4000 and 6000 go, as the range includes its end, while 1000 and 7000 lie
  // outside and stay.
  auto setting = MakeKeyed({{1000.0, 1.0f}, {4000.0, 4.0f}, {6000.0, 6.0f}, {7000.0, 7.0f}});
  ASSERT_TRUE(Apply(*setting, preset, 2000.0, 6000.0));
  EXPECT_EQ(settingtest::KeyTimes(*setting), (std::vector<double>{1000.0, 2000.0, 3000.0, 6000.0, 7000.0}));
  EXPECT_FLOAT_EQ(setting->GetValue(3000.0), 11.0f);
  EXPECT_EQ(setting->GetInterpolationType(3000.0), INTERPOLATION_LINEAR);
  EXPECT_FLOAT_EQ(setting->GetValue(6000.0), 14.0f);

  // An end not after the start takes the preset's own length; a length of 0 the valid range.
  auto own = MakeKeyed({});
  // The end 0 lies before the start 1000, so the range becomes 1000 to 3000, and keys only 1 ms
  // apart are stretched to its two ends.
  ASSERT_TRUE(Apply(*own, R"({"fixed_duration":2000,"values":[{"time":0.0,"intp":0,"value":1.0},)"
                          R"({"time":1.0,"intp":0,"value":2.0}]})",
                    1000.0, 0.0));
  EXPECT_EQ(settingtest::KeyTimes(*own), (std::vector<double>{1000.0, 3000.0}));
  auto whole = MakeKeyed({{5000.0, 5.0f}});
  // With length 0 the start of 4000 is ignored too, and the old key at 5000 falls inside the
  // replaced range.
  ASSERT_TRUE(Apply(*whole, R"({"fixed_duration":0,"values":[{"time":0.0,"intp":0,"value":1.0},)"
                            R"({"time":1.0,"intp":0,"value":2.0}]})",
                    4000.0, 0.0));
  EXPECT_EQ(settingtest::KeyTimes(*whole), (std::vector<double>{0.0, 10000.0}));
}

TEST(KeyframedPresetTest, APresetOfOneKeyAppliesItsValueAcrossTheRange) {
  auto setting = MakeKeyed<LinearDynamicSetting<float>>({{1000.0, 1.0f}, {3000.0, 3.0f}, {8000.0, 8.0f}});
  // One key has no span to scale, so its time 5000 and the length 500 play no part; 7.0 is put at
  // both ends of the range.
  ASSERT_TRUE(Apply(*setting, R"({"fixed_duration":500,"values":[{"time":5000.0,"intp":240,"value":7.0}]})",
                    2000.0, 4000.0));
  EXPECT_EQ(settingtest::KeyTimes(*setting), (std::vector<double>{1000.0, 2000.0, 4000.0, 8000.0}));
  EXPECT_FLOAT_EQ(setting->GetValue(2000.0), 7.0f);
  EXPECT_FLOAT_EQ(setting->GetValue(3000.0), 7.0f);
  EXPECT_FLOAT_EQ(setting->GetValue(4000.0), 7.0f);
}

TEST(KeyframedPresetTest, AMalformedPresetIsRefusedBeforeAnyKeyIsRemoved) {
  struct Case {
    const char* preset;
    const char* message;
  };
  const Case cases[] = {
      {R"({"other":1})", "value has none values"},
      {R"({"fixed_duration":"long"})", "value has none values"},
      {R"({"fixed_duration":1000})", "value has none values"},
      {R"({"fixed_duration":1000,"values":{}})", "points is not array"},
      {R"({"fixed_duration":1000,"values":[{"time":0.0,"intp":0,"value":1.0},3]})", "value is not obj"},
      {R"({"fixed_duration":1000,"values":[{"time":0.0,"value":1.0}]})", "value lost key information id: level"},
      {R"({"fixed_duration":1000,"values":[{"time":0.0,"intp":0,"value":"x"}]})", "value is not a number"},
      {R"({"constantValue":"x"})", "value is not a number"},
      {R"([1,2])", "value is not object, id: level"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    auto setting = MakeKeyed({{1000.0, 1.0f}, {2000.0, 2.0f}});
    const std::string before = Json(*setting);
    // The direct call yields the reason and Apply the plain false. The row with a good first key
    // and a bad second one needs the whole list checked before the setting is touched.
    auto doc = Parse(c.preset);
    EXPECT_EQ(SerializationMessage([&] { setting->PresetUnserialize(*doc, 0.0, 5000.0); }), c.message);
    EXPECT_FALSE(Apply(*setting, c.preset, 0.0, 5000.0));
    EXPECT_EQ(Json(*setting), before);
  }
}

TEST(KeyframedPresetTest, AnEmptyKeyListClearsTheRangeAndAddsNothing) {
  auto setting = MakeKeyed({{1000.0, 1.0f}, {2000.0, 2.0f}, {9000.0, 9.0f}});
  ASSERT_TRUE(Apply(*setting, R"({"fixed_duration":1000,"values":[]})", 500.0, 2500.0));
  EXPECT_EQ(settingtest::KeyTimes(*setting), (std::vector<double>{9000.0}));
}

TEST(KeyframedPresetTest, APresetTakenFromOneRangeReplaysOnAnother) {
  auto source = MakeKeyed<LinearDynamicSetting<float>>({{0.0, 0.0f}, {2000.0, 4.0f}});
  // The caller owns the returned preset. Its ends are sampled at 500 and 1500, giving 1.0 and 3.0,
  // and are later stretched over twice the time.
  std::unique_ptr<AttributePreset> preset(source->CreatePreset(KeyframedPresetRange(500.0, 1500.0, true, 1000.0)));
  EXPECT_DOUBLE_EQ(preset->GetValue()["fixed_duration"].GetDouble(), 1000.0);
  auto target = MakeKeyed<LinearDynamicSetting<float>>({});
  ASSERT_TRUE(target->ApplyPreset(preset.get(), 6000.0, 8000.0));
  EXPECT_EQ(settingtest::KeyTimes(*target), (std::vector<double>{6000.0, 8000.0}));
  EXPECT_FLOAT_EQ(target->GetValue(6000.0), 1.0f);
  EXPECT_FLOAT_EQ(target->GetValue(7000.0), 2.0f);
  EXPECT_FLOAT_EQ(target->GetValue(8000.0), 3.0f);
}

}  // namespace
