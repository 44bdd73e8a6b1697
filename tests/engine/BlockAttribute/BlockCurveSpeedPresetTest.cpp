// Speed-curve presets: their loader in the preset registry, loading and saving preset folders.
#include "Attribute/BlockAttribute/BlockCurveSpeedPresetLoader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Attribute/BlockAttribute/BlockCurveSpeedPreset.h"
#include "BlockTestUtil.h"
#include "PluginManager/PluginItemGroup.h"
#include "PluginManager/PluginItemRoot.h"
#include "support/TempFolder.h"

using namespace blocktest;

namespace {

class PresetFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string folder = "builtin/BlockCurveSpeed/";
    temp.Write(folder + "configure.json", R"([
      {"type": "tab", "title": "Ramps",
       "group": [{"type": "group", "title": "Slow", "child": [{"res": "slow"}]}],
       "child": [{"type": "res", "res": "fast"}, {"type": "res", "res": "novalue"}]}])");
    temp.Write(folder + "entity/fast.json",
               R"({"uuid": "U-FAST", "name": "fast", "title": {"en": "Fast", "de": "Schnell"},
                   "value": {"fixed_duration": 2.5, "baseSpeed": 2.0}})");
    temp.Write(folder + "entity/slow.json", R"({"uuid": "U-SLOW", "title": {"fr": "Lent", "en": "Slow"}, "value": [1, 2]})");
    temp.Write(folder + "entity/novalue.json", R"({"uuid": "U-NONE", "title": "None"})");
  }

  std::unique_ptr<BlockCurveSpeedPresetLoader> NewLoader(const std::string& language = "en") {
    return std::make_unique<BlockCurveSpeedPresetLoader>(language, Builtin(), User(), "BlockCurveSpeed");
  }
  std::string Builtin() const { return temp / "builtin"; }
  std::string User() const { return temp / "user"; }

  TempFolder temp;
};

}  // namespace

TEST_F(PresetFolders, TheLoaderIsMadeOnceUsableFoldersAreGivenAndThenStays) {
  EXPECT_EQ(GetBlockCurveSpeedPresetLoader("", Builtin(), User()), nullptr);
  EXPECT_EQ(AttributePresetLoader::GetLoader("BlockCurveSpeed"), nullptr);
  AttributePresetLoader* loader = GetBlockCurveSpeedPresetLoader("en", Builtin() + "/", User());
  ASSERT_NE(loader, nullptr);
  EXPECT_NE(dynamic_cast<BlockCurveSpeedPresetLoader*>(loader), nullptr);
  EXPECT_EQ(loader->GetBuiltinFolder(), Builtin() + "/BlockCurveSpeed");
  EXPECT_EQ(loader->GetUserFolder(), User() + "/BlockCurveSpeed");
  EXPECT_EQ(GetBlockCurveSpeedPresetLoader("de", "/elsewhere", "/elsewhere"), loader);
  EXPECT_EQ(AttributePresetLoader::GetLoader("BlockCurveSpeed"), loader);

  LogCapture log(LOG_ERR);
  AttributePresetLoader::RegisterLoader("BlockCurveSpeed", NewLoader());
  EXPECT_EQ(AttributePresetLoader::GetLoader("BlockCurveSpeed"), loader);
  EXPECT_EQ(LogCapture::lines(), std::vector<std::string>{"itr == loaders.end(): BlockCurveSpeed"});
}

TEST_F(PresetFolders, LoadedPresetsAreSpeedCurvePresetsFoundOnceTheTreeIsLoaded) {
  auto loader = NewLoader();
  EXPECT_EQ(loader->FindPresetByUUID("U-FAST"), nullptr);
  LogCapture log(LOG_WARN);
  ASSERT_NE(loader->GetRoot(), nullptr);
  AttributePreset* fast = loader->FindPresetByUUID("U-FAST");
  ASSERT_NE(fast, nullptr);
  EXPECT_NE(dynamic_cast<BlockCurveSpeedPreset*>(fast), nullptr);
  EXPECT_EQ(fast->mTitle, "Fast");
  EXPECT_DOUBLE_EQ(fast->GetFixedDuration().Value(), 2.5);
  AttributePreset* slow = loader->FindPresetByTitle("Slow");
  ASSERT_NE(slow, nullptr);
  EXPECT_DOUBLE_EQ(slow->GetFixedDuration().Value(), 0.0);
  EXPECT_TRUE(slow->GetValue().IsArray());
  // A preset without a value is passed over with a warning; the others load.
  EXPECT_EQ(loader->FindPresetByUUID("U-NONE"), nullptr);
  EXPECT_EQ(LogCapture::lines(), std::vector<std::string>{"preset skipped: Has uuid (uuid \"U-NONE\")"});

  auto german = NewLoader("de");
  german->GetRoot();
  EXPECT_EQ(german->FindPresetByUUID("U-FAST")->mTitle, "Schnell");
  EXPECT_EQ(german->FindPresetByUUID("U-SLOW")->mTitle, "Slow");

  // An icon that leads out of its folder is not kept, even by a preset read on its own.
  BlockCurveSpeedPreset loose("");
  loose.Unserialize(*Parse(R"({"uuid": "U-LOOSE", "value": 1, "icon": "../../x.png"})"));
  EXPECT_EQ(loose.mIcon, "");
}

