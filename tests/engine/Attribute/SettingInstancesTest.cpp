// The setting instances of time codes, segment lists, colours and number lists, the int
// presets, and ValueToJson per value type.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Attribute/BlockAttribute/AttributePreset.h"
#include "Attribute/EffectSettingHelper.h"
#include "Attribute/ValueToJson.h"
#include "Base/BVException.h"
#include "SettingTestUtil.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "plugin_base/Segments.h"
#include "plugin_base/TitleColor.h"

namespace {

using settingtest::Json;
using settingtest::MemberNames;
using settingtest::Parse;
using settingtest::SerializationMessage;
using settingtest::ToText;

// T is deduced from the value, so the C++ type of the argument picks the setting class: 42 gives
// an EffectSetting of int and 0.1f one of float. The bounds are optional, and a null bound stands
// for none. The last constructor argument is the owning effect, null here, so these settings stand
// alone.
template <typename T>
std::shared_ptr<EffectSetting<T>> SettingInstancesMake(const T& value, std::shared_ptr<const T> minValue = nullptr,
                                       std::shared_ptr<const T> maxValue = nullptr) {
  auto setting = std::make_shared<EffectSetting<T>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(5000.0), value, minValue,
                                                    maxValue, nullptr, nullptr);
  setting->SetBaseInfo("value", "Value", "");
  return setting;
}

// Prints the fields as they are stored, without carrying seconds into minutes. 0:1:30 and 0:0:90
// therefore give different texts although both are 90 seconds, which lets a test see which of the
// two a setting kept.
std::string Fields(const HHMMSS& t) {
  return std::to_string(t.hh) + ":" + std::to_string(t.mm) + ":" + std::to_string(t.ss);
}

// 0:1:30 and 0:0:90 both total 90 seconds, so SetValue reports no change and the first spelling
// stays stored. 2:0:0 totals 7200 seconds and counts as a change.
TEST(TimeCodeSettingTest, ChangesAreJudgedByTheTotalAndTheStoredFieldsStay) {
  auto setting = SettingInstancesMake(HHMMSS(0, 1, 30));
  // The time lies far beyond the 5000 given at construction. A constant setting answers with its
  // one value at such a time too.
  EXPECT_EQ(Fields(setting->GetValue(TimeKey(99999.0))), "0:1:30");
  EXPECT_TRUE(setting->IsDefault());
  EXPECT_FALSE(setting->SetValue(TimeKey(0.0), HHMMSS(0, 0, 90)));
  EXPECT_EQ(Fields(setting->GetValue(TimeKey(0.0))), "0:1:30");
  EXPECT_TRUE(setting->SetValue(TimeKey(0.0), HHMMSS(2, 0, 0)));
  EXPECT_FALSE(setting->IsDefault());
  // Reset reports whether it changed something: true while the value is 2:0:0, then false on the
  // second call because the default is already back.
  EXPECT_TRUE(setting->Reset());
  EXPECT_EQ(Fields(setting->GetValue(TimeKey(0.0))), "0:1:30");
  EXPECT_FALSE(setting->Reset());

  EXPECT_EQ(setting->GetValueType(), SETTING_VALUE_HHMMSS);
  EXPECT_TRUE(setting->GetInterpolationTypeVec().empty());
  // The setting holds exactly the value that is searched for, yet the answer is -1, because a
  // constant setting has no keys whose time could be returned.
  EXPECT_DOUBLE_EQ(setting->FindKeyTimeByValue(HHMMSS(0, 1, 30), HHMMSS(), 0).Value(), -1.0);
}

