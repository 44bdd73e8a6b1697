// Interpolating settings: the value between two keys follows the earlier key's kind.

#include "plugin_base/LinearDynamicSetting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "SettingTestUtil.h"

namespace {

// Null bounds mean no limit on that side. The constant starts at T(0) and there are no keys until
// AddKey puts them in.
template <typename T>
std::shared_ptr<LinearDynamicSetting<T>> LinearDynamicSettingMake(std::shared_ptr<const T> minValue = nullptr,
                                              std::shared_ptr<const T> maxValue = nullptr,
                                              double durationMs = 5000.0) {
  auto setting = std::make_shared<LinearDynamicSetting<T>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(durationMs), T(0),
                                                           minValue, maxValue, nullptr, nullptr);
  setting->SetBaseInfo("amount", "", "");
  return setting;
}

// Creates the key, then fills it. The kind is set explicitly because a key put inside an existing
// segment takes over the kind of that segment.
template <typename T>
void AddKey(LinearDynamicSetting<T>& setting, double timeMs, T value, SettingInterpolationType kind) {
  setting.SetKeyTime(TimeKey(timeMs));
  setting.SetValue(TimeKey(timeMs), value);
  setting.SetInterpolationType(TimeKey(timeMs), kind);
}

// One row feeds both the float and the int test. The int column is the same eased fraction times
// 100, cut toward zero: SINE_IN at 0.3 gives 1.0899 of 10, so 10.899 of 100, stored as 10. Values
// below 0 or above the later key are real overshoot of the back and elastic curves.
struct EaseCase {
  const char* name;
  SettingInterpolationType kind;
  double timeMs;        // between keys at 0 ms and 1000 ms
  float floatValue;     // keys 0 and 10
  int intValue;         // keys 0 and 100
};

