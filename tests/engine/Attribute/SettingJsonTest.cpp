// Every setting class with every value type it is built for: the JSON round trip with its
// members in order, and malformed input that gives its message and changes nothing.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SettingTestUtil.h"
#include "SettingValueSamples.h"
#include "plugin_base/LinearDynamicSetting.h"

namespace {

using settingtest::MemberNames;
using settingtest::Samples;

template <template <typename> class S, typename V>
struct Combo {
  using Setting = S<V>;
  using Value = V;
  static constexpr bool kDynamic = !std::is_same_v<S<V>, EffectSetting<V>>;
};

const TimeKey kTimes[] = {TimeKey(0.0), TimeKey(1000.0), TimeKey(2000.0), TimeKey(3000.25), TimeKey(5000.0)};

template <typename C>
class SettingJsonTest : public ::testing::Test {
 protected:
  using Setting = typename C::Setting;
  using Value = typename C::Value;

  static std::shared_ptr<Setting> Make(TIME_REFERENCE reference, double durationMs, const Value& value) {
    return std::make_shared<Setting>(reference, TimeKey(durationMs), value, nullptr, nullptr, nullptr, nullptr);
  }

  // A setting whose every part differs from a new one: base information, constant value and,
  // for the keyframed classes, two keys with their own kinds.
  static std::shared_ptr<Setting> MakeFilled() {
    auto setting = Make(REFERENCE_SOURCE_BLOCK_TIME, 5000.0, Samples<Value>::A());
    setting->SetBaseInfo("sample", "Sample", "A sample setting");
    setting->SetUniformName("uSample");
    setting->SetAffectDataOrgnization(true);
    setting->SetValue(TimeKey(0.0), Samples<Value>::B());
    if constexpr (C::kDynamic) {
      setting->SetKeyTime(TimeKey(1000.0));
      setting->SetValue(TimeKey(1000.0), Samples<Value>::A());
      setting->SetKeyTime(TimeKey(3000.25));
      setting->SetValue(TimeKey(3000.25), Samples<Value>::B());
      setting->SetInterpolationType(TimeKey(3000.25), INTERPOLATION_BOUNCE_OUT);
    }
    return setting;
  }
};

using Combos = ::testing::Types<
    Combo<EffectSetting, bool>, Combo<EffectSetting, char>, Combo<EffectSetting, int>, Combo<EffectSetting, long long>,
    Combo<EffectSetting, unsigned char>, Combo<EffectSetting, unsigned int>,
    Combo<EffectSetting, unsigned long long>, Combo<EffectSetting, float>, Combo<EffectSetting, double>,
    Combo<EffectSetting, std::string>, Combo<EffectSetting, ValueKey>, Combo<EffectSetting, PairF>,
    Combo<EffectSetting, ColorValue>, Combo<EffectSetting, ColorValuePair>, Combo<EffectSetting, PixPos>,
    Combo<EffectSetting, PixSize>, Combo<EffectSetting, PixRect>, Combo<EffectSetting, Range>,
    Combo<EffectSetting, HHMMSS>, Combo<EffectSetting, Scale>, Combo<EffectSetting, Angle>,
    Combo<EffectSetting, Offset>, Combo<EffectSetting, IntArray>, Combo<EffectSetting, FloatArray>,
    Combo<SimpleDynamicSetting, bool>, Combo<SimpleDynamicSetting, int>, Combo<SimpleDynamicSetting, long long>,
    Combo<SimpleDynamicSetting, unsigned int>, Combo<SimpleDynamicSetting, float>,
    Combo<SimpleDynamicSetting, std::string>, Combo<SimpleDynamicSetting, ValueKey>,
    Combo<SimpleDynamicSetting, PairF>, Combo<SimpleDynamicSetting, ColorValue>,
    Combo<SimpleDynamicSetting, ColorValuePair>, Combo<SimpleDynamicSetting, PixSize>,
    Combo<SimpleDynamicSetting, Range>, Combo<SimpleDynamicSetting, HHMMSS>, Combo<SimpleDynamicSetting, Offset>,
    Combo<SimpleDynamicSetting, IntArray>, Combo<SimpleDynamicSetting, FloatArray>, Combo<LinearDynamicSetting, int>,
    Combo<LinearDynamicSetting, float>, Combo<LinearDynamicSetting, double>, Combo<LinearDynamicSetting, ValueKey>,
    Combo<LinearDynamicSetting, PairF>, Combo<LinearDynamicSetting, ColorValue>,
    Combo<LinearDynamicSetting, ColorValuePair>, Combo<LinearDynamicSetting, PixPos>,
    Combo<LinearDynamicSetting, PixSize>, Combo<LinearDynamicSetting, PixRect>, Combo<LinearDynamicSetting, Scale>,
    Combo<LinearDynamicSetting, Angle>, Combo<LinearDynamicSetting, Offset>>;
TYPED_TEST_SUITE(SettingJsonTest, Combos);

TYPED_TEST(SettingJsonTest, RoundTripKeepsEveryMemberInOrder) {
  auto original = this->MakeFilled();
  const std::string text = settingtest::Json(*original);
  auto doc = settingtest::Parse(text);

  const rapidjson::Value* constant = doc.get();
  if constexpr (TypeParam::kDynamic) {
    EXPECT_EQ(MemberNames(*doc), (std::vector<std::string>{"EffectSetting", "values"}));
    constant = &(*doc)["EffectSetting"];
    const auto& values = (*doc)["values"];
    ASSERT_TRUE(values.IsArray());
    ASSERT_EQ(values.Size(), 2u);
    for (const auto& key : values.GetArray()) {
      EXPECT_EQ(MemberNames(key), (std::vector<std::string>{"time", "intp", "value"}));
    }
    EXPECT_DOUBLE_EQ(values[1]["time"].GetDouble(), 3000.25);
    EXPECT_EQ(values[1]["intp"].GetInt(), INTERPOLATION_BOUNCE_OUT);
  }
  EXPECT_EQ(MemberNames(*constant), (std::vector<std::string>{"EffectSettingBase", "constantValue"}));
  EXPECT_EQ(MemberNames((*constant)["EffectSettingBase"]), settingtest::BaseKeys());

  auto reloaded = this->Make(REFERENCE_FILE_TIME, 10.0, Samples<typename TypeParam::Value>::A());
  reloaded->Unserialize(*doc);
  EXPECT_EQ(settingtest::Json(*reloaded), text);
  for (const TimeKey& t : kTimes) {
    EXPECT_TRUE(reloaded->GetValue(t) == original->GetValue(t)) << "at " << t.Value();
  }
  EXPECT_EQ(reloaded->GetValueType(), original->GetValueType());
}

TYPED_TEST(SettingJsonTest, MalformedInputGivesItsMessageAndChangesNothing) {
  using Value = typename TypeParam::Value;
  auto setting = this->MakeFilled();
  const std::string before = settingtest::Json(*setting);
  auto good = settingtest::Parse(before);
  auto& allocator = good->GetAllocator();

  struct Case {
    std::string name;
    std::string json;
    std::string message;
  };
  std::vector<Case> cases;
  auto edited = [&](auto edit) {
    auto copy = settingtest::Parse(before);
    edit(*copy, copy->GetAllocator());
    return settingtest::ToText(*copy);
  };
  auto constantOf = [](rapidjson::Value& root) -> rapidjson::Value& {
    return TypeParam::kDynamic ? root["EffectSetting"] : root;
  };
  const std::string id = "sample";
  if constexpr (TypeParam::kDynamic) {
    cases.push_back({"not an object", "5", "value is not object, id: " + id});
    cases.push_back({"no EffectSetting", edited([](auto& root, auto&) { root.RemoveMember("EffectSetting"); }),
                     "value lost key information id: " + id});
    cases.push_back({"values not an array",
                     edited([](auto& root, auto& a) { root["values"] = rapidjson::Value(rapidjson::kObjectType); (void)a; }),
                     "points is not array"});
    cases.push_back({"key not an object",
                     edited([](auto& root, auto& a) { root["values"].PushBack(rapidjson::Value(3), a); }),
                     "value is not obj"});
    cases.push_back({"key without time", edited([](auto& root, auto&) { root["values"][1].RemoveMember("time"); }),
                     "value lost key information id: " + id});
    cases.push_back({"time as text",
                     edited([](auto& root, auto& a) { root["values"][0]["time"] = rapidjson::Value("1", a); }),
                     "time is not number, id: " + id});
    cases.push_back({"intp as fraction",
                     edited([](auto& root, auto&) { root["values"][1]["intp"] = rapidjson::Value(240.5); }),
                     "intp is not integer, id: " + id});
    if (Samples<Value>::kWrongJson != nullptr) {
      auto wrong = settingtest::Parse(Samples<Value>::kWrongJson);
      cases.push_back({"key value of the wrong kind", edited([&](auto& root, auto& a) {
                         root["values"][1]["value"].CopyFrom(*wrong, a);
                       }),
                       Samples<Value>::kWrongMessage});
    }
  } else {
    cases.push_back({"not an object", "[]", "value is not object"});
    cases.push_back({"no EffectSettingBase",
                     edited([](auto& root, auto&) { root.RemoveMember("EffectSettingBase"); }),
                     "value lost key information"});
  }
  cases.push_back({"base without validStart",
                   edited([&](auto& root, auto&) { constantOf(root)["EffectSettingBase"].RemoveMember("validStart"); }),
                   "value lost key information"});
  cases.push_back({"no constantValue", edited([&](auto& root, auto&) { constantOf(root).RemoveMember("constantValue"); }),
                   "value lost key information"});
  if (Samples<Value>::kWrongJson != nullptr) {
    auto wrong = settingtest::Parse(Samples<Value>::kWrongJson);
    cases.push_back({"constantValue of the wrong kind", edited([&](auto& root, auto& a) {
                       constantOf(root)["constantValue"].CopyFrom(*wrong, a);
                     }),
                     Samples<Value>::kWrongMessage});
  }
  (void)allocator;

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto input = settingtest::Parse(c.json);
    EXPECT_EQ(settingtest::SerializationMessage([&] { setting->Unserialize(*input); }), c.message);
    EXPECT_EQ(settingtest::Json(*setting), before);
  }
}

TYPED_TEST(SettingJsonTest, CloneIsADetachedEqualCopy) {
  auto original = this->MakeFilled();
  auto clone = original->Clone(nullptr);
  EXPECT_EQ(typeid(*clone), typeid(*original));
  EXPECT_EQ(settingtest::Json(*clone), settingtest::Json(*original));
  EXPECT_EQ(clone->GetEffect(), nullptr);
}

}  // namespace
