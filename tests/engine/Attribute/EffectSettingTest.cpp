// Constant settings (EffectSetting<T>) and what each value type decides for them.

#include "plugin_base/EffectSetting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "Attribute/Effect.h"
#include "EffectTestKinds.h"
#include "SettingTestUtil.h"
#include "plugin_base/EffectSettingUniversalTypes.h"
#include "plugin_base/SimpleDynamicSetting.h"

namespace {

// Builds a constant setting tied to source block time with a range of 5000. A null bound leaves
// that side open, so a test without limits omits both pointers. Callers name T explicitly: a bare
// nullptr bound cannot be deduced as a shared pointer, and "abc" would not be deduced as
// std::string.
template <typename T>
std::shared_ptr<EffectSetting<T>> EffectSettingMake(const T& value, std::shared_ptr<const T> minValue = nullptr,
                                       std::shared_ptr<const T> maxValue = nullptr) {
  return std::make_shared<EffectSetting<T>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(5000.0), value, minValue, maxValue,
                                            nullptr, nullptr);
}

// T is deduced from the argument here, so the literal must have exactly the setting's type: a
// bound made from 0.0 is a pointer to const double and does not convert to the pointer a float
// setting expects.
template <typename T>
std::shared_ptr<const T> EffectSettingBound(const T& value) {
  return std::make_shared<const T>(value);
}

// A constant setting answers the key time calls without failing: the lists are empty and the edits
// return false, so callers can treat constant and keyed settings alike.
TEST(EffectSettingTest, NewSettingIsItsConstructorValueAtEveryTimeAndAtItsDefault) {
  auto setting = EffectSettingMake<int>(4);
  EXPECT_EQ(setting->GetValue(TimeKey(0.0)), 4);
  EXPECT_EQ(setting->GetValue(TimeKey(99999.0)), 4);
  EXPECT_TRUE(setting->IsDefault());
  EXPECT_FALSE(setting->IsDynamic());
  EXPECT_FALSE(setting->HasKeyTime());
  EXPECT_TRUE(setting->GetAllKeyTime().empty());
  EXPECT_TRUE(setting->GetInterpolationTypeVec().empty());
  // The search looks for keys, not for the constant, so even the value the setting holds gives -1.
  EXPECT_DOUBLE_EQ(setting->FindKeyTimeByValue(4, 0, 0).Value(), -1.0);
  EXPECT_FALSE(setting->SetKeyTime(TimeKey(10.0)));
  EXPECT_FALSE(setting->OffsetAllKeyValue(1));
}

// The return value tells whether the stored value changed, not whether the call was accepted.
// Writing 4 over 4 is therefore false, and the second Reset is false because the first already
// restored 4.
TEST(EffectSettingTest, SetValueReportsAChangeAndResetReportsItOnce) {
  auto setting = EffectSettingMake<int>(4);
  EXPECT_FALSE(setting->SetValue(TimeKey(0.0), 4));
  EXPECT_TRUE(setting->SetValue(TimeKey(0.0), 9));
  EXPECT_FALSE(setting->IsDefault());
  EXPECT_TRUE(setting->Reset());
  EXPECT_FALSE(setting->Reset());
  EXPECT_EQ(setting->GetValue(TimeKey(0.0)), 4);
}

// Bounds only answer questions; storing does not apply them. A caller that wants a value within
// range has to pass it through GetValidValue before SetValue.
TEST(EffectSettingTest, SetValueStoresAValueOutsideTheBoundsUnchanged) {
  auto setting = EffectSettingMake<int>(7, EffectSettingBound(0), EffectSettingBound(2));
  EXPECT_FALSE(setting->IsValidValue(7));
  EXPECT_TRUE(setting->IsDefault());  // the default is not tested either
  // The value 7 equals the default 7, so there is nothing to reset, although both lie above the
  // maximum of 2.
  EXPECT_FALSE(setting->Reset());
  EXPECT_TRUE(setting->SetValue(TimeKey(0.0), -100));
  EXPECT_EQ(setting->GetValue(TimeKey(0.0)), -100);
}

