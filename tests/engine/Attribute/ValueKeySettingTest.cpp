// Keyframable numbers (opacity, amounts, transform values): tolerant bounds and equality, the
// exact arithmetic of the blend, clamped blends over unclamped keys, and the JSON number form.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SettingTestUtil.h"
#include "plugin_base/LinearDynamicSetting.h"

namespace {

using settingtest::Json;
using settingtest::Parse;
using settingtest::ToText;

using ValueKeySettingBound = std::shared_ptr<const ValueKey>;

// The two optional bounds are shared pointers, and a null one means no limit on that side. The
// setting starts without keys at a constant 0.5, so a test that needs blending has to add keys
// itself.
std::shared_ptr<LinearDynamicSetting<ValueKey>> ValueKeySettingMake(ValueKeySettingBound minValue = nullptr, ValueKeySettingBound maxValue = nullptr) {
  auto setting = std::make_shared<LinearDynamicSetting<ValueKey>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(3.0),
                                                                  ValueKey(0.5), minValue, maxValue, nullptr, nullptr);
  setting->SetBaseInfo("amount", "Amount", "");
  return setting;
}

// The key is placed first and the value is then set at the same time. On a setting that has no key
// yet, SetValue alone changes the constant instead.
void AddKey(LinearDynamicSetting<ValueKey>& setting, double timeMs, double value) {
  setting.SetKeyTime(TimeKey(timeMs));
  setting.SetValue(TimeKey(timeMs), ValueKey(value));
}

TEST(ValueKeySettingTest, TheBlendIsTheDifferenceTimesTheFloatFractionPlusTheStart) {
  struct Case {
    double a;
    double b;
    float t;
    double expected;
  };
  // The results are compared exactly, so the order of the arithmetic counts. The fraction 0.1f
  // widens to 0.10000000149011612, and (0.1 - 0.7) * 1 + 0.7 gives 0.09999999999999998 rather than
  // 0.1. The last two rows show that the fraction is not limited to 0..1: 10 * 2 + 10 is 30 and 10
  // * -1 + 10 is 0.
  const Case cases[] = {
      {0.0, 1.0, 0.1f, 0.10000000149011612}, {0.0, 1.0, 0.0f, 0.0},   {0.7, 0.1, 1.0f, 0.09999999999999998},
      {10.0, 20.0, 2.0f, 30.0},               {10.0, 20.0, -1.0f, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " to " + std::to_string(c.b));
    const ValueKey r = TweenFunc<ValueKey>(ValueKey(c.a), ValueKey(c.b), c.t);
    EXPECT_EQ(r.Value(), c.expected);
    EXPECT_EQ(r.Epsilon(), 1e-9);
  }

  auto setting = ValueKeySettingMake();
  AddKey(*setting, 0.0, 0.0);
  AddKey(*setting, 3.0, 3.0);
  // One third as a float is slightly too large, and multiplied by the difference of 3 it gives
  // 1.0000000298023224. At the key times themselves the results are exact.
  EXPECT_EQ(setting->GetValue(TimeKey(1.0)).Value(), 1.0000000298023224);
  EXPECT_EQ(setting->GetValue(TimeKey(0.0)).Value(), 0.0);
  EXPECT_EQ(setting->GetValue(TimeKey(3.0)).Value(), 3.0);
}

TEST(ValueKeySettingTest, BoundsForgiveLessThanTheToleranceAndNullBoundsNeverLimit) {
  auto valueForm = std::make_shared<LinearDynamicSetting<ValueKey>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(3.0), 1.0,
                                                                    ValueKey(0.0), ValueKey(1.0), ValueKey(0.01),
                                                                    nullptr);
  ASSERT_NE(valueForm->MinValue(), nullptr);
  ASSERT_NE(valueForm->MaxValue(), nullptr);
  ASSERT_NE(valueForm->Precision(), nullptr);
  EXPECT_DOUBLE_EQ(valueForm->Precision()->Value(), 0.01);

  struct Case {
    double value;
    bool valid;
    double clamped;
  };
  // The bounds are 0 and 1 with a tolerance of 1e-9. A value outside by 5e-10 counts as valid and
  // comes back unchanged, not snapped to the bound; one outside by 1e-6 is invalid and is replaced
  // by the bound.
  const Case cases[] = {{-5e-10, true, -5e-10}, {-1e-6, false, 0.0}, {1.0 + 5e-10, true, 1.0 + 5e-10}, {2.0, false, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(valueForm->IsValidValue(ValueKey(c.value)), c.valid);
    EXPECT_EQ(valueForm->GetValidValue(ValueKey(c.value)).Value(), c.clamped);
  }

  auto open = ValueKeySettingMake();
  EXPECT_TRUE(open->IsValidValue(ValueKey(-1e300)));
  EXPECT_EQ(open->GetValidValue(ValueKey(1e300)).Value(), 1e300);
  // The constant path compares with the tolerance: 0.5 + 5e-10 is no change.
  EXPECT_FALSE(open->SetValue(TimeKey(0.0), ValueKey(0.5 + 5e-10)));
  // The refused value leaves no trace: the stored number is still exactly 0.5.
  EXPECT_EQ(open->GetValue(TimeKey(0.0)).Value(), 0.5);
}

