// Effect presets and media attribute presets, with the preset items and loaders they rest on.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/AttributeCommand.h"
#include "Attribute/BlockAttribute/AttributeEvent.h"
#include "Attribute/BlockAttribute/AttributePreset.h"
#include "Attribute/BlockAttribute/AttributePresetLoader.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/EffectPreset.h"
#include "Attribute/EffectPresetLoader.h"
#include "Attribute/MediaAttributePreset.h"
#include "Attribute/MediaAttributePresetLoader.h"
#include "Attribute/SettingPreset.h"
#include "Attribute/VideoAttribute.h"
#include "Base/BVException.h"
#include "EffectTestKinds.h"
#include "PluginManager/PluginItemRoot.h"
#include "SettingTestUtil.h"
#include "support/TempFolder.h"

using namespace effecttest;
using settingtest::Parse;
using settingtest::ToText;

namespace {

// Flattens the tree in a fixed order: for each tab, its own items and then those of its groups.
// The tests index into the result, so this order matters. A null root gives an empty list, and the
// returned pointers do not own the items.
std::vector<PluginItem*> AllItems(PluginItemRoot* root) {
  std::vector<PluginItem*> items;
  if (root == nullptr) return items;
  for (PluginItemTab* tab : root->mTabs) {
    items.insert(items.end(), tab->mItems.begin(), tab->mItems.end());
    for (PluginItemGroup* group : tab->mGroups) items.insert(items.end(), group->mItems.begin(), group->mItems.end());
  }
  return items;
}

// Keys of the process-wide loader registry must differ between tests: each test uses its own
// resource uuids and folders.
std::string Unique(const std::string& stem) {
  // One counter serves all stems, so a call with "FX" followed by one with "looks" gives suffixes
  // 1 and 2.
  static int counter = 0;
  return stem + "-" + std::to_string(++counter);
}

// A setting that records the range its presets are applied with.
class RangeSetting : public EffectSetting<int> {
 public:
  // A constant setting with default 0 and no bounds, so whatever a preset contains is taken as it
  // is.
  RangeSetting(TIME_REFERENCE reference, Effect* parent)
      : EffectSetting<int>(reference, TimeKey(kDurationMs), 0, nullptr, nullptr, nullptr, parent) {}
  // The base call comes first so that the value is really applied; the range is recorded
  // afterwards in the reference the setting was given, which is what the time mapping test
  // inspects.
  void PresetUnserialize(const rapidjson::Value& value, const TimeKey& start, const TimeKey& end) override {
    EffectSetting<int>::PresetUnserialize(value, start, end);
    lastStart = start.Value();
    lastEnd = end.Value();
  }
  double lastStart = 0.0;
  double lastEnd = 0.0;
};

// Gives each test an effect that is ready for presets: switched on, placed in a video attribute,
// and that attribute placed in a block whose duration maps times.
class PresetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The uuid of the kind becomes part of the loader's name, so a new one keeps each test away
    // from loaders registered earlier in the process.
    kind = MakeKind(Unique("FX"));
    duration = std::make_shared<ShiftDuration>();
    attribute = std::make_shared<VideoAttribute>(nullptr, nullptr, EffectMap{});
    block = BlockAttribute::Create(nullptr, duration, {attribute});
    effect = MakeEffect(kind);
    effect->SetPresetEnabled(true);
    // Joining the attribute is what makes the preset calls work, as an effect without one gets no
    // loader and cannot apply a preset.
    attribute->AppendAddedEffect(effect);
  }

  std::string Builtin() const { return folder / "builtin"; }
  std::string User() const { return folder / "user"; }

  // Declared first and therefore destroyed last, after the effect and attribute below.
  TempFolder folder;
  std::shared_ptr<VideoKind> kind;
  std::shared_ptr<ShiftDuration> duration;
  std::shared_ptr<VideoAttribute> attribute;
  std::shared_ptr<BlockAttribute> block;
  std::shared_ptr<TestEffect> effect;
};

}  // namespace

