/*
 * Checks how named host services are found and answered, both through the process-wide table and
 * directly through a manager. The fixture collects warnings in a global vector and owns a manager
 * that answers the Invoke calls, so most tests need no table at all. One test registers the table
 * and the application data, and nothing here undoes that; it begins by expecting neither to exist,
 * so it has to run before anything else in the process sets them. The other tests cover null
 * requests, filled request structures, duplicate names, result codes and what Init does to a
 * stored configuration.
 */
#include "Base/HostServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Attribute/BlockAttribute/Block.h"
#include "Base/BVException.h"
#include "Base/CJsonConfigurations.h"
#include "Base/LogSink.h"
#include "EnhanceTask/AppPluginManager.h"
#include "EnhanceTask/CZentiqData.h"
#include "PluginManager/PluginPlatformServices.h"
#include "support/TempFolder.h"

namespace {

std::vector<std::string> g_hostServicesWarnings;
// Only warnings are kept, because the tests compare the vector as a whole and the debug level set
// in SetUp would let other messages into it.
void HostServicesCaptureWarnings(void*, int level, const char* text, const char*, int, void*) {
  if (level == LOG_WARN) g_hostServicesWarnings.push_back(text);
}

class TestBlockAttribute : public BlockAttribute {};

// These stubs do nothing because the tests compare only their addresses. OpenImage and RenderSvg
// differ in signature, which is what tells the two SetHostImageCallbacks calls apart.
void OpenImage(const char*, int*, int*, void**) {}
void RenderSvg(const char*, size_t, int*, int*, void**) {}
void ReleasePixels(void*) {}

class HostServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The vector is global and outlives each fixture, so leftovers from an earlier test have to go
    // before the new callback can add to it.
    g_hostServicesWarnings.clear();
    SetLogCallback(&HostServicesCaptureWarnings);
    InitLog(LOG_DEBUG, 4096, nullptr);
  }
  void TearDown() override {
    // The callback is process-wide; left installed, it would keep collecting warnings from tests
    // outside this fixture.
    SetLogCallback(nullptr);
    ReleaseLog();
  }

  // Names the fixture's manager explicitly, so a test can call a service without registering a
  // table first.
  int32_t Invoke(const char* name, void* data) { return PluginManager::InvokeService(name, data, &manager); }

  AppPluginManager manager;
};

// The table and the application data are process-wide and set once, so their whole life is one test.
TEST_F(HostServicesTest, ServicesAnswerThroughTheFirstRegisteredTable) {
  ConfigurationRequest request;
  // With no table registered, every entry point still answers: null for the pointer getters and -1
  // for the two invoke functions.
  EXPECT_EQ(GetHostServices(), nullptr);
  EXPECT_EQ(InvokeHostService("GetConfiguration", &request), -1);
  EXPECT_EQ(GetConfiguration(), nullptr);
  EXPECT_EQ(InvokeHostServiceEx("decoder", "ffmpegdecoder", nullptr), -1);

  // The application keeps its manager for the whole run; so does this process.
  static auto* appManager = new AppPluginManager();
  PluginPlatformServices* table = PluginManager::GetPlatformServices(appManager);
  EXPECT_EQ(table->platform, appManager);
  EXPECT_EQ(table->versionMajor, 1);
  EXPECT_EQ(table->versionMinor, 0);
  EXPECT_EQ(PluginManager::GetPlatformServices(&manager), table);  // built once
  RegisterHostServices(table);
  PluginPlatformServices other{};
  // The second registration is ignored. That matters here because other lives on the stack and
  // would dangle in the process-wide pointer once the test returns.
  RegisterHostServices(&other);
  EXPECT_EQ(GetHostServices(), table);

  // The service answers (-2) but there is no application data yet.
  EXPECT_EQ(InvokeHostService("GetConfiguration", &request), -2);
  EXPECT_EQ(GetConfiguration(), nullptr);

  // Any non-null address will do as a marker, since the test only compares it. A rejected call
  // that wrote to the request would change it and fail the comparison below.
  request.configuration = reinterpret_cast<CConfigurations*>(&other);
  EXPECT_EQ(InvokeHostService("getconfiguration", &request), -1);  // names compare exactly
  EXPECT_EQ(InvokeHostService("GetStaticResource", &request), -1);
  EXPECT_EQ(request.configuration, reinterpret_cast<CConfigurations*>(&other));
  // Exactly two entries also show that the earlier calls, made without a table or without
  // application data, logged no warning.
  EXPECT_EQ(g_hostServicesWarnings, (std::vector<std::string>{"invalid invoke service - getconfiguration",
                                                  "invalid invoke service - GetStaticResource"}));

  TempFolder folder;
  std::shared_ptr<CZentiqData> data = CZentiqData::Create();
  EXPECT_NO_THROW(data->Init(folder.Path()));
  data->Uninit();
  CZentiqData::SetInstance(data);
  // This second instance is ignored as well, so the configuration compared below still belongs to
  // data, and it stays reachable although data has already been through Uninit.
  CZentiqData::SetInstance(CZentiqData::Create());
  CConfigurations* configuration = GetConfiguration();
  ASSERT_NE(configuration, nullptr);
  EXPECT_EQ(configuration, data->GetConfigurations().lock().get());
  // The test wrote no config file and the fallback is an empty string, so "1.0" can only have been
  // put there by Init.
  EXPECT_EQ(configuration->GetString("CurVersionNum", ""), "1.0");

  // Registration goes through the table to the plug-in manager.
  EXPECT_THROW(InvokeHostServiceEx("decoder", "ffmpegdecoder", nullptr), PluginManagerException);
}

