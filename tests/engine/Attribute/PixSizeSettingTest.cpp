// Size settings: the keep flag travels with every comparison, blend and clamp; presets of one
// value; the lenient value reader.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SettingTestUtil.h"
#include "plugin_base/LinearDynamicSetting.h"

namespace {

using settingtest::Json;
using settingtest::Parse;
using settingtest::SerializationMessage;
using settingtest::ToText;

// A default PixSize is 0.5x0.5 with the keep flag set, which the fallback checks below rely on.
// The 5 ms duration matters as well: the preset test expects it back as a length.
template <template <typename> class S = LinearDynamicSetting>
std::shared_ptr<S<PixSize>> PixSizeSettingMake(PixSize value = PixSize(), std::shared_ptr<const PixSize> minValue = nullptr,
                                 std::shared_ptr<const PixSize> maxValue = nullptr) {
  auto setting = std::make_shared<S<PixSize>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(5.0), value, minValue, maxValue,
                                              nullptr, nullptr);
  setting->SetBaseInfo("size", "Size", "");
  return setting;
}

// Placing the key comes before the value and kind, which are both looked up by its time.
void AddPixSizeKey(SimpleDynamicSetting<PixSize>& setting, double timeMs, PixSize value, SettingInterpolationType kind) {
  setting.SetKeyTime(TimeKey(timeMs));
  setting.SetValue(TimeKey(timeMs), value);
  setting.SetInterpolationType(TimeKey(timeMs), kind);
}

// The flag is spelled out next to the size, so a text comparison fails when the numbers agree but
// the flag does not.
std::string Text(const PixSize& s) {
  return std::to_string(s.w) + "x" + std::to_string(s.h) + (s.keep ? " keep" : " free");
}

// The flag is taken from the second value whatever t is, even at t = 0 where the size is still the
// first one. The factor is not limited to 0..1: at t = 2 the width is 10 + 10 * 2 = 30 and the
// height 10 + 20 * 2 = 50, and at t = -1 the height goes down to -10.
TEST(PixSizeSettingTest, TweenTakesTheKeepFlagOfTheLaterValueAndExtrapolates) {
  struct Case {
    PixSize a;
    PixSize b;
    float t;
    const char* expected;
  };
  const Case cases[] = {
      {PixSize(0, 0, true), PixSize(100, 50, false), 0.5f, "50.000000x25.000000 free"},
      {PixSize(0, 0, true), PixSize(100, 50, false), 0.0f, "0.000000x0.000000 free"},
      {PixSize(10, 10, false), PixSize(20, 30, true), 2.0f, "30.000000x50.000000 keep"},
      {PixSize(10, 10, false), PixSize(20, 30, true), -1.0f, "0.000000x-10.000000 keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(Text(TweenFunc<PixSize>(c.a, c.b, c.t)), c.expected);
  }
  // At t = 1 the sum is taken in single precision: a far smaller start leaves a trace.
  EXPECT_EQ(TweenFunc<PixSize>(PixSize(1e8f, 0, true), PixSize(1.0f, 0, true), 1.0f).w, (1.0f - 1e8f) + 1e8f);
}

TEST(PixSizeSettingTest, EqualityIncludesKeepAndAClampReplacesTheWholeValue) {
  auto setting = PixSizeSettingMake<EffectSetting>(PixSize(1, 2, true), std::make_shared<const PixSize>(1, 1, false));
  EXPECT_EQ(setting->GetValueType(), SETTING_VALUE_PIXSIZE);
  // Only the flag differs from the stored 1x2, and that alone counts as a change and takes the
  // setting off its default.
  EXPECT_TRUE(setting->SetValue(TimeKey(0.0), PixSize(1, 2, false)));
  EXPECT_FALSE(setting->IsDefault());

  // One side under the minimum of 1x1 is accepted, and the value passes through unclamped. The
  // minimum applies once both sides are below it, and then its own flag replaces the caller's,
  // turning keep into free.
  EXPECT_TRUE(setting->IsValidValue(PixSize(0.5f, 2, true)));
  EXPECT_EQ(Text(setting->GetValidValue(PixSize(0.5f, 2, true))), "0.500000x2.000000 keep");
  EXPECT_FALSE(setting->IsValidValue(PixSize(0.5f, 0.5f, true)));
  EXPECT_EQ(Text(setting->GetValidValue(PixSize(0.5f, 0.5f, true))), "1.000000x1.000000 free");
}

// The two keys carry opposite flags, so each result shows which key supplied it. Before the first
// key its value is returned unblended and stays free. At time 1 a blend with fraction 0 begins:
// the size is still 2x2 but the flag already comes from the key at 3.
TEST(PixSizeSettingTest, AnInterpolatedSizeCarriesTheNextKeysFlagFromTheEarlierKeyOn) {
  auto setting = PixSizeSettingMake();
  // With no keys present, the key value asked for reports linear interpolation.
  EXPECT_EQ(setting->GetKeyValue(TimeKey(1.0)).intp, INTERPOLATION_LINEAR);
  AddPixSizeKey(*setting, 1.0, PixSize(2, 2, false), INTERPOLATION_LINEAR);
  AddPixSizeKey(*setting, 3.0, PixSize(4, 6, true), INTERPOLATION_LINEAR);
  struct Case {
    double timeMs;
    const char* linear;
    const char* held;  // the first key's kind set to hold
  };
  const Case cases[] = {
      {0.5, "2.000000x2.000000 free", "2.000000x2.000000 free"},
      {1.0, "2.000000x2.000000 keep", "2.000000x2.000000 free"},
      {2.0, "3.000000x4.000000 keep", "2.000000x2.000000 free"},
      {3.0, "4.000000x6.000000 keep", "4.000000x6.000000 keep"},
      {4.0, "4.000000x6.000000 keep", "4.000000x6.000000 keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeMs);
    EXPECT_EQ(Text(setting->GetValue(TimeKey(c.timeMs))), c.linear);
  }
  // Hold on the first key stops the blend, so the size and the free flag both last until the key
  // at 3 takes over.
  setting->SetInterpolationType(TimeKey(1.0), INTERPOLATION_HOLD);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeMs);
    EXPECT_EQ(Text(setting->GetValue(TimeKey(c.timeMs))), c.held);
  }

  // Offsets keep each key's own flag.
  EXPECT_TRUE(setting->OffsetAllKeyValue(PixSize(0.5f, 0.5f, false)));
  // The offset is passed with a free flag, yet the key at 3 still reads as keep: 4 + 0.5 and 6 +
  // 0.5 change the size alone.
  EXPECT_EQ(Text(setting->GetValue(TimeKey(3.0))), "4.500000x6.500000 keep");
  EXPECT_FALSE(PixSizeSettingMake()->OffsetAllKeyValue(PixSize(0.5f, 0.5f, false)));
}