// The bounds are 10 and 3600 seconds, both inclusive. Validity and clamping go by the total of the
// three fields, not field by field.
TEST(TimeCodeSettingTest, BoundsCompareTotals) {
  auto setting = SettingInstancesMake(HHMMSS(0, 0, 30), std::make_shared<const HHMMSS>(0, 0, 10),
                      std::make_shared<const HHMMSS>(1, 0, 0));
  struct Case {
    HHMMSS value;
    bool valid;
    const char* clamped;
  };
  // 0:59:120 totals 3540 + 120 = 3660 seconds, so it is above the maximum although its hour field
  // is 0, and it is clamped to 1:0:0. 0:60:-1 totals 3599 seconds, so it is valid and comes back
  // with its unusual fields untouched.
  const Case cases[] = {{HHMMSS(0, 0, 9), false, "0:0:10"},    {HHMMSS(0, 0, 10), true, "0:0:10"},
                        {HHMMSS(0, 59, 120), false, "1:0:0"},  {HHMMSS(1, 0, 0), true, "1:0:0"},
                        {HHMMSS(0, 0, 5), false, "0:0:10"},    {HHMMSS(2, 0, 0), false, "1:0:0"},
                        {HHMMSS(0, 60, -1), true, "0:60:-1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Fields(c.value));
    EXPECT_EQ(setting->IsValidValue(c.value), c.valid);
    EXPECT_EQ(Fields(setting->GetValidValue(c.value)), c.clamped);
  }
  // SetValue does not test the bounds.
  EXPECT_TRUE(setting->SetValue(TimeKey(0.0), HHMMSS(5, 0, 0)));

  auto clone = setting->Clone(nullptr);
  // Clone returns the untyped base pointer, and the bounds can only be read through the typed
  // class. The assertion stops the test before a null pointer would be used.
  auto typed = std::dynamic_pointer_cast<EffectSetting<HHMMSS>>(clone);
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->MinValue(), setting->MinValue());  // the bound objects are shared
  EXPECT_EQ(typed->MaxValue(), setting->MaxValue());
  EXPECT_EQ(Json(*clone), Json(*setting));
  EXPECT_EQ(clone->GetEffect(), nullptr);
}

TEST(TimeCodeSettingTest, JsonAndPresetsHoldTheThreeFields) {
  auto setting = SettingInstancesMake(HHMMSS(0, 1, 30));
  auto doc = Parse(Json(*setting));
  EXPECT_EQ(MemberNames(*doc), (std::vector<std::string>{"EffectSettingBase", "constantValue"}));
  EXPECT_EQ(ToText((*doc)["constantValue"]), R"({"hh":0,"mm":1,"ss":30})");

  auto complete = Parse(R"({"hh":1,"mm":2,"ss":3})");
  (*doc)["constantValue"].CopyFrom(*complete, doc->GetAllocator());
  setting->Unserialize(*doc);
  EXPECT_EQ(Fields(setting->GetValue(TimeKey(0.0))), "1:2:3");
  // A time code without all three fields is refused and changes nothing.
  auto partial = Parse(R"({"hh":1,"mm":2})");
  (*doc)["constantValue"].CopyFrom(*partial, doc->GetAllocator());
  // Taken after the successful load, so the state that has to survive the refused input is 1:2:3
  // and not the default 0:1:30.
  const std::string before = Json(*setting);
  EXPECT_EQ(SerializationMessage([&] { setting->Unserialize(*doc); }), "value is not in the form of its value type");
  EXPECT_EQ(Json(*setting), before);

  rapidjson::Document presetDoc;
  PresetInfo info;
  // A preset carries the value alone, without the base information. That is why the setting that
  // reads it further down takes 1:2:3 but keeps its own id.
  const std::string preset = ToText(setting->PresetSerialize(presetDoc, info));
  EXPECT_EQ(preset, R"({"constantValue":{"hh":1,"mm":2,"ss":3}})");
  auto other = SettingInstancesMake(HHMMSS());
  other->SetBaseInfo("other", "Other", "");
  other->PresetUnserialize(*Parse(preset), TimeKey(0.0), TimeKey(0.0));
  EXPECT_EQ(Fields(other->GetValue(TimeKey(0.0))), "1:2:3");
  EXPECT_EQ(other->GetId(), "other");
}