TEST_F(PresetFolders, ASavedPresetGoesToTheUserFolderUnderTheDefaultTab) {
  auto loader = NewLoader();
  TestBlock block(10000.0, true);
  ASSERT_TRUE(block.curve()->AddPoint(TimeKey(4000.0), false));
  auto preset = std::make_unique<BlockCurveSpeedPreset>("U-MINE");
  preset->mTitle = "Mine";
  rapidjson::Value curve = block.curve()->Serialize(preset->GetDocument());
  preset->SetValue(curve);
  AttributePreset* saved = preset.get();
  ASSERT_TRUE(loader->SavePresetItem(preset.release(), "", "Warm"));
  EXPECT_EQ(loader->FindPresetByUUID("U-MINE"), saved);
  ASSERT_NE(saved->mGroup, nullptr);
  EXPECT_EQ(saved->mGroup->mTitle, "Warm");
  EXPECT_TRUE(std::filesystem::exists(User() + "/BlockCurveSpeed/entity/U-MINE.json"));
  const std::string configure = TempFolder::Read(User() + "/BlockCurveSpeed/configure.json");
  EXPECT_NE(configure.find("\"default\""), std::string::npos);
  EXPECT_NE(configure.find("\"Warm\""), std::string::npos);
  EXPECT_EQ(configure.find("U-FAST"), std::string::npos);

  // A new loader reads it back as a user preset; its value is the curve's own JSON.
  auto again = NewLoader();
  again->GetRoot();
  AttributePreset* loaded = again->FindPresetByUUID("U-MINE");
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->mIsUser);
  TestBlock other(10000.0, true);
  other.curve()->Unserialize(loaded->GetValue());
  EXPECT_TRUE(other.curve()->HasPoint(TimeKey(4000.0)));
}

TEST_F(PresetFolders, ReplacingAndSavingWaitForTheTreeAndMergingTakesInTheOtherLoadersPresets) {
  auto loader = NewLoader();
  auto replacement = std::make_unique<BlockCurveSpeedPreset>("U-NEW");
  replacement->mTitle = "Fast";
  EXPECT_FALSE(loader->ReplacePreset(replacement.get()));
  EXPECT_FALSE(loader->SaveUserFolder());
  EXPECT_FALSE(std::filesystem::exists(User() + "/BlockCurveSpeed/configure.json"));

  loader->GetRoot();
  AttributePreset* replaced = replacement.get();
  ASSERT_TRUE(loader->ReplacePreset(replacement.release()));
  EXPECT_EQ(loader->FindPresetByTitle("Fast"), replaced);
  EXPECT_EQ(loader->FindPresetByUUID("U-FAST"), nullptr);
  EXPECT_EQ(replaced->GetPath(), Builtin() + "/BlockCurveSpeed/entity/U-NEW.json");
  EXPECT_TRUE(std::filesystem::exists(replaced->GetPath()));
  // Only files of the user folder are ever deleted: the built-in entity stays.
  EXPECT_TRUE(std::filesystem::exists(Builtin() + "/BlockCurveSpeed/entity/fast.json"));

  temp.Write("other/BlockCurveSpeed/configure.json", R"([{"title": "Ramps", "child": [{"type": "res", "res": "o"}]}])");
  temp.Write("other/BlockCurveSpeed/entity/o.json", R"({"uuid": "U-OTHER", "name": "o", "title": "Other", "value": 1})");
  BlockCurveSpeedPresetLoader other("en", temp / "other", temp / "otheruser", "BlockCurveSpeed");
  loader->Merge(&other);
  AttributePreset* merged = loader->FindPresetByUUID("U-OTHER");
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->GetUuid(), "U-OTHER");
  EXPECT_EQ(merged->GetName(), "o");
  EXPECT_TRUE(merged->mIsUser);
  EXPECT_EQ(merged->GetPath(), User() + "/BlockCurveSpeed/entity/U-OTHER.json");
  EXPECT_NE(TempFolder::Read(User() + "/BlockCurveSpeed/configure.json").find("U-OTHER"), std::string::npos);
  EXPECT_TRUE(loader->SaveUserFolder());
}
