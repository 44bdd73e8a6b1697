/*
 * Tests the helpers that work on settings from outside: copying and cloning values, setting them
 * from text, saving them as preset files, deleting those files, and copying the style of one title
 * to another. Most settings here have no parent, since these helpers read and write values without
 * making commands. A recurring rule is that input a helper cannot use leaves the target as it was,
 * so many checks compare with the starting value. The file tests work in a temporary folder of
 * their own and compare the written text exactly.
 */
#include "Attribute/EffectSettingHelper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Attribute/Effect.h"
#include "Base/BVException.h"
#include "Base/StringUtils.h"
#include "EffectTestKinds.h"
#include "SettingTestUtil.h"
#include "plugin_base/EffectSettingUniversalTypes.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "plugin_base/Segments.h"
#include "plugin_base/SimpleDynamicSetting.h"
#include "plugin_base/TitleData.h"

namespace {

namespace fs = std::filesystem;
using settingtest::Json;
using SettingList = std::vector<std::shared_ptr<EffectSettingBase>>;

constexpr auto kSettingHelperRef = REFERENCE_SOURCE_BLOCK_TIME;
const TimeKey kSettingHelperDuration(5000.0);

// S selects the setting class, constant by default or one of the keyed ones, while T is the value
// type.
template <typename T, template <typename> class S = EffectSetting>
std::shared_ptr<S<T>> SettingHelperMake(const std::string& id, const T& value, Effect* parent = nullptr) {
  auto s = std::make_shared<S<T>>(kSettingHelperRef, kSettingHelperDuration, value, nullptr, nullptr, nullptr, parent);
  s->SetBaseInfo(id, "", "");
  return s;
}

// Starts from T{} and adds the keys in the order given, creating each key before its value is set.
template <typename T, template <typename> class S>
std::shared_ptr<S<T>> Keyed(const std::string& id, std::vector<std::pair<double, T>> keys) {
  auto s = SettingHelperMake<T, S>(id, T{});
  for (const auto& [time, value] : keys) {
    s->SetKeyTime(time);
    s->SetValue(time, value);
  }
  return s;
}

brevanto::CharData Char(uint32_t codepoint, uint32_t size, uint32_t color, bool outline = false) {
  brevanto::CharData c;
  c.codepoint = codepoint;
  c.size = size;
  c.color = color;
  c.outline = outline;
  // The outline size differs along with the flag, 9 against 5, so a test can see whether the size
  // was copied too.
  c.outlineSize = outline ? 9 : 5;
  return c;
}

class PresetFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh UUID in the name keeps parallel or aborted runs apart. TearDown removes the folder
    // with all its contents, so a test has to delete only what it puts elsewhere.
    folder_ = fs::temp_directory_path() / ("zentiq-value-presets-" + GenerateUUID());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  static std::string Read(const fs::path& path) {
    // Binary mode prevents any newline translation, so the comparisons see the bytes as written.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path folder_;
};

TEST(SettingHelperTest, ListsOfDifferentLengthsAreNotCopied) {
  SettingList targets{SettingHelperMake<int>("a", 1), SettingHelperMake<int>("b", 2)};
  SettingList sources{SettingHelperMake<int>("a", 5), SettingHelperMake<int>("b", 6), SettingHelperMake<int>("c", 7)};
  // Two targets against three sources: not even the first pair is copied. After pop_back the
  // lengths agree and the values go over.
  CopySettingValues(targets, sources);
  EXPECT_EQ(std::dynamic_pointer_cast<EffectSetting<int>>(targets[0])->GetValue(0.0), 1);
  sources.pop_back();
  CopySettingValues(targets, sources);
  EXPECT_EQ(std::dynamic_pointer_cast<EffectSetting<int>>(targets[1])->GetValue(0.0), 6);
}

TEST(SettingHelperTest, KeysOfTheSourceReplaceTheKeysOfTheTarget) {
  auto source = Keyed<float, LinearDynamicSetting>("s", {{0.0, 1.0f}, {2000.0, 3.0f}});
  auto target = Keyed<float, LinearDynamicSetting>("t", {{1000.0, 9.0f}});
  CopySettingValue(target, source);
  // The target's own key at 1000 is gone, not merged with the new ones.
  EXPECT_EQ(settingtest::KeyTimes(*target), (std::vector<double>{0.0, 2000.0}));
  EXPECT_FLOAT_EQ(target->GetValue(0.0), 1.0f);
  EXPECT_FLOAT_EQ(target->GetValue(2000.0), 3.0f);

  // Without source keys only the value at 0 is written; the target's keys stay.
  auto keyless = SettingHelperMake<float>("k", 4.0f);
  auto keyedTarget = Keyed<float, SimpleDynamicSetting>("t2", {{0.0, 1.0f}, {3000.0, 2.0f}});
  CopySettingValue(keyedTarget, keyless);
  EXPECT_EQ(settingtest::KeyTimes(*keyedTarget), (std::vector<double>{0.0, 3000.0}));
  EXPECT_FLOAT_EQ(keyedTarget->GetValue(0.0), 4.0f);
  EXPECT_FLOAT_EQ(keyedTarget->GetValue(3000.0), 2.0f);

  // A constant target ends with the value of the source's last key.
  auto constant = SettingHelperMake<float>("c", 0.0f);
  // The source's keys hold 1 and 3. A constant has room for one value, so only the 3 remains.
  CopySettingValue(constant, source);
  EXPECT_FLOAT_EQ(constant->GetValue(0.0), 3.0f);
}

TEST(SettingHelperTest, SettingsOfDifferentOrUnsupportedTypesAreNotCopied) {
  auto intTarget = SettingHelperMake<int>("i", 1);
  CopySettingValue(intTarget, SettingHelperMake<float>("f", 2.0f));
  EXPECT_EQ(intTarget->GetValue(0.0), 1);
  // Equal types are not enough: two Range settings match, and still nothing is copied. The same
  // goes for IntArray below, whose list stays null, while PixPos is a type that does get copied.
  auto range = SettingHelperMake<Range>("r", Range(0.0, 1.0));
  CopySettingValue(range, SettingHelperMake<Range>("r2", Range(3.0, 4.0)));
  EXPECT_EQ(range->GetValue(0.0), Range(0.0, 1.0));
  auto list = SettingHelperMake<IntArray>("l", IntArray());
  CopySettingValue(list, SettingHelperMake<IntArray>("l2", IntArray(std::make_shared<std::vector<int32_t>>(1, 5))));
  EXPECT_EQ(list->GetValue(0.0).list, nullptr);
  auto pos = SettingHelperMake<PixPos>("p", PixPos(0.1f, 0.2f));
  CopySettingValue(pos, SettingHelperMake<PixPos>("p2", PixPos(0.3f, 0.4f)));
  EXPECT_EQ(pos->GetValue(0.0), PixPos(0.3f, 0.4f));
}

TEST(SettingHelperTest, ASegmentListIsCopiedAsItsOwnItems) {
  auto items = std::make_shared<std::vector<SegmentItem>>(2);
  (*items)[1].title = "right";
  auto source = SettingHelperMake<Segments>("s", Segments(1, items));
  auto target = SettingHelperMake<Segments>("t", Segments());
  CopySettingValue(target, source);
  // This comparison has to come before the source's items are changed, since it needs both sides
  // in their original state.
  Segments copied = target->GetValue(0.0);
  EXPECT_TRUE(copied == source->GetValue(0.0));
  ASSERT_TRUE(copied.list);
  (*items)[1].title = "changed";  // the target holds items of its own
  // The value is read from the target again after the change. If both settings shared one vector,
  // the title would now be "changed".
  EXPECT_EQ((*target->GetValue(0.0).list)[1].title, "right");
}

TEST(SettingHelperTest, ClonesBelongToTheNewParentAndCarryTheSameJson) {
  auto effect = effecttest::MakeKind("E0D1C2B3-A4F5-4E6D-8C7B-9A0B1C2D3E4F", effecttest::Bare())->Make(nullptr);
  SettingList settings{SettingHelperMake<int>("a", 3), Keyed<float, SimpleDynamicSetting>("b", {{1000.0, 2.0f}})};
  SettingList clones = CloneSettings(settings, effect.get());
  ASSERT_EQ(clones.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // Each clone must be an object of its own, while the equal JSON shows that the plain value and
    // the key at 1000 both came along.
    EXPECT_NE(clones[i], settings[i]);
    EXPECT_EQ(Json(*clones[i]), Json(*settings[i]));
  }
}

TEST(SettingHelperTest, TextsSetValuesOnlyWhenTheyParse) {
  auto flag = SettingHelperMake<bool>("b", true);
  // Empty text does not count as false: the flag keeps its true. Only a word such as "no" switches
  // it off.
  SetValueFromString(flag, "", 0.0);
  EXPECT_TRUE(flag->GetValue(0.0));
  SetValueFromString(flag, "no", 0.0);
  EXPECT_FALSE(flag->GetValue(0.0));
  auto number = SettingHelperMake<int>("i", 1);
  SetValueFromString(number, "x", 0.0);
  EXPECT_EQ(number->GetValue(0.0), 1);
  SetValueFromString(number, "42", 0.0);
  EXPECT_EQ(number->GetValue(0.0), 42);
  auto big = SettingHelperMake<long>("l", 0L);
  // 5000000000 does not fit in 32 bits, so the text must be read at the full width of a 64-bit
  // long and not through an int.
  SetValueFromString(big, "5000000000", 0.0);
  EXPECT_EQ(big->GetValue(0.0), 5000000000L);
  auto pos = SettingHelperMake<PixPos>("p", PixPos());
  SetValueFromString(pos, "0.25x0.75", 0.0);
  EXPECT_EQ(pos->GetValue(0.0), PixPos(0.25f, 0.75f));
  auto list = SettingHelperMake<IntArray>("l", IntArray());
  // A number list has no text form here, so even well-formed numbers leave the list null.
  SetValueFromString(list, "1,2", 0.0);
  EXPECT_EQ(list->GetValue(0.0).list, nullptr);
}

TEST_F(PresetFileTest, APresetOfNoSettingsHoldsTheHeaderAndAnEmptyOptionsObject) {
  const fs::path path = folder_ / "empty.preset";
  // The time plays no part without settings, but options is still written, as an empty object.
  WritePresetFile({}, 0.0, "Calm", "entity-1", "ID-1", path.string());
  EXPECT_EQ(Read(path), R"({"entityID":"entity-1","ID":"ID-1","thumb":"","title":{"en":"Calm"},"options":{}})");
}

TEST_F(PresetFileTest, SavedPresetHoldsEachValueAtTheTimeUnderItsSettingId) {
  // The preset is saved at 1000, halfway between the keys of "mix" at 0 and 2000, so the linear
  // setting gives 0.5. Two settings share the id "gain" on purpose: both are written, in list
  // order, and neither replaces the other.
  SettingList settings{SettingHelperMake<int>("gain", 3), Keyed<float, LinearDynamicSetting>("mix", {{0.0, 0.0f}, {2000.0, 1.0f}}),
                       SettingHelperMake<ValueKey>("gain", ValueKey(1.5)), SettingHelperMake<PixPos>("pos", PixPos(0.25f, 0.5f)),
                       SettingHelperMake<std::string>("label", std::string("a\"b"))};
  const std::string path = SaveSettingsPreset(settings, 1000.0, "Half", "res-1", folder_.string());
  const std::string name = fs::path(path).filename().string();
  // 36 characters for the id and 7 for ".preset". The id is not known beforehand, so it is cut
  // from the returned path and then used to build the expected text.
  ASSERT_EQ(name.size(), 36u + 7u);
  const std::string id = name.substr(0, 36);
  EXPECT_TRUE(IsPresetId(id));
  EXPECT_EQ(id, ToUpper(id));
  EXPECT_EQ(path, folder_.string() + "/" + id + ".preset");
  EXPECT_EQ(Read(path), R"({"entityID":"res-1","ID":")" + id +
                            R"(","thumb":"","title":{"en":"Half"},"options":{"gain":3,"mix":0.5,"gain":1.5,)"
                            R"("pos":{"x":0.25,"y":0.5},"label":"a\"b"}})");
}

