/*
 * Checks the life of a setting preset: how a setting derives its key, gets a loader registered
 * under that key, saves its value to the user folder and takes it back from a file. The key is
 * built from the resource name of the effect and the setting id, and it serves both as registry
 * key and as subfolder. Saving works only after GetPresetLoader has been called with a language
 * and both folders. The registry outlives a single test, so each test uses a block with a new
 * uuid, and files go to a temporary folder of its own.
 */
#include "Attribute/SettingPresetLoader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Attribute/BlockAttribute/AttributePreset.h"
#include "Attribute/SettingPreset.h"
#include "Base/StringUtils.h"
#include "PluginManager/PluginItemRoot.h"
#include "PluginManager/PluginLoad.h"
#include "SettingBlockFixture.h"
#include "SettingTestUtil.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/PresetInfo.h"

namespace {

namespace fs = std::filesystem;
using settingtest::SettingBlock;
using settingtest::ToText;

class SettingPresetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("zentiq-setting-presets-" + GenerateUUID());
    fs::create_directories(root_);
  }
  // GoogleTest runs this even when an assertion ended the test early, so the temporary folder does
  // not stay behind.
  void TearDown() override { fs::remove_all(root_); }

  // Only builds the path and does not create the folder, which lets a test check that nothing was
  // written there.
  std::string Folder(const char* name) const { return (root_ / name).string(); }

  // A fresh block per test: its resource uuid keeps the registry keys of tests apart.
  std::shared_ptr<EffectSetting<int>> MakeSetting(SettingBlock& block, const std::string& id = "gain") {
    // The last constructor argument ties the setting to the effect of the block, from which the
    // preset key takes its resource name. The start value 3 is what later tests expect after a
    // refused preset.
    auto setting = block.Add(std::make_shared<EffectSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(5000.0), 3,
                                                                  nullptr, nullptr, nullptr, block.Parent()),
                             id);
    setting->SetPresetEnabled(true);
    return setting;
  }

  fs::path root_;
};

