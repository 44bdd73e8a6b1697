// The keyframed colour setting the shapes, borders and shadows use: channel blends, hold keys,
// a key moved onto an occupied one, cuts and shifts, and presets in milliseconds.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "Attribute/BlockAttribute/AttributePreset.h"
#include "Base/SerializationBase.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "plugin_base/PresetInfo.h"

namespace {

using Colour = LinearDynamicSetting<ColorValue>;

// Each call gives a fresh setting with no keys, whose constant is opaque black. Times are in
// milliseconds, so the default duration is 10 s; a test that places keys later than that passes a
// longer one.
std::shared_ptr<Colour> Make(double durationMs = 10000) {
  auto s = std::make_shared<Colour>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(durationMs), ColorValue(0, 0, 0, 255), nullptr,
                                    nullptr, nullptr, nullptr);
  s->SetBaseInfo("shape-line-color", "", "");
  return s;
}

// Adds one complete key. SetKeyTime has to come first: on a setting without keys, SetValue would
// only change the constant. The type is a plain int cast to the enum, so tests can pass bare
// numbers.
void Key(Colour& s, double ms, ColorValue c, int type = 240) {
  s.SetKeyTime(TimeKey(ms));
  s.SetValue(TimeKey(ms), c);
  s.SetInterpolationType(TimeKey(ms), static_cast<SettingInterpolationType>(type));
}

TEST(ColorKeyframeTest, ChannelsBlendAndHoldKeysHold) {
  auto s = Make();
  s->SetValue(TimeKey(0.0), ColorValue(9, 9, 9, 9));
  EXPECT_FALSE(s->HasKeyTime());  // an unkeyed setting only changes its constant
  Key(*s, 0, ColorValue(0, 0, 0, 255));
  Key(*s, 2000, ColorValue(255, 255, 255, 255));
  ColorValue mid = s->GetValue(TimeKey(1000.0));
  // Halfway between 0 and 255 is 127.5, and the fraction is dropped, not rounded up.
  EXPECT_EQ(mid.r, 127);
  EXPECT_EQ(mid.a, 255);
  // Outside the keys nothing is extrapolated: the first key's value holds before it and the last
  // key's after it.
  EXPECT_EQ(s->GetValue(TimeKey(-500.0)).r, 0);
  EXPECT_EQ(s->GetValue(TimeKey(9000.0)).r, 255);
  s->SetInterpolationType(TimeKey(0.0), INTERPOLATION_HOLD);
  // With hold on the key at 0 there is no blend at all: 1 ms before the next key the value is
  // still the old one, and it jumps exactly at 2000.
  EXPECT_EQ(s->GetValue(TimeKey(1999.0)).r, 0);
  EXPECT_EQ(s->GetValue(TimeKey(2000.0)).r, 255);

  auto alpha = Make();
  Key(*alpha, 0, ColorValue(0, 0, 0, 0));
  Key(*alpha, 4000, ColorValue(0, 0, 0, 255));
  // Alpha blends like the other channels: a quarter of the way to 255 is 63.75, cut to 63.
  EXPECT_EQ(alpha->GetValue(TimeKey(1000.0)).a, 63);

  // A value set between keys makes a key of the kind in force there.
  s->SetInterpolationType(TimeKey(0.0), static_cast<SettingInterpolationType>(245));
  s->SetValue(TimeKey(1000.0), ColorValue(1, 2, 3, 4));
  EXPECT_EQ(s->GetInterpolationType(TimeKey(1000.0)), 245);
  // The size is not the number of keys, which is three by now.
  EXPECT_EQ(s->GetInterpolationTypeVec().size(), 32u);
}

TEST(ColorKeyframeTest, AKeyMovedOntoAnotherLandsBesideIt) {
  auto s = Make();
  Key(*s, 1000, ColorValue(10, 0, 0, 255));
  Key(*s, 3000, ColorValue(30, 0, 0, 255));
  // Both keys survive the move; the moved one stops less than 0.002 ms short of the occupied time.
  EXPECT_TRUE(s->MoveKeyTime(TimeKey(1000.0), TimeKey(3000.0)));
  const auto times = s->GetAllKeyTime();
  ASSERT_EQ(times.size(), 2u);
  EXPECT_LT(times[0].Value(), 3000.0);  // came from before: settles just before
  EXPECT_NEAR(times[0].Value(), 3000.0, 0.002);
  EXPECT_EQ(s->GetValue(TimeKey(3000.0)).r, 30);  // the occupant is unchanged
  // There is no key at 5000, so nothing can be moved and the call reports false.
  EXPECT_FALSE(s->MoveKeyTime(TimeKey(5000.0), TimeKey(6000.0)));
}