TEST(EffectSettingTest, IntBoundsAreInclusiveAndClampRaisesBeforeItLowers) {
  // The field valid is the expected answer of IsValidValue and clamped that of GetValidValue, both
  // for the same candidate value.
  struct Case {
    const char* name;
    std::shared_ptr<const int> minValue;
    std::shared_ptr<const int> maxValue;
    int value;
    bool valid;
    int clamped;
  };
  const int lowest = std::numeric_limits<int>::min();
  // The last three rows fix the order of the two clamp steps. With minimum 5 and maximum 3, the
  // value 4 is first raised to 5 and then lowered to 3; lowering first would give 5. No value is
  // valid under such bounds, and each of the three inputs ends at 3.
  const Case cases[] = {
      {"at the minimum", EffectSettingBound(0), EffectSettingBound(2), 0, true, 0},
      {"at the maximum", EffectSettingBound(0), EffectSettingBound(2), 2, true, 2},
      {"below", EffectSettingBound(0), EffectSettingBound(2), -1, false, 0},
      {"above", EffectSettingBound(0), EffectSettingBound(2), 3, false, 2},
      {"only a maximum, lowest int", nullptr, EffectSettingBound(10), lowest, true, lowest},
      {"only a maximum, above", nullptr, EffectSettingBound(10), 11, false, 10},
      {"no bounds", nullptr, nullptr, std::numeric_limits<int>::max(), true, std::numeric_limits<int>::max()},
      {"min above max, between", EffectSettingBound(5), EffectSettingBound(3), 4, false, 3},
      {"min above max, low", EffectSettingBound(5), EffectSettingBound(3), 1, false, 3},
      {"min above max, high", EffectSettingBound(5), EffectSettingBound(3), 9, false, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The candidate is passed as an argument below, so the setting's own value of 0 has no part in
    // the result.
    auto setting = EffectSettingMake<int>(0, c.minValue, c.maxValue);
    EXPECT_EQ(setting->IsValidValue(c.value), c.valid);
    EXPECT_EQ(setting->GetValidValue(c.value), c.clamped);
  }
}

// Each comparison with NaN is false, so NaN is neither below the minimum nor above the maximum. It
// counts as valid and the clamp hands it back unchanged; code that cannot take NaN must test for
// it separately.
TEST(EffectSettingTest, FloatBoundsLetNaNThroughAndNaNIsNeverEqual) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto bounded = EffectSettingMake<float>(150.0f, EffectSettingBound(0.0f), EffectSettingBound(100.0f));
  EXPECT_TRUE(bounded->IsValidValue(100.0f));
  EXPECT_FALSE(bounded->IsValidValue(100.5f));
  EXPECT_FLOAT_EQ(bounded->GetValidValue(-0.5f), 0.0f);
  EXPECT_TRUE(bounded->IsValidValue(nan));
  EXPECT_TRUE(std::isnan(bounded->GetValidValue(nan)));

  auto setting = EffectSettingMake<float>(1.0f);
  EXPECT_TRUE(setting->SetValue(TimeKey(0.0), nan));
  // Storing the same NaN again still counts as a change, because NaN does not equal itself. A
  // caller that notifies on true would notify on every such write.
  EXPECT_TRUE(setting->SetValue(TimeKey(0.0), nan));
  EXPECT_FALSE(setting->IsDefault());
  // The stored NaN differs from the default 1.0, so Reset has something to do and brings back an
  // ordinary number.
  EXPECT_TRUE(setting->Reset());
  EXPECT_FLOAT_EQ(setting->GetValue(TimeKey(0.0)), 1.0f);
}