// Equality covers the flag as well as the channels: a colour that differs only in its fifth
// argument is a change, while a separately built colour with equal parts is not.
TEST(ColorSettingTest, ReportsAChangeOnlyForAnotherColour) {
  const ColorValue c(10, 20, 30, 255, true);
  auto setting = SettingInstancesMake(c);
  EXPECT_TRUE(setting->GetDefaultValue() == c);
  EXPECT_FALSE(setting->SetValue(TimeKey(0.0), ColorValue(10, 20, 30, 255, true)));
  EXPECT_TRUE(setting->SetValue(TimeKey(0.0), ColorValue(10, 20, 30, 255, false)));
  EXPECT_TRUE(setting->Reset());
  EXPECT_TRUE(setting->GetValue(TimeKey(4000.0)) == c);
  EXPECT_FALSE(setting->Reset());
  EXPECT_EQ(ToText((*Parse(Json(*setting)))["constantValue"]), R"({"r":10,"g":20,"b":30,"a":255,"ha":true})");
}

// Builds a new list on each call, so two calls with the same titles give equal lists that share no
// memory. The third field of an item is its index, taken from the size before the item is added: 0
// for the first, 1 for the second.
std::shared_ptr<std::vector<SegmentItem>> Items(std::vector<std::string> titles) {
  auto items = std::make_shared<std::vector<SegmentItem>>();
  for (auto& title : titles) items->push_back(SegmentItem{"", title, static_cast<int32_t>(items->size()), true, true});
  return items;
}

// The setting, its default, its undo snapshots and the values handed in and out each hold their
// own items, so undo and reset restore them.
TEST(SegmentSettingTest, ValuesDefaultsAndSnapshotsNeverShareItems) {
  // The test keeps this pointer so that it can edit the list after the setting has been built from
  // it. A setting that held on to the same list would then show the edited title.
  auto items = Items({"Left", "Right"});
  auto setting = SettingInstancesMake(Segments(0, items));
  (*items)[0].title = "changed by the option record";
  // The second route to a shared list is a value that was read out. The checks below read the
  // setting again and expect both the first and the second title unchanged.
  Segments read = setting->GetValue(TimeKey(0.0));
  (*read.list)[1].title = "changed through a read value";
  EXPECT_EQ((*setting->GetValue(TimeKey(0.0)).list)[0].title, "Left");
  EXPECT_EQ((*setting->GetValue(TimeKey(0.0)).list)[1].title, "Right");
  EXPECT_EQ((*setting->GetDefaultValue().list)[1].title, "Right");
  EXPECT_TRUE(setting->IsDefault());

  auto snapshot = setting->Clone(nullptr);  // what an undoable edit keeps
  Segments next(1, Items({"Top"}));
  EXPECT_TRUE(setting->SetValue(TimeKey(0.0), next));
  (*next.list)[0].title = "changed by the caller afterwards";
  EXPECT_EQ((*setting->GetValue(TimeKey(0.0)).list)[0].title, "Top");
  // This list is another object with the same content, so the comparison goes by the items. It
  // also confirms that the stored title is still "Top" after the caller renamed its own item.
  EXPECT_FALSE(setting->SetValue(TimeKey(0.0), Segments(1, Items({"Top"}))));

  ASSERT_TRUE(setting->Copy(snapshot));  // undo
  EXPECT_TRUE(setting->GetValue(TimeKey(0.0)) == Segments(0, Items({"Left", "Right"})));
  // The value has to leave its default first, otherwise Reset would have nothing to restore and
  // would return false.
  EXPECT_TRUE(setting->SetValue(TimeKey(0.0), next));
  EXPECT_TRUE(setting->Reset());
  EXPECT_TRUE(setting->IsDefault());
  EXPECT_EQ(setting->GetValue(TimeKey(0.0)).list->size(), 2u);
}