// An existing slash or backslash at the end counts as the separator and is kept. An empty folder
// gives an empty path, not the bare name, so a missing folder cannot turn into a relative path.
TEST(PresetPathTest, JoinAddsOneSeparatorAndNothingForAnEmptyFolder) {
  struct Case {
    const char* folder;
    const char* name;
    const char* expected;
  };
  for (const Case& c : {Case{"a", "b", "a/b"}, Case{"a/", "b", "a/b"}, Case{"a\\", "b", "a\\b"}, Case{"", "b", ""}}) {
    EXPECT_EQ(JoinPresetPath(c.folder, c.name), c.expected) << c.folder;
  }
}

// Two readers meet the same faulty input differently: LoadJson returns false, while Unserialize
// throws. The message is "Has uuid" in all three cases, even where the uuid is present and the
// value is what is lacking.
TEST(PresetItemTest, ItemReaderNeedsUuidAndValueAndLoadersSkipItemsWithout) {
  AttributePreset preset;
  for (const char* text : {R"({"value":{}})", R"({"uuid":"U"})", R"([])"}) {
    EXPECT_FALSE(preset.LoadJson("en", *Parse(text))) << text;
    try {
      preset.Unserialize(*Parse(text));
      // Reached only when no exception was thrown, which would otherwise go unnoticed.
      ADD_FAILURE() << text;
    } catch (const SerializationException& e) {
      EXPECT_EQ(e.Message(), "Has uuid");
    }
  }
  ASSERT_TRUE(preset.LoadJson(
      "en", *Parse(R"({"uuid":"U","name":"N","title":{"en":"T","de":"X"},"value":{"a":1,"fixed_duration":250.0}})")));
  EXPECT_EQ(preset.mUuid, "U");
  EXPECT_EQ(preset.mName, "N");
  // The title is picked by the language passed to LoadJson. Saving then writes that single text,
  // so the other translations are gone from the output.
  EXPECT_EQ(preset.mTitle, "T");
  // The fixed duration is read out of the preset's value, where it also remains when the preset is
  // saved.
  EXPECT_DOUBLE_EQ(preset.GetFixedDuration().Value(), 250.0);
  EXPECT_EQ(ToText(preset.SaveJson()), R"({"uuid":"U","name":"N","title":"T","icon":"","value":{"a":1,"fixed_duration":250.0}})");

  EffectPresetLoader loader("en", "b", "u", "k");
  // The user folder is the user path joined with the loader's name.
  EXPECT_EQ(loader.GetUserFolder(), "u/k");
  EXPECT_EQ(loader.CreateItem(*Parse(R"({"uuid":"U"})")), nullptr);
  // The value just has to be present: a plain number is enough to create the item.
  auto item = loader.CreateItem(*Parse(R"({"uuid":"U","value":1})"));
  EXPECT_TRUE(dynamic_cast<EffectPreset*>(item.get()));
  // Each loader class creates its own preset class, and applying a preset later depends on that
  // class. The temporary loader and item live until the end of this statement.
  EXPECT_TRUE(dynamic_cast<MediaAttributePreset*>(MediaAttributePresetLoader("en", "b", "u", "k").NewItem().get()));
}

// ---- effect presets ----

TEST_F(PresetTest, LoaderIsMadeOnlyWithAllThreeStringsAndOnlyWhenPresetsAreOn) {
  // No loader is registered for this kind yet and the strings are empty, so there is nothing to
  // find or create. Saving fails for the same reason.
  EXPECT_EQ(effect->GetPresetLoader("", "", ""), nullptr);
  EXPECT_FALSE(effect->SaveAsPreset("t", "", PresetInfo{}, "", "n"));
  EXPECT_EQ(effect->GetPresetLoader("en", Builtin(), ""), nullptr);
  // With language, built-in folder and user folder all given, the loader is created and registered
  // under the attribute's name followed by the kind's uuid.
  AttributePresetLoader* loader = effect->GetPresetLoader("en", Builtin(), User());
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->GetName(), "VideoAttribute/" + kind->UUIDRef());
  EXPECT_EQ(loader->GetUserFolder(), User() + "/VideoAttribute/" + kind->UUIDRef());
  // Once registered, the loader is found by name and the arguments no longer matter: empty strings
  // and different folders both return the same object.
  EXPECT_EQ(effect->GetPresetLoader("", "", ""), loader);
  EXPECT_EQ(effect->GetPresetLoader("en", "x", "y"), loader);
  ASSERT_NE(effect->GetPresetRoot("", "", ""), nullptr);

  effect->SetPresetEnabled(false);
  // Switching presets off hides the loader even though it stays registered and all the arguments
  // are valid.
  EXPECT_EQ(effect->GetPresetRoot("en", Builtin(), User()), nullptr);
  EXPECT_EQ(MakeEffect(kind)->GetPresetLoader("en", Builtin(), User()), nullptr);  // no attribute

  // A resource uuid would name a folder: one that could lead elsewhere gets no loader.
  auto climbing = MakeEffect(MakeKind("../" + Unique("up")));
  // Presets are switched on and the effect joins the attribute, so the uuid is the one remaining
  // reason for getting no loader.
  climbing->SetPresetEnabled(true);
  attribute->AppendAddedEffect(climbing);
  EXPECT_EQ(climbing->GetPresetLoader("en", Builtin(), User()), nullptr);
}