// For bool, false is less than true: a minimum of true turns false into true, and a maximum of
// false turns true into false. Text is ordered byte by byte, so "abc" lies below the bound "b".
TEST(EffectSettingTest, BoolAndTextBoundsUseTheirNaturalOrder) {
  auto atLeastTrue = EffectSettingMake<bool>(true, EffectSettingBound(true));
  EXPECT_FALSE(atLeastTrue->IsValidValue(false));
  EXPECT_TRUE(atLeastTrue->GetValidValue(false));
  auto atMostFalse = EffectSettingMake<bool>(false, nullptr, EffectSettingBound(false));
  EXPECT_FALSE(atMostFalse->GetValidValue(true));

  auto text = EffectSettingMake<std::string>("abc", EffectSettingBound(std::string("b")));
  EXPECT_FALSE(text->IsValidValue("abc"));
  EXPECT_TRUE(text->IsValidValue("b"));
  EXPECT_TRUE(text->IsValidValue("\xC3\xA9"));  // bytes compare unsigned: above "b"
  // Text is compared exactly, so a trailing space is enough to make a different value and to leave
  // the default.
  EXPECT_TRUE(text->SetValue(TimeKey(0.0), "abc "));
  EXPECT_FALSE(text->IsDefault());
}

// Equality between keys allows a small difference. A step of 1e-12 is reported as no change and
// the setting still counts as default, while a step of 0.1 is a real change.
TEST(EffectSettingTest, ValueKeySettingComparesWithItsTolerance) {
  auto setting = EffectSettingMake<ValueKey>(ValueKey(1.0));
  EXPECT_FALSE(setting->SetValue(TimeKey(0.0), ValueKey(1.0 + 1e-12)));
  EXPECT_TRUE(setting->IsDefault());
  EXPECT_TRUE(setting->SetValue(TimeKey(0.0), ValueKey(1.1)));
  EXPECT_FALSE(setting->IsDefault());
}

// A point is outside a bound only when both components are beyond it, and the clamp then returns
// the whole bound instead of adjusting one axis. Thus (-1, 5) passes a minimum of (0, 0)
// untouched, while (-1, -1) becomes (0, 0). Nobody may rely on a valid point having each component
// in range.
TEST(EffectSettingTest, PointBoundsActOnThePointAsAWhole) {
  auto atLeast = EffectSettingMake<PairF>(PairF(), EffectSettingBound(PairF(0.0, 0.0)));
  EXPECT_TRUE(atLeast->IsValidValue(PairF(-1.0, 5.0)));
  EXPECT_TRUE(atLeast->GetValidValue(PairF(-1.0, 5.0)) == PairF(-1.0, 5.0));
  EXPECT_FALSE(atLeast->IsValidValue(PairF(-1.0, -1.0)));
  EXPECT_TRUE(atLeast->GetValidValue(PairF(-1.0, -1.0)) == PairF(0.0, 0.0));
  auto atMost = EffectSettingMake<PairF>(PairF(), nullptr, EffectSettingBound(PairF(10.0, 10.0)));
  EXPECT_TRUE(atMost->IsValidValue(PairF(20.0, 5.0)));
  EXPECT_TRUE(atMost->GetValidValue(PairF(20.0, 20.0)) == PairF(10.0, 10.0));
  // The tolerance of the component keys carries over to points: a shift of 1e-12 in x is no
  // change.
  EXPECT_FALSE(atMost->SetValue(TimeKey(0.0), PairF(1e-12, 0.0)));
}

