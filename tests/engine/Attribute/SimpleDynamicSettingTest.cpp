// Keyframed settings whose value holds from one key to the next.

#include "plugin_base/SimpleDynamicSetting.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "SettingTestUtil.h"

namespace {

std::shared_ptr<SimpleDynamicSetting<bool>> MakeBool(bool value = false) {
  auto setting =
      std::make_shared<SimpleDynamicSetting<bool>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10000.0), value, nullptr);
  setting->SetBaseInfo("switch", "", "");
  return setting;
}

std::shared_ptr<SimpleDynamicSetting<int>> SimpleDynamicSettingMakeInt(int value = 0) {
  auto setting =
      std::make_shared<SimpleDynamicSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10000.0), value, nullptr);
  setting->SetBaseInfo("choice", "", "");
  return setting;
}

// Keys at 1000 ms (first) and 3000 ms (second).
template <typename S, typename V>
void AddKeys(S& setting, const V& first, const V& second) {
  setting.SetKeyTime(TimeKey(1000.0));
  setting.SetValue(TimeKey(1000.0), first);
  setting.SetKeyTime(TimeKey(3000.0));
  setting.SetValue(TimeKey(3000.0), second);
}

TEST(SimpleDynamicSettingTest, WithoutKeysItIsItsConstantValue) {
  auto setting = MakeBool(true);
  EXPECT_TRUE(setting->IsDynamic());
  EXPECT_TRUE(setting->GetValue(TimeKey(5000.0)));
  EXPECT_EQ(setting->GetKeyValue(TimeKey(5.0)).intp, INTERPOLATION_HOLD);
  EXPECT_FALSE(setting->SetValue(TimeKey(0.0), true));
  EXPECT_TRUE(setting->SetValue(TimeKey(0.0), false));
  EXPECT_FALSE(setting->HasKeyTime());  // SetValue never makes the first key
  EXPECT_FALSE(setting->RemoveAllKeyTime());
  EXPECT_DOUBLE_EQ(setting->FindKeyTimeByValue(false, false, 0).Value(), -1.0);
}

TEST(SimpleDynamicSettingTest, ValueHoldsFromEachKeyUntilTheNext) {
  auto setting = MakeBool();
  AddKeys(*setting, true, false);
  struct Case {
    double time;
    bool value;
  };
  const Case cases[] = {{500.0, true}, {1000.0, true}, {2999.0, true}, {3000.0, false}, {20000.0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(setting->GetValue(TimeKey(c.time)), c.value);
  }
  EXPECT_DOUBLE_EQ(setting->FindKeyTimeByValue(false, false, 0).Value(), 3000.0);
  EXPECT_DOUBLE_EQ(setting->FindKeyTimeByValue(true, false, 0).Value(), 1000.0);
}

TEST(SimpleDynamicSettingTest, KindBeforeTheFirstKeyIsTheDefaultKind) {
  auto setting = SimpleDynamicSettingMakeInt();
  AddKeys(*setting, 1, 2);
  setting->SetInterpolationType(TimeKey(1000.0), INTERPOLATION_QUAD_IN);
  EXPECT_EQ(setting->GetInterpolationType(TimeKey(500.0)), INTERPOLATION_HOLD);
  EXPECT_EQ(setting->GetInterpolationType(TimeKey(2000.0)), INTERPOLATION_QUAD_IN);
  // Any kind is stored, but a held setting only ever holds.
  EXPECT_EQ(setting->GetValue(TimeKey(2000.0)), 1);
  EXPECT_EQ(setting->GetInterpolationTypeVec(), std::vector<SettingInterpolationType>{INTERPOLATION_HOLD});
}

TEST(SimpleDynamicSettingTest, SetValueBetweenKeysAddsAKeyWithTheKindBeforeIt) {
  auto setting = SimpleDynamicSettingMakeInt();
  AddKeys(*setting, 1, 3);
  setting->SetInterpolationType(TimeKey(1000.0), INTERPOLATION_SINE_IN);
  EXPECT_TRUE(setting->SetValue(TimeKey(2000.0), 2));
  EXPECT_EQ(settingtest::KeyTimes(*setting), (std::vector<double>{1000.0, 2000.0, 3000.0}));
  EXPECT_EQ(setting->GetKeyValue(TimeKey(2000.0)).intp, INTERPOLATION_SINE_IN);
  // The same microsecond changes the key that is there.
  EXPECT_TRUE(setting->SetValue(TimeKey(1000.0004), 9));
  EXPECT_EQ(setting->GetValue(TimeKey(1000.0)), 9);
  EXPECT_EQ(settingtest::KeyTimes(*setting).size(), 3u);
}

TEST(SimpleDynamicSettingTest, KeyedSetValueClampsTimeAndValue) {
  auto setting = std::make_shared<SimpleDynamicSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(5000.0), 0,
                                                             std::make_shared<const int>(0),
                                                             std::make_shared<const int>(2), nullptr, nullptr);
  setting->SetKeyTime(TimeKey(1000.0));
  EXPECT_TRUE(setting->SetValue(TimeKey(7000.0), 9));
  EXPECT_EQ(settingtest::KeyTimes(*setting), (std::vector<double>{1000.0, 5000.0}));
  EXPECT_EQ(setting->GetValue(TimeKey(5000.0)), 2);
}

