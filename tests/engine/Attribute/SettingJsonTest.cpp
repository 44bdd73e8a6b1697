// Every setting class with every value type it is built for: the JSON round trip with its
// members in order, and malformed input that gives its message and changes nothing.
//
// The checks work on EffectSettingBase and JSON text and are compiled once; each combination
// of class and value type only supplies the setting and its value comparison, through a table.
// (A typed suite compiled every check once per combination, and was the slowest file to build.)

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "SettingTestUtil.h"
#include "SettingValueSamples.h"
#include "plugin_base/LinearDynamicSetting.h"

namespace {

using settingtest::MemberNames;
using settingtest::Samples;

// For the keyframed settings these are a time before the first key, the first key, a time between
// the keys, the second key and a time after it. The quarter in 3000.25 would expose a key time
// that is rounded when written or read.
const TimeKey kTimes[] = {TimeKey(0.0), TimeKey(1000.0), TimeKey(2000.0), TimeKey(3000.25), TimeKey(5000.0)};

// What the checks need of one combination.
struct Subject {
  // Selects the expected JSON layout: the constant part nested under "EffectSetting" next to a
  // "values" array, or the constant part as the root itself.
  bool dynamic = false;
  // A setting whose every part differs from a new one: base information, constant value and,
  // for the keyframed classes, two keys with their own kinds.
  std::shared_ptr<EffectSettingBase> filled;
  // A new setting of the same class with other base information and the first sample value.
  std::shared_ptr<EffectSettingBase> (*makeFresh)() = nullptr;
  // Whether two settings of the combination hold equal values at a time.
  bool (*sameValueAt)(EffectSettingBase&, EffectSettingBase&, const TimeKey&) = nullptr;
  const char* wrongJson = nullptr;  // a value JSON of the wrong kind, or null when none exists
  // Read only together with a wrongJson that is not null.
  const char* wrongMessage = nullptr;
};

// Checks the member order in the JSON first, then loads the text into a setting that starts out
// different and compares both the text and the values. The text alone would miss a value that is
// written well but evaluated differently after loading.
void CheckRoundTrip(const Subject& subject) {
  auto& original = *subject.filled;
  const std::string text = settingtest::Json(original);
  auto doc = settingtest::Parse(text);

  // Points at the object that holds EffectSettingBase and constantValue: the root for a constant
  // setting, a nested object for a keyframed one. It points into doc, so doc has to stay alive
  // until the last check.
  const rapidjson::Value* constant = doc.get();
  if (subject.dynamic) {
    EXPECT_EQ(MemberNames(*doc), (std::vector<std::string>{"EffectSetting", "values"}));
    constant = &(*doc)["EffectSetting"];
    const auto& values = (*doc)["values"];
    ASSERT_TRUE(values.IsArray());
    // An assertion and not an expectation, because the checks below index the second element, and
    // rapidjson does not allow an index outside the array.
    ASSERT_EQ(values.Size(), 2u);
    for (const auto& key : values.GetArray()) {
      EXPECT_EQ(MemberNames(key), (std::vector<std::string>{"time", "intp", "value"}));
    }
    // The second entry is the key that MakeSubject put at 3000.25, the one key whose interpolation
    // kind it set explicitly.
    EXPECT_DOUBLE_EQ(values[1]["time"].GetDouble(), 3000.25);
    EXPECT_EQ(values[1]["intp"].GetInt(), INTERPOLATION_BOUNCE_OUT);
  }
  EXPECT_EQ(MemberNames(*constant), (std::vector<std::string>{"EffectSettingBase", "constantValue"}));
  EXPECT_EQ(MemberNames((*constant)["EffectSettingBase"]), settingtest::BaseKeys());

  // The fresh setting has another time reference, another duration and other base information, so
  // whatever the load skipped would show up as a difference in the text.
  auto reloaded = subject.makeFresh();
  reloaded->Unserialize(*doc);
  EXPECT_EQ(settingtest::Json(*reloaded), text);
  for (const TimeKey& t : kTimes) {
    EXPECT_TRUE(subject.sameValueAt(*reloaded, original, t)) << "at " << t.Value();
  }
  EXPECT_EQ(reloaded->GetValueType(), original.GetValueType());
}

// Each case damages one spot of otherwise good JSON and loads it into the same setting. The full
// text is compared after every case, so a load that fails halfway and leaves a trace is caught in
// the case that caused it.
void CheckMalformedInput(const Subject& subject) {
  auto& setting = *subject.filled;
  const std::string before = settingtest::Json(setting);

  struct Case {
    std::string name;
    std::string json;
    std::string message;
  };
  std::vector<Case> cases;
  using Edit = std::function<void(rapidjson::Value&, rapidjson::Document::AllocatorType&)>;
  // Parses a new copy for each call, so the damage of one case never reaches the next. The edit
  // also receives the allocator of that copy, because in rapidjson the memory of added values has
  // to belong to the document they are put in.
  auto edited = [&](const Edit& edit) {
    auto copy = settingtest::Parse(before);
    edit(*copy, copy->GetAllocator());
    return settingtest::ToText(*copy);
  };
  const bool dynamic = subject.dynamic;
  // The return type is spelled out as a reference. Plain deduction would drop it and ask for a
  // copy of the value, which rapidjson does not allow, and edits would not reach the document.
  auto constantOf = [dynamic](rapidjson::Value& root) -> rapidjson::Value& {
    return dynamic ? root["EffectSetting"] : root;
  };
  // Has to equal the id that MakeSubject gives to the filled setting, since several messages of
  // the keyframed classes end with it.
  const std::string id = "sample";
  if (dynamic) {
    cases.push_back({"not an object", "5", "value is not object, id: " + id});
    cases.push_back({"no EffectSetting", edited([](auto& root, auto&) { root.RemoveMember("EffectSetting"); }),
                     "value lost key information id: " + id});
    cases.push_back({"values not an array",
                     edited([](auto& root, auto&) { root["values"] = rapidjson::Value(rapidjson::kObjectType); }),
                     "points is not array"});
    // The bad entry is appended behind two good keys, so the load meets it only after valid ones.
    // The setting must still end up with its old keys.
    cases.push_back({"key not an object",
                     edited([](auto& root, auto& a) { root["values"].PushBack(rapidjson::Value(3), a); }),
                     "value is not obj"});
    cases.push_back({"key without time", edited([](auto& root, auto&) { root["values"][1].RemoveMember("time"); }),
                     "value lost key information id: " + id});
    cases.push_back({"time as text",
                     edited([](auto& root, auto& a) { root["values"][0]["time"] = rapidjson::Value("1", a); }),
                     "time is not number, id: " + id});
    // 240.5 is a number but not an integer, so a check for a mere number would let it through.
    cases.push_back({"intp as fraction",
                     edited([](auto& root, auto&) { root["values"][1]["intp"] = rapidjson::Value(240.5); }),
                     "intp is not integer, id: " + id});
    if (subject.wrongJson != nullptr) {
      auto wrong = settingtest::Parse(subject.wrongJson);
      // The lambda may capture the parsed value by reference because edited runs it at once and
      // returns finished text. CopyFrom makes a deep copy with the allocator of the target
      // document.
      cases.push_back({"key value of the wrong kind", edited([&](auto& root, auto& a) {
                         root["values"][1]["value"].CopyFrom(*wrong, a);
                       }),
                       subject.wrongMessage});
    }
  } else {
    // The constant class reports the same kind of error without an id, so its messages are shorter
    // than those of the keyframed classes.
    cases.push_back({"not an object", "[]", "value is not object"});
    cases.push_back({"no EffectSettingBase",
                     edited([](auto& root, auto&) { root.RemoveMember("EffectSettingBase"); }),
                     "value lost key information"});
  }
  // From here on the cases apply to both layouts, and constantOf finds the damaged object in
  // either. The message carries no id even for the keyframed classes.
  cases.push_back({"base without validStart",
                   edited([&](auto& root, auto&) { constantOf(root)["EffectSettingBase"].RemoveMember("validStart"); }),
                   "value lost key information"});
  cases.push_back({"no constantValue", edited([&](auto& root, auto&) { constantOf(root).RemoveMember("constantValue"); }),
                   "value lost key information"});
  // Value types for which no JSON of the wrong kind exists have a null here and skip the case.
  if (subject.wrongJson != nullptr) {
    auto wrong = settingtest::Parse(subject.wrongJson);
    cases.push_back({"constantValue of the wrong kind", edited([&](auto& root, auto& a) {
                       constantOf(root)["constantValue"].CopyFrom(*wrong, a);
                     }),
                     subject.wrongMessage});
  }

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto input = settingtest::Parse(c.json);
    EXPECT_EQ(settingtest::SerializationMessage([&] { setting.Unserialize(*input); }), c.message);
    EXPECT_EQ(settingtest::Json(setting), before);
  }
}

