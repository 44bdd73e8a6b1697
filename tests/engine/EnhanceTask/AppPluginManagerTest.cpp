#include "EnhanceTask/AppPluginManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Base/BVException.h"
#include "Decoder/FFmpegDecoder/FFmpegDecoderPlugin.h"
#include "EnhanceTask/CZentiqData.h"
#include "EnhanceTask/DecoderManager.h"
#include "PluginManager/Plugin.h"

namespace {

// The services record names the first manager that asks for it for the rest of the process, as
// in the application: one manager per process, made once and kept.
std::shared_ptr<AppPluginManager> LoadedManager() {
  static std::shared_ptr<AppPluginManager> manager = [] {
    auto made = std::make_shared<AppPluginManager>();
    made->LoadAllPlugin({});
    return made;
  }();
  return manager;
}

size_t ExtensionCount(const IDecoderPlugin::ExtensionTable& table) {
  size_t count = 0;
  for (const auto& [type, categories] : table)
    for (const auto& [name, extensions] : categories) count += extensions.size();
  return count;
}

TEST(AppPluginManagerTest, LoadingStartsTheFFmpegDecoderAsTheDefaultForEveryExtension) {
  std::shared_ptr<AppPluginManager> manager = LoadedManager();
  std::shared_ptr<Plugin> plugin = manager->FindPlugin("decoder", "ffmpegdecoder");
  ASSERT_TRUE(plugin);
  EXPECT_EQ(plugin->GetVendor(), "brevanto");
  EXPECT_EQ(plugin->GetObjectCount(), 1u);

  const DecoderManager& registry = manager->GetDecoderPluginManager();
  IDecoderPlugin* ffmpeg = registry.GetDecoderPlugin(".mp4");
  ASSERT_NE(dynamic_cast<FFmpegDecoderPlugin*>(ffmpeg), nullptr);
  for (const char* extension : {".MP4", "mp4", ".webtt", ".gif", ".unknown", ""}) {
    SCOPED_TRACE(extension);
    EXPECT_EQ(registry.GetDecoderPlugins(extension), std::vector<IDecoderPlugin*>{ffmpeg});
  }
  const IDecoderPlugin::ExtensionTable& table = registry.GetExtensionTable();
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[1].second.size(), 2u);
  EXPECT_EQ(ExtensionCount(table), 43u);
}

TEST(AppPluginManagerTest, StartingTheBuiltInLibraryTwiceIsRefusedWithItsName) {
  std::shared_ptr<AppPluginManager> manager = LoadedManager();
  try {
    manager->InitStaticPlugin();
    FAIL() << "a second start was accepted";
  } catch (const ApplicationException& e) {
    EXPECT_EQ(e.Message().rfind("failed to initialize FFmpegDecoderPlugin static plug-in : ", 0), 0u)
        << e.Message();
  }
}

TEST(AppPluginManagerTest, OnlyExactDecoderRegistrationsReachTheRegistryAndTextPluginsTheTextManager) {
  std::shared_ptr<AppPluginManager> manager = LoadedManager();
  const DecoderManager& registry = manager->GetDecoderPluginManager();
  const size_t before = ExtensionCount(registry.GetExtensionTable());
  std::shared_ptr<Plugin> plugin = manager->FindPlugin("decoder", "ffmpegdecoder");

  manager->OnPluginRegistered("Decoder", "other", plugin);
  manager->OnPluginRegistered("text", "other", plugin);
  EXPECT_EQ(ExtensionCount(registry.GetExtensionTable()), before);
  EXPECT_EQ(plugin->GetObjectCount(), 1u);
  manager->OnPluginRegistered("TextPlugin", "titles", plugin);
  EXPECT_NE(manager->GetTextPluginManager().Find("titles"), nullptr);
  EXPECT_EQ(manager->GetTextPluginManager().Find("text"), nullptr);
  EXPECT_EQ(ExtensionCount(registry.GetExtensionTable()), before);
}

// The process-wide instance is set once, so its whole life is one test.
TEST(AppPluginManagerTest, ApplicationDataFindsDecodersThroughItsPluginManager) {
  EXPECT_TRUE(CZentiqData::GetDecoderPluginsForExtension(".mp4").empty());
  EXPECT_FALSE(CZentiqData::GetDecoderPluginManager());

  std::shared_ptr<CZentiqData> data = CZentiqData::Create();
  CZentiqData::SetInstance(data);
  EXPECT_TRUE(CZentiqData::GetDecoderPluginsForExtension(".mp4").empty());

  data->SetPluginManager(LoadedManager());
  std::shared_ptr<DecoderManager> registry = CZentiqData::GetDecoderPluginManager();
  ASSERT_TRUE(registry);
  EXPECT_EQ(registry.get(), &LoadedManager()->GetDecoderPluginManager());
  std::vector<IDecoderPlugin*> plugins = CZentiqData::GetDecoderPluginsForExtension(".MP4");
  ASSERT_EQ(plugins.size(), 1u);
  EXPECT_NE(dynamic_cast<FFmpegDecoderPlugin*>(plugins[0]), nullptr);
}

}  // namespace