TEST(SegmentSettingTest, JsonHasTheBaseAndTheValueAndMalformedInputChangesNothing) {
  auto setting = SettingInstancesMake(Segments(1, Items({"a", "b"})));
  auto doc = Parse(Json(*setting));
  EXPECT_EQ(MemberNames(*doc), (std::vector<std::string>{"EffectSettingBase", "constantValue"}));
  EXPECT_EQ(MemberNames((*doc)["constantValue"]), (std::vector<std::string>{"select", "list", "ctype"}));
  // Starts from an empty value, so equal JSON after the load means that selection and items came
  // from the document.
  auto reloaded = SettingInstancesMake(Segments());
  reloaded->Unserialize(*doc);
  EXPECT_EQ(Json(*reloaded), Json(*setting));

  const std::string before = Json(*setting);
  // The first input lacks both members. The second has the base member, but it is empty and there
  // is no value beside it. Both give the same message.
  for (const char* json : {"{}", R"({"EffectSettingBase":{}})"}) {
    SCOPED_TRACE(json);
    EXPECT_EQ(SerializationMessage([&] { setting->Unserialize(*Parse(json)); }), "value lost key information");
    EXPECT_EQ(Json(*setting), before);
  }
  // Here the base information is complete and only the value is gone, so the message can come from
  // nothing but the absent constantValue.
  auto base = Parse(before);
  base->RemoveMember("constantValue");
  EXPECT_EQ(SerializationMessage([&] { setting->Unserialize(*base); }), "value lost key information");
  EXPECT_EQ(Json(*setting), before);
}

// Lists of floats and lists of ints both report code 31, so the code alone cannot tell them apart.
// The copies below show that a copy is still refused between the two.
TEST(ConstantInstanceTest, EachReportsItsCodeAndCopiesOnlyFromItsOwnValueType) {
  auto segments = SettingInstancesMake(Segments());
  auto colour = SettingInstancesMake(ColorValue());
  auto floats = SettingInstancesMake(FloatArray(std::make_shared<std::vector<float>>(std::vector<float>{0.5f})));
  auto ints = SettingInstancesMake(IntArray(std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{1})));
  EXPECT_EQ(segments->GetValueType(), 23);
  EXPECT_EQ(colour->GetValueType(), 16);
  EXPECT_EQ(floats->GetValueType(), 31);
  EXPECT_EQ(ints->GetValueType(), 31);
  // The raw pointers only borrow the settings; the shared pointers above own them for the whole
  // test. Going through the base class lets one loop check four value types.
  for (EffectSettingBase* s : std::vector<EffectSettingBase*>{segments.get(), colour.get(), floats.get(), ints.get()}) {
    EXPECT_TRUE(s->GetInterpolationTypeVec().empty());
    EXPECT_TRUE(s->IsDefault());  // a number list equals its default by its numbers
  }
  // The two vector arguments are a count and a fill value, so this is one element of 0.5. It
  // equals the stored list by content, and no change is reported.
  EXPECT_FALSE(floats->SetValue(TimeKey(0.0), FloatArray(std::make_shared<std::vector<float>>(1, 0.5f))));

  floats->SetBaseInfo("weights", "Weights", "");
  // A false result does not mean that the target is as before: the id has already been taken over
  // from the source, while the numbers stay at 1.
  EXPECT_FALSE(ints->Copy(floats));
  EXPECT_EQ(ints->GetId(), "weights");  // the base information is copied first
  EXPECT_EQ(*ints->GetValue(TimeKey(0.0)).list, std::vector<int32_t>{1});
  EXPECT_FALSE(ints->ValueCopySingleValue(floats, nullptr, TimeKey(0.0)));

  auto other = SettingInstancesMake(IntArray(std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{7, 8})));
  EXPECT_TRUE(ints->ValueCopySingleValue(other, nullptr, TimeKey(0.0)));
  EXPECT_EQ(*ints->GetValue(TimeKey(0.0)).list, (std::vector<int32_t>{7, 8}));
}

// Wraps the JSON in a preset and sends it through the public ApplyPreset of the setting. The
// result tells whether the preset could be read, so callers can check refusal without catching an
// exception.
bool ApplyPreset(EffectSettingBase& setting, const std::string& json) {
  AttributePreset preset;
  preset.SetValue(*Parse(json));
  return setting.ApplyPreset(&preset, TimeKey(0.0), TimeKey(0.0));
}