TEST_F(PresetTest, CreatedPresetHoldsEverySettingsPresetFormUnderItsId) {
  effect->Strength()->SetValue(TimeKey(0.0), 7);
  auto preset = effect->CreatePreset(PresetInfo{});
  EXPECT_EQ(preset->mName, kind->UUIDRef());
  // A uuid in text form has 32 hex digits and 4 hyphens, hence 36 characters.
  EXPECT_EQ(preset->mUuid.size(), 36u);
  // Settings are stored by id, and fileValue is included although it still has its default of 5.
  EXPECT_EQ(ToText(preset->GetValue()), R"({"strength":{"constantValue":7},"fileValue":{"constantValue":5}})");
}

TEST_F(PresetTest, SavedPresetIsWrittenToTheUserFolderAndReadsBack) {
  // SaveAsPreset takes no folders, so the loader must exist before it is called. Asking for the
  // root creates it.
  ASSERT_NE(effect->GetPresetRoot("en", Builtin(), User()), nullptr);
  effect->Strength()->SetValue(TimeKey(0.0), 3);
  ASSERT_TRUE(effect->SaveAsPreset("Mine", "", PresetInfo{}, "", "group"));
  // The saved preset shows up in the existing loader at once, without a reload.
  auto saved = AllItems(effect->GetPresetRoot("", "", ""));
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_TRUE(saved[0]->mIsUser);
  EXPECT_EQ(saved[0]->GetTab()->mTitle, "default");

  // A separate loader over the same folders has not seen the save, so what it returns was read
  // from disk. The equal uuid ties the two items together.
  EffectPresetLoader reader("en", Builtin(), User(), "VideoAttribute/" + kind->UUIDRef());
  auto read = AllItems(reader.GetRoot());
  ASSERT_EQ(read.size(), 1u);
  auto* preset = dynamic_cast<EffectPreset*>(read[0]);
  ASSERT_NE(preset, nullptr);
  EXPECT_EQ(preset->mTitle, "Mine");
  EXPECT_EQ(preset->mUuid, saved[0]->mUuid);

  // A second effect of the same kind still has its default strength, so the 3 checked below can
  // only come from the preset. It must join the attribute before a preset can be applied.
  auto other = MakeEffect(kind);
  attribute->AppendAddedEffect(other);
  EXPECT_TRUE(other->ApplyPreset(preset, TimeKey(0.0), TimeKey(0.0), nullptr));
  EXPECT_EQ(other->Strength()->GetValue(TimeKey(0.0)), 3);
}