TEST(EffectSettingTest, ConstantValueJsonFormFollowsTheValueType) {
  struct Case {
    const char* name;
    std::shared_ptr<EffectSettingBase> setting;
    const char* constant;
  };
  // Each text is compared literally, so member order and number form are part of the expectation.
  // The float 0.02f is widened to double before it is written, which exposes its rounding as
  // 0.019999999552965165, and whole floating values keep their ".0".
  const Case cases[] = {
      {"bool", EffectSettingMake<bool>(true), "true"},
      {"text", EffectSettingMake<std::string>("a\"b"), "\"a\\\"b\""},
      {"ValueKey as a number", EffectSettingMake<ValueKey>(ValueKey(2.0)), "2.0"},
      {"float widened", EffectSettingMake<float>(0.02f), "0.019999999552965165"},
      {"float whole", EffectSettingMake<float>(20.0f), "20.0"},
      {"int", EffectSettingMake<int>(-2), "-2"},
      {"point", EffectSettingMake<PairF>(PairF(1.5, -2.0)), "{\"x\":1.5,\"y\":-2.0}"},
      {"colour", EffectSettingMake<ColorValue>(ColorValue()), "{\"r\":0,\"g\":0,\"b\":0,\"a\":255,\"ha\":true}"},
      {"angle as a bare number", EffectSettingMake<Angle>(Angle(45.0f)), "45.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The setting is written in full and parsed again, so that the one member can be compared
    // apart from the rest of the setting's JSON.
    auto doc = settingtest::Parse(settingtest::Json(*c.setting));
    EXPECT_EQ(settingtest::ToText((*doc)["constantValue"]), c.constant);
  }
}

// A setting is more tolerant than the free FromJson readers, which refuse "5" for a float, a
// double or a ValueKey. Here integers put in place of the constant are taken as 2.0 and 3.0.
TEST(EffectSettingTest, NumberSettingsReadAnyJsonNumber) {
  auto doc = settingtest::Parse(settingtest::Json(*EffectSettingMake<int>(0)));
  // This is a reference into the document, so each SetInt below changes what the next Unserialize
  // reads. The JSON of an int setting serves as the frame for the other two types.
  auto& constant = (*doc)["constantValue"];

  constant.SetInt(2);
  auto valueKey = EffectSettingMake<ValueKey>(ValueKey(0.0));
  valueKey->Unserialize(*doc);
  EXPECT_DOUBLE_EQ(valueKey->GetValue(TimeKey(0.0)).Value(), 2.0);
  auto floating = EffectSettingMake<float>(0.0f);
  constant.SetInt(3);
  floating->Unserialize(*doc);
  EXPECT_FLOAT_EQ(floating->GetValue(TimeKey(0.0)), 3.0f);
}

// An object without y is not skipped: the point ends at (0, 0) and loses both its former (5, 5)
// and the x of 1 that was still present.
TEST(EffectSettingTest, PointReadsAnIncompleteObjectAsTheOrigin) {
  auto doc = settingtest::Parse(settingtest::Json(*EffectSettingMake<PairF>(PairF(1.0, 1.0))));
  (*doc)["constantValue"].RemoveMember("y");
  auto setting = EffectSettingMake<PairF>(PairF(5.0, 5.0));
  setting->Unserialize(*doc);
  EXPECT_TRUE(setting->GetValue(TimeKey(0.0)) == PairF(0.0, 0.0));
}

// The preset form holds the current value alone, without default, bounds or id. Reading it is
// strict: a missing member and a member of the wrong type each raise a serialization error with
// its own message.
TEST(EffectSettingTest, PresetFormHoldsTheSingleValue) {
  auto setting = EffectSettingMake<int>(3);
  setting->SetValue(TimeKey(0.0), 8);
  rapidjson::Document doc;
  PresetInfo info;
  EXPECT_EQ(settingtest::ToText(setting->PresetSerialize(doc, info)), "{\"constantValue\":8}");

  auto target = EffectSettingMake<int>(1);
  auto preset = settingtest::Parse("{\"constantValue\":8}");
  target->PresetUnserialize(*preset, TimeKey(0.0), TimeKey(10.0));
  EXPECT_EQ(target->GetValue(TimeKey(0.0)), 8);
  auto missing = settingtest::Parse("{\"value\":5}");
  EXPECT_EQ(settingtest::SerializationMessage([&] { target->PresetUnserialize(*missing, TimeKey(0.0), TimeKey(1.0)); }),
            "value lost key information");
  auto wrong = settingtest::Parse("{\"constantValue\":true}");
  EXPECT_EQ(settingtest::SerializationMessage([&] { target->PresetUnserialize(*wrong, TimeKey(0.0), TimeKey(1.0)); }),
            "value is not a 32-bit integer");
  // Both failed reads left the 8 from the good preset in place, so a rejected preset does not half
  // change a setting.
  EXPECT_EQ(target->GetValue(TimeKey(0.0)), 8);
}

TEST(EffectSettingTest, CopyTakesTheConstantValueOnlyFromTheSameValueType) {
  auto keyed = std::make_shared<SimpleDynamicSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(5000.0), 6, nullptr);
  keyed->SetBaseInfo("keyed", "", "");
  keyed->SetKeyTime(TimeKey(100.0));
  auto target = EffectSettingMake<int>(1);
  // The source is keyed but has the same value type, so its constant 6 is taken while its key at
  // 100 is left behind.
  EXPECT_TRUE(target->Copy(keyed));
  EXPECT_EQ(target->GetValue(TimeKey(0.0)), 6);
  EXPECT_FALSE(target->HasKeyTime());

  auto other = EffectSettingMake<float>(2.0f);
  other->SetBaseInfo("other", "", "");
  // A false result does not mean that nothing happened. The value types differ, so the 6 stays,
  // yet the id has already been overwritten.
  EXPECT_FALSE(target->Copy(other));
  EXPECT_EQ(target->GetId(), "other");  // the base information is copied first
  EXPECT_EQ(target->GetValue(TimeKey(0.0)), 6);
  EXPECT_FALSE(target->ValueCopy(other, nullptr));
}