TEST(ValueKeySettingTest, BlendsAreClampedButKeysReadFromJsonAreNot) {
  auto setting = std::make_shared<LinearDynamicSetting<ValueKey>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(2.0),
                                                                  ValueKey(0.0), nullptr,
                                                                  std::make_shared<const ValueKey>(5.0), nullptr,
                                                                  nullptr);
  setting->SetBaseInfo("amount", "Amount", "");
  // The keys are grafted onto the setting's own JSON, so the other fields that reading needs are
  // already there. The array belongs to another document, hence the deep copy into this document's
  // allocator.
  auto json = Parse(Json(*setting));
  auto keys = Parse(R"([{"time":0.0,"intp":240,"value":0.0},{"time":1.0,"intp":240,"value":10}])");
  (*json).AddMember("values", rapidjson::Value(*keys, json->GetAllocator()), json->GetAllocator());
  setting->Unserialize(*json);
  // Only the maximum of 5 is set, and the second key holds 10. A quarter of the way gives 2.5;
  // three quarters would give 7.5 and is clamped to 5.
  EXPECT_DOUBLE_EQ(setting->GetValue(TimeKey(0.25)).Value(), 2.5);
  EXPECT_DOUBLE_EQ(setting->GetValue(TimeKey(0.75)).Value(), 5.0);
  // On a key, and after the last one, the key's own value is returned without clamping, so the
  // curve can jump from 5 to 10 on reaching the key.
  EXPECT_DOUBLE_EQ(setting->GetValue(TimeKey(1.0)).Value(), 10.0);
  EXPECT_DOUBLE_EQ(setting->GetValue(TimeKey(2.0)).Value(), 10.0);
  // A read value carries the working tolerance, and a whole number reads as well as a fraction.
  EXPECT_EQ(setting->GetValue(TimeKey(2.0)).Epsilon(), 1e-9);
  EXPECT_EQ(ToText((*Parse(Json(*setting)))["values"][1]["value"]), "10.0");
}

TEST(ValueKeySettingTest, OffsetsClampKeysAndLeaveAConstantSettingAlone) {
  auto setting = ValueKeySettingMake(nullptr, std::make_shared<const ValueKey>(10.0));
  // Without keys there is nothing to offset, so the call reports false and the constant stays at
  // 0.5.
  EXPECT_FALSE(setting->OffsetAllKeyValue(ValueKey(2.0)));
  EXPECT_EQ(setting->GetValue(TimeKey(0.0)).Value(), 0.5);
  AddKey(*setting, 0.0, 4.0);
  AddKey(*setting, 3.0, 9.0);
  // Each key is moved and then clamped to the maximum of 10: 4 + 2 gives 6, while 9 + 2 would be
  // 11 and stops at 10.
  EXPECT_TRUE(setting->OffsetAllKeyValue(ValueKey(2.0)));
  EXPECT_EQ(setting->GetValue(TimeKey(0.0)).Value(), 6.0);
  EXPECT_EQ(setting->GetValue(TimeKey(3.0)).Value(), 10.0);

  // A clone shares the bound objects; a copy from another value type takes the base only.
  auto clone = std::dynamic_pointer_cast<LinearDynamicSetting<ValueKey>>(setting->Clone(nullptr));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->MaxValue(), setting->MaxValue());
  EXPECT_EQ(Json(*clone), Json(*setting));
  auto other = std::make_shared<LinearDynamicSetting<float>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(3.0), 7.0f, nullptr,
                                                             nullptr, nullptr, nullptr);
  other->SetBaseInfo("other", "Other", "");
  // A false result does not mean that nothing changed. The id has already been taken from the
  // other setting, while the keys, and so the 10 at time 3, are still this setting's own.
  EXPECT_FALSE(setting->Copy(other));
  EXPECT_EQ(setting->GetId(), "other");
  EXPECT_EQ(setting->GetValue(TimeKey(3.0)).Value(), 10.0);
}

}  // namespace