// typeid on the dereferenced pointers compares the dynamic classes, so a clone that fell back to a
// base class would fail even with equal JSON. The effect is null because null is what Clone was
// given.
void CheckClone(const Subject& subject) {
  auto& original = *subject.filled;
  auto clone = original.Clone(nullptr);
  EXPECT_EQ(typeid(*clone), typeid(original));
  EXPECT_EQ(settingtest::Json(*clone), settingtest::Json(original));
  EXPECT_EQ(clone->GetEffect(), nullptr);
}

// The typed part: the setting of one combination and its value comparison.
template <template <typename> class S, typename V>
Subject MakeSubject() {
  using Setting = S<V>;
  // Every class template other than EffectSetting counts as keyframed. A new constant class added
  // to the table would need a change here.
  constexpr bool kDynamic = !std::is_same_v<Setting, EffectSetting<V>>;
  auto make = [](TIME_REFERENCE reference, double durationMs, const V& value) {
    return std::make_shared<Setting>(reference, TimeKey(durationMs), value, nullptr, nullptr, nullptr, nullptr);
  };
  auto setting = make(REFERENCE_SOURCE_BLOCK_TIME, 5000.0, Samples<V>::A());
  setting->SetBaseInfo("sample", "Sample", "A sample setting");
  setting->SetUniformName("uSample");
  setting->SetAffectDataOrgnization(true);
  // A is the default and B becomes the constant value. This comes before the first key is set, so
  // that the constant differs from a fresh setting, which starts with A.
  setting->SetValue(TimeKey(0.0), Samples<V>::B());
  // The condition is decided at compile time, so the key calls are not instantiated for
  // EffectSetting. The keys hold A and then B, and only the second gets an explicit kind, so
  // mixed-up keys would be noticed.
  if constexpr (kDynamic) {
    setting->SetKeyTime(TimeKey(1000.0));
    setting->SetValue(TimeKey(1000.0), Samples<V>::A());
    setting->SetKeyTime(TimeKey(3000.25));
    setting->SetValue(TimeKey(3000.25), Samples<V>::B());
    setting->SetInterpolationType(TimeKey(3000.25), INTERPOLATION_BOUNCE_OUT);
  }
  Subject subject;
  subject.dynamic = kDynamic;
  subject.filled = setting;
  // The lambda captures nothing, which lets it convert to the plain function pointer in Subject.
  // The return type has to be written out, because a pointer to a function returning the derived
  // shared pointer would not convert.
  subject.makeFresh = []() -> std::shared_ptr<EffectSettingBase> {
    return std::make_shared<Setting>(REFERENCE_FILE_TIME, TimeKey(10.0), Samples<V>::A(), nullptr, nullptr, nullptr,
                                     nullptr);
  };
  // Casting to a reference throws std::bad_cast when a setting is of another class, so a mismatch
  // cannot pass as equal values.
  subject.sameValueAt = [](EffectSettingBase& a, EffectSettingBase& b, const TimeKey& t) {
    return dynamic_cast<Setting&>(a).GetValue(t) == dynamic_cast<Setting&>(b).GetValue(t);
  };
  subject.wrongJson = Samples<V>::kWrongJson;
  subject.wrongMessage = Samples<V>::kWrongMessage;
  return subject;
}