TEST(SimpleDynamicSettingTest, SetKeyTimeAtAnExistingKeyChangesNothing) {
  auto setting = SimpleDynamicSettingMakeInt();
  AddKeys(*setting, 4, 5);
  const std::string before = settingtest::Json(*setting);
  EXPECT_TRUE(setting->SetKeyTime(TimeKey(3000.0)));
  EXPECT_EQ(settingtest::Json(*setting), before);
  EXPECT_TRUE(setting->SetKeyTime(TimeKey(4000.0)));
  EXPECT_EQ(setting->GetValue(TimeKey(4000.0)), 5);
}

TEST(SimpleDynamicSettingTest, MovedKeyNeverReplacesAnotherAndLandsBesideItOnItsOwnSide) {
  struct Case {
    const char* name;
    double from;
    double to;
    std::vector<double> times;
  };
  const Case cases[] = {
      {"later onto a key", 1000.0, 3000.0, {2999.999, 3000.0}},
      {"earlier onto a key", 3000.0, 1000.0, {1000.0, 1000.001}},
      {"later onto a key just above its mark", 1000.0, 3000.0004, {2999.999, 3000.0}},
      {"into a free slot", 1000.0, 2000.5, {2000.5, 3000.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto setting = SimpleDynamicSettingMakeInt();
    AddKeys(*setting, 1, 3);
    EXPECT_TRUE(setting->MoveKeyTime(TimeKey(c.from), TimeKey(c.to)));
    const auto times = settingtest::KeyTimes(*setting);
    ASSERT_EQ(times.size(), c.times.size());
    for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], c.times[i], 1e-9);
  }
}

TEST(SimpleDynamicSettingTest, MovedKeyStepsPastARowOfOccupiedSlots) {
  auto setting = SimpleDynamicSettingMakeInt();
  // Keys in three neighbouring microsecond slots and one far before them.
  for (double t : {1000.0, 5000.0, 5000.001, 5000.002}) {
    setting->SetKeyTime(TimeKey(t));
  }
  setting->SetValue(TimeKey(1000.0), 7);
  EXPECT_TRUE(setting->MoveKeyTime(TimeKey(1000.0), TimeKey(5000.002)));
  const auto times = settingtest::KeyTimes(*setting);
  ASSERT_EQ(times.size(), 4u);
  EXPECT_NEAR(times[0], 4999.999, 1e-9);
  EXPECT_EQ(setting->GetValue(TimeKey(4999.999)), 7);
  // Moving onto the next slot of the key's own: back where it was.
  EXPECT_TRUE(setting->MoveKeyTime(TimeKey(4999.999), TimeKey(5000.0)));
  EXPECT_NEAR(settingtest::KeyTimes(*setting)[0], 4999.999, 1e-9);
  EXPECT_FALSE(setting->MoveKeyTime(TimeKey(1234.0), TimeKey(10.0)));
}

TEST(SimpleDynamicSettingTest, RemovingKeysReturnsToTheConstantValue) {
  auto setting = SimpleDynamicSettingMakeInt(5);
  AddKeys(*setting, 1, 2);
  EXPECT_FALSE(setting->RemoveKeyTime(TimeKey(2000.0)));
  EXPECT_TRUE(setting->RemoveKeyTime(TimeKey(1000.0)));
  EXPECT_TRUE(setting->RemoveAllKeyTime());
  EXPECT_EQ(setting->GetValue(TimeKey(3000.0)), 5);
  EXPECT_FALSE(setting->RemoveAllKeyTime());
}

