/*
 * Registers plug-ins with a test manager through the same static functions and record that a
 * plug-in would use, then checks what the registry, the log and the callbacks recorded. Params
 * builds a registration record whose create and destroy functions count into g_counters, and the
 * first fixture resets these globals after the base SetUp. Later tests go through the record from
 * GetPlatformServices, whose platform field has to be passed back as the last argument of its
 * function pointers. The final tests add named services to the manager and invoke them by that
 * route.
 */
#include "PluginManager/PluginManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Base/BVException.h"
#include "Base/EventManager.h"
#include "PluginManager/Plugin.h"
#include "TestPluginManager.h"

namespace {

// The callbacks are plain functions that cannot capture a test's locals, so what they see is left
// here for the test to read.
struct Counters {
  int created = 0;
  int destroyed = 0;
  std::string lastName;
  const PluginPlatformServices* lastServices = nullptr;
};
Counters g_counters;
// Only its address matters. CreateCounted returns it on each call, so nothing needs freeing, but
// two created objects could not be told apart.
int g_object = 0;

// The name is copied into a std::string and so must not be null, while the services pointer is
// stored as it comes, so that a test can compare addresses.
void* CreateCounted(const PluginObjectParams* params) {
  ++g_counters.created;
  g_counters.lastName = params->name;
  g_counters.lastServices = params->platformServices;
  return &g_object;
}
void* CreateNothing(const PluginObjectParams*) { return nullptr; }
// Ignores its argument, so destroyed shows how often a plug-in reached its destroy function, not
// for which object.
int32_t DestroyCounted(void*) {
  ++g_counters.destroyed;
  return 0;
}

// The name here is the record's own name field, separate from the name given to Register. The
// record only borrows the pointer, so the string must outlive it.
PluginRegisterParams Params(const char* name, int major, int minor) {
  return PluginRegisterParams{name, "description", "vendor", major, minor, &CreateCounted, &DestroyCounted};
}

class PluginRegistryTest : public PluginManagerFixture {
 protected:
  // The counters are globals and outlive a test, so without this reset the counts of one test
  // would leak into the next in the same process.
  void SetUp() override {
    PluginManagerFixture::SetUp();
    g_counters = Counters{};
  }
  // Always passes a record and the fixture's manager, so the tests for null arguments call
  // PluginRegister directly.
  int32_t Register(const char* type, const char* name, const PluginRegisterParams& params) {
    return PluginManager::PluginRegister(type, name, &params, &Manager());
  }
};

TEST_F(PluginRegistryTest, ASecondRegistrationOfTheSameTypeAndNameIsRefusedAndTheFirstStays) {
  PluginRegisterParams first = Params("decoder", 1, 0);
  // Name and version differ from the first record, so the lookup below can tell which of the two
  // was kept.
  PluginRegisterParams second = Params("other", 2, 0);
  EXPECT_EQ(Register("decoder", "ffmpegdecoder", first), 0);
  EXPECT_EQ(Register("decoder", "ffmpegdecoder", second), -1);

  EXPECT_EQ(Manager().registered, std::vector<std::string>{"decoder/ffmpegdecoder"});
  auto plugin = Manager().FindPlugin("decoder", "ffmpegdecoder");
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->GetName(), "decoder");
  EXPECT_EQ(plugin->GetDescription(), "description");
  EXPECT_EQ(plugin->GetVendor(), "vendor");
  EXPECT_EQ(plugin->GetVersion(), Version(1, 0));
  EXPECT_EQ(LogsAt(LOG_WARN), std::vector<std::string>{"decoder-ffmpegdecoder is a registered plug-in"});
  // The success line names the record's name field, not the registered name.
  EXPECT_EQ(LogsAt(LOG_INFO), std::vector<std::string>{"plug-in load decoder - decoder (1.0)"});
}