// Expected values from the standard easing equations, evaluated in double and blended in float.
const EaseCase kEaseCases[] = {
    {"HOLD at 0.7", INTERPOLATION_HOLD, 700.0, 0.0f, 0},
    {"LINEAR at 0.3", INTERPOLATION_LINEAR, 300.0, 3.0f, 30},
    {"LINEAR at 0.7", INTERPOLATION_LINEAR, 700.0, 7.0f, 70},
    {"unknown kind 7 is linear", static_cast<SettingInterpolationType>(7), 300.0, 3.0f, 30},
    {"SINE_IN at 0.3", INTERPOLATION_SINE_IN, 300.0, 1.0899348258972168f, 10},
    {"SINE_IN at 0.7", INTERPOLATION_SINE_IN, 700.0, 5.460094928741455f, 54},
    {"SINE_OUT at 0.3", INTERPOLATION_SINE_OUT, 300.0, 4.539905071258545f, 45},
    {"SINE_OUT at 0.7", INTERPOLATION_SINE_OUT, 700.0, 8.910065650939941f, 89},
    {"SINE_IN_OUT at 0.3", INTERPOLATION_SINE_IN_OUT, 300.0, 2.0610737800598145f, 20},
    {"SINE_IN_OUT at 0.7", INTERPOLATION_SINE_IN_OUT, 700.0, 7.9389262199401855f, 79},
    {"QUAD_IN at 0.3", INTERPOLATION_QUAD_IN, 300.0, 0.9000000357627869f, 9},
    {"QUAD_IN at 0.7", INTERPOLATION_QUAD_IN, 700.0, 4.900000095367432f, 49},
    {"QUAD_OUT at 0.3", INTERPOLATION_QUAD_OUT, 300.0, 5.099999904632568f, 51},
    {"QUAD_OUT at 0.7", INTERPOLATION_QUAD_OUT, 700.0, 9.100000381469727f, 91},
    {"QUAD_IN_OUT at 0.3", INTERPOLATION_QUAD_IN_OUT, 300.0, 1.8000000715255737f, 18},
    {"QUAD_IN_OUT at 0.7", INTERPOLATION_QUAD_IN_OUT, 700.0, 8.199999809265137f, 82},
    {"CUBIC_IN at 0.3", INTERPOLATION_CUBIC_IN, 300.0, 0.27000001072883606f, 2},
    {"CUBIC_IN at 0.7", INTERPOLATION_CUBIC_IN, 700.0, 3.429999828338623f, 34},
    {"CUBIC_OUT at 0.3", INTERPOLATION_CUBIC_OUT, 300.0, 6.570000171661377f, 65},
    {"CUBIC_OUT at 0.7", INTERPOLATION_CUBIC_OUT, 700.0, 9.729999542236328f, 97},
    {"CUBIC_IN_OUT at 0.3", INTERPOLATION_CUBIC_IN_OUT, 300.0, 1.0800000429153442f, 10},
    {"CUBIC_IN_OUT at 0.7", INTERPOLATION_CUBIC_IN_OUT, 700.0, 8.920000076293945f, 89},
    {"QUART_IN at 0.3", INTERPOLATION_QUART_IN, 300.0, 0.08100000023841858f, 0},
    {"QUART_IN at 0.7", INTERPOLATION_QUART_IN, 700.0, 2.4010000228881836f, 24},
    {"QUART_OUT at 0.3", INTERPOLATION_QUART_OUT, 300.0, 7.598999977111816f, 75},
    {"QUART_OUT at 0.7", INTERPOLATION_QUART_OUT, 700.0, 9.919000625610352f, 99},
    {"QUART_IN_OUT at 0.3", INTERPOLATION_QUART_IN_OUT, 300.0, 0.6480000019073486f, 6},
    {"QUART_IN_OUT at 0.7", INTERPOLATION_QUART_IN_OUT, 700.0, 9.351999282836914f, 93},
    {"QUINT_IN at 0.3", INTERPOLATION_QUINT_IN, 300.0, 0.024300001561641693f, 0},
    {"QUINT_IN at 0.7", INTERPOLATION_QUINT_IN, 700.0, 1.6807000637054443f, 16},
    {"QUINT_OUT at 0.3", INTERPOLATION_QUINT_OUT, 300.0, 8.319299697875977f, 83},
    {"QUINT_OUT at 0.7", INTERPOLATION_QUINT_OUT, 700.0, 9.975699424743652f, 99},
    {"QUINT_IN_OUT at 0.3", INTERPOLATION_QUINT_IN_OUT, 300.0, 0.3888000249862671f, 3},
    {"QUINT_IN_OUT at 0.7", INTERPOLATION_QUINT_IN_OUT, 700.0, 9.611200332641602f, 96},
    {"EXPO_IN at 0.3", INTERPOLATION_EXPO_IN, 300.0, 0.078125f, 0},
    {"EXPO_IN at 0.7", INTERPOLATION_EXPO_IN, 700.0, 1.25f, 12},
    {"EXPO_OUT at 0.3", INTERPOLATION_EXPO_OUT, 300.0, 8.75f, 87},
    {"EXPO_OUT at 0.7", INTERPOLATION_EXPO_OUT, 700.0, 9.921875f, 99},
    {"EXPO_IN_OUT at 0.3", INTERPOLATION_EXPO_IN_OUT, 300.0, 0.3125f, 3},
    {"EXPO_IN_OUT at 0.7", INTERPOLATION_EXPO_IN_OUT, 700.0, 9.6875f, 96},
    {"CIRC_IN at 0.3", INTERPOLATION_CIRC_IN, 300.0, 0.46060797572135925f, 4},
    {"CIRC_IN at 0.7", INTERPOLATION_CIRC_IN, 700.0, 2.858571767807007f, 28},
    {"CIRC_OUT at 0.3", INTERPOLATION_CIRC_OUT, 300.0, 7.141428470611572f, 71},
    {"CIRC_OUT at 0.7", INTERPOLATION_CIRC_OUT, 700.0, 9.539392471313477f, 95},
    {"CIRC_IN_OUT at 0.3", INTERPOLATION_CIRC_IN_OUT, 300.0, 1.0f, 10},
    {"CIRC_IN_OUT at 0.7", INTERPOLATION_CIRC_IN_OUT, 700.0, 9.0f, 90},
    {"BACK_IN at 0.3", INTERPOLATION_BACK_IN, 300.0, -0.8019953966140747f, -8},
    {"BACK_IN at 0.7", INTERPOLATION_BACK_IN, 700.0, 0.9286773800849915f, 9},
    {"BACK_OUT at 0.3", INTERPOLATION_BACK_OUT, 300.0, 9.071322441101074f, 90},
    {"BACK_OUT at 0.7", INTERPOLATION_BACK_OUT, 700.0, 10.801996231079102f, 108},
    {"BACK_IN_OUT at 0.3", INTERPOLATION_BACK_IN_OUT, 300.0, -0.788334846496582f, -7},
    {"BACK_IN_OUT at 0.7", INTERPOLATION_BACK_IN_OUT, 700.0, 10.788334846496582f, 107},
    {"ELASTIC_IN at 0.3", INTERPOLATION_ELASTIC_IN, 300.0, -0.0390625f, 0},
    {"ELASTIC_IN at 0.7", INTERPOLATION_ELASTIC_IN, 700.0, 1.25f, 12},
    {"ELASTIC_OUT at 0.3", INTERPOLATION_ELASTIC_OUT, 300.0, 8.75f, 87},
    {"ELASTIC_OUT at 0.7", INTERPOLATION_ELASTIC_OUT, 700.0, 10.0390625f, 100},
    {"ELASTIC_IN_OUT at 0.3", INTERPOLATION_ELASTIC_IN_OUT, 300.0, 0.23938888311386108f, 2},
    {"ELASTIC_IN_OUT at 0.7", INTERPOLATION_ELASTIC_IN_OUT, 700.0, 9.760610580444336f, 97},
    {"BOUNCE_IN at 0.3", INTERPOLATION_BOUNCE_IN, 300.0, 0.6937500238418579f, 6},
    {"BOUNCE_IN at 0.7", INTERPOLATION_BOUNCE_IN, 700.0, 3.1937501430511475f, 31},
    {"BOUNCE_OUT at 0.3", INTERPOLATION_BOUNCE_OUT, 300.0, 6.806250095367432f, 68},
    {"BOUNCE_OUT at 0.7", INTERPOLATION_BOUNCE_OUT, 700.0, 9.30625057220459f, 93},
    {"BOUNCE_IN_OUT at 0.3", INTERPOLATION_BOUNCE_IN_OUT, 300.0, 0.45000001788139343f, 4},
    {"BOUNCE_IN_OUT at 0.7", INTERPOLATION_BOUNCE_IN_OUT, 700.0, 9.550000190734863f, 95},
};