TEST(JoinPresetFolderTest, AddsOneSeparatorUnlessTheFolderEndsInOne) {
  struct Case {
    const char* folder;
    const char* expected;
  };
  // An empty folder gives an empty result and not "key", which would be a path relative to the
  // working directory. A trailing slash or backslash is kept and no second separator is added.
  const Case cases[] = {{"", ""}, {"base", "base/key"}, {"base/", "base/key"}, {"base\\", "base\\key"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(JoinPresetFolder(c.folder, "key"), c.expected);
  }
}

TEST_F(SettingPresetTest, ALoaderIsRegisteredOnlyWithAllThreeTextsAndFoundLaterWithNone) {
  SettingBlock block(GenerateUUID());
  auto setting = MakeSetting(block);
  const std::string key = "VideoAttribute/" + block.effect->GetResourceName() + "/gain";
  EXPECT_EQ(setting->GetPresetKey(), key);

  EXPECT_EQ(setting->GetPresetLoader("", "", ""), nullptr);
  EXPECT_EQ(setting->GetPresetLoader("en", Folder("builtin"), ""), nullptr);
  // The incomplete call above, which had no user folder, must not leave an entry in the registry
  // either.
  EXPECT_EQ(AttributePresetLoader::GetLoader(key), nullptr);

  // The user folder is passed with a trailing slash and the built-in one without. Both results
  // below still have exactly one separator before the key.
  AttributePresetLoader* loader = setting->GetPresetLoader("en", Folder("builtin"), Folder("user") + "/");
  ASSERT_NE(loader, nullptr);
  EXPECT_NE(dynamic_cast<SettingPresetLoader*>(loader), nullptr);
  EXPECT_EQ(AttributePresetLoader::GetLoader(key), loader);
  EXPECT_EQ(loader->GetUserFolder(), Folder("user") + "/" + key);
  EXPECT_EQ(loader->GetBuiltinFolder(), Folder("builtin") + "/" + key);
  EXPECT_EQ(setting->GetPresetLoader("", "", ""), loader);
  // Once a loader is registered for the key, the arguments no longer matter: another language and
  // other folders return the same loader.
  EXPECT_EQ(setting->GetPresetLoader("de", Folder("other"), Folder("other")), loader);

  // Switching presets off hides the loader although it is still registered, so the switch is
  // tested before the lookup.
  setting->SetPresetEnabled(false);
  EXPECT_EQ(setting->GetPresetLoader("en", Folder("builtin"), Folder("user")), nullptr);
  EXPECT_EQ(setting->GetPresetRoot("en", Folder("builtin"), Folder("user")), nullptr);
}

TEST_F(SettingPresetTest, KeyPartsThatCouldLeaveThePresetFoldersGiveNoLoader) {
  // The id becomes part of a folder path, so separators of both kinds and the names for the
  // current and the parent folder give an empty key.
  const char* const ids[] = {"../gain", "a/b", "a\\b", "..", "."};
  for (const char* id : ids) {
    SCOPED_TRACE(id);
    SettingBlock block(GenerateUUID());
    auto setting = MakeSetting(block, id);
    EXPECT_EQ(setting->GetPresetKey(), "");
    EXPECT_EQ(setting->GetPresetLoader("en", Folder("builtin"), Folder("user")), nullptr);
  }
  SettingBlock badResource("../../etc");
  auto setting = MakeSetting(badResource);
  EXPECT_EQ(setting->GetPresetLoader("en", Folder("builtin"), Folder("user")), nullptr);
  EXPECT_FALSE(fs::exists(root_ / "user"));

  // This setting has a harmless id and presets enabled but no effect, so there is no resource name
  // to build a key from.
  auto detached =
      std::make_shared<EffectSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(5000.0), 3, nullptr, nullptr, nullptr,
                                           nullptr);
  detached->SetBaseInfo("gain", "", "");
  detached->SetPresetEnabled(true);
  EXPECT_EQ(detached->GetPresetLoader("en", Folder("builtin"), Folder("user")), nullptr);
}

TEST_F(SettingPresetTest, CreatePresetHoldsTheConstantValueUnderTheSettingId) {
  SettingBlock block(GenerateUUID());
  auto setting = MakeSetting(block);
  setting->SetValue(0.0, 11);
  // The caller owns the returned preset, so it goes straight into a unique_ptr. The uuid checked
  // below has 36 characters: 32 hex digits and four hyphens.
  std::unique_ptr<AttributePreset> preset(setting->CreatePreset(PresetInfo()));
  EXPECT_EQ(preset->mName, "gain");
  EXPECT_EQ(preset->mUuid.size(), 36u);
  EXPECT_EQ(ToText(preset->GetValue()), R"({"constantValue":11})");

  setting->SetValue(0.0, 2);
  EXPECT_TRUE(setting->ApplyPreset(preset.get(), 0.0, 0.0));
  EXPECT_EQ(setting->GetValue(0.0), 11);
}

TEST_F(SettingPresetTest, APresetThatDoesNotReadIsRefusedAndChangesNothing) {
  SettingBlock block(GenerateUUID());
  auto setting = MakeSetting(block);
  // In turn: an object without constantValue, an array, text where an int is needed, and JSON
  // null. The setting must stay at 3 each time.
  const char* const values[] = {R"({"value":4})", R"([1])", R"({"constantValue":"four"})", "null"};
  for (const char* value : values) {
    SCOPED_TRACE(value);
    AttributePreset preset;
    preset.SetValue(*settingtest::Parse(value));
    EXPECT_FALSE(setting->ApplyPreset(&preset, 0.0, 0.0));
    EXPECT_EQ(setting->GetValue(0.0), 3);
  }
  EXPECT_FALSE(setting->ApplyPreset(nullptr, 0.0, 0.0));
}