TEST_F(PluginRegistryTest, VersionsWithoutAPositivePartAreRefusedAndNegativePartsThrow) {
  struct Case {
    int major, minor;
    int result;  // 2 for a VersionException
  };
  // With no part above zero the call returns -1, even for 0.-3. A negative part beside a positive
  // one throws instead, as 1.-1 and -1.5 do. One positive part with a zero is enough, as in 0.1.
  const Case cases[] = {{0, 0, -1}, {-1, 0, -1}, {0, -3, -1}, {0, 1, 0}, {2, 0, 0}, {1, -1, 2}, {-1, 5, 2}};
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(StringFormat("%d.%d", c.major, c.minor));
    // The error log is compared whole, so lines of earlier cases must be gone.
    Logs().clear();
    // Each case gets its own name (p0, p1 and so on), otherwise a -1 could come from the duplicate
    // check instead of the version check.
    std::string name = "p" + std::to_string(index++);
    PluginRegisterParams params = Params("x", c.major, c.minor);
    if (c.result == 2) {
      EXPECT_THROW(Register("t", name.c_str(), params), VersionException);
    } else {
      EXPECT_EQ(Register("t", name.c_str(), params), c.result);
    }
    EXPECT_EQ(Manager().FindPlugin("t", name) != nullptr, c.result == 0);
    if (c.result == -1) {
      EXPECT_EQ(LogsAt(LOG_ERR), std::vector<std::string>{StringFormat("t-%s invalid version %d.%d", name.c_str(),
                                                                       c.major, c.minor)});
    }
  }
}

TEST_F(PluginRegistryTest, NullAndEmptyArgumentsThrowBeforeTheVersionIsLookedAt) {
  PluginRegisterParams valid = Params("x", 1, 0);
  try {
    PluginManager::PluginRegister("t", "n", nullptr, &Manager());
    FAIL() << "no exception";
  } catch (const PluginManagerException& e) {
    EXPECT_EQ(e.Function(), "PluginRegister");
    std::string text = e.what();
    // Finding the text at position 0 makes this a prefix test, as the address after 0x changes
    // between runs. The (nil) below is how glibc prints a null pointer.
    EXPECT_EQ(text.rfind("plug-in registration exception type(0x", 0), 0u) << text;
    EXPECT_NE(text.find("params((nil))"), std::string::npos) << text;
  }
  EXPECT_THROW(PluginManager::PluginRegister("t", "n", &valid, nullptr), PluginManagerException);

  // Version 0.0 alone would give -1 and an error line. Getting the exception and an empty error
  // log instead shows that the names are checked first.
  PluginRegisterParams invalid = Params("x", 0, 0);
  for (auto [type, name] : {std::pair{"t", ""}, std::pair{"", "n"}}) {
    try {
      Register(type, name, invalid);
      FAIL() << "no exception";
    } catch (const PluginManagerException& e) {
      EXPECT_STREQ(e.what(), "the plug-in type or name is empty");
    }
  }
  EXPECT_TRUE(Manager().registered.empty());
  EXPECT_TRUE(LogsAt(LOG_ERR).empty());
}

TEST_F(PluginRegistryTest, AFailingHookLeavesThePluginRegistered) {
  Manager().failRegistration = true;
  PluginRegisterParams params = Params("x", 1, 0);
  // The call throws, yet the lookup below succeeds: an exception from PluginRegister does not mean
  // that the registry is unchanged.
  EXPECT_THROW(Register("t", "n", params), PluginManagerException);
  EXPECT_NE(Manager().FindPlugin("t", "n"), nullptr);
}

TEST_F(PluginRegistryTest, LookupsByNameTakeTheFirstTypeInByteOrder) {
  PluginRegisterParams params = Params("x", 1, 0);
  EXPECT_EQ(Register("video", "shared", params), 0);
  EXPECT_EQ(Register("audio", "shared", params), 0);
  EXPECT_EQ(Register("audio", "own", params), 0);
  EXPECT_EQ(Register("Zeta", "shared", params), 0);

  // In byte order Z (0x5A) comes before a (0x61), so Zeta precedes audio and video although it was
  // registered last. Neither registration order nor an order ignoring case would give this result.
  EXPECT_EQ(Manager().FindPluginByName("shared"), Manager().FindPlugin("Zeta", "shared"));
  EXPECT_NE(Manager().FindPlugin("audio", "own"), nullptr);
  EXPECT_NE(Manager().FindPlugin("audio", "shared"), Manager().FindPlugin("video", "shared"));
  EXPECT_EQ(Manager().FindPlugin("audio", "missing"), nullptr);
  // The name own exists, but only under audio, so a lookup with a type never falls back to other
  // types.
  EXPECT_EQ(Manager().FindPlugin("missing", "own"), nullptr);
  EXPECT_EQ(Manager().FindPluginByName("missing"), nullptr);
}