// Holds no state of its own; the row arrives through GetParam, and each TEST_P below runs once per
// row.
class EaseTable : public ::testing::TestWithParam<EaseCase> {};

TEST_P(EaseTable, FloatSettingBlendsTheEasedFractionInSinglePrecision) {
  const auto& c = GetParam();
  auto setting = LinearDynamicSettingMake<float>();
  // The kind under test sits on the earlier key because that key governs the segment. The LINEAR
  // of the later key must not affect the result.
  AddKey(*setting, 0.0, 0.0f, c.kind);
  AddKey(*setting, 1000.0, 10.0f, INTERPOLATION_LINEAR);
  EXPECT_FLOAT_EQ(setting->GetValue(TimeKey(c.timeMs)), c.floatValue);
  // Between keys the record carries the kind of the earlier key unchanged, even the unknown 7 that
  // is blended as linear.
  EXPECT_EQ(setting->GetKeyValue(TimeKey(c.timeMs)).intp, c.kind);
}

// Truncation differs from both rounding and floor. BACK_IN_OUT at 0.7 gives 107.88 and must be
// 107, not 108; ELASTIC_IN at 0.3 gives about -0.39 and must be 0, not -1.
TEST_P(EaseTable, IntSettingTruncatesTheBlendTowardZero) {
  const auto& c = GetParam();
  auto setting = LinearDynamicSettingMake<int>();
  AddKey(*setting, 0.0, 0, c.kind);
  AddKey(*setting, 1000.0, 100, INTERPOLATION_LINEAR);
  EXPECT_EQ(setting->GetValue(TimeKey(c.timeMs)), c.intValue);
}