TEST_F(PresetTest, ApplyingMatchesSettingsByIdAndBuildsTheSettingPresetsOnce) {
  EffectPreset preset("");
  preset.mName = kind->UUIDRef();
  // One id matches a setting and one does not. The unknown id is skipped without failing the call,
  // and fileValue, which the preset lacks, keeps its 5.
  preset.SetValue(*Parse(R"({"strength":{"constantValue":4},"unknown":{"constantValue":1}})"));
  // When a preset changes a setting marked this way, the event passed in has its data organization
  // flag raised.
  effect->Strength()->SetAffectDataOrgnization(true);
  auto event = std::make_shared<AttributeEvent>();
  EXPECT_TRUE(effect->ApplyPreset(&preset, TimeKey(0.0), TimeKey(0.0), event));
  EXPECT_EQ(effect->Strength()->GetValue(TimeKey(0.0)), 4);
  EXPECT_EQ(effect->FileValue()->GetValue(TimeKey(0.0)), 5);
  EXPECT_TRUE(event->affectDataOrganization);
  // Both entries of the value get a setting preset, the unmatched one included.
  ASSERT_EQ(preset.GetSettingPresets().size(), 2u);
  SettingPreset* first = preset.GetSettingPresets()[0].get();
  effect->Strength()->SetValue(TimeKey(0.0), 1);
  EXPECT_TRUE(effect->ApplyPreset(&preset, TimeKey(0.0), TimeKey(0.0), nullptr));
  // The same address after a second apply shows that the list was kept and not parsed again. Code
  // that changes the value after the first apply should not expect the list to follow.
  EXPECT_EQ(preset.GetSettingPresets()[0].get(), first);
  EXPECT_EQ(effect->Strength()->GetValue(TimeKey(0.0)), 4);

  EffectPreset unreadable("");
  unreadable.mName = kind->UUIDRef();
  // The id matches, but its content has no form the setting can read. Nothing gets applied, so the
  // result is false.
  unreadable.SetValue(*Parse(R"({"strength":{"other":4}})"));
  EXPECT_FALSE(effect->ApplyPreset(&unreadable, TimeKey(0.0), TimeKey(0.0), nullptr));

  EffectPreset foreign("");
  foreign.mName = "another-kind";
  // The value is the one that worked above; the name alone, which must equal the kind's uuid,
  // causes the refusal.
  foreign.SetValue(preset.GetValue());
  EXPECT_FALSE(effect->ApplyPreset(&foreign, TimeKey(0.0), TimeKey(0.0), nullptr));
  // Here the name is right and the class is wrong: a base AttributePreset is not accepted as an
  // effect preset.
  AttributePreset plain;
  plain.mName = kind->UUIDRef();
  EXPECT_FALSE(effect->ApplyPreset(&plain, TimeKey(0.0), TimeKey(0.0), nullptr));
  // The preset fits this effect, but the effect belongs to no attribute.
  auto detached = MakeEffect(kind);
  EXPECT_FALSE(detached->ApplyPreset(&preset, TimeKey(0.0), TimeKey(0.0), nullptr));
}

TEST_F(PresetTest, FileTimeSettingsGetTheMappedRangeAndAnOpenEndAsMinusOne) {
  auto bareKind = MakeKind(Unique("RANGE"), Bare());
  auto ranged = MakeEffect(bareKind);
  // The two settings differ in id and time reference alone, so any difference between their
  // recorded ranges comes from the mapping.
  auto fileSetting = std::make_shared<RangeSetting>(REFERENCE_FILE_TIME, ranged.get());
  fileSetting->SetBaseInfo("file", "", "");
  auto blockSetting = std::make_shared<RangeSetting>(REFERENCE_SOURCE_BLOCK_TIME, ranged.get());
  blockSetting->SetBaseInfo("block", "", "");
  ranged->AddSetting(fileSetting);
  ranged->AddSetting(blockSetting);
  // Through the attribute the effect reaches the block, whose duration supplies the mapping from
  // block time to file time.
  attribute->AppendAddedEffect(ranged);
  EffectPreset preset("");
  preset.mName = bareKind->UUIDRef();
  preset.SetValue(*Parse(R"({"file":{"constantValue":1},"block":{"constantValue":2}})"));

  struct Case {
    double start, end, fileStart, fileEnd, blockEnd;
  };
  // File time runs 100 ms ahead here: 1000..3000 becomes 1100..3100, while the block setting gets
  // the range as passed. When start and end are equal the range is open, so the file setting gets
  // 2100 and -1 instead of a mapped end, and the block setting still gets 2000 for both.
  for (const Case& c : {Case{1000.0, 3000.0, 1100.0, 3100.0, 3000.0}, Case{2000.0, 2000.0, 2100.0, -1.0, 2000.0}}) {
    ASSERT_TRUE(ranged->ApplyPreset(&preset, TimeKey(c.start), TimeKey(c.end), nullptr));
    EXPECT_DOUBLE_EQ(fileSetting->lastStart, c.fileStart);
    EXPECT_DOUBLE_EQ(fileSetting->lastEnd, c.fileEnd);
    EXPECT_DOUBLE_EQ(blockSetting->lastStart, c.start);
    EXPECT_DOUBLE_EQ(blockSetting->lastEnd, c.blockEnd);
  }
  // The recorded ranges alone would not show that the value arrived, so that is checked too.
  EXPECT_EQ(fileSetting->GetValue(TimeKey(0.0)), 1);
}

