/*
 * Exercises the application's plug-in manager from three sides: what loading puts in the decoder
 * registry, where a registration goes by its type string, and how host services called by name
 * fill in a request record. The cases built on the loaded manager each run in a fresh process and
 * also check that the application data hands out that same manager's parts. The host services case
 * differs: it runs in the test process, on a manager that has loaded nothing and on the fixtures'
 * application data, so it has to cope with state left by earlier tests and clear what it sets.
 */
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
#include "Attribute/BlockAttribute/Block.h"
#include "Base/CJsonConfigurations.h"
#include "Base/HostServices.h"
#include "engine/EnhanceTask/TaskFixtures.h"
#include "support/FreshProcess.h"
#include "support/TempFolder.h"

namespace {

// One manager per process, made once and kept, as in the application: the services record names
// it, and the built-in libraries load with it alone. The application data of the task fixtures
// makes one of its own, so each case with this one runs in a fresh process.
std::shared_ptr<AppPluginManager> LoadedManager() {
  // The initializer runs on the first call only, and loading finishes before the pointer is
  // returned. Later calls give the same manager, so tests can call this repeatedly and compare
  // addresses.
  static std::shared_ptr<AppPluginManager> manager = [] {
    auto made = std::make_shared<AppPluginManager>();
    made->LoadAllPlugin({});
    return made;
  }();
  return manager;
}

// Sums the extensions over every category of every type, counting repeats. Tests compare the total
// before and after a registration to see whether the registry grew.
size_t ExtensionCount(const IDecoderPlugin::ExtensionTable& table) {
  size_t count = 0;
  for (const auto& [type, categories] : table)
    for (const auto& [name, extensions] : categories) count += extensions.size();
  return count;
}

TEST(AppPluginManagerTest, LoadingStartsTheFFmpegDecoderAsTheDefaultForEveryExtension) {
  InFreshProcess([] {
    std::shared_ptr<AppPluginManager> manager = LoadedManager();
    std::shared_ptr<Plugin> plugin = manager->FindPlugin("decoder", "ffmpegdecoder");
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->GetVendor(), "brevanto");
    // One live object: the decoder instance made during loading.
    EXPECT_EQ(plugin->GetObjectCount(), 1u);

    const DecoderManager& registry = manager->GetDecoderPluginManager();
    IDecoderPlugin* ffmpeg = registry.GetDecoderPlugin(".mp4");
    ASSERT_NE(dynamic_cast<FFmpegDecoderPlugin*>(ffmpeg), nullptr);
    // Upper case, a missing dot, an unknown extension and an empty one all yield the same single
    // decoder, so a hit here does not mean the extension is in the table.
    for (const char* extension : {".MP4", "mp4", ".webtt", ".gif", ".unknown", ""}) {
      SCOPED_TRACE(extension);
      EXPECT_EQ(registry.GetDecoderPlugins(extension), std::vector<IDecoderPlugin*>{ffmpeg});
    }
    const IDecoderPlugin::ExtensionTable& table = registry.GetExtensionTable();
    // Must stay an ASSERT, because the next check indexes the table by position.
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[1].second.size(), 2u);
    EXPECT_EQ(ExtensionCount(table), 43u);
  });
}

TEST(AppPluginManagerTest, StartingTheBuiltInLibraryTwiceIsRefusedWithItsName) {
  InFreshProcess([] {
    std::shared_ptr<AppPluginManager> manager = LoadedManager();
    try {
      // LoadedManager has already started the library, so this call is the second start.
      manager->InitStaticPlugin();
      FAIL() << "a second start was accepted";
    } catch (const ApplicationException& e) {
      // rfind with position 0 can match only at the start, making this a prefix test; the reason
      // after the colon is left open.
      EXPECT_EQ(e.Message().rfind("failed to initialize FFmpegDecoderPlugin static plug-in : ", 0), 0u)
          << e.Message();
    }
  });
}

TEST(AppPluginManagerTest, OnlyExactDecoderRegistrationsReachTheRegistryAndTextPluginsTheTextManager) {
  InFreshProcess([] {
    std::shared_ptr<AppPluginManager> manager = LoadedManager();
    const DecoderManager& registry = manager->GetDecoderPluginManager();
    const size_t before = ExtensionCount(registry.GetExtensionTable());
    std::shared_ptr<Plugin> plugin = manager->FindPlugin("decoder", "ffmpegdecoder");
    ASSERT_TRUE(plugin);

    // Neither type string matches exactly: "Decoder" differs from "decoder" in case, and "text" is
    // not "TextPlugin". Both calls must leave the extension total and the object count as they
    // were.
    manager->OnPluginRegistered("Decoder", "other", plugin);
    manager->OnPluginRegistered("text", "other", plugin);
    EXPECT_EQ(ExtensionCount(registry.GetExtensionTable()), before);
    EXPECT_EQ(plugin->GetObjectCount(), 1u);
    manager->OnPluginRegistered("TextPlugin", "titles", plugin);
    // The text manager is keyed by the registered name, not by the type.
    EXPECT_NE(manager->GetTextPluginManager().Find("titles"), nullptr);
    EXPECT_EQ(manager->GetTextPluginManager().Find("text"), nullptr);
    EXPECT_EQ(ExtensionCount(registry.GetExtensionTable()), before);
  });
}

