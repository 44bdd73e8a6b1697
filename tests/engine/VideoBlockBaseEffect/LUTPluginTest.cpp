/*
 * Runs the track and block LUT plug-in entries against a fake host and checks what they register,
 * what their create functions return and when they refuse. The fixture stores one item in a
 * built-in folder and one in a user folder; an entry asks the host callback for both folders,
 * makes a loader and registers a plug-in per item, and the create functions then make plug-ins by
 * item UUID. The host's answers sit in one static record that tests change before they call an
 * entry. Loaders and recorded registrations are process-wide too, so TearDown resets them.
 */
#include "VideoBlockBaseEffect/effects/LUT/LUTPlugin.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Base/BVException.h"
#include "Base/CJsonConfigurations.h"
#include "Base/FileOperations.h"
#include "Base/HostServices.h"
#include "PluginManager/XPluginItem.h"
#include "VideoBlockBaseEffect/effects/LUT/LUTPluginLoader.h"
#include "VideoBlockBaseEffect/effects/LUT/LUTResource.h"
#include "engine/OpenGL/GLTestSupport.h"
#include "engine/VideoBlockBaseEffect/LUTTestSupport.h"
#include "support/TempFolder.h"

namespace {

// What the test host answers: the two LUT folders, a configuration store, and whether the LUT
// folder services exist at all.
struct TestHost {
  std::string builtin;
  std::string user;
  // Not owned. While it is null, "GetConfiguration" is answered with -1. A test that sets it has
  // to clear it before its store goes away.
  CConfigurations* configuration = nullptr;
  bool folderServices = true;
};

// The service callback is a plain function pointer and ignores its last argument, so the state it
// answers from has to be static.
TestHost& Host() {
  static TestHost host;
  return host;
}

// Returns 0 when the request was filled in and -1 for an unknown name, an unset configuration or
// switched-off folder services; on -1 the request is left untouched.
int32_t AnswerService(const char* name, void* data, void*) {
  TestHost& host = Host();
  if (std::strcmp(name, "GetConfiguration") == 0) {
    if (!host.configuration) return -1;
    static_cast<ConfigurationRequest*>(data)->configuration = host.configuration;
    return 0;
  }
  if (host.folderServices && (std::strcmp(name, "GetStaticTrackLUT") == 0 || std::strcmp(name, "GetStaticBlockLUT") == 0)) {
    auto* request = static_cast<StaticLUTFoldersRequest*>(data);
    // The request receives pointers into the host record's strings. They stay valid only until
    // those strings are changed or Host() is assigned again.
    request->builtinFolder = host.builtin.c_str();
    request->userFolder = host.user.c_str();
    return 0;
  }
  return -1;
}

// What differs between the two plug-ins, so one test body can check both. Tests also index the
// table directly: kEntries[0] is the track entry and kEntries[1] the block entry.
struct EntryCase {
  const char* name;
  PluginExitFunction (*entry)(const PluginPlatformServices*);
  void* (*create)(const PluginObjectParams*);
  LUTPluginLoader* (*loader)();
  const char* type;
  const char* displayName;
  int32_t kind;
};

const EntryCase kEntries[] = {
    {"track", &InitTrackLUTPlugin, &CreateTrackLUTPlugin, &GetTrackLUTPluginLoader, "TrackLUT", "Track LUT Effect",
     ResourceType::TRACK_LUT},
    {"block", &InitBlockLUTPlugin, &CreateBlockLUTPlugin, &GetBlockLUTPluginLoader, "BlockLUT", "Block LUT Effect",
     ResourceType::BLOCK_LUT},
};

// Scales red only, so two scales give files of the same shape with different content: full red is
// written as 0.900000 for Warm and 0.800000 for Cool.
std::string Cube(double scale) {
  return luttest::CubeText(2, [scale](double r, double g, double b, double* o) {
    o[0] = r * scale;
    o[1] = g;
    o[2] = b;
  });
}

// A built-in and a user LUT folder with one item each, and a host record answering for them.
class LUTPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The entries hand their record to the process-wide table, which keeps the first one: make
    // that the LUT tests' table whatever order the tests run in.
    luttest::InstallServices();
    luttest::Registrations().clear();
    luttest::WriteText(sources_ / "Warm.cube", Cube(0.9));
    luttest::WriteText(sources_ / "Cool.cube", Cube(0.8));
    // The built-in folder comes first, so uuids_[0] is Warm and uuids_[1] is Cool; the
    // registration test compares this order. Each writer lives for one pass, and what the entries
    // load later is what it left on disk.
    for (const auto& [root, file] : {std::pair{builtin_.Path(), std::string("Warm.cube")}, {user_.Path(), "Cool.cube"}}) {
      BlockLUTPluginLoader writer("en", "", root);
      auto added = writer.AppendItem(sources_ / file);
      ASSERT_NE(added, nullptr) << writer.LastError();
      uuids_.push_back(added->resource->UUIDRef());
    }
    Host() = TestHost{builtin_.Path(), user_.Path(), nullptr, true};
    // A complete host record. The refusal test copies it and spoils one field per copy.
    services_ = PluginPlatformServices{nullptr, 1, 0, &luttest::RecordRegistration, &AnswerService};
  }

  void TearDown() override {
    // The loaders are process-wide. The refusal test expects no track loader to exist, which would
    // fail if an earlier test had left one behind.
    ReleaseLUTPluginLoaders();
    luttest::Registrations().clear();
    Host() = TestHost{};
  }

  // Makes a plug-in through the entry's create function. The parameters point at the caller's
  // string and at services_; the caller ends the plug-in with DestroyLUTPlugin.
  IEffectPlugin* Create(const EntryCase& entry, const std::string& uuid) {
    const PluginObjectParams params{uuid.c_str(), &services_};
    return static_cast<IEffectPlugin*>(entry.create(&params));
  }

  TempFolder builtin_, user_, sources_;
  std::vector<std::string> uuids_;  // built-in item, user item
  PluginPlatformServices services_{};
};

}  // namespace