// The keyed source is evaluated at the given time and the result becomes the target's constant.
// The time 3500 lies after the last key at 3000, so the target receives 30, which it then returns
// at time 0 as well. A source of another value type is refused.
TEST(EffectSettingTest, ValueCopySingleValueTakesTheSourceValueAtTheTime) {
  auto keyed = std::make_shared<SimpleDynamicSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(5000.0), 0, nullptr);
  keyed->SetKeyTime(TimeKey(1000.0));
  keyed->SetValue(TimeKey(1000.0), 10);
  keyed->SetKeyTime(TimeKey(3000.0));
  keyed->SetValue(TimeKey(3000.0), 30);
  auto target = EffectSettingMake<int>(1);
  EXPECT_TRUE(target->ValueCopySingleValue(keyed, nullptr, TimeKey(3500.0)));
  EXPECT_EQ(target->GetValue(TimeKey(0.0)), 30);
  EXPECT_FALSE(target->ValueCopySingleValue(EffectSettingMake<bool>(true), nullptr, TimeKey(0.0)));
}

// The current value 7 and the default 2 differ on purpose: a clone that built itself from one of
// them alone would fail one of the checks.
TEST(EffectSettingTest, CloneKeepsValueDefaultBoundsAndRange) {
  auto minValue = EffectSettingBound(-5);
  auto setting = EffectSettingMake<int>(2, minValue, EffectSettingBound(9));
  setting->SetBaseInfo("clone-me", "", "");
  setting->SetValue(TimeKey(0.0), 7);
  // Clone returns a base pointer, so the cast also proves that the concrete value type survived.
  auto clone = std::dynamic_pointer_cast<EffectSetting<int>>(setting->Clone(nullptr));
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->GetId(), "clone-me");
  EXPECT_EQ(clone->GetValue(TimeKey(0.0)), 7);
  EXPECT_EQ(clone->GetDefaultValue(), 2);
  EXPECT_EQ(clone->MinValue(), minValue);  // shared, not copied
  EXPECT_DOUBLE_EQ(clone->GetValidEnd().Value(), 5000.0);
}

// These codes are fixed numbers, and a keyed setting gives the same code as a constant one of its
// type. IntArray and FloatArray both give 31, so the code alone cannot tell the two apart.
TEST(EffectSettingTest, ValueTypeCodeFollowsTheValueType) {
  EXPECT_EQ(EffectSettingMake<bool>(true)->GetValueType(), 0);
  EXPECT_EQ(EffectSettingMake<int>(0)->GetValueType(), 2);
  EXPECT_EQ(EffectSettingMake<float>(0.0f)->GetValueType(), 7);
  EXPECT_EQ(EffectSettingMake<std::string>("")->GetValueType(), 9);
  EXPECT_EQ(EffectSettingMake<ValueKey>(ValueKey(0.0))->GetValueType(), 10);
  EXPECT_EQ(EffectSettingMake<PairF>(PairF())->GetValueType(), 11);
  EXPECT_EQ(EffectSettingMake<ColorValue>(ColorValue())->GetValueType(), 16);
  EXPECT_EQ(EffectSettingMake<Offset>(Offset())->GetValueType(), 30);
  EXPECT_EQ(EffectSettingMake<IntArray>(IntArray())->GetValueType(), 31);
  EXPECT_EQ(EffectSettingMake<FloatArray>(FloatArray())->GetValueType(), 31);
  auto keyed = std::make_shared<SimpleDynamicSetting<bool>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(1.0), true, nullptr);
  EXPECT_EQ(keyed->GetValueType(), 0);
}