// The process-wide instance is set once, so its whole life is one test, in a process that has
// no application data yet.
TEST(AppPluginManagerTest, ApplicationDataFindsDecodersThroughItsPluginManager) {
  InFreshProcess([] {
    // With no instance set, the static lookups answer empty or null instead of failing; the same
    // holds below for an instance without a plug-in manager.
    EXPECT_TRUE(CZentiqData::GetDecoderPluginsForExtension(".mp4").empty());
    EXPECT_FALSE(CZentiqData::GetDecoderPluginManager());

    std::shared_ptr<CZentiqData> data = CZentiqData::Create();
    CZentiqData::SetInstance(data);
    EXPECT_TRUE(CZentiqData::GetDecoderPluginsForExtension(".mp4").empty());
    EXPECT_EQ(data->GetTextPluginManager(), nullptr);
    EXPECT_EQ(data->GetPluginManager(), nullptr);

    data->SetPluginManager(LoadedManager());
    EXPECT_EQ(data->GetTextPluginManager(), &LoadedManager()->GetTextPluginManager());
    EXPECT_EQ(data->GetPluginManager(), PluginManager::GetPlatformServices(LoadedManager().get()));
    // The equality above would also hold for two nulls, so this rules that out.
    EXPECT_NE(data->GetPluginManager(), nullptr);
    std::shared_ptr<DecoderManager> registry = CZentiqData::GetDecoderPluginManager();
    ASSERT_TRUE(registry);
    EXPECT_EQ(registry.get(), &LoadedManager()->GetDecoderPluginManager());
    std::vector<IDecoderPlugin*> plugins = CZentiqData::GetDecoderPluginsForExtension(".MP4");
    ASSERT_EQ(plugins.size(), 1u);
    EXPECT_NE(dynamic_cast<FFmpegDecoderPlugin*>(plugins[0]), nullptr);
  });
}

}  // namespace

namespace {

void OpenImage(const char*, int*, int*, void**) {}
void RenderSvg(const char*, size_t, int*, int*, void**) {}
void ReleasePixels(void*) {}

// Returns the service's status: the cases below expect 0 on success and a negative value on
// refusal.
int32_t Invoke(AppPluginManager& manager, const char* name, void* request) {
  return PluginManager::InvokeService(name, request, &manager);
}

}  // namespace

TEST(AppPluginManagerTest, TheFiveHostServicesAnswerFromTheApplicationData) {
  AppPluginManager manager;
  for (const char* name :
       {"GetConfiguration", "GetStaticOpenImage", "GET_SVG_IMAGE", "GetResourceDefaultDuration", "GetBlockAttr"}) {
    EXPECT_EQ(Invoke(manager, name, nullptr), -1) << name;
  }

  // The configuration store: gone before the application data is started, then its own.
  std::shared_ptr<CZentiqData> data = taskfixture::AppData();
  ConfigurationRequest configuration;
  // An earlier test in this process may have created the store already, so the missing-store case
  // is checked only when it can occur.
  if (!CZentiqData::GetGlobalConfigurations()) {
    // A non-null marker, never dereferenced here: finding null afterwards proves that the service
    // cleared the field.
    configuration.configuration = reinterpret_cast<CConfigurations*>(&configuration);
    EXPECT_EQ(Invoke(manager, "GetConfiguration", &configuration), -2);
    EXPECT_EQ(configuration.configuration, nullptr);
  }
  TempFolder folder;
  // The temporary stream closes at the end of this statement, so the file is complete before Init
  // gets the folder.
  std::ofstream(folder.Path() + "/config.json") << "{}";
  data->Init(folder.Path());
  EXPECT_EQ(Invoke(manager, "GetConfiguration", &configuration), 0);
  EXPECT_EQ(configuration.configuration, static_cast<CConfigurations*>(CZentiqData::GetGlobalConfigurations().get()));
  EXPECT_NE(configuration.configuration, nullptr);
  data->Uninit();

  // The image callbacks; the vector form replaces the shared release function.
  CZentiqData::SetHostImageCallbacks(&OpenImage, static_cast<HostPixelReleaseFunction>(nullptr));
  CZentiqData::SetHostImageCallbacks(&RenderSvg, &ReleasePixels);
  StaticOpenImageRequest image;
  EXPECT_EQ(Invoke(manager, "GetStaticOpenImage", &image), 0);
  // The open callback was set with a null release, yet the request carries ReleasePixels from the
  // later call.
  EXPECT_EQ(image.open, &OpenImage);
  EXPECT_EQ(image.release, &ReleasePixels);
  SvgImageRequest svg;
  EXPECT_EQ(Invoke(manager, "GET_SVG_IMAGE", &svg), 0);
  EXPECT_EQ(svg.render, &RenderSvg);
  EXPECT_EQ(svg.release, &ReleasePixels);
  // The callbacks are static state and would outlast this test. The casts pick the overload, as a
  // bare nullptr fits both.
  CZentiqData::SetHostImageCallbacks(static_cast<HostImageOpenFunction>(nullptr), nullptr);
  CZentiqData::SetHostImageCallbacks(static_cast<HostSvgRenderFunction>(nullptr), nullptr);

  DefaultDurationRequest duration;
  // Starts non-zero so that the 0.0 below shows the service wrote the field.
  duration.lutDuration = 7.0;
  EXPECT_EQ(Invoke(manager, "GetResourceDefaultDuration", &duration), 0);
  EXPECT_EQ(duration.imageDuration, 1.0);
  EXPECT_EQ(duration.lutDuration, 0.0);

  BlockAttrRequest empty;
  // A request without a block is refused with the same status as a null request.
  EXPECT_EQ(Invoke(manager, "GetBlockAttr", &empty), -1);
  auto block = std::make_shared<Block>(blockfixture::VideoFile(64, 48));
  BlockAttrRequest request;
  request.block = block.get();
  EXPECT_EQ(Invoke(manager, "GetBlockAttr", &request), 0);
  EXPECT_EQ(request.blockAttribute, block->GetBlockAttribute().get());
  EXPECT_NE(request.blockAttribute, nullptr);
}