TEST_F(PluginRegistryTest, ObjectsAreCreatedWithTheServicesRecordAndDestroyedOnce) {
  PluginRegisterParams params = Params("x", 1, 0);
  ASSERT_EQ(Register("t", "n", params), 0);
  auto plugin = Manager().FindPlugin("t", "n");

  void* object = plugin->Create("wanted", Shared());
  EXPECT_EQ(object, &g_object);
  EXPECT_EQ(g_counters.lastName, "wanted");
  EXPECT_EQ(g_counters.lastServices, PluginManager::GetPlatformServices(&Manager()));
  EXPECT_EQ(plugin->GetObjectCount(), 1u);

  plugin->Destroy(object);
  EXPECT_EQ(g_counters.destroyed, 1);
  try {
    // The first Destroy took the object off the plug-in's list, so this one throws before it
    // reaches the callback and the count stays at 1.
    plugin->Destroy(object);
    FAIL() << "no exception";
  } catch (const PluginManagerException& e) {
    EXPECT_EQ(std::string(e.what()), StringFormat("the %p plug-in was not found", object));
  }
  EXPECT_EQ(g_counters.destroyed, 1);
}

TEST_F(PluginRegistryTest, ANullObjectIsNotRecordedAndAMissingCreateFunctionThrows) {
  // This record has no destroy function either. Its null result is not counted as an object, so
  // Destroy(nullptr) finds no entry and throws.
  PluginRegisterParams nothing{"x", nullptr, nullptr, 1, 0, &CreateNothing, nullptr};
  PluginRegisterParams noCreate{nullptr, nullptr, nullptr, 1, 0, nullptr, nullptr};
  ASSERT_EQ(Register("t", "nothing", nothing), 0);
  // Registration accepts a record without a create function; the error appears only when Create is
  // called.
  ASSERT_EQ(Register("t", "nocreate", noCreate), 0);

  auto plugin = Manager().FindPlugin("t", "nothing");
  EXPECT_EQ(plugin->Create("n", Shared()), nullptr);
  EXPECT_EQ(plugin->GetObjectCount(), 0u);
  EXPECT_THROW(plugin->Destroy(nullptr), PluginManagerException);

  auto empty = Manager().FindPlugin("t", "nocreate");
  EXPECT_EQ(empty->GetName(), "");  // a null text is kept as empty
  EXPECT_THROW(empty->Create("n", Shared()), PluginManagerException);
}

TEST_F(PluginRegistryTest, TheServicesRecordKeepsNamingTheFirstManager) {
  PluginPlatformServices* record = PluginManager::GetPlatformServices(&Manager());
  TestPluginManager second;
  // The argument counts only while the record names no manager. It already names the fixture's, so
  // second is not taken up.
  EXPECT_EQ(PluginManager::GetPlatformServices(&second), record);
  EXPECT_EQ(record->platform, &Manager());
  EXPECT_EQ(record->versionMajor, 1);
  EXPECT_EQ(record->versionMinor, 0);
  EXPECT_EQ(record->registerPlugin, &PluginManager::PluginRegister);
  EXPECT_EQ(record->invokeService, &PluginManager::InvokeService);
}