// One row of the table. It stores a function and not a finished Subject, so each test builds its
// own settings when it runs and no test sees what another did to them.
struct Combo {
  const char* name;
  Subject (*make)();
};

// Taking the address of MakeSubject instantiates it for that pair. A new row therefore needs a
// Samples specialisation for its value type, and a name that is unique and made of letters, digits
// and underscores, as GoogleTest requires for test names.
const Combo kCombos[] = {
    {"EffectSetting_bool", &MakeSubject<EffectSetting, bool>},
    {"EffectSetting_char", &MakeSubject<EffectSetting, char>},
    {"EffectSetting_int", &MakeSubject<EffectSetting, int>},
    {"EffectSetting_long_long", &MakeSubject<EffectSetting, long long>},
    {"EffectSetting_unsigned_char", &MakeSubject<EffectSetting, unsigned char>},
    {"EffectSetting_unsigned_int", &MakeSubject<EffectSetting, unsigned int>},
    {"EffectSetting_unsigned_long_long", &MakeSubject<EffectSetting, unsigned long long>},
    {"EffectSetting_float", &MakeSubject<EffectSetting, float>},
    {"EffectSetting_double", &MakeSubject<EffectSetting, double>},
    {"EffectSetting_string", &MakeSubject<EffectSetting, std::string>},
    {"EffectSetting_ValueKey", &MakeSubject<EffectSetting, ValueKey>},
    {"EffectSetting_PairF", &MakeSubject<EffectSetting, PairF>},
    {"EffectSetting_ColorValue", &MakeSubject<EffectSetting, ColorValue>},
    {"EffectSetting_ColorValuePair", &MakeSubject<EffectSetting, ColorValuePair>},
    {"EffectSetting_PixPos", &MakeSubject<EffectSetting, PixPos>},
    {"EffectSetting_PixSize", &MakeSubject<EffectSetting, PixSize>},
    {"EffectSetting_PixRect", &MakeSubject<EffectSetting, PixRect>},
    {"EffectSetting_Range", &MakeSubject<EffectSetting, Range>},
    {"EffectSetting_HHMMSS", &MakeSubject<EffectSetting, HHMMSS>},
    {"EffectSetting_Scale", &MakeSubject<EffectSetting, Scale>},
    {"EffectSetting_Angle", &MakeSubject<EffectSetting, Angle>},
    {"EffectSetting_Offset", &MakeSubject<EffectSetting, Offset>},
    {"EffectSetting_IntArray", &MakeSubject<EffectSetting, IntArray>},
    {"EffectSetting_FloatArray", &MakeSubject<EffectSetting, FloatArray>},
    {"EffectSetting_Segments", &MakeSubject<EffectSetting, Segments>},
    {"EffectSetting_SettingResource", &MakeSubject<EffectSetting, SettingResource>},
    {"SimpleDynamicSetting_bool", &MakeSubject<SimpleDynamicSetting, bool>},
    {"SimpleDynamicSetting_int", &MakeSubject<SimpleDynamicSetting, int>},
    {"SimpleDynamicSetting_long_long", &MakeSubject<SimpleDynamicSetting, long long>},
    {"SimpleDynamicSetting_unsigned_int", &MakeSubject<SimpleDynamicSetting, unsigned int>},
    {"SimpleDynamicSetting_float", &MakeSubject<SimpleDynamicSetting, float>},
    {"SimpleDynamicSetting_string", &MakeSubject<SimpleDynamicSetting, std::string>},
    {"SimpleDynamicSetting_ValueKey", &MakeSubject<SimpleDynamicSetting, ValueKey>},
    {"SimpleDynamicSetting_PairF", &MakeSubject<SimpleDynamicSetting, PairF>},
    {"SimpleDynamicSetting_ColorValue", &MakeSubject<SimpleDynamicSetting, ColorValue>},
    {"SimpleDynamicSetting_ColorValuePair", &MakeSubject<SimpleDynamicSetting, ColorValuePair>},
    {"SimpleDynamicSetting_PixSize", &MakeSubject<SimpleDynamicSetting, PixSize>},
    {"SimpleDynamicSetting_Range", &MakeSubject<SimpleDynamicSetting, Range>},
    {"SimpleDynamicSetting_HHMMSS", &MakeSubject<SimpleDynamicSetting, HHMMSS>},
    {"SimpleDynamicSetting_Offset", &MakeSubject<SimpleDynamicSetting, Offset>},
    {"SimpleDynamicSetting_IntArray", &MakeSubject<SimpleDynamicSetting, IntArray>},
    {"SimpleDynamicSetting_FloatArray", &MakeSubject<SimpleDynamicSetting, FloatArray>},
    {"LinearDynamicSetting_int", &MakeSubject<LinearDynamicSetting, int>},
    {"LinearDynamicSetting_float", &MakeSubject<LinearDynamicSetting, float>},
    {"LinearDynamicSetting_double", &MakeSubject<LinearDynamicSetting, double>},
    {"LinearDynamicSetting_ValueKey", &MakeSubject<LinearDynamicSetting, ValueKey>},
    {"LinearDynamicSetting_PairF", &MakeSubject<LinearDynamicSetting, PairF>},
    {"LinearDynamicSetting_ColorValue", &MakeSubject<LinearDynamicSetting, ColorValue>},
    {"LinearDynamicSetting_ColorValuePair", &MakeSubject<LinearDynamicSetting, ColorValuePair>},
    {"LinearDynamicSetting_PixPos", &MakeSubject<LinearDynamicSetting, PixPos>},
    {"LinearDynamicSetting_PixSize", &MakeSubject<LinearDynamicSetting, PixSize>},
    {"LinearDynamicSetting_PixRect", &MakeSubject<LinearDynamicSetting, PixRect>},
    {"LinearDynamicSetting_Scale", &MakeSubject<LinearDynamicSetting, Scale>},
    {"LinearDynamicSetting_Angle", &MakeSubject<LinearDynamicSetting, Angle>},
    {"LinearDynamicSetting_Offset", &MakeSubject<LinearDynamicSetting, Offset>},
    {"SimpleDynamicSetting_PixPos", &MakeSubject<SimpleDynamicSetting, PixPos>},
    {"SimpleDynamicSetting_PixRect", &MakeSubject<SimpleDynamicSetting, PixRect>},
};

// GoogleTest finds this overload through the namespace of Combo, so it has to stay beside it.
// Without it the parameter would be printed as raw bytes, including pointer values.
void PrintTo(const Combo& combo, std::ostream* out) { *out << combo.name; }

class SettingJsonTest : public ::testing::TestWithParam<Combo> {};

TEST_P(SettingJsonTest, RoundTripKeepsEveryMemberInOrder) { CheckRoundTrip(GetParam().make()); }

TEST_P(SettingJsonTest, MalformedInputGivesItsMessageAndChangesNothing) { CheckMalformedInput(GetParam().make()); }

TEST_P(SettingJsonTest, CloneIsADetachedEqualCopy) { CheckClone(GetParam().make()); }

// Uses the row name as the suffix of the test name in place of a running index, so a failure names
// its combination and adding a row does not rename the others.
INSTANTIATE_TEST_SUITE_P(EveryClassAndValueType, SettingJsonTest, ::testing::ValuesIn(kCombos),
                         [](const ::testing::TestParamInfo<Combo>& info) { return std::string(info.param.name); });

}  // namespace