TEST_F(PresetFileTest, ASettingWithoutAPresetFormLeavesNoFile) {
  SettingList settings{SettingHelperMake<int>("gain", 3), SettingHelperMake<IntArray>("weights", IntArray())};
  const fs::path path = folder_ / "broken.preset";
  // "gain" could be written and comes first in the list, yet the failure on "weights" must not
  // leave a half-written file behind.
  EXPECT_THROW(WritePresetFile(settings, 0.0, "t", "e", "i", path.string()), BVException);
  EXPECT_FALSE(fs::exists(path));
  // The missing folder is not created; the failure comes as a file exception, a different type
  // from that of an unsupported setting.
  EXPECT_THROW(WritePresetFile({}, 0.0, "t", "e", "i", (folder_ / "missing" / "x.preset").string()),
               FileOperations::FileException);
}

TEST_F(PresetFileTest, OnlyPresetIdsInsideTheFolderAreDeleted) {
  const std::string id = GenerateUUID();
  const fs::path preset = folder_ / (id + ".preset");
  std::ofstream(preset) << "{}";
  // This file lies beside the test folder, under a name derived from it. The first refused id
  // below would lead exactly here, so a wrong deletion would show.
  const fs::path outside = folder_.parent_path() / (folder_.filename().string() + "-outside.preset");
  std::ofstream(outside) << "{}";

  // An empty folder name deletes nothing, even with a valid id.
  DeleteSettingsPreset(id, "");
  EXPECT_TRUE(fs::exists(preset));
  // Besides ids with path parts and the empty one, the list has an id of the right length whose
  // last character is no hexadecimal digit, and a valid id followed by a step up.
  const std::string refused[] = {"../" + folder_.filename().string() + "-outside", "a/b", "",
                                 id.substr(0, 35) + "g", id + "/.."};
  for (const std::string& bad : refused) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(IsPresetId(bad));
    DeleteSettingsPreset(bad, folder_.string());
  }
  EXPECT_TRUE(fs::exists(outside));
  DeleteSettingsPreset(id, folder_.string());
  EXPECT_FALSE(fs::exists(preset));
  DeleteSettingsPreset(id, folder_.string());  // already gone: no error
  // TearDown clears only the test folder, so the file beside it has to be removed here.
  fs::remove(outside);
}