// A missing flag is read as keep, but a flag of the wrong type rejects the whole value: "keep":1
// discards the good width and height as well. The fallback is 0.5x0.5 keep and not the setting's
// own default, which is free.
TEST(PixSizeSettingTest, JsonKeepsTheFlagAndReadsAnIncompleteValueAsTheDefaultSize) {
  // Both numbers are exact in binary, so they are written to JSON without rounding digits.
  auto setting = PixSizeSettingMake<EffectSetting>(PixSize(0.25f, 0.375f, false));
  auto doc = Parse(Json(*setting));
  EXPECT_EQ(ToText((*doc)["constantValue"]), R"({"w":0.25,"h":0.375,"keep":false})");

  struct Case {
    const char* json;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"w":0.25,"h":0.375})", "0.250000x0.375000 keep"},
      {R"({"w":3})", "0.500000x0.500000 keep"},
      {R"({"w":1,"h":2,"keep":1})", "0.500000x0.500000 keep"},
      {"7", "0.500000x0.500000 keep"},
  };
  // The document and the setting are reused, with each row overwriting the constant before the
  // read.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    (*doc)["constantValue"].CopyFrom(*Parse(c.json), doc->GetAllocator());
    setting->Unserialize(*doc);
    EXPECT_EQ(Text(setting->GetValue(TimeKey(0.0))), c.expected);
  }
}

// The same setting class must write a single value although it has keys, and read back either a
// value or a request for a length.
TEST(PixSizeSettingTest, SingleValuePresetsWriteTheConstantAndReadAValueOrALength) {
  auto setting = PixSizeSettingMake();
  AddPixSizeKey(*setting, 1.0, PixSize(2, 2, false), INTERPOLATION_LINEAR);
  rapidjson::Document doc;
  PresetInfo info;
  info.start = TimeKey(-3.0);
  // The preset has to be a JSON object beforehand, since the call adds a member to it.
  rapidjson::Value preset(rapidjson::kObjectType);
  EXPECT_TRUE(setting->SingleValuePresetSerialize(doc, info, preset));
  // The key of 2x2 is not written; the constant beneath the keys is. The start time in the info is
  // also reset, from -3 to 0.
  EXPECT_EQ(ToText(preset), R"({"constantValue":{"w":0.5,"h":0.5,"keep":true}})");
  EXPECT_DOUBLE_EQ(info.start.Value(), 0.0);

  auto target = PixSizeSettingMake();
  TimeKey start(2.0);
  TimeKey length(0.0);
  // True means a value was read. The flag is absent from the text, so it becomes keep.
  EXPECT_TRUE(target->SingleValuePresetUnserialize(*Parse(R"({"constantValue":{"w":2,"h":3}})"), start, length));
  EXPECT_EQ(Text(target->GetValue(TimeKey(0.0))), "2.000000x3.000000 keep");

  start = TimeKey(2.0);
  // With a fixed duration of 0 and no constant, the call returns false and fills the two output
  // times instead: the start goes from 2 back to 0 and the length becomes the setting's duration
  // of 5.
  EXPECT_FALSE(target->SingleValuePresetUnserialize(*Parse(R"({"fixed_duration":0})"), start, length));
  EXPECT_DOUBLE_EQ(start.Value(), 0.0);
  EXPECT_DOUBLE_EQ(length.Value(), 5.0);

  // An object with neither member raises an error, and the check after it shows that the value
  // read earlier survives.
  EXPECT_EQ(SerializationMessage([&] { target->SingleValuePresetUnserialize(*Parse("{}"), start, length); }),
            "value has none values");
  EXPECT_EQ(Text(target->GetValue(TimeKey(0.0))), "2.000000x3.000000 keep");
}

}  // namespace