TEST_F(PresetTest, ApplyPresetCommandUndoesThePreset) {
  EffectPreset preset("");
  preset.mName = kind->UUIDRef();
  preset.SetValue(*Parse(R"({"strength":{"constantValue":6}})"));
  // A preset that can be applied yields a command that can undo it, returning strength from 6 to
  // its earlier 1.
  auto command = effect->ApplyPresetCmd(&preset, TimeKey(0.0), TimeKey(0.0));
  ASSERT_TRUE(command);
  EXPECT_EQ(command->Description(), "EffectCopyCmdEffect::ApplyPreset");
  command->Unexecute();
  EXPECT_EQ(effect->Strength()->GetValue(TimeKey(0.0)), 1);
  preset.mName = "another-kind";
  // A preset for another kind applies nothing, so there is no command to put on an undo stack and
  // the result is null.
  EXPECT_EQ(effect->ApplyPresetCmd(&preset, TimeKey(0.0), TimeKey(0.0)), nullptr);
}

TEST_F(PresetTest, RegisteringAKindsLoaderNeedsAKnownAttributeKindAndLoadsAtOnce) {
  auto other = MakeKind(Unique("REG"));
  // Three calls that must register nothing: an unknown attribute name, a null kind and an empty
  // built-in folder.
  RegisterEffectPresetLoader("en", Builtin(), User(), "SomeAttribute", other);
  RegisterEffectPresetLoader("en", Builtin(), User(), "AudioAttribute", nullptr);
  RegisterEffectPresetLoader("en", "", User(), "AudioAttribute", other);
  EXPECT_EQ(AttributePresetLoader::GetLoader("SomeAttribute/" + other->UUIDRef()), nullptr);
  // This must be checked before the valid call below, which uses the same name.
  EXPECT_EQ(AttributePresetLoader::GetLoader("AudioAttribute/" + other->UUIDRef()), nullptr);
  // The loader can be looked up directly afterwards, with no effect of this kind having asked for
  // it.
  RegisterEffectPresetLoader("en", Builtin(), User(), "AudioAttribute", other);
  auto* loader = AttributePresetLoader::GetLoader("AudioAttribute/" + other->UUIDRef());
  ASSERT_NE(loader, nullptr);
  RegisterEffectPresetLoader("en", Builtin(), User(), "AudioAttribute", other);  // registered already: nothing
  EXPECT_EQ(AttributePresetLoader::GetLoader("AudioAttribute/" + other->UUIDRef()), loader);
}

// ---- media attribute presets ----

TEST_F(PresetTest, AttributeLoaderIsKeyedByFolderAndAttributeName) {
  // Attribute presets are grouped by a folder chosen by the caller, so the loader's name is that
  // folder plus the attribute's name, with no kind uuid in it.
  const std::string presetFolder = Unique("looks");
  // As with effects, empty strings cannot create a loader, and without one saving returns false.
  EXPECT_EQ(attribute->GetPresetLoader(presetFolder, "", "", ""), nullptr);
  EXPECT_FALSE(attribute->SaveAsPreset(PresetTarget{presetFolder, {}}, "t", "", std::nullopt, "", ""));
  auto* loader = attribute->GetPresetLoader(presetFolder, "en", Builtin(), User());
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->GetName(), presetFolder + "/VideoAttribute");
  EXPECT_EQ(attribute->GetPresetLoader(presetFolder, "en", Builtin(), User()), loader);
  // After registration the folder name is enough to reach the same tree.
  EXPECT_EQ(attribute->GetPresetRoot(presetFolder, "", "", ""), loader->GetRoot());
  // A folder name that climbs out of the preset folder gets no loader, although the other
  // arguments are valid.
  EXPECT_EQ(attribute->GetPresetLoader("../" + presetFolder, "en", Builtin(), User()), nullptr);
}