TEST(SettingHelperTest, TitleStyleCopiesTheChosenPartsAndRepeatsTheLastSourceCharacter) {
  TitleData sourceValue;
  // Two source characters meet four in the target. Character 0 takes its style from the first,
  // character 1 from the second, and characters 2 and 3 repeat the second, which gives the sizes
  // 10, 20, 20, 20.
  sourceValue.chars = {Char('a', 10, 0xFF0000FFu, true), Char('b', 20, 0xFF00FF00u, true)};
  sourceValue.ctype = 2;
  sourceValue.gradient = {{0xFF112233u, 0.0f}};
  sourceValue.angle = 30.0f;
  auto source = SettingHelperMake<TitleData>("s", sourceValue);
  TitleData targetValue;
  targetValue.chars = {Char('w', 1, 0xFFFFFFFFu), Char('x', 1, 0xFFFFFFFFu), Char('y', 1, 0xFFFFFFFFu),
                       Char('z', 1, 0xFFFFFFFFu)};
  targetValue.lbl = false;
  const TimeKey t(0.0);

  auto sized = SettingHelperMake<TitleData>("t", targetValue);
  // Only the size flag is set, so codepoints, colours and outlines must stay those of the target,
  // and so must the values that belong to the whole title.
  CopyTitleDataStyle(sized, source, false, true, false, false, t);
  TitleData result = sized->GetValue(t);
  ASSERT_EQ(result.chars.size(), 4u);
  const uint32_t sizes[] = {10, 20, 20, 20};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(result.chars[i].size, sizes[i]) << i;
    EXPECT_EQ(result.chars[i].codepoint, targetValue.chars[i].codepoint) << i;
    EXPECT_EQ(result.chars[i].color, 0xFFFFFFFFu) << i;
    EXPECT_FALSE(result.chars[i].outline) << i;
  }
  EXPECT_EQ(result.ctype, 0);
  EXPECT_FALSE(result.lbl);

  auto coloured = SettingHelperMake<TitleData>("t", targetValue);
  // The first and last flags together bring colour and outline, including the outline size, and
  // also ctype, gradient and angle. The character size stays 1, and lbl changes from false to
  // true.
  CopyTitleDataStyle(coloured, source, true, false, false, true, t);
  result = coloured->GetValue(t);
  EXPECT_EQ(result.chars[0].color, 0xFF0000FFu);
  EXPECT_EQ(result.chars[3].color, 0xFF00FF00u);
  EXPECT_TRUE(result.chars[3].outline);
  EXPECT_EQ(result.chars[3].outlineSize, 9u);
  EXPECT_EQ(result.chars[3].size, 1u);
  EXPECT_EQ(result.ctype, 2);
  EXPECT_EQ(result.gradient, sourceValue.gradient);
  EXPECT_EQ(result.angle, 30.0f);
  EXPECT_TRUE(result.lbl);

  // Nothing is written from a source without characters (not even the colouring), without a
  // flag, or between settings that do not hold titles.
  TitleData blank = sourceValue;
  // Everything else in the source is kept, so its gradient and angle would show up in the target
  // if the empty character list did not stop the copy.
  blank.chars.clear();
  auto untouched = SettingHelperMake<TitleData>("t", targetValue);
  CopyTitleDataStyle(untouched, SettingHelperMake<TitleData>("b", blank), true, true, true, true, t);
  CopyTitleDataStyle(untouched, source, false, false, false, false, t);
  CopyTitleDataStyle(untouched, SettingHelperMake<int>("i", 3), true, true, true, true, t);
  // One comparison after three calls is enough, because each of them must leave the whole title
  // unchanged.
  EXPECT_TRUE(untouched->GetValue(t) == targetValue);
}

}  // namespace