// The two kinds of misuse end differently: a wrong value type gives null, which callers can test,
// while an index past the last setting throws.
TEST(EffectSettingTest, EffectGivesATypedSettingByIndexOrNull) {
  auto effect = effecttest::MakeKind("fx", effecttest::Bare())->Make(nullptr);
  const size_t flag = effect->AddSetting(EffectSettingMake<bool>(true));
  const size_t count = effect->AddSetting(
      std::make_shared<SimpleDynamicSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(1.0), 3, nullptr));
  EXPECT_TRUE(effect->GetSetting<bool>(flag));
  EXPECT_EQ(effect->GetSetting<int>(flag), nullptr);
  EXPECT_EQ(effect->GetSetting<std::string>(flag), nullptr);
  ASSERT_TRUE(effect->GetSetting<int>(count));  // a derived class passes
  EXPECT_EQ(effect->GetSetting<int>(count)->GetValue(TimeKey(0.0)), 3);
  EXPECT_THROW(effect->GetSetting<int>(7), BVException);
}

// An index squeezed into eight bits would turn 256 into 0 and reach the first bool setting. The
// text must be found at 256, and index 0 must still be a bool.
TEST(EffectSettingTest, TheSettingAfterTwoHundredFiftySixHasItsOwnIndex) {
  auto effect = effecttest::MakeKind("fx", effecttest::Bare())->Make(nullptr);
  for (int i = 0; i < 256; ++i) effect->AddSetting(EffectSettingMake<bool>(true));
  const size_t index = effect->AddSetting(EffectSettingMake<std::string>("257th"));
  EXPECT_EQ(index, 256u);
  ASSERT_TRUE(effect->GetSetting<std::string>(index));
  EXPECT_EQ(effect->GetSetting<std::string>(index)->GetValue(TimeKey(0.0)), "257th");
  EXPECT_TRUE(effect->GetSetting<bool>(0));
}

// One thread copies b into a while the other copies a into b. If a copy held one setting's lock
// while waiting for the other's, the two threads could block each other for good, and the test
// would hang at a join instead of failing an expectation.
TEST(EffectSettingTest, CopiesInBothDirectionsAtOnceFinishWhileOthersRead) {
  auto a = std::make_shared<SimpleDynamicSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(5000.0), 1, nullptr);
  auto b = std::make_shared<SimpleDynamicSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(5000.0), 2, nullptr);
  a->SetKeyTime(TimeKey(100.0));
  b->SetKeyTime(TimeKey(200.0));
  // The copy loop takes its pointers by value, so each thread owns a share of both settings.
  auto copyLoop = [](std::shared_ptr<SimpleDynamicSetting<int>> to, std::shared_ptr<SimpleDynamicSetting<int>> from) {
    for (int i = 0; i < 2000; ++i) {
      to->Copy(from);
      to->SetValue(TimeKey(150.0), i);
    }
  };
  std::thread forward(copyLoop, a, b);
  std::thread backward(copyLoop, b, a);
  // The reader captures a and b by reference, which holds only because all three threads are
  // joined before the two go out of scope.
  std::thread reader([&] {
    for (int i = 0; i < 2000; ++i) {
      a->GetValue(TimeKey(static_cast<double>(i)));
      b->GetAllKeyTime();
    }
  });
  forward.join();
  backward.join();
  reader.join();
  // The final values depend on timing and are not checked. Both settings start with a key and
  // nothing in the loops removes one, so this much must hold after any interleaving.
  EXPECT_TRUE(a->HasKeyTime());
}

}  // namespace
