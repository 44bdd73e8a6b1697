// Interpolating whole-number settings (a blur level, say): blends truncate toward zero, offsets
// clamp, clones share their bounds.

#include <gtest/gtest.h>

#include <memory>

#include "plugin_base/LinearDynamicSetting.h"

namespace {

std::shared_ptr<LinearDynamicSetting<int>> IntSettingMake(int value, int minValue, int maxValue) {
  auto setting = std::make_shared<LinearDynamicSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10.0), value,
                                                             minValue, maxValue, 1, nullptr);
  setting->SetBaseInfo("BackgroundBlurLevel", "Blur", "");
  return setting;
}

void AddKey(LinearDynamicSetting<int>& setting, double timeMs, int value, SettingInterpolationType kind) {
  setting.SetKeyTime(TimeKey(timeMs));
  setting.SetValue(TimeKey(timeMs), value);
  setting.SetInterpolationType(TimeKey(timeMs), kind);
}

TEST(IntSettingTest, BlendsBetweenKeysTruncateTowardZero) {
  struct Case {
    const char* name;
    int from;
    int to;
    double timeMs;  // keys at 0 and 10
    int expected;
  };
  const Case cases[] = {
      {"rising at 3", 1, 5, 3.0, 2},      {"rising at 9.9", 1, 5, 9.9, 4},    {"rising at the last key", 1, 5, 10.0, 5},
      {"falling at 3", 5, 1, 3.0, 3},     {"negative at 5", -3, 0, 5.0, -1},  {"first key at 0", -3, 0, 0.0, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto setting = IntSettingMake(0, -10, 10);
    AddKey(*setting, 0.0, c.from, INTERPOLATION_LINEAR);
    AddKey(*setting, 10.0, c.to, INTERPOLATION_LINEAR);
    EXPECT_EQ(setting->GetValue(TimeKey(c.timeMs)), c.expected);
    setting->SetInterpolationType(TimeKey(0.0), INTERPOLATION_HOLD);
    EXPECT_EQ(setting->GetValue(TimeKey(c.timeMs)), c.timeMs < 10.0 ? c.from : c.to);
  }
}

TEST(IntSettingTest, OffsetsClampEveryKeyAndClonesShareTheBounds) {
  auto setting = IntSettingMake(1, 1, 5);
  EXPECT_FALSE(setting->OffsetAllKeyValue(2));
  EXPECT_EQ(setting->GetValue(TimeKey(0.0)), 1);
  AddKey(*setting, 0.0, 4, INTERPOLATION_LINEAR);
  AddKey(*setting, 10.0, 5, INTERPOLATION_LINEAR);
  EXPECT_TRUE(setting->OffsetAllKeyValue(2));
  EXPECT_EQ(setting->GetValue(TimeKey(0.0)), 5);
  EXPECT_EQ(setting->GetValue(TimeKey(10.0)), 5);

  auto clone = std::dynamic_pointer_cast<LinearDynamicSetting<int>>(setting->Clone(nullptr));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->MinValue(), setting->MinValue());
  EXPECT_EQ(clone->MaxValue(), setting->MaxValue());
  EXPECT_EQ(clone->Precision(), setting->Precision());
  EXPECT_EQ(clone->GetAllKeyTime().size(), 2u);
}

}  // namespace