TEST_F(SettingPresetTest, SavedPresetIsWrittenToTheUserFolderAndReadBackByAFreshLoader) {
  SettingBlock block(GenerateUUID());
  auto setting = MakeSetting(block);
  EXPECT_FALSE(setting->SavePreset("Loud", "", PresetInfo(), "", "Warm"));  // no loader yet
  AttributePresetLoader* loader = setting->GetPresetLoader("en", Folder("builtin"), Folder("user"));
  ASSERT_NE(loader, nullptr);
  setting->SetValue(0.0, 9);
  ASSERT_TRUE(setting->SavePreset("Loud", "", PresetInfo(), "", "Warm"));

  // Built directly and not fetched from the registry, so what it lists comes from the files and
  // not from the memory of the loader that saved them.
  SettingPresetLoader reader("en", Folder("builtin"), Folder("user"), setting->GetPresetKey());
  PluginItemRoot* root = reader.GetRoot();
  ASSERT_EQ(root->mTabs.size(), 1u);
  EXPECT_EQ(root->mTabs[0]->mTitle, "default");
  ASSERT_EQ(root->mTabs[0]->mGroups.size(), 1u);
  EXPECT_EQ(root->mTabs[0]->mGroups[0]->mTitle, "Warm");
  ASSERT_EQ(root->mTabs[0]->mGroups[0]->mItems.size(), 1u);
  auto* preset = dynamic_cast<SettingPreset*>(root->mTabs[0]->mGroups[0]->mItems[0]);
  ASSERT_NE(preset, nullptr);
  EXPECT_EQ(preset->mTitle, "Loud");
  EXPECT_TRUE(preset->mIsUser);

  // Moves the value away from the saved 9, so the 9 expected below can only come from the preset.
  setting->SetValue(0.0, 1);
  EXPECT_TRUE(setting->ApplyPreset(preset, 0.0, 0.0));
  EXPECT_EQ(setting->GetValue(0.0), 9);
}

TEST_F(SettingPresetTest, PresetEntitiesWithoutUuidOrValueAreSkippedAndFixedDurationIsRead) {
  // The loader is given "presets" as its key and looks below the built-in folder. There,
  // configure.json lists the items by name, and the entity folder holds one JSON file per preset.
  const std::string folder = Folder("builtin") + "/presets";
  fs::create_directories(folder + "/entity");
  auto write = [&](const std::string& name, const std::string& text) {
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the loader reads it.
    std::ofstream(folder + "/entity/" + name + ".json") << text;
  };
  write("a", R"({"uuid":"a","title":{"de":"Laut","en":"Loud"},"value":{"fixed_duration":2500}})");
  write("b", R"({"uuid":"b","name":"no value"})");
  write("c", R"({"uuid":"c","value":[1,2]})");
  std::ofstream(folder + "/configure.json")
      << R"([{"title":"t","child":[{"type":"res","res":"a"},{"type":"res","res":"b"},{"type":"res","res":"c"}]}])";

  // The title of preset a has only "de" and "en", so asking for "fr" shows the fallback to the
  // English text.
  SettingPresetLoader loader("fr", Folder("builtin"), "", "presets");
  PluginItemRoot* root = loader.GetRoot();
  ASSERT_EQ(root->mTabs.size(), 1u);
  // Preset b has no value and is dropped, so c moves up to index 1. The array value of c is
  // accepted, but it has no fixed_duration, which then reads as 0.
  ASSERT_EQ(root->mTabs[0]->mItems.size(), 2u);
  auto* a = dynamic_cast<AttributePreset*>(root->mTabs[0]->mItems[0]);
  auto* c = dynamic_cast<AttributePreset*>(root->mTabs[0]->mItems[1]);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(a->mTitle, "Loud");
  EXPECT_DOUBLE_EQ(a->GetFixedDuration().Value(), 2500.0);
  EXPECT_EQ(c->mUuid, "c");
  EXPECT_DOUBLE_EQ(c->GetFixedDuration().Value(), 0.0);
  EXPECT_TRUE(loader.NewItem()->mUuid.empty());
}

}  // namespace