// An unknown name also returns -1, but it logs a warning. The empty warning list at the end
// therefore proves that the five names were found and that their handlers refused the null.
TEST_F(HostServicesTest, EveryServiceRefusesANullRequest) {
  for (const char* name :
       {"GetConfiguration", "GetStaticOpenImage", "GET_SVG_IMAGE", "GetResourceDefaultDuration", "GetBlockAttr"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Invoke(name, nullptr), -1);
  }
  EXPECT_TRUE(g_hostServicesWarnings.empty());
}

TEST_F(HostServicesTest, ServicesFillTheirRequests) {
  // Both fields start at -5.0, which the service does not return, so 1.0 and 0.0 show that each
  // one was written.
  DefaultDurationRequest duration{-5.0, -5.0};
  EXPECT_EQ(Invoke("GetResourceDefaultDuration", &duration), 0);
  EXPECT_EQ(duration.imageDuration, 1.0);
  EXPECT_EQ(duration.lutDuration, 0.0);

  // The two registrations are kept apart: the second call leaves OpenImage in place, and each
  // service returns its own function together with the shared ReleasePixels.
  CZentiqData::SetHostImageCallbacks(&OpenImage, &ReleasePixels);
  CZentiqData::SetHostImageCallbacks(&RenderSvg, &ReleasePixels);
  StaticOpenImageRequest image;
  EXPECT_EQ(Invoke("GetStaticOpenImage", &image), 0);
  EXPECT_EQ(image.open, &OpenImage);
  EXPECT_EQ(image.release, &ReleasePixels);
  SvgImageRequest svg;
  EXPECT_EQ(Invoke("GET_SVG_IMAGE", &svg), 0);
  EXPECT_EQ(svg.render, &RenderSvg);
  EXPECT_EQ(svg.release, &ReleasePixels);
}

TEST_F(HostServicesTest, GetBlockAttrHandsOutTheBlocksOwnAttribute) {
  auto attribute = std::make_shared<TestBlockAttribute>();
  auto block = std::make_shared<Block>(nullptr, attribute);

  BlockAttrRequest request{block.get(), nullptr};
  EXPECT_EQ(Invoke("GetBlockAttr", &request), 0);
  ASSERT_EQ(request.blockAttribute, attribute.get());
  // The request carries a raw pointer, which does not keep the attribute alive. shared_from_this
  // works because a shared_ptr already owns the object.
  EXPECT_EQ(request.blockAttribute->shared_from_this(), block->GetBlockAttribute());

  // The output field starts out non-null to show that a request without a block is refused and its
  // output left alone, not cleared.
  BlockAttrRequest noBlock{nullptr, attribute.get()};
  EXPECT_EQ(Invoke("GetBlockAttr", &noBlock), -1);
  EXPECT_EQ(noBlock.blockAttribute, attribute.get());
}

TEST_F(HostServicesTest, ServiceNamesAreUniqueAndResultsPassThroughUnchanged) {
  try {
    manager.AddInvokeService("GetBlockAttr", [](void*) { return 5; });
    FAIL() << "no exception";
  } catch (const PluginManagerException& e) {
    EXPECT_EQ(e.Message(), "cannot add calling services with the same name (GetBlockAttr)");
    EXPECT_EQ(e.Function(), "AddInvokeService");
  }
  // A null request gets -1 from the built-in handler, whereas the rejected lambda would have
  // answered 5.
  EXPECT_EQ(Invoke("GetBlockAttr", nullptr), -1);  // the first handler stays

  // A handler's own error code comes back as it is and its exception travels out through
  // InvokeService; neither is logged as a warning.
  manager.AddInvokeService("Failing", [](void*) { return -2; });
  manager.AddInvokeService("Throwing", [](void*) -> int32_t { throw BVException("bad", "Throwing", __FILE__, __LINE__); });
  EXPECT_EQ(Invoke("Failing", nullptr), -2);
  EXPECT_THROW(Invoke("Throwing", nullptr), BVException);
  EXPECT_TRUE(g_hostServicesWarnings.empty());

  // A null manager and a null name both give -1, like an unknown service, and together they add
  // two warnings to a list that was empty until here.
  EXPECT_EQ(PluginManager::InvokeService("Failing", nullptr, nullptr), -1);
  EXPECT_EQ(PluginManager::InvokeService(nullptr, nullptr, &manager), -1);
  EXPECT_EQ(g_hostServicesWarnings.size(), 2u);
}

// The deciding point is whether CurVersionNum is present, not how old it is: "0.9" keeps
// MODEL_PATH, while a file without the key loses it. Both cases end with the version set to "1.0".
TEST_F(HostServicesTest, InitDropsTheModelPathOfAnUnversionedConfiguration) {
  struct Case {
    const char* config;
    bool keepsModelPath;
  };
  const Case cases[] = {
      {R"({"MODEL_PATH":"/models"})", false},
      {R"({"CurVersionNum":"0.9","MODEL_PATH":"/models"})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    TempFolder folder;
    folder.Write("config.json", c.config);
    // This object is never passed to SetInstance, so the test works whether or not the
    // process-wide instance is already set.
    std::shared_ptr<CZentiqData> data = CZentiqData::Create();
    EXPECT_NO_THROW(data->Init(folder.Path()));
    data->Uninit();
    std::shared_ptr<CJsonConfigurations> store = data->GetConfigurations().lock();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->HasKey("MODEL_PATH"), c.keepsModelPath);
    EXPECT_EQ(store->GetString("CurVersionNum", ""), "1.0");
    EXPECT_EQ(store->GetPath(), folder / "config.json");
  }
}

}  // namespace