// Uses only the kind of the row, not its time. At 1000 the fraction is 0 and the curve has to
// start at 4; 2000 is already the second key, so its own value 8 applies.
TEST_P(EaseTable, EveryKindStartsAtTheEarlierKeyValue) {
  const auto& c = GetParam();
  auto setting = LinearDynamicSettingMake<float>();
  AddKey(*setting, 1000.0, 4.0f, c.kind);
  AddKey(*setting, 2000.0, 8.0f, INTERPOLATION_LINEAR);
  EXPECT_FLOAT_EQ(setting->GetValue(TimeKey(1000.0)), 4.0f);
  EXPECT_FLOAT_EQ(setting->GetValue(TimeKey(2000.0)), 8.0f);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, EaseTable, ::testing::ValuesIn(kEaseCases),
                         [](const ::testing::TestParamInfo<EaseCase>& info) {
                           std::string name = info.param.name;
                           // Test names may hold only letters, digits and underscores, so "HOLD at
                           // 0.7" becomes HOLD_at_0_7. Row names must still differ after this,
                           // since duplicate names are rejected. The cast matters because isalnum
                           // is undefined for negative char values.
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST(LinearDynamicSettingTest, WithoutKeysItIsTheConstantValueWithTheLinearKind) {
  auto setting = LinearDynamicSettingMake<float>();
  // Without keys the time is irrelevant: the value set at 0 is the constant and is read back at
  // 1234.
  setting->SetValue(TimeKey(0.0), 2.5f);
  auto record = setting->GetKeyValue(TimeKey(1234.0));
  EXPECT_EQ(record.intp, INTERPOLATION_LINEAR);
  EXPECT_FLOAT_EQ(record.value, 2.5f);
  EXPECT_EQ(setting->GetDefaultInterpolationType(), INTERPOLATION_LINEAR);
}

TEST(LinearDynamicSettingTest, OutsideTheKeysTheNearestKeyHoldsAndTimeIsClampedFirst) {
  auto setting = LinearDynamicSettingMake<float>();
  AddKey(*setting, 1000.0, 0.0f, INTERPOLATION_LINEAR);
  AddKey(*setting, 3000.0, 10.0f, INTERPOLATION_LINEAR);
  EXPECT_FLOAT_EQ(setting->GetValue(TimeKey(2000.0)), 5.0f);
  EXPECT_FLOAT_EQ(setting->GetValue(TimeKey(500.0)), 0.0f);
  EXPECT_FLOAT_EQ(setting->GetValue(TimeKey(4000.0)), 10.0f);
  // 7000 is beyond the duration of 5000, so it is first brought back to 5000, which still lies
  // after the last key.
  EXPECT_FLOAT_EQ(setting->GetValue(TimeKey(7000.0)), 10.0f);
  // HOLD turns the segment into a step: 2999 still has the earlier value and the change comes
  // exactly at the key at 3000.
  setting->SetInterpolationType(TimeKey(1000.0), INTERPOLATION_HOLD);
  EXPECT_FLOAT_EQ(setting->GetValue(TimeKey(2999.0)), 0.0f);
  EXPECT_FLOAT_EQ(setting->GetValue(TimeKey(3000.0)), 10.0f);
}

TEST(LinearDynamicSettingTest, ThirdOfASegmentIsTheFloatThird) {
  auto setting = LinearDynamicSettingMake<float>();
  AddKey(*setting, 0.0, 0.0f, INTERPOLATION_LINEAR);
  AddKey(*setting, 3000.0, 1.0f, INTERPOLATION_LINEAR);
  // An exact comparison on purpose of precision: 1000 / 3000 has to end up as the float nearest to
  // one third, with no last-bit error from the blend.
  EXPECT_EQ(setting->GetValue(TimeKey(1000.0)), 0.33333334f);
}

TEST(LinearDynamicSettingTest, IntKeysBlendWithTruncation) {
  auto setting = LinearDynamicSettingMake<int>();
  AddKey(*setting, 0.0, 0, INTERPOLATION_LINEAR);
  AddKey(*setting, 4000.0, 10, INTERPOLATION_LINEAR);
  // A quarter of 10 is 2.5 and gives 2; three quarters is 7.5 and gives 7.
  EXPECT_EQ(setting->GetValue(TimeKey(1000.0)), 2);
  EXPECT_EQ(setting->GetValue(TimeKey(3000.0)), 7);
  // The finished blend is truncated, not the step added to the start: -10 plus 2.5 is -7.5, which
  // goes to -7, where floor would give -8.
  EXPECT_EQ(TweenFunc<int>(-10, 0, 0.25f), -7);
  EXPECT_EQ(TweenFunc<int>(10, 0, 0.25f), 7);
  // The float third is slightly above 1/3, and three times it must not slip below 1, as truncation
  // would then give 0.
  EXPECT_EQ(TweenFunc<int>(0, 3, static_cast<float>(1.0 / 3.0)), 1);
}

// Keys at the ends of the int range (and an easing's overshoot past them) blend without the
// difference or the result leaving the range.
TEST(LinearDynamicSettingTest, IntKeysAtTheEndsOfTheRangeStayInIt) {
  const int lowest = std::numeric_limits<int>::min();
  const int highest = std::numeric_limits<int>::max();
  struct Case {
    int a, b;
    float t;
    int expected;
  };
  // From lowest to highest the difference does not fit an int, and the midpoint of -0.5 truncates
  // to 0. Fractions of 1.5 and -0.5 imitate overshoot and must stop at the nearest end of the
  // range. A start of 7 must survive exactly at fraction 0 despite the huge other end.
  const Case cases[] = {
      {7, lowest, 0.0f, 7},           {7, lowest, 1.0f, lowest},
      {lowest, highest, 0.0f, lowest}, {lowest, highest, 0.5f, 0},
      {lowest, highest, 1.0f, highest}, {highest, lowest, 1.0f, lowest},
      {0, highest, 1.5f, highest},     {0, lowest, 1.5f, lowest},
      {highest, 0, -0.5f, highest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " to " << c.b << " at " << c.t);
    EXPECT_EQ(TweenFunc<int>(c.a, c.b, c.t), c.expected);
  }

  auto setting = LinearDynamicSettingMake<int>();
  AddKey(*setting, 0.0, lowest, INTERPOLATION_LINEAR);
  AddKey(*setting, 1000.0, highest, INTERPOLATION_LINEAR);
  EXPECT_EQ(setting->GetValue(TimeKey(500.0)), 0);
  // BACK_OUT at 0.7 reaches about 1.08 of the span, past the largest int. No maximum is set here,
  // so the blend itself has to stop at the end of the range.
  setting->SetInterpolationType(TimeKey(0.0), INTERPOLATION_BACK_OUT);
  EXPECT_EQ(setting->GetValue(TimeKey(700.0)), highest);
}

TEST(LinearDynamicSettingTest, OvershootIsClampedIntoTheBounds) {
  // A null bound leaves that side open. The back curves appear with and without a bound, and the
  // open rows show that the curve really leaves the range from 0 to 10.
  struct Case {
    const char* name;
    SettingInterpolationType kind;
    double timeMs;
    std::shared_ptr<const float> minValue;
    std::shared_ptr<const float> maxValue;
    float expected;
  };
  // The bounds equal the key values, so only the overshoot can cross them.
  const auto ten = std::make_shared<const float>(10.0f);
  const auto zero = std::make_shared<const float>(0.0f);
  const Case cases[] = {
      {"back out under a maximum", INTERPOLATION_BACK_OUT, 700.0, nullptr, ten, 10.0f},
      {"back out without bounds", INTERPOLATION_BACK_OUT, 700.0, nullptr, nullptr, 10.801996f},
      {"elastic out under a maximum", INTERPOLATION_ELASTIC_OUT, 700.0, nullptr, ten, 10.0f},
      {"back in over a minimum", INTERPOLATION_BACK_IN, 300.0, zero, nullptr, 0.0f},
      {"back in without bounds", INTERPOLATION_BACK_IN, 300.0, nullptr, nullptr, -0.8019954f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto setting = LinearDynamicSettingMake<float>(c.minValue, c.maxValue);
    AddKey(*setting, 0.0, 0.0f, c.kind);
    AddKey(*setting, 1000.0, 10.0f, INTERPOLATION_LINEAR);
    EXPECT_FLOAT_EQ(setting->GetValue(TimeKey(c.timeMs)), c.expected);
  }
}

TEST(LinearDynamicSettingTest, BackOutAtTheKeyLeavesOnlyARoundingTrace) {
  // A double setting starting at 0 is needed to see the trace; added to a start value of 4, as in
  // the table test, it would vanish in rounding. The tolerance is far smaller than the expected
  // value, so a result of exactly 0 fails too.
  auto setting = LinearDynamicSettingMake<double>();
  AddKey(*setting, 0.0, 0.0, INTERPOLATION_BACK_OUT);
  AddKey(*setting, 1000.0, 10.0, INTERPOLATION_LINEAR);
  // 2.220446049250313e-16 times 10, narrowed to float on the way.
  EXPECT_NEAR(setting->GetValue(TimeKey(0.0)), 2.2e-15, 1e-16);
}

TEST(LinearDynamicSettingTest, TimeInsideAKeysSlotButBeforeItUsesThatKeysSegment) {
  auto setting = LinearDynamicSettingMake<double>();
  // The values equal the time minus 1000, so a linear blend gives 999.9996 from either
  // neighbouring segment. The SINE_IN check further down tells the two apart.
  AddKey(*setting, 1000.0, 0.0, INTERPOLATION_LINEAR);
  AddKey(*setting, 2000.0, 1000.0, INTERPOLATION_LINEAR);
  AddKey(*setting, 3000.0, 2000.0, INTERPOLATION_LINEAR);
  // 1999.9996 lies in the slot of 2000 but before it: the segment from 2000 applies with a
  // fraction just below 0, which linear extrapolates and an easing curve clamps.
  EXPECT_NEAR(setting->GetValue(TimeKey(1999.9996)), 999.9996, 1e-6);
  // Only the key at 2000 gets the curve. The segment from 1000 is still linear and would give
  // 999.9996, so exactly 1000 means that the later segment was used with its fraction held at 0.
  setting->SetInterpolationType(TimeKey(2000.0), INTERPOLATION_SINE_IN);
  EXPECT_DOUBLE_EQ(setting->GetValue(TimeKey(1999.9996)), 1000.0);
}

TEST(LinearDynamicSettingTest, SetKeyTimeInsideASegmentKeepsTheCurve) {
  auto setting = LinearDynamicSettingMake<float>();
  AddKey(*setting, 0.0, 0.0f, INTERPOLATION_QUAD_IN);
  AddKey(*setting, 1000.0, 10.0f, INTERPOLATION_LINEAR);
  // Halfway along QUAD_IN the value is a quarter of 10, so 2.5. The new key must store that value
  // and take over QUAD_IN from the key at 0.
  const float before = setting->GetValue(TimeKey(500.0));
  EXPECT_TRUE(setting->SetKeyTime(TimeKey(500.0)));
  EXPECT_FLOAT_EQ(setting->GetValue(TimeKey(500.0)), before);
  EXPECT_EQ(setting->GetKeyValue(TimeKey(500.0)).intp, INTERPOLATION_QUAD_IN);
}

TEST(LinearDynamicSettingTest, OffsetAllKeyValueShiftsAndClampsEveryKey) {
  auto setting = LinearDynamicSettingMake<int>(nullptr, std::make_shared<const int>(10));
  // The shift applies to keys only; with none there is nothing to change and the call says so.
  EXPECT_FALSE(setting->OffsetAllKeyValue(3));
  AddKey(*setting, 0.0, 1, INTERPOLATION_LINEAR);
  AddKey(*setting, 1000.0, 9, INTERPOLATION_LINEAR);
  // Clamping is done per key: 1 becomes 4, but 9 would be 12 and stops at 10, so the distance
  // between the keys shrinks from 8 to 6.
  EXPECT_TRUE(setting->OffsetAllKeyValue(3));
  EXPECT_EQ(setting->GetValue(TimeKey(0.0)), 4);
  EXPECT_EQ(setting->GetValue(TimeKey(1000.0)), 10);

  auto floats = LinearDynamicSettingMake<float>(nullptr, std::make_shared<const float>(100.0f));
  AddKey(*floats, 0.0, 10.0f, INTERPOLATION_LINEAR);
  AddKey(*floats, 1000.0, 90.0f, INTERPOLATION_LINEAR);
  // The same rule in float: 10 becomes 30, while 90 would be 110 and stops at the maximum of 100.
  EXPECT_TRUE(floats->OffsetAllKeyValue(20.0f));
  EXPECT_FLOAT_EQ(floats->GetValue(TimeKey(0.0)), 30.0f);
  EXPECT_FLOAT_EQ(floats->GetValue(TimeKey(1000.0)), 100.0f);
}

TEST(LinearDynamicSettingTest, OffersHoldLinearAndEveryEasingKind) {
  const auto& kinds = LinearDynamicSettingMake<float>()->GetInterpolationTypeVec();
  // Hold and linear plus ten curve families with an in, an out and an in-out form each make 32.
  // The checks after this pin the order at both ends of the list.
  ASSERT_EQ(kinds.size(), 32u);
  EXPECT_EQ(kinds.front(), INTERPOLATION_HOLD);
  EXPECT_EQ(kinds[1], INTERPOLATION_LINEAR);
  EXPECT_EQ(kinds.back(), INTERPOLATION_BOUNCE_IN_OUT);
}

TEST(LinearDynamicSettingTest, CopyFromAHeldSettingTakesTheKeysButReportsFalse) {
  auto held = std::make_shared<SimpleDynamicSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(5000.0), 0, nullptr);
  held->SetKeyTime(TimeKey(1000.0));
  held->SetValue(TimeKey(1000.0), 4);
  auto setting = LinearDynamicSettingMake<int>();
  // False does not mean that nothing happened here: the key and its value have arrived. True is
  // given for a source of the same class, as the last lines show.
  EXPECT_FALSE(setting->Copy(held));
  EXPECT_TRUE(setting->IsKeyTime(TimeKey(1000.0)));
  EXPECT_EQ(setting->GetValue(TimeKey(1000.0)), 4);
  auto other = LinearDynamicSettingMake<int>();
  EXPECT_TRUE(other->Copy(setting));
}

TEST(LinearDynamicSettingTest, ColoursBlendPerChannel) {
  auto setting = std::make_shared<LinearDynamicSetting<ColorValue>>(
      REFERENCE_SOURCE_BLOCK_TIME, TimeKey(1000.0), ColorValue(), nullptr, nullptr, nullptr, nullptr);
  setting->SetKeyTime(TimeKey(0.0));
  setting->SetValue(TimeKey(0.0), ColorValue(0, 0, 0, 255));
  setting->SetKeyTime(TimeKey(1000.0));
  // Halfway each colour channel is 127.5 and is cut to 127, while alpha is 255 at both ends and
  // stays there.
  setting->SetValue(TimeKey(1000.0), ColorValue(255, 255, 255, 255));
  EXPECT_TRUE(setting->GetValue(TimeKey(500.0)) == ColorValue(127, 127, 127, 255));
}

}  // namespace