TEST(ColorKeyframeTest, CutsKeepTheRangeAndShiftIt) {
  auto s = Make();
  Key(*s, 1000, ColorValue(10, 0, 0, 255));
  Key(*s, 3000, ColorValue(30, 0, 0, 255));
  Key(*s, 5000, ColorValue(50, 0, 0, 255));
  // Read before the cut, because the cut rewrites the key times. Halfway between 10 and 30 it is
  // about 20.
  const ColorValue atTwo = s->GetValue(TimeKey(2000.0));
  // Both ends of the range fall between keys, so each gets a key with the blended value there.
  // With the one at 3000 that makes 2000, 3000 and 4000, which shift back by 2000; the keys at
  // 1000 and 5000 are gone.
  s->CutKeyTime(TimeKey(2000.0), TimeKey(4000.0));
  const auto times = s->GetAllKeyTime();
  ASSERT_EQ(times.size(), 3u);
  EXPECT_NEAR(times[0].Value(), 0, 1e-6);
  EXPECT_NEAR(times[1].Value(), 1000, 1e-6);
  EXPECT_NEAR(times[2].Value(), 2000, 1e-6);
  EXPECT_EQ(s->GetValue(TimeKey(0.0)).r, atTwo.r);

  auto after = Make();
  Key(*after, 5000, ColorValue(50, 0, 0, 255));
  // The only key lies behind the range, so no key remains, but the colour it gave inside the range
  // lives on as the constant.
  after->CutKeyTime(TimeKey(2000.0), TimeKey(4000.0));
  EXPECT_FALSE(after->HasKeyTime());
  EXPECT_EQ(after->GetValue(TimeKey(0.0)).r, 50);
}

TEST(ColorKeyframeTest, PresetsInMilliseconds) {
  auto s = Make();
  Key(*s, 0, ColorValue(0, 0, 0, 255));
  Key(*s, 2000, ColorValue(200, 0, 0, 255));
  Key(*s, 6000, ColorValue(100, 0, 0, 255));
  rapidjson::Document doc;
  PresetInfo single;
  rapidjson::Value constant = s->PresetSerialize(doc, single);
  EXPECT_TRUE(constant.HasMember("constantValue"));

  PresetInfo fixed{TimeKey(1000.0), true, TimeKey(4000.0), TimeKey(2999.6)};
  rapidjson::Value keyed = s->PresetSerialize(doc, fixed);
  ASSERT_TRUE(keyed.HasMember("fixed_duration"));
  // Rounded to the nearest: cutting off 2999.6 would give 2999.
  EXPECT_EQ(keyed["fixed_duration"].GetInt64(), 3000);  // whole milliseconds
  ASSERT_TRUE(keyed.HasMember("values"));
  const auto& values = keyed["values"].GetArray();
  // Only the key at 2000 lies within 1000 to 4000; the other two entries stand for the ends of the
  // range. Times are written unshifted, so the first is 1000 and not 0.
  ASSERT_EQ(values.Size(), 3u);
  EXPECT_DOUBLE_EQ(values[0]["time"].GetDouble(), 1000);
  EXPECT_DOUBLE_EQ(values[2]["time"].GetDouble(), 4000);

  // Replayed over 10 s to 16 s: keys at 1, 2 and 4 s become 10, 12 and 16 s.
  doc.Parse(R"({"fixed_duration": 3000, "values": [
      {"time": 1000, "intp": 240, "value": {"r": 1, "g": 0, "b": 0, "a": 255, "ha": true}},
      {"time": 2000, "intp": 240, "value": {"r": 2, "g": 0, "b": 0, "a": 255, "ha": true}},
      {"time": 4000, "intp": 240, "value": {"r": 4, "g": 0, "b": 0, "a": 255, "ha": true}}]})");
  auto target = Make(20000);
  Key(*target, 500, ColorValue(5, 0, 0, 255));
  // The 3000 ms preset is stretched over 6000 ms, a factor of 2, counted from its first key: 10000
  // + (2000 - 1000) * 2 = 12000. The key at 500 lies before the range and stays, hence four keys
  // and checks starting at index 1.
  target->PresetUnserialize(doc, TimeKey(10000.0), TimeKey(16000.0));
  auto times = target->GetAllKeyTime();
  ASSERT_EQ(times.size(), 4u);
  EXPECT_NEAR(times[1].Value(), 10000, 1e-6);
  EXPECT_NEAR(times[2].Value(), 12000, 1e-6);
  EXPECT_NEAR(times[3].Value(), 16000, 1e-6);
  // Without a range the preset's own length: 10, 11 and 13 s.
  auto own = Make(20000);
  // An end time of 0 stands for no range, so the factor is 1 and the spacing of the keys is kept.
  own->PresetUnserialize(doc, TimeKey(10000.0), TimeKey(0.0));
  times = own->GetAllKeyTime();
  ASSERT_EQ(times.size(), 3u);
  EXPECT_NEAR(times[1].Value(), 11000, 1e-6);
  EXPECT_NEAR(times[2].Value(), 13000, 1e-6);

  // A preset with neither form changes nothing and throws before doing so.
  doc.Parse(R"({"other": 1})");
  EXPECT_THROW(target->PresetUnserialize(doc, TimeKey(0.0), TimeKey(0.0)), SerializationException);
  EXPECT_EQ(target->GetAllKeyTime().size(), 4u);
}

TEST(ColorKeyframeTest, JsonReadsItsErrors) {
  auto s = Make();
  rapidjson::Document doc;
  doc.Parse("[]");
  // Both a document that is not an object and an object without the expected members are refused.
  EXPECT_THROW(s->Unserialize(doc), SerializationException);
  doc.Parse("{}");
  EXPECT_THROW(s->Unserialize(doc), SerializationException);
  Key(*s, 1000, ColorValue(1, 2, 3, 4));
  rapidjson::Value json = s->Serialize(doc);
  auto back = Make();
  back->Unserialize(json);
  // A fresh setting is opaque black, so a blue of 3 and an alpha of 4 can only have come from the
  // JSON.
  EXPECT_EQ(back->GetValue(TimeKey(1000.0)).b, 3);
  EXPECT_EQ(back->GetValue(TimeKey(1000.0)).a, 4);
}

}  // namespace