TEST_F(LUTPluginTest, EntriesRegisterOnePlugInPerItemOfBothFolders) {
  for (const EntryCase& entry : kEntries) {
    SCOPED_TRACE(entry.name);
    // Both entries record into the same list, so without this the second pass would count four
    // registrations instead of two.
    luttest::Registrations().clear();
    PluginExitFunction exit = entry.entry(&services_);
    ASSERT_NE(exit, nullptr);
    // The exit function is called before the loader is looked at: the loader has to be still there
    // afterwards.
    EXPECT_EQ(exit(), 0);
    ASSERT_NE(entry.loader(), nullptr);
    EXPECT_EQ(entry.loader()->Kind(), entry.kind);

    const auto& registered = luttest::Registrations();
    ASSERT_EQ(registered.size(), 2u);
    std::vector<std::string> names;
    for (const luttest::Registration& r : registered) {
      names.push_back(r.name);
      EXPECT_EQ(r.type, entry.type);
      EXPECT_EQ(r.recordName, r.name);
      EXPECT_EQ(r.description, entry.displayName);
      EXPECT_EQ(r.vendor, "brevanto");
      EXPECT_EQ(r.versionMajor, 1);
      EXPECT_EQ(r.versionMinor, 0);
      EXPECT_EQ(r.create, entry.create);
      EXPECT_EQ(r.destroy, &DestroyLUTPlugin);
    }
    EXPECT_EQ(names, uuids_) << "built-in folder first, then the user folder";
  }
}