// Once its manager is destroyed the record names none (a plug-in's call through it reaches no
// freed manager) until the next manager asks for it; registrations then reach that one.
TEST_F(PluginRegistryTest, TheServicesRecordPassesToTheNextManagerOnceItsOwnIsGone) {
  PluginPlatformServices* record = PluginManager::GetPlatformServices(&Manager());
  {
    // This manager ends with the block, and its destruction must not clear a platform field that
    // points to another manager.
    TestPluginManager living;
    EXPECT_EQ(PluginManager::GetPlatformServices(&living), record);
  }
  EXPECT_EQ(record->platform, &Manager()) << "a manager the record does not name leaves it alone";

  DestroyManager();
  EXPECT_EQ(record->platform, nullptr);
  PluginRegisterParams params = Params("x", 1, 0);
  // With platform now null, both calls act as they do for a null manager: registration throws and
  // the service call returns -1.
  EXPECT_THROW(record->registerPlugin("t", "n", &params, record->platform), PluginManagerException);
  EXPECT_EQ(record->invokeService("Answer", nullptr, record->platform), -1);

  auto next = std::make_unique<TestPluginManager>();
  EXPECT_EQ(PluginManager::GetPlatformServices(next.get()), record);
  EXPECT_EQ(record->platform, next.get());
  EXPECT_EQ(record->versionMajor, 1);
  EXPECT_EQ(record->registerPlugin("t", "n", &params, record->platform), 0);
  EXPECT_EQ(next->registered, std::vector<std::string>{"t/n"});
  EXPECT_TRUE(next->FindPlugin("t", "n"));
}

TEST_F(PluginRegistryTest, InitializeMakesTwoFreshEventSenders) {
  EXPECT_EQ(Manager().GetFirstEventSender(), nullptr);
  Manager().Initialize(nullptr, nullptr);
  auto first = Manager().GetFirstEventSender();
  auto second = Manager().GetSecondEventSender();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  Manager().Initialize(nullptr, nullptr);
  // A second Initialize replaces the sender, so code that fetched one earlier must fetch it again.
  EXPECT_NE(Manager().GetFirstEventSender(), first);
}

class HostServiceTest : public PluginManagerFixture {};

TEST_F(HostServiceTest, ServicesAnswerByExactNameAndPassTheirResultsOn) {
  int calls = 0;
  // The lambda holds a reference to a local, so the service must not be invoked after this test
  // body ends.
  Manager().AddInvokeService("Answer", [&calls](void* data) {
    ++calls;
    *static_cast<int*>(data) = 42;
    return 0;
  });
  // The result -2 differs from the -1 of a refused call, so the check below proves that the
  // service's own result comes through.
  Manager().AddInvokeService("Gone", [](void*) { return -2; });
  const PluginPlatformServices* record = PluginManager::GetPlatformServices(&Manager());

  int value = 0;
  EXPECT_EQ(record->invokeService("Answer", &value, record->platform), 0);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(record->invokeService("Gone", nullptr, record->platform), -2);
  EXPECT_TRUE(LogsAt(LOG_WARN).empty());

  // Three refusals follow: a name in the wrong case, a null name and a null manager. Each returns
  // -1 and logs one warning, and calls stays at 1.
  EXPECT_EQ(record->invokeService("answer", &value, record->platform), -1);
  EXPECT_EQ(record->invokeService(nullptr, &value, record->platform), -1);
  EXPECT_EQ(record->invokeService("Answer", &value, nullptr), -1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(LogsAt(LOG_WARN), (std::vector<std::string>{"invalid invoke service - answer",
                                                        "invalid invoke service - (null)",
                                                        "invalid invoke service - Answer"}));
}

TEST_F(HostServiceTest, AServiceNameIsAddedOnlyOnce) {
  Manager().AddInvokeService("GetBlockAttr", [](void*) { return 1; });
  try {
    Manager().AddInvokeService("GetBlockAttr", [](void*) { return 2; });
    FAIL() << "no exception";
  } catch (const PluginManagerException& e) {
    EXPECT_STREQ(e.what(), "cannot add calling services with the same name (GetBlockAttr)");
  }
  // The result 1 rather than 2 shows that the first service is still in place after the refused
  // one.
  EXPECT_EQ(PluginManager::InvokeService("GetBlockAttr", nullptr, &Manager()), 1);
}

}  // namespace