TEST(IntPresetTest, TheSingleValueIsAnIntegerAndAnythingElseIsRefused) {
  // No key is set on this keyframed setting, so its preset has the single constantValue form
  // instead of a list of keys.
  auto setting = std::make_shared<SimpleDynamicSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10000.0), 7, nullptr);
  rapidjson::Document doc;
  PresetInfo info;
  EXPECT_EQ(ToText(setting->PresetSerialize(doc, info)), R"({"constantValue":7})");
  ASSERT_TRUE(ApplyPreset(*setting, R"({"constantValue":4})"));
  EXPECT_EQ(setting->GetValue(TimeKey(0.0)), 4);
  // 2.5 is a fraction, 4294967296 is 2 to the power of 32 and does not fit a 32-bit int, and the
  // last input has no value. Truncation would leave 2 and wrapping would leave 0, so a value that
  // is still 4 rules out both.
  for (const char* json : {R"({"constantValue":2.5})", R"({"constantValue":4294967296})", "{}"}) {
    SCOPED_TRACE(json);
    EXPECT_FALSE(ApplyPreset(*setting, json));
    EXPECT_EQ(setting->GetValue(TimeKey(0.0)), 4);
  }
}

TEST(ValueToJsonTest, EachValueTypeGivesItsJsonForm) {
  // The keys are 0 at time 0 and 10 at time 4000. At time 1000, where the table below reads, a
  // quarter of the way is covered: 10 * 0.25 = 2.5, which the int setting gives as 2.
  auto linear = std::make_shared<LinearDynamicSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(5000.0), 0, nullptr,
                                                            nullptr, nullptr, nullptr);
  linear->SetKeyTime(TimeKey(0.0));
  linear->SetKeyTime(TimeKey(4000.0));
  linear->SetValue(TimeKey(4000.0), 10);
  TitlePattern pattern;
  pattern.image = "dots.png";

  // The settings are held by their base class, and the function pointer carries the value type.
  // Rows of different types can so share one table and one loop.
  struct Case {
    const char* name;
    std::shared_ptr<EffectSettingBase> setting;
    rapidjson::Value (*write)(const std::shared_ptr<EffectSettingBase>&, const TimeKey&, rapidjson::Document&);
    const char* json;
  };
  // The text is built with an explicit length of 4, so it really contains the NUL and the letter
  // after it, yet only "ab" is written. 0.1f is widened to double, which makes its rounding
  // visible. A pattern gets an image member only when its image is set.
  const Case cases[] = {
      {"int", SettingInstancesMake(42), &ValueToJson<int>, "42"},
      {"int at a time between keys", linear, &ValueToJson<int>, "2"},
      {"bool", SettingInstancesMake(true), &ValueToJson<bool>, "true"},
      {"text up to its first NUL", SettingInstancesMake(std::string("ab\0c", 4)), &ValueToJson<std::string>, R"("ab")"},
      {"float keeps its single-precision value", SettingInstancesMake(0.1f), &ValueToJson<float>, "0.10000000149011612"},
      {"ValueKey as the number its reader takes", SettingInstancesMake(ValueKey(1.5)), &ValueToJson<ValueKey>, "1.5"},
      {"negative ValueKey", SettingInstancesMake(ValueKey(-2.0)), &ValueToJson<ValueKey>, "-2.0"},
      {"time code", SettingInstancesMake(HHMMSS(0, 1, 30)), &ValueToJson<HHMMSS>, R"({"hh":0,"mm":1,"ss":30})"},
      {"pattern without an image", SettingInstancesMake(TitlePattern()), &ValueToJson<TitlePattern>,
       R"({"color":"#00000000","lbl":true,"gradient":"","ctype":0,"angle":0.0})"},
      {"pattern with an image", SettingInstancesMake(pattern), &ValueToJson<TitlePattern>,
       R"({"color":"#00000000","lbl":true,"gradient":"","ctype":0,"angle":0.0,"image":"dots.png"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rapidjson::Document doc;
    EXPECT_EQ(ToText(c.write(c.setting, TimeKey(1000.0), doc)), c.json);
    // The untyped form picks the same instance by the setting's value type code.
    rapidjson::Document other;
    EXPECT_EQ(ToText(ValueToJson(c.setting, TimeKey(1000.0), other)), c.json);
  }
  rapidjson::Document doc;
  // The requested type must match the type of the setting. Asking for int on a float setting
  // throws instead of converting 1.0 to 1.
  EXPECT_THROW(ValueToJson<int>(SettingInstancesMake(1.0f), TimeKey(0.0), doc), BVException);
}

}  // namespace