TEST_F(LUTPluginTest, APlugInMakesItsItemsResourceOnceUntilReleased) {
  for (const EntryCase& entry : kEntries) {
    SCOPED_TRACE(entry.name);
    ASSERT_NE(entry.entry(&services_), nullptr);
    IEffectPlugin* plugin = Create(entry, uuids_[1]);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->GetEffects(), std::vector<std::string>{"VideoLUT"});
    std::string menu;
    EXPECT_EQ(plugin->GetFoldersAndMenu(&menu), std::vector<std::string>{"user"});
    EXPECT_EQ(menu, "LUT");

    std::shared_ptr<Resource> first = plugin->CreateResource("");
    auto lut = std::dynamic_pointer_cast<LUTResource>(first);
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->TypeRef(), entry.kind);
    EXPECT_EQ(lut->UUIDRef(), uuids_[1]);
    EXPECT_EQ(lut->TitleRef(), "Cool");
    // The argument makes no difference once the resource exists: the plug-in hands out the one it
    // made before.
    EXPECT_EQ(plugin->CreateResource("other"), first);

    std::shared_ptr<Resource> none;
    // Releasing makes the plug-in forget its resource even though the pointer passed in is null.
    // The test still holds the first resource, so the second cannot land at the same address and
    // the comparison below is meaningful.
    plugin->ReleaseResource(none);
    std::shared_ptr<Resource> second = plugin->CreateResource("");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(DestroyLUTPlugin(plugin), 0);
  }
}

TEST_F(LUTPluginTest, TheLanguageComesFromTheConfigurationStore) {
  std::unique_ptr<CJsonConfigurations> store(CJsonConfigurations::Create());
  store->Load(sources_ / "settings.json");
  ASSERT_TRUE(store->SetString("lang", "de"));
  Host().configuration = store.get();
  ASSERT_NE(InitBlockLUTPlugin(&services_), nullptr);
  EXPECT_EQ(GetBlockLUTPluginLoader()->GetLanguage(), "de");
  IEffectPlugin* plugin = Create(kEntries[1], uuids_[0]);
  auto resource = plugin->CreateResource("");
  ASSERT_NE(resource, nullptr);
  DestroyLUTPlugin(plugin);
  // The store is local and is destroyed before TearDown runs. The plug-in and the loaders are
  // therefore ended here, while the store still exists, and the host's pointer to it is cleared
  // last.
  ReleaseLUTPluginLoaders();
  Host().configuration = nullptr;
}

TEST_F(LUTPluginTest, EntriesAndCreateFunctionsRefuseWhatTheyCannotServe) {
  // Each copy differs from the working record in one field, so a refusal can be traced to that
  // field.
  PluginPlatformServices version2 = services_;
  version2.versionMajor = 2;
  PluginPlatformServices noRegister = services_;
  noRegister.registerPlugin = nullptr;
  for (const EntryCase& entry : kEntries) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(entry.entry(nullptr), nullptr);
    EXPECT_EQ(entry.entry(&version2), nullptr);
    EXPECT_EQ(entry.entry(&noRegister), nullptr);
    const PluginObjectParams params{uuids_[0].c_str(), &version2};
    EXPECT_EQ(entry.create(&params), nullptr);
    EXPECT_EQ(entry.create(nullptr), nullptr);
  }
  EXPECT_TRUE(luttest::Registrations().empty());
  // A refused entry leaves no loader behind, just as it registers nothing.
  EXPECT_EQ(GetTrackLUTPluginLoader(), nullptr);

  LogCapture log;
  // With this off, AnswerService returns -1 for both folder services. The entry then gives up with
  // a warning, whose wording is part of the check.
  Host().folderServices = false;
  EXPECT_EQ(InitTrackLUTPlugin(&services_), nullptr);
  EXPECT_TRUE(log.Contains("plugin service error : cannot found GetStaticTrackLUT", LOG_WARN));
  EXPECT_TRUE(luttest::Registrations().empty());
}