TEST_F(PresetTest, AttributePresetSavesTheChosenFixedEffectsAndAppliesThemToEveryMatch) {
  // Two fixed effects of one kind and one of another, plus an added effect of the first kind.
  auto otherKind = MakeKind(Unique("OTHER"));
  // The map assigns effects to the attribute's type lists, and both of these count as fixed
  // effects.
  auto source = std::make_shared<VideoAttribute>(
      nullptr, nullptr, EffectMap{{kAttributeEffectBase, {MakeEffect(kind), MakeEffect(otherKind)}}});
  auto sourceBlock = BlockAttribute::Create(nullptr, duration, {source});
  // Different strengths, 8 and 9, make it visible if the effect that was not chosen were saved or
  // applied.
  std::static_pointer_cast<TestEffect>(source->GetFixedEffects()[0])->Strength()->SetValue(TimeKey(0.0), 8);
  std::static_pointer_cast<TestEffect>(source->GetFixedEffects()[1])->Strength()->SetValue(TimeKey(0.0), 9);

  const std::string presetFolder = Unique("looks");
  // Creates the loader, which the saves below depend on because they pass no folders.
  ASSERT_NE(source->GetPresetRoot(presetFolder, "en", Builtin(), User()), nullptr);
  // The list names the kinds to save. One that matches no effect does not fail the save; it
  // produces a preset with an empty value.
  ASSERT_TRUE(source->SaveAsPreset(PresetTarget{presetFolder, {"nothing"}}, "Empty", "", std::nullopt, "", "a"));
  ASSERT_TRUE(source->SaveAsPreset(PresetTarget{presetFolder, {kind->UUIDRef()}}, "Look", "", std::nullopt, "", "b"));
  auto items = AllItems(source->GetPresetRoot(presetFolder, "", "", ""));
  ASSERT_EQ(items.size(), 2u);
  auto* empty = dynamic_cast<MediaAttributePreset*>(items[0]);
  auto* look = dynamic_cast<MediaAttributePreset*>(items[1]);
  ASSERT_TRUE(empty && look);
  EXPECT_EQ(look->mName, "VideoAttribute");
  EXPECT_EQ(ToText(empty->GetValue()), "{}");
  // Inside the value, each effect's preset is stored under the uuid of its kind.
  ASSERT_TRUE(look->GetValue().HasMember(kind->UUIDRef().c_str()));

  // The saved kind appears as base, added and composite effect, and the other kind once as base,
  // so one apply shows which lists are reached.
  auto target = std::make_shared<VideoAttribute>(
      nullptr, nullptr,
      EffectMap{{kAttributeEffectBase, {MakeEffect(kind), MakeEffect(otherKind)}},
                {kAttributeEffectAdded, {MakeEffect(kind)}},
                {kAttributeEffectComposite, {MakeEffect(kind)}}});
  auto targetBlock = BlockAttribute::Create(nullptr, duration, {target});
  // Nothing in the empty preset matches an effect, so no setting is applied and the call returns
  // false.
  EXPECT_FALSE(target->ApplyPreset(empty, TimeKey(0.0), TimeKey(0.0), nullptr));
  EXPECT_TRUE(target->ApplyPreset(look, TimeKey(0.0), TimeKey(0.0), nullptr));
  // The downcast needs no check because each effect in these attributes was built by MakeEffect as
  // a TestEffect.
  auto strength = [](const std::shared_ptr<Effect>& e) {
    return std::static_pointer_cast<TestEffect>(e)->Strength()->GetValue(TimeKey(0.0));
  };
  // One stored effect preset reaches both fixed matches, base and composite, and is not used up by
  // the first.
  EXPECT_EQ(strength(target->GetEffectsByType(kAttributeEffectBase)[0]), 8);
  EXPECT_EQ(strength(target->GetEffectsByType(kAttributeEffectComposite)[0]), 8);
  EXPECT_EQ(strength(target->GetEffectsByType(kAttributeEffectBase)[1]), 1);  // not chosen
  EXPECT_EQ(strength(target->GetAddedEffects()[0]), 1);                       // added: never

  auto command = target->MakeApplyPresetCommand(look, TimeKey(0.0), TimeKey(0.0));
  ASSERT_TRUE(command);  // applying again still reports the settings it set
  EXPECT_EQ(command->Description(), "CopyMeidaAttributeCmdMediaAttribute::ApplyPreset");

  // A separate loader reads the same folder again, so its presets come from the saved files.
  MediaAttributePresetLoader reader("en", Builtin(), User(), presetFolder + "/VideoAttribute");
  auto read = AllItems(reader.GetRoot());
  ASSERT_EQ(read.size(), 2u);
  // Strength is put back to 1 first; otherwise the 8 left by the earlier apply would satisfy the
  // last check by itself.
  std::static_pointer_cast<TestEffect>(target->GetFixedEffects()[0])->Strength()->SetValue(TimeKey(0.0), 1);
  EXPECT_TRUE(target->ApplyPreset(dynamic_cast<AttributePreset*>(read[1]), TimeKey(0.0), TimeKey(0.0), nullptr));
  EXPECT_EQ(strength(target->GetFixedEffects()[0]), 8);
}