TEST(SimpleDynamicSettingTest, SetInterpolationTypeReportsOnlyAChange) {
  auto setting = SimpleDynamicSettingMakeInt();
  AddKeys(*setting, 1, 2);
  EXPECT_FALSE(setting->SetInterpolationType(TimeKey(1000.0), INTERPOLATION_HOLD));
  EXPECT_TRUE(setting->SetInterpolationType(TimeKey(1000.0), static_cast<SettingInterpolationType>(7)));
  EXPECT_FALSE(setting->SetInterpolationType(TimeKey(2000.0), INTERPOLATION_LINEAR));
}

TEST(SimpleDynamicSettingTest, ResetDropsTheKeysAndRestoresTheDefault) {
  auto setting = SimpleDynamicSettingMakeInt(5);
  EXPECT_FALSE(setting->Reset());
  AddKeys(*setting, 1, 2);
  EXPECT_FALSE(setting->IsDefault());
  EXPECT_TRUE(setting->Reset());
  EXPECT_TRUE(setting->IsDefault());
  EXPECT_FALSE(setting->HasKeyTime());
}

TEST(SimpleDynamicSettingTest, CopyTakesKeysOnlyFromAKeyframedSource) {
  auto source = SimpleDynamicSettingMakeInt(3);
  AddKeys(*source, 1, 2);
  auto target = SimpleDynamicSettingMakeInt();
  target->SetKeyTime(TimeKey(500.0));
  EXPECT_TRUE(target->Copy(source));
  EXPECT_EQ(settingtest::KeyTimes(*target), (std::vector<double>{1000.0, 3000.0}));

  auto constant = std::make_shared<EffectSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10000.0), 8, nullptr,
                                                       nullptr, nullptr, nullptr);
  EXPECT_FALSE(target->Copy(constant));
  EXPECT_EQ(settingtest::KeyTimes(*target), (std::vector<double>{1000.0, 3000.0}));
}

TEST(SimpleDynamicSettingTest, JsonOfAKeyedBoolSetting) {
  auto setting = MakeBool(false);
  AddKeys(*setting, true, false);
  auto doc = settingtest::Parse(settingtest::Json(*setting));
  EXPECT_EQ(settingtest::ToText((*doc)["values"]),
            R"([{"time":1000.0,"intp":0,"value":true},{"time":3000.0,"intp":0,"value":false}])");
  EXPECT_EQ(settingtest::ToText((*doc)["EffectSetting"]["constantValue"]), "false");

  auto constant = MakeBool(true);
  auto constantDoc = settingtest::Parse(settingtest::Json(*constant));
  EXPECT_FALSE(constantDoc->HasMember("values"));
}

TEST(SimpleDynamicSettingTest, ReadKeysJoinTheKeysAlreadyHeldAndTheFirstOfASlotWins) {
  auto setting = SimpleDynamicSettingMakeInt();
  setting->SetKeyTime(TimeKey(500.0));
  auto doc = settingtest::Parse(settingtest::Json(*SimpleDynamicSettingMakeInt()));
  auto& allocator = doc->GetAllocator();
  rapidjson::Value values(rapidjson::kArrayType);
  for (auto [time, value] : {std::pair{1000.0, 1}, std::pair{1000.0002, 2}, std::pair{500.0, 3}}) {
    rapidjson::Value key(rapidjson::kObjectType);
    key.AddMember("time", time, allocator);
    key.AddMember("intp", 240, allocator);
    key.AddMember("value", value, allocator);
    values.PushBack(key, allocator);
  }
  doc->AddMember("values", values, allocator);
  setting->Unserialize(*doc);
  EXPECT_EQ(settingtest::KeyTimes(*setting), (std::vector<double>{500.0, 1000.0}));
  EXPECT_EQ(setting->GetValue(TimeKey(1000.0)), 1);
  EXPECT_EQ(setting->GetValue(TimeKey(500.0)), 0);
  EXPECT_EQ(setting->GetKeyValue(TimeKey(1000.0)).intp, INTERPOLATION_LINEAR);
}

}  // namespace