TEST_F(LUTPluginTest, APlugInWithoutAUsableItemMakesNoResource) {
  ASSERT_NE(InitBlockLUTPlugin(&services_), nullptr);
  LUTPluginLoader* loader = GetBlockLUTPluginLoader();

  // An unknown UUID still gives a plug-in object. Its calls then differ: no resource is made,
  // GetEffects throws, and the folder list is empty.
  IEffectPlugin* unknown = Create(kEntries[1], "NO-SUCH-UUID");
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->CreateResource(""), nullptr);
  EXPECT_THROW(unknown->GetEffects(), PluginManagerException);
  std::string menu;
  EXPECT_TRUE(unknown->GetFoldersAndMenu(&menu).empty());
  DestroyLUTPlugin(unknown);

  // A file name that leads out of the item's folder, or none at all, gives no resource.
  struct Case {
    const char* uuid;
    const char* filename;  // null: no member
  };
  for (const Case& c : {Case{"OUTSIDE", "../Warm.cube"}, Case{"NESTED", "sub/x.cube"}, Case{"NONAME", nullptr}}) {
    SCOPED_TRACE(c.uuid);
    auto item = std::make_unique<XPluginItem>();
    item->mUuid = c.uuid;
    item->mName = "VideoLUT";
    rapidjson::Document config(rapidjson::kObjectType);
    // StringRef stores the pointer without copying. The texts are string literals, so they outlive
    // the document.
    config.AddMember("colorspace", rapidjson::StringRef(c.uuid), config.GetAllocator());
    if (c.filename) config.AddMember("filename", rapidjson::StringRef(c.filename), config.GetAllocator());
    item->SetConfig(config);
    // The item goes into the entry's live loader, so the missing resource below is due to its file
    // name and not to an unknown UUID.
    ASSERT_NE(loader->SaveItem(std::move(item), "lut", "user"), nullptr);
    IEffectPlugin* plugin = Create(kEntries[1], c.uuid);
    EXPECT_EQ(plugin->CreateResource(""), nullptr);
    DestroyLUTPlugin(plugin);
  }
}

// Plug-ins point at items of the loader their entry made: running the entry again must leave
// that loader to them.
TEST_F(LUTPluginTest, ASecondRunOfAnEntryKeepsTheFirstLoadersItemsAlive) {
  ASSERT_NE(InitTrackLUTPlugin(&services_), nullptr);
  LUTPluginLoader* first = GetTrackLUTPluginLoader();
  IEffectPlugin* early = Create(kEntries[0], uuids_[0]);
  ASSERT_NE(early, nullptr);

  ASSERT_NE(InitTrackLUTPlugin(&services_), nullptr);
  EXPECT_NE(GetTrackLUTPluginLoader(), first);
  // The plug-in made before the second run is used again after this release, so its item has to
  // outlive both.
  ReleaseLUTPluginLoaders();

  EXPECT_EQ(early->GetEffects(), std::vector<std::string>{"VideoLUT"});
  auto resource = early->CreateResource("");
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(resource->TitleRef(), "Warm");
  EXPECT_EQ(DestroyLUTPlugin(early), 0);
}

// Items merged from another folder become plug-ins of the loader's kind.
TEST_F(LUTPluginTest, MergedItemsAreRegisteredWithTheHost) {
  TempFolder target;
  // This loader is made directly and is given no host record, so its registrations arrive through
  // the process-wide table installed in SetUp.
  TrackLUTPluginLoader loader("en", "", target.Path());
  luttest::Registrations().clear();
  loader.Merge(user_.Path());
  ASSERT_EQ(luttest::Registrations().size(), 1u);
  const luttest::Registration& r = luttest::Registrations()[0];
  EXPECT_EQ(r.type, "TrackLUT");
  EXPECT_EQ(r.name, uuids_[1]);
  EXPECT_EQ(r.recordName, uuids_[1]);
  // Merging registers with this description, while the track entry uses "Track LUT Effect" for its
  // items.
  EXPECT_EQ(r.description, "Video LUT Effect");
  EXPECT_EQ(r.vendor, "brevanto");
  EXPECT_EQ(r.create, &CreateTrackLUTPlugin);
  EXPECT_EQ(r.destroy, &DestroyLUTPlugin);
  loader.Merge(user_.Path());
  EXPECT_EQ(luttest::Registrations().size(), 1u) << "an item already there is not merged again";
}