// Covers the refusals in turn: wrong attribute name, wrong preset class, then a value that is
// damaged partway through.
TEST_F(PresetTest, AttributePresetOfAnotherKindOrClassOrIncompleteChangesNothing) {
  MediaAttributePreset preset;
  preset.mName = "VideoAttribute";
  preset.SetValue(*Parse(R"({"x":{"uuid":"U","value":{}}})"));
  auto audio = std::make_shared<AudioAttribute>(nullptr, nullptr, EffectList{});
  EXPECT_FALSE(audio->ApplyPreset(&preset, TimeKey(0.0), TimeKey(0.0), nullptr));
  // The name matches this time, so the refusal comes from the class, which must be a media
  // attribute preset.
  AttributePreset plain;
  plain.mName = "VideoAttribute";
  EXPECT_FALSE(attribute->ApplyPreset(&plain, TimeKey(0.0), TimeKey(0.0), nullptr));

  auto fixed = std::make_shared<VideoAttribute>(nullptr, nullptr, EffectList{MakeEffect(kind)});
  auto fixedBlock = BlockAttribute::Create(nullptr, duration, {fixed});
  MediaAttributePreset incomplete;
  incomplete.mName = "VideoAttribute";
  // Entry "a" is complete and would set strength to 3, while entry "b" lacks both uuid and value.
  const std::string text = R"({"a":{"uuid":"U","name":")" + kind->UUIDRef() +
                           R"(","value":{"strength":{"constantValue":3}}},"b":{"name":"x"}})";
  incomplete.SetValue(*Parse(text));
  EXPECT_THROW(fixed->ApplyPreset(&incomplete, TimeKey(0.0), TimeKey(0.0), nullptr), SerializationException);
  // Strength is still 1 although the good entry comes first: the whole value is read before any
  // effect is touched, so an error leaves the attribute unchanged.
  EXPECT_EQ(std::static_pointer_cast<TestEffect>(fixed->GetFixedEffects()[0])->Strength()->GetValue(TimeKey(0.0)), 1);

  // Presets placed in the preset's own list are used instead of its value.
  auto own = std::make_shared<EffectPreset>("");
  own->mName = kind->UUIDRef();
  own->SetValue(*Parse(R"({"strength":{"constantValue":2}})"));
  // With an entry in the list the damaged value is not read again, so the same preset no longer
  // throws and strength becomes 2 from the entry, not 3 from the value.
  incomplete.GetEffectPresets().push_back(own);
  EXPECT_TRUE(fixed->ApplyPreset(&incomplete, TimeKey(0.0), TimeKey(0.0), nullptr));
  EXPECT_EQ(std::static_pointer_cast<TestEffect>(fixed->GetFixedEffects()[0])->Strength()->GetValue(TimeKey(0.0)), 2);
}
