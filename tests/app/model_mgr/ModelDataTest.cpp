#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "app/model_mgr/ModelMgrTestSupport.h"
#include "model_mgr/AIModelManager.h"
#include "model_mgr/CocoaModelKey.h"
#include "model_mgr/ZTModelData.h"
#include "model_mgr/ZTModelHelper.h"
#include "others/ZTStoreNotices.h"
#include "support/TestHttpServer.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Draws the given numbers in turn.
ZTServUrlList::Random Draws(std::vector<uint32_t> values) {
  auto state = std::make_shared<std::pair<std::vector<uint32_t>, size_t>>(std::move(values), 0);
  return [state] { return state->first[state->second++ % state->first.size()]; };
}

void WriteSized(const std::string& path, uint64_t size) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.seekp(static_cast<std::streamoff>(size) - 1);
  out.put('x');
}

// The file's size as the update information writes it.
std::string SizeHex(const std::filesystem::path& path) {
  char text[32];
  std::snprintf(text, sizeof text, "%jx", std::uintmax_t(std::filesystem::file_size(path)));
  return text;
}

// A bundle folder and a data home of the test's own.
struct Bundle {
  // The bundle's model files are packages of a key of the test's own.
  ScopedPackageKey key;
  TempFolder bundle;
  TempFolder home;
  ScopedEnv dataHome{"XDG_DATA_HOME", home.Path()};

  void Write(const std::string& name, const std::string& text) { WriteText(bundle / ("config/" + name), text); }
  std::string SRFolder() const { return ZTModelHelper::LocalSuperResolutionModelFileFolder("onnx"); }
};

const char* kSRCatalogue = R"({"arguments":{"options":["style","scale"],"style":["smooth","moreDetail"],
  "scale":["1","2","4"]},"models":{
  "smooth_x1":["sm1","t"],"smooth_x2":["sm2","t"],"smooth_x4":["sm4","t"],
  "moreDetail_x1":["md1","t"],"moreDetail_x2":["md2","t"],"moreDetail_x4":["md4","t"],
  "odd-V2_x1":["v2file","t"],"evil":["../../escape","t"]}})";

}  // namespace

TEST(ServUrlList, ShufflesOnceWithTheInjectedGeneratorAndRefusesBadLists) {
  auto data = Bytes(R"({"models":{"urls":["A","B","C"]},"curversionNum":"2.1"})");
  // Picks: 1 of {A,B,C} -> B; 1 of {A,C} -> C; then A.
  auto list = ZTServUrlList::initWithData(&data, Draws({1, 1}));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->remoteServList, (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_EQ(list->getServURL(), "B");
  EXPECT_EQ(list->currentVersion, "2.1");
  auto shifted = ZTServUrlList::initWithData(&data, Draws({5, 2}));  // 5%3=2, 2%2=0
  EXPECT_EQ(shifted->remoteServList, (std::vector<std::string>{"C", "A", "B"}));
  auto single = Bytes(R"({"models":{"urls":["only"]}})");
  EXPECT_EQ(ZTServUrlList::initWithData(&single, Draws({7}))->remoteServList, std::vector<std::string>{"only"});
  for (const char* bad : {"", "[]", "{", R"({"models":{}})", R"({"urls":["A"]})"}) {
    auto b = Bytes(bad);
    EXPECT_FALSE(ZTServUrlList::initWithData(&b, Draws({0}))) << bad;
  }
  EXPECT_FALSE(ZTServUrlList::initWithData(nullptr, Draws({0})));
}

TEST(ModelData, UrlsLocalPathsAndChecksFollowTheCatalogue) {
  Bundle b;
  b.Write("serv_config.json", R"({"models":{"urls":["https://one.test/","http://two.test/root"]}})");
  b.Write("sr_onnx_config.json", kSRCatalogue);
  b.Write("sr_onnx_updateinfo.json", R"({"smooth_x1":["aa11","100001"],"smooth_x2":["bb22","1"],
    "smooth_x4":["cc","zz"],"moreDetail_x1":["dd","1F0000001"]})");
  b.Write("ip_onnx_config.json", R"({"arguments":{"options":[]},"models":{}})");
  b.Write("ip_cml_config.json", "not json");
  // Present before the start: right size, wrong size, no size, a size beyond 32 bits that
  // matches: none is deleted (the start's mend sets aside what is not a usable package).
  std::string sr = b.SRFolder();
  WriteSized(sr + "/sm1", 0x100001);
  WriteSized(sr + "/sm2", 0x100001);
  WriteSized(sr + "/md2", 0x100001);
  WriteSized(sr + "/sm4", 10);
  ZTModelData data(b.bundle.Path(), Draws({0}));

  ASSERT_TRUE(data.superresolutionOnnxCfg);
  ASSERT_TRUE(data.interpolationOnnxCfg);
  EXPECT_FALSE(data.interpolationCMLCfg);  // malformed
  EXPECT_FALSE(data.superresolutionCMLCfg);  // missing
  EXPECT_FALSE(data.hdrOnnxCfg);
  ZTModelFileCfg* cfg = data.superresolutionOnnxCfg.get();
  EXPECT_TRUE(std::filesystem::exists(sr + "/sm1"));
  EXPECT_TRUE(std::filesystem::exists(sr + "/sm2"));
  EXPECT_TRUE(std::filesystem::exists(sr + "/md2"));
  EXPECT_TRUE(std::filesystem::exists(sr + "/sm4"));  // "zz" is no size: no evidence against it
  EXPECT_EQ(cfg->_getFileSize("moreDetail_x1").value_or(0), 0x1F0000001ull);

  EXPECT_EQ(data.getRemoteModelFiles(cfg, "smooth_x1"),
            (std::vector<std::string>{"https://one.test/video_super_resolution/onnx/sm1.brp",
                                      "http://two.test/root/video_super_resolution/onnx/sm1.brp"}));
  EXPECT_EQ(cfg->_getRemoteModelFile("smooth_x1", "http://h.test//a/"), "http://h.test/a/video_super_resolution/onnx/sm1.brp");
  EXPECT_TRUE(data.getRemoteModelFiles(cfg, "evil").empty());  // not a plain name: no file at all
  EXPECT_EQ(data.getLocalModelFile(cfg, "evil"), "");
  EXPECT_EQ(data.getLocalModelFile(cfg, "smooth_x1"), sr + "/sm1");
  EXPECT_EQ(data.getModelFileMD5(cfg, "smooth_x1"), "aa11");
  EXPECT_EQ(data.getModelFileMD5(cfg, "unknown"), "");
  EXPECT_TRUE(data.getRemoteModelFiles(data.hdrOnnxCfg.get(), "x").empty());

  // Presence: larger than 1 MiB, a regular file.
  WriteSized(sr + "/md1", 1048576);
  std::filesystem::create_directories(sr + "/md4");
  EXPECT_TRUE(data.isLocalModelFileExist(cfg, "smooth_x1"));
  EXPECT_FALSE(data.isLocalModelFileExist(cfg, "moreDetail_x1"));
  WriteSized(sr + "/md1", 1048577);
  EXPECT_TRUE(data.isLocalModelFileExist(cfg, "moreDetail_x1"));
  EXPECT_FALSE(data.isLocalModelFileExist(cfg, "moreDetail_x4"));  // a folder
  // Told as what it is, not as a file that is missing.
  EXPECT_EQ(data.localModelFileProblem(cfg, "moreDetail_x4"), ZTModelFileProblem::kNotAFile);
  EXPECT_EQ(data.localModelFileProblem(cfg, "smooth_x4"), ZTModelFileProblem::kMissing);
  EXPECT_TRUE(ZTModelProblemText(kZTModelTypeSuperResolution, "moreDetail_x4", ZTModelFileProblem::kNotAFile)
                  .contains("what is there under its file's name is no file (a folder"));
  // Below the floor, a file of exactly the listed size is whole; one byte more is not.
  WriteSized(sr + "/sm2", 1);
  EXPECT_TRUE(data.isLocalModelFileExist(cfg, "smooth_x2"));
  WriteSized(sr + "/sm2", 2);
  EXPECT_FALSE(data.isLocalModelFileExist(cfg, "smooth_x2"));

  // Local use needs all six style prefixes; interpolation without keys is usable.
  WriteSized(sr + "/sm2", 1048577);
  WriteSized(sr + "/sm4", 1048577);
  EXPECT_FALSE(data.isCanUseLocalModels(cfg));
  std::filesystem::remove(sr + "/md4");
  WriteSized(sr + "/md4", 1048577);
  EXPECT_TRUE(data.isCanUseLocalModels(cfg));
  EXPECT_TRUE(data.isCanUseLocalModels(data.interpolationOnnxCfg.get()));

  // Version-2 keys, by their lower-cased text.
  EXPECT_FALSE(data.isVersion2ModelExistAtLocal(cfg));
  WriteSized(sr + "/v2file", 1048577);
  EXPECT_TRUE(data.isVersion2ModelExistAtLocal(cfg));
  data.removeAllVersion2ModelFiles(cfg);
  EXPECT_FALSE(std::filesystem::exists(sr + "/v2file"));
  EXPECT_TRUE(std::filesystem::exists(sr + "/sm1"));
}

TEST(ModelData, CatalogueObjectsAndKeys) {
  Bundle b;
  b.Write("sr_onnx_config.json", R"({"models":{"a":["f","t"]}})");  // JSON, but no catalogue
  b.Write("ip_onnx_config.json", R"({"arguments":{"options":[]},"models":{"m":["f","t"]}})");
  ZTModelData data(b.bundle.Path(), Draws({0}));
  EXPECT_FALSE(data.servList);
  EXPECT_FALSE(data.superresolutionOnnxCfg->hasServURLs());
  EXPECT_FALSE(data.getCurrModelJsonFile(data.superresolutionOnnxCfg.get()));
  auto ip = data.getCurrModelJsonFile(data.interpolationOnnxCfg.get());
  ASSERT_TRUE(ip);
  EXPECT_EQ(data.getCurrModelJsonFile(data.interpolationOnnxCfg.get()), ip);  // made once
  EXPECT_EQ(ip->folder(), ZTModelHelper::LocalInterpolationModelFileFolder("onnx"));

  struct Case {
    const char* category;
    int64_t type;
  };
  for (Case c : {Case{"video_super_resolution", 1}, Case{"video_frame_interpolation", 5},
                 Case{"InverseToneMapping", 6}, Case{"faceenhancer", 3}, Case{"yolo", 4}, Case{"newthing", 0}}) {
    CocoaModelKey key(std::make_shared<ModelKey>(), c.category);
    key.setType(99);
    EXPECT_EQ(key.type(), c.type) << c.category;
  }
}

// A catalogue, server list or checksum file nested far too deep (a broken download, a hostile
// server) reads as none, whichever reader is handed it.
TEST(ModelHelper, DeeplyNestedJsonReadsAsNoneWithoutCrashing) {
  Bundle b;
  const size_t depth = 300000;
  const std::string open(depth, '[');
  const std::string closed = R"({"models":)" + open + std::string(depth, ']') + "}";
  for (const std::string* text : {&open, &closed}) {
    SCOPED_TRACE(text == &open ? "unclosed" : "closed");
    const std::vector<uint8_t> data = Bytes(*text);
    EXPECT_FALSE(ZTModelHelper::dictFromData(&data));
    EXPECT_FALSE(ZTServUrlList::initWithData(&data, Draws({0})));
    EXPECT_FALSE(ZTModelFileCfg::initWithData(data));
    WriteText(b.home / "deep.json", *text);
    EXPECT_FALSE(ZTModelFileCfg::initWithPath(b.home / "deep.json"));
  }
}

// The interpolation family ships as one small package that every listed size names: seeded from
// the bundle's own folder into its store folder, it makes the family usable, and the seeding
// leaves a file the user put there alone.
TEST(ModelHelper, SeedsTheInterpolationFamilySoThatItCanBeUsed) {
  Bundle b;
  const std::string catalogue = R"({"arguments":{"options":["style","resolution"],"style":["flow"],
    "resolution":["128x128","256x128"]},"models":{"flow_128x128":["flow","onnx"],"flow_256x128":["flow","onnx"]}})";
  b.Write("ip_onnx_config.json", catalogue);
  WriteText(b.bundle / "interpolation/config.json", catalogue);
  b.key.PackAt(b.bundle / "interpolation/flow", "graph");
  const std::string size = SizeHex(b.bundle / "interpolation/flow");
  b.Write("ip_onnx_updateinfo.json", R"({"flow_128x128":["x",")" + size + R"("],"flow_256x128":["x",")" + size + "\"]}");
  ScopedEnv resources("ZENTIQ_RESOURCES_DIR", b.bundle.Path());
  const std::string onnx = ZTModelHelper::LocalInterpolationModelFileFolder("onnx");

  ZTModelHelper::defaultHelper().CheckInterpolationOnnxModelFiles();
  EXPECT_TRUE(std::filesystem::exists(onnx + "/config.json"));
  EXPECT_FALSE(std::filesystem::exists(b.SRFolder() + "/flow")) << "the super-resolution folder is not its store";
  ZTModelData data(b.bundle.Path(), Draws({0}));
  ASSERT_TRUE(data.interpolationOnnxCfg);
  EXPECT_TRUE(data.isLocalModelFileExist(data.interpolationOnnxCfg.get(), "flow_256x128"));
  EXPECT_TRUE(data.isCanUseLocalModels(data.interpolationOnnxCfg.get()));

  // What is no package under the model's name is set aside beside it, never lost, and the
  // bundle's package put back.
  WriteText(onnx + "/flow", "mine!");
  ZTModelHelper::defaultHelper().CheckInterpolationOnnxModelFiles();
  EXPECT_EQ(ModelContent(onnx + "/flow"), "graph");
  std::vector<std::string> kept;
  for (const auto& entry : std::filesystem::directory_iterator(onnx))
    if (entry.path().filename().string().rfind("flow.damaged-", 0) == 0) kept.push_back(entry.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ModelContent(kept[0]), "mine!");
}

TEST(ModelHelper, FetchesSeedsAndParses) {
  Bundle b;
  EXPECT_FALSE(ZTModelHelper::dictFromData(nullptr));
  auto empty = Bytes("");
  EXPECT_FALSE(ZTModelHelper::dictFromData(&empty));
  auto list = Bytes("[1]");
  EXPECT_FALSE(ZTModelHelper::dictFromData(&list));

  WriteText(b.bundle / "models/config.json", R"({"models":{"k":["file1","t"]}})");
  b.key.PackAt(b.bundle / "models/file1", "one");
  WriteText(b.bundle / "models/file2", "two");
  ScopedEnv resources("ZENTIQ_RESOURCES_DIR", b.bundle.Path());
  std::string onnx = ZTModelHelper::LocalSuperResolutionModelFileFolder("onnx");
  ZTModelHelper::defaultHelper().CheckOnnxCfgFiles();
  EXPECT_TRUE(std::filesystem::exists(onnx + "/config.json"));
  EXPECT_FALSE(std::filesystem::exists(onnx + "/file1"));
  ZTModelHelper::defaultHelper().CheckOnnxCfgModelFiles();  // same entries: copies the named file
  EXPECT_TRUE(std::filesystem::exists(onnx + "/file1"));
  EXPECT_FALSE(std::filesystem::exists(onnx + "/file2"));
  std::filesystem::remove(onnx + "/config.json");
  WriteText(onnx + "/file1", "local");
  ZTModelHelper::defaultHelper().CheckOnnxCfgModelFiles();  // fresh: everything, nothing overwritten
  EXPECT_TRUE(std::filesystem::exists(onnx + "/file2"));
  std::ifstream in(onnx + "/file1");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "local");

  auto file = ZTModelHelper::defaultHelper().GetDataFromURL("file://" + (b.bundle / "models/file2"));
  ASSERT_TRUE(file);
  EXPECT_EQ(std::string(file->begin(), file->end()), "two");
  EXPECT_FALSE(ZTModelHelper::defaultHelper().GetDataFromURL("http://127.0.0.1:1/none"));
  testnet::TestHttpServer server;
  testnet::ServedFile page{"<html>not here</html>", ""};
  page.status = 404;
  server.Set("/gone", page);
  server.Set("/here", {"{}", ""});
  EXPECT_FALSE(ZTModelHelper::defaultHelper().DownloadDataFromURL(server.URL("/gone")));
  EXPECT_TRUE(ZTModelHelper::defaultHelper().DownloadDataFromURLToURL(server.URL("/here"), b.home / "here.json"));
  EXPECT_TRUE(ZTModelHelper::dictFromFile(b.home / "here.json"));
}

namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The entry [file name, tag] of a key in a catalogue file; empty when there is none.
std::vector<std::string> CatalogueEntry(const std::string& catalogue, const char* key) {
  auto document = ZTModelHelper::dictFromFile(catalogue);
  if (!document || !document->HasMember("models") || !(*document)["models"].IsObject()) return {};
  const rapidjson::Value& models = (*document)["models"];
  auto found = models.FindMember(key);
  if (found == models.MemberEnd() || !found->value.IsArray()) return {};
  std::vector<std::string> entry;
  for (const auto& v : found->value.GetArray()) entry.push_back(v.IsString() ? v.GetString() : "?");
  return entry;
}

}  // namespace

// A bundle that ships another release of a model the store holds (a new tag, the file of the
// same name and size) replaces the store's file and records the new entry, for either family,
// from a store catalogue of the old constant tag too; a model the store's catalogue lacks is
// added. Once the entries agree, a file that is no package there is set aside and the bundle's put back.
TEST(ModelHelper, ANewReleaseInTheBundleReplacesTheStoresOldOne) {
  struct Family {
    const char* bundleFolder;
    std::function<void()> seed;
    std::function<std::string()> store;
  };
  const Family families[] = {
      {"models", [] { ZTModelHelper::defaultHelper().CheckOnnxCfgModelFiles(); },
       [] { return ZTModelHelper::LocalSuperResolutionModelFileFolder("onnx"); }},
      {"interpolation", [] { ZTModelHelper::defaultHelper().CheckInterpolationOnnxModelFiles(); },
       [] { return ZTModelHelper::LocalInterpolationModelFileFolder("onnx"); }},
  };
  for (const Family& family : families) {
    SCOPED_TRACE(family.bundleFolder);
    Bundle b;
    ScopedEnv resources("ZENTIQ_RESOURCES_DIR", b.bundle.Path());
    const std::filesystem::path shipped = b.bundle / family.bundleFolder;
    WriteText(shipped / "config.json", R"({"models":{"a_128":["graph","onnx"],"a_256":["graph","onnx"]}})");
    b.key.PackAt(shipped / "graph", "release-1");
    family.seed();
    const std::string store = family.store();
    ASSERT_EQ(ModelContent(store + "/graph"), "release-1");

    WriteText(shipped / "config.json", R"({"models":{"a_128":["graph","onnx-2222"],"a_256":["graph","onnx-2222"],
      "b_128":["other","onnx-3333"]}})");
    b.key.PackAt(shipped / "graph", "release-2");
    b.key.PackAt(shipped / "other", "new model");
    // A link left under the temporary name is replaced, never written through.
    WriteText(b.home / "target", "keep");
    std::filesystem::create_symlink(b.home / "target", store + "/.graph.part");
    family.seed();
    EXPECT_EQ(ReadAll(b.home / "target"), "keep");
    EXPECT_EQ(ModelContent(store + "/graph"), "release-2");
    EXPECT_EQ(ModelContent(store + "/other"), "new model");
    EXPECT_EQ(CatalogueEntry(store + "/config.json", "a_256"), (std::vector<std::string>{"graph", "onnx-2222"}));
    EXPECT_EQ(CatalogueEntry(store + "/config.json", "b_128"), (std::vector<std::string>{"other", "onnx-3333"}));
    for (const auto& entry : std::filesystem::directory_iterator(store))
      EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();

    // Once the entries agree, what is no package under the model's name is set aside, not lost.
    WriteText(store + "/graph", "mine!");
    family.seed();
    EXPECT_EQ(ModelContent(store + "/graph"), "release-2");
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(store))
      if (entry.path().filename().string().rfind("graph.damaged-", 0) == 0) kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadAll(kept[0]), "mine!");
  }
}

// One store holding both kinds of entry: those the bundle put there follow the bundle's new
// release; a later release the downloaders or the user put there (its own file, its own tag) is
// left alone, with its file, even when a new bundle key names that file. A store seeded before
// its catalogue recorded the bundle's entries knows them by the packer's old constant tag.
TEST(ModelHelper, TheBundleUpdatesItsOwnEntriesAndLeavesAReleaseTheStoreWasGivenAlone) {
  const char* kRelease2 = R"({"models":{"a_128":["graph","onnx-2222"],"b_128":["other","onnx-2222"],
    "c_128":["other","onnx-2222"]}})";
  for (const bool recorded : {true, false}) {
    SCOPED_TRACE(recorded ? "store with a record" : "store of an older version");
    Bundle b;
    ScopedEnv resources("ZENTIQ_RESOURCES_DIR", b.bundle.Path());
    const std::filesystem::path shipped = b.bundle / "models";
    const std::string store = b.SRFolder();
    if (recorded) {
      WriteText(shipped / "config.json", R"({"models":{"a_128":["graph","onnx-1111"],"b_128":["other","onnx-1111"]}})");
      b.key.PackAt(shipped / "graph", "release-1");
      b.key.PackAt(shipped / "other", "release-1");
      ZTModelHelper::defaultHelper().CheckOnnxCfgModelFiles();
      ASSERT_EQ(ModelContent(store + "/other"), "release-1");
      // The downloaders put a later release of b there.
      auto catalogue = ZTModelHelper::dictFromFile(store + "/config.json");
      ASSERT_TRUE(catalogue);
      (*catalogue)["models"]["b_128"][1].SetString("onnx-9999");
      rapidjson::StringBuffer text;
      rapidjson::Writer<rapidjson::StringBuffer> writer(text);
      catalogue->Accept(writer);
      WriteText(store + "/config.json", text.GetString());
    } else {
      WriteText(store + "/config.json", R"({"models":{"a_128":["graph","onnx"],"b_128":["other","onnx-9999"]}})");
      WriteText(store + "/graph", "release-1");
    }
    WriteText(store + "/other", "later release");

    WriteText(shipped / "config.json", kRelease2);
    b.key.PackAt(shipped / "graph", "release-2");
    b.key.PackAt(shipped / "other", "release-2");
    for (int start = 0; start < 2; ++start) {
      SCOPED_TRACE(start == 0 ? "first start" : "next start");
      ZTModelHelper::defaultHelper().CheckOnnxCfgModelFiles();
      EXPECT_EQ(ModelContent(store + "/graph"), "release-2");
      EXPECT_EQ(CatalogueEntry(store + "/config.json", "a_128"), (std::vector<std::string>{"graph", "onnx-2222"}));
      EXPECT_EQ(ModelContent(store + "/other"), "later release");
      EXPECT_EQ(CatalogueEntry(store + "/config.json", "b_128"), (std::vector<std::string>{"other", "onnx-9999"}));
      EXPECT_TRUE(CatalogueEntry(store + "/config.json", "c_128").empty());
    }
  }
}

// A store as the releases before the record left it: the packer's tags ("onnx-" and the start of
// the graph's MD5) and no record, or the empty record a start of the last release added. Its
// entries are the bundle's: at a start (the size check, then the seeding) the bundle's next release
// replaces them, for either family.
TEST(ModelHelper, AStoreTheLastReleaseSeededTakesTheBundlesNewRelease) {
  const std::string kOld = "onnx-0123456789abcdef", kNew = "onnx-fedcba9876543210";
  struct Family {
    const char* bundleFolder;
    const char* catalogue;  // the bundle's, of the family: "<name>_config.json", "<name>_updateinfo.json"
    std::function<void()> seed;
    std::function<std::string()> store;
  };
  const Family families[] = {
      {"models", "sr_onnx", [] { ZTModelHelper::defaultHelper().CheckOnnxCfgModelFiles(); },
       [] { return ZTModelHelper::LocalSuperResolutionModelFileFolder("onnx"); }},
      {"interpolation", "ip_onnx", [] { ZTModelHelper::defaultHelper().CheckInterpolationOnnxModelFiles(); },
       [] { return ZTModelHelper::LocalInterpolationModelFileFolder("onnx"); }},
  };
  auto catalogue = [](const std::string& tag, const std::string& rest) {
    return R"({"models":{"flownet_fp32_128x128":["flownet",")" + tag + R"("],"flownet_fp32_256x128":["flownet",")" +
           tag + "\"]}" + rest + "}";
  };
  for (const Family& family : families) {
    for (const char* record : {"", R"(,"seededFromBundle":{})"}) {
      SCOPED_TRACE(std::string(family.bundleFolder) + (*record ? ", empty record" : ", no record"));
      Bundle b;
      ScopedEnv resources("ZENTIQ_RESOURCES_DIR", b.bundle.Path());
      const std::string store = family.store();
      WriteText(store + "/config.json", catalogue(kOld, record));
      WriteText(store + "/flownet", "release-1");
      const std::filesystem::path shipped = b.bundle / family.bundleFolder;
      // The new release is larger: the start's size check removes the old file before the seeding.
      WriteText(shipped / "config.json", catalogue(kNew, ""));
      b.key.PackAt(shipped / "flownet", "release-22");
      b.Write(std::string(family.catalogue) + "_config.json", catalogue(kNew, ""));
      b.Write(std::string(family.catalogue) + "_updateinfo.json",
              R"({"flownet_fp32_128x128":["x","a"],"flownet_fp32_256x128":["x","a"]})");
      for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "next start");
        { ZTModelData data(b.bundle.Path(), Draws({0})); }
        family.seed();
        EXPECT_EQ(ModelContent(store + "/flownet"), "release-22");
        EXPECT_EQ(CatalogueEntry(store + "/config.json", "flownet_fp32_256x128"),
                  (std::vector<std::string>{"flownet", kNew}));
      }
    }
  }
}

// A store file of another size than the bundle's update information: the seeded store's catalogue
// says whose release it is. A file of the bundle's own entry is put back; a release the store was
// given is kept whatever its size; a given release whose file has gone gives way to the bundle's.
// After a start every entry of the store's catalogue has its file.
TEST(ModelHelper, AStoreFileOfAnotherSizeIsKeptOrPutBackAndNeverLeftMissing) {
  Bundle b;
  ScopedEnv resources("ZENTIQ_RESOURCES_DIR", b.bundle.Path());
  const std::string kTag = "onnx-1111111111111111";
  const std::string catalogue = R"({"models":{"own_x1":["own",")" + kTag + R"("],"given_x1":["given",")" + kTag +
                                R"("],"gone_x1":["gone",")" + kTag + R"("]}})";
  b.Write("sr_onnx_config.json", catalogue);
  // 0xe: the 14 bytes of "bundle release".
  b.Write("sr_onnx_updateinfo.json", R"({"own_x1":["x","e"],"given_x1":["x","e"],"gone_x1":["x","e"]})");
  WriteText(b.bundle / "models/config.json", catalogue);
  for (const char* file : {"own", "given", "gone"})
    b.key.PackAt(b.bundle / (std::string("models/") + file), "bundle release");
  ZTModelHelper::defaultHelper().CheckOnnxCfgModelFiles();
  const std::string store = b.SRFolder();
  ASSERT_EQ(ModelContent(store + "/given"), "bundle release");

  // The downloaders gave the store releases of its own of two models; one of their files has gone
  // since, and the bundle's own file of the third was cut short.
  auto local = ZTModelHelper::dictFromFile(store + "/config.json");
  ASSERT_TRUE(local);
  (*local)["models"]["given_x1"][1].SetString("onnx-9999");
  (*local)["models"]["gone_x1"][1].SetString("onnx-9999");
  rapidjson::StringBuffer text;
  rapidjson::Writer<rapidjson::StringBuffer> writer(text);
  local->Accept(writer);
  WriteText(store + "/config.json", text.GetString());
  WriteText(store + "/given", "a release of its own");
  std::filesystem::remove(store + "/gone");
  WriteText(store + "/own", "cut short");

  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start == 0 ? "first start" : "next start");
    // A start: the model data checks the store's files by their sizes, then the seeding runs.
    { ZTModelData data(b.bundle.Path(), Draws({0})); }
    ZTModelHelper::defaultHelper().CheckOnnxCfgModelFiles();
    EXPECT_EQ(ModelContent(store + "/own"), "bundle release");
    EXPECT_EQ(ModelContent(store + "/given"), "a release of its own");
    EXPECT_EQ(CatalogueEntry(store + "/config.json", "given_x1"), (std::vector<std::string>{"given", "onnx-9999"}));
    EXPECT_EQ(ModelContent(store + "/gone"), "bundle release");
    EXPECT_EQ(CatalogueEntry(store + "/config.json", "gone_x1"), (std::vector<std::string>{"gone", kTag}));
    auto seeded = ZTModelHelper::dictFromFile(store + "/config.json");
    ASSERT_TRUE(seeded);
    for (const auto& entry : (*seeded)["models"].GetObject())
      EXPECT_TRUE(std::filesystem::is_regular_file(store + "/" + entry.value[0].GetString())) << entry.name.GetString();
  }
}

// A store catalogue that cannot be read (its start kept, garbage after) is kept aside under a
// dated name, as the program's other stores are, with a notice for the user that says where; a
// fresh catalogue brings back the model file the store lost, and later starts follow the bundle.
TEST(ModelHelper, ADamagedStoreCatalogueIsKeptAsideAndTheStoreSeededAfresh) {
  Bundle b;
  ScopedEnv resources("ZENTIQ_RESOURCES_DIR", b.bundle.Path());
  const std::filesystem::path shipped = b.bundle / "models";
  std::string catalogue = R"({"models":{)";
  for (int i = 0; i < 8; ++i)
    catalogue += (i ? "," : "") + ("\"VIDEO-MoDetail_x" + std::to_string(i) + "\":[\"graph" + std::to_string(i) +
                                   "\",\"onnx-1111111111111111\"]");
  catalogue += "}}";
  WriteText(shipped / "config.json", catalogue);
  for (int i = 0; i < 8; ++i) b.key.PackAt(shipped / ("graph" + std::to_string(i)), "release-1");
  ASSERT_FALSE(ZTModelHelper::defaultHelper().CheckOnnxCfgModelFiles());
  const std::string store = b.SRFolder();
  std::string damaged = ModelContent(store + "/config.json");
  ASSERT_GT(damaged.size(), 300u);
  damaged = damaged.substr(0, 300) + "\x01\x7f garbage }}]]{{";
  WriteText(store + "/config.json", damaged);
  std::filesystem::remove(store + "/graph3");

  std::optional<StoreNotice> notice = ZTModelHelper::defaultHelper().CheckOnnxCfgModelFiles();
  ASSERT_TRUE(notice);
  std::vector<std::string> kept;
  const std::regex name(R"(config\.json\.unreadable-\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2})");
  for (const auto& entry : std::filesystem::directory_iterator(store))
    if (std::regex_match(entry.path().filename().string(), name)) kept.push_back(entry.path().string());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ReadAll(kept[0]), damaged);
  EXPECT_EQ(notice->keptPath, kept[0]);
  const QString told = ZTStoreNoticeText({*notice});
  EXPECT_TRUE(told.contains(QString::fromStdString(kept[0]))) << told.toStdString();
  EXPECT_TRUE(told.contains("could not be read: the file is damaged or incomplete")) << told.toStdString();
  EXPECT_EQ(ModelContent(store + "/graph3"), "release-1");
  EXPECT_EQ(CatalogueEntry(store + "/config.json", "VIDEO-MoDetail_x3"),
            (std::vector<std::string>{"graph3", "onnx-1111111111111111"}));

  WriteText(shipped / "config.json", std::regex_replace(catalogue, std::regex("onnx-1111"), "onnx-2222"));
  b.key.PackAt(shipped / "graph3", "release-2");
  EXPECT_FALSE(ZTModelHelper::defaultHelper().CheckOnnxCfgModelFiles());
  EXPECT_EQ(ModelContent(store + "/graph3"), "release-2");
}

// The packer tags each model by its content: two graphs of the same name and size get two tags,
// and a store seeded from the first release takes the second from the next bundle.
TEST(ModelHelper, ThePackersTagsCarryANewGraphOfTheSameSizeIntoTheStore) {
  const std::string graph = ReadAll(std::filesystem::path(ZENTIQ_TEMP_MODELS_DIR) / "flownet.onnx");
  ASSERT_FALSE(graph.empty()) << "resources/TempModels/flownet.onnx is missing: run scripts/install-models.sh";
  // The second release differs in one byte of the producer's name: as valid, as large.
  std::string second = graph;
  const size_t producer = second.find("zentiq-make_flownet_model");
  ASSERT_NE(producer, std::string::npos);
  second[producer] = 'Z';

  Bundle b;
  ScopedPackageKey key;
  TempFolder sources[2], bundles[2];
  std::string tags[2];
  for (int i = 0; i < 2; ++i) {
    WriteText(sources[i] / "flownet.onnx", i == 0 ? graph : second);
    const std::string command = std::string("'") + ZENTIQ_PACK_MODELS + "' '" + sources[i].Path() + "' '" +
                                bundles[i].Path() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<std::string> entry =
        CatalogueEntry(bundles[i] / "interpolation/config.json", "flownet_fp32_1920x1152");
    ASSERT_EQ(entry.size(), 2u);
    EXPECT_EQ(entry[0], "flownet");
    tags[i] = entry[1];
  }
  EXPECT_NE(tags[0], tags[1]);
  EXPECT_EQ(tags[0].rfind("onnx-", 0), 0u) << tags[0];

  const std::string store = ZTModelHelper::LocalInterpolationModelFileFolder("onnx");
  for (int i = 0; i < 2; ++i) {
    ScopedEnv resources("ZENTIQ_RESOURCES_DIR", bundles[i].Path());
    ZTModelHelper::defaultHelper().CheckInterpolationOnnxModelFiles();
    EXPECT_EQ(ReadAll(store + "/flownet"), ReadAll(bundles[i] / "interpolation/flownet")) << "release " << i + 1;
    ZTModelData data(bundles[i].Path(), Draws({0}));
    ASSERT_TRUE(data.interpolationOnnxCfg);
    EXPECT_TRUE(data.isCanUseLocalModels(data.interpolationOnnxCfg.get()));
  }
}

// The packer's up-to-date check goes by content: a new graph copied over the last one with its
// size and time kept (cp -p) is packed, and its new tag listed.
TEST(ModelHelper, ANewGraphOfTheSameSizeAndTimeIsPackedAgain) {
  const std::filesystem::path shipped = std::filesystem::path(ZENTIQ_TEMP_MODELS_DIR) / "flownet.onnx";
  std::string graph = ReadAll(shipped);
  ASSERT_FALSE(graph.empty()) << "resources/TempModels/flownet.onnx is missing: run scripts/install-models.sh";
  ScopedPackageKey key;
  TempFolder source, bundle;
  const std::filesystem::path model = source / "flownet.onnx";
  WriteText(model, graph);
  auto pack = [&] {
    const std::string command =
        std::string("'") + ZENTIQ_PACK_MODELS + "' '" + source.Path() + "' '" + bundle.Path() + "' >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<std::string> entry = CatalogueEntry(bundle / "interpolation/config.json", "flownet_fp32_1920x1152");
    return entry.size() == 2 ? entry[1] : std::string();
  };
  const std::string first = pack();
  ASSERT_FALSE(first.empty());
  const auto time = std::filesystem::last_write_time(model);
  graph[graph.find("zentiq-make_flownet_model")] = 'Z';
  WriteText(model, graph);
  std::filesystem::last_write_time(model, time);
  ASSERT_EQ(std::filesystem::file_size(model), std::filesystem::file_size(shipped));
  EXPECT_NE(pack(), first);
}

namespace {

// The paths in folder whose names match pattern.
std::vector<std::string> Matching(const std::string& folder, const std::string& pattern) {
  const std::regex name(pattern);
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (std::regex_match(entry.path().filename().string(), name)) found.push_back(entry.path().string());
  std::sort(found.begin(), found.end());
  return found;
}

constexpr const char* kKeptCatalogue = R"(config\.json\.unreadable-\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}(-\d+)?)";


}  // namespace

// Whatever is where the store's catalogue should be and is no file (a folder, a pipe) is a store
// that cannot be read: kept aside unchanged, the user told, and the store seeded afresh; nothing
// is put inside it, and later starts take the bundle's next release.
TEST(ModelHelper, ACatalogueThatIsNoFileIsKeptAsideToldAndTheStoreSeededAfresh) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* reason;
    const char* kept;
  };
  const Case cases[] = {
      {"folder",
       [](const std::string& path) {
         std::filesystem::create_directories(path);
         WriteText(path + "/inside", "the user's");
       },
       "it is a folder, not a file", "The folder was kept unchanged as"},
      {"pipe",
       [](const std::string& path) {
         std::filesystem::create_directories(std::filesystem::path(path).parent_path());
         ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
       },
       "it is a pipe, not a file", "The pipe was kept unchanged as"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bundle b;
    ScopedEnv resources("ZENTIQ_RESOURCES_DIR", b.bundle.Path());
    const std::filesystem::path shipped = b.bundle / "models";
    WriteText(shipped / "config.json", R"({"models":{"a_x1":["graph","onnx-1111111111111111"]}})");
    b.key.PackAt(shipped / "graph", "release-1");
    const std::string store = b.SRFolder();
    c.make(store + "/config.json");

    std::optional<StoreNotice> notice = ZTModelHelper::defaultHelper().CheckOnnxCfgModelFiles();
    ASSERT_TRUE(notice);
    const std::vector<std::string> kept = Matching(store, kKeptCatalogue);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(notice->keptPath, kept[0]);
    if (std::string(c.name) == "folder") {
      EXPECT_EQ(ReadAll(kept[0] + "/inside"), "the user's");
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(kept[0]), {}), 1) << "nothing was put inside";
    }
    const QString told = ZTStoreNoticeText({*notice});
    EXPECT_TRUE(told.contains(c.reason)) << told.toStdString();
    EXPECT_TRUE(told.contains(QString(c.kept) + " \"" + QString::fromStdString(kept[0]) + "\"")) << told.toStdString();
    EXPECT_TRUE(std::filesystem::is_regular_file(store + "/config.json"));
    EXPECT_EQ(CatalogueEntry(store + "/config.json", "a_x1"), (std::vector<std::string>{"graph", "onnx-1111111111111111"}));
    EXPECT_EQ(ModelContent(store + "/graph"), "release-1");

    WriteText(shipped / "config.json", R"({"models":{"a_x1":["graph","onnx-2222222222222222"]}})");
    b.key.PackAt(shipped / "graph", "release-2");
    EXPECT_FALSE(ZTModelHelper::defaultHelper().CheckOnnxCfgModelFiles());
    EXPECT_EQ(ModelContent(store + "/graph"), "release-2");
    EXPECT_EQ(CatalogueEntry(store + "/config.json", "a_x1"), (std::vector<std::string>{"graph", "onnx-2222222222222222"}));
  }
}

// A store seeded afresh after its catalogue was found damaged holds the bundle's file under every
// name the new catalogue gives as the bundle's: a file of that name that is not the bundle's (an
// older release, the user's own, a folder) is kept aside beside it, and the notice says where. A
// file that is the bundle's already stays as it is. The next start finds nothing to do.
TEST(ModelHelper, AStoreSeededAfreshHoldsTheBundlesFilesAndKeepsWhatWasThereAside) {
  Bundle b;
  ScopedEnv resources("ZENTIQ_RESOURCES_DIR", b.bundle.Path());
  const std::filesystem::path shipped = b.bundle / "models";
  const std::string store = b.SRFolder();
  WriteText(shipped / "config.json", R"({"models":{"a_x1":["older","onnx-2222222222222222"],
    "b_x1":["same","onnx-2222222222222222"],"c_x1":["mine","onnx-2222222222222222"],
    "d_x1":["folder","onnx-2222222222222222"],"e_x1":["gone","onnx-2222222222222222"]}})");
  for (const char* file : {"older", "same", "mine", "folder", "gone"})
    b.key.PackAt(shipped / file, std::string("release-2 of ") + file);
  // The store as a start of the last release left it, then damaged.
  WriteText(store + "/config.json", R"({"models":{"a_x1":["older","onnx-1111111111111111"],)");
  WriteText(store + "/older", "release-1 of older");
  std::filesystem::copy_file(shipped / "same", store + "/same");
  WriteText(store + "/mine", "the user's own");
  WriteText(store + "/folder/inside", "the user's");

  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start == 0 ? "first start" : "next start");
    std::optional<StoreNotice> notice = ZTModelHelper::defaultHelper().CheckOnnxCfgModelFiles();
    EXPECT_EQ(notice.has_value(), start == 0);
    for (const char* file : {"older", "same", "mine", "folder", "gone"})
      EXPECT_EQ(ModelContent(store + "/" + file), std::string("release-2 of ") + file) << file;
    const std::string stamp = R"(\.kept-\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}(-\d+)?)";
    const std::vector<std::string> older = Matching(store, "older" + stamp), mine = Matching(store, "mine" + stamp),
                                   folder = Matching(store, "folder" + stamp);
    ASSERT_EQ(older.size(), 1u);
    ASSERT_EQ(mine.size(), 1u);
    ASSERT_EQ(folder.size(), 1u);
    EXPECT_EQ(ReadAll(older[0]), "release-1 of older");
    EXPECT_EQ(ReadAll(mine[0]), "the user's own");
    EXPECT_EQ(ReadAll(folder[0] + "/inside"), "the user's");
    EXPECT_TRUE(Matching(store, "(same|gone)\\.kept-.*").empty()) << "the bundle's own file is not kept twice";
    EXPECT_EQ(Matching(store, kKeptCatalogue).size(), 1u);
    if (!notice) continue;
    const QString told = ZTStoreNoticeText({*notice});
    for (const std::string& path : {older[0], mine[0], folder[0]})
      EXPECT_TRUE(told.contains(QString::fromStdString(path))) << told.toStdString();
  }
}

// A damaged catalogue that cannot be moved aside is neither written over nor replaced, and the user
// is told; the models the bundle ships stay usable: a model file the store lost is put back, and
// what is there stays as it is.
TEST(ModelHelper, ACatalogueThatCannotBeMovedAsideIsLeftAndTheBundlesModelsStayUsable) {
  Bundle b;
  ScopedEnv resources("ZENTIQ_RESOURCES_DIR", b.bundle.Path());
  const std::string catalogue = R"({"arguments":{"options":["style","resolution"],"style":["flow"],
    "resolution":["128x128"]},"models":{"flow_128x128":["flow","onnx"]}})";
  b.Write("ip_onnx_config.json", catalogue);
  WriteText(b.bundle / "interpolation/config.json", catalogue);
  b.key.PackAt(b.bundle / "interpolation/flow", "graph");
  b.Write("ip_onnx_updateinfo.json", R"({"flow_128x128":["x",")" + SizeHex(b.bundle / "interpolation/flow") + "\"]}");
  const std::string store = ZTModelHelper::LocalInterpolationModelFileFolder("onnx");
  ASSERT_FALSE(ZTModelHelper::defaultHelper().CheckInterpolationOnnxModelFiles());
  const std::string damaged = "{\"models\":{\"flow_128x128\":[\"fl";
  WriteText(store + "/config.json", damaged);
  WriteText(store + "/mine", "the user's own");
  std::filesystem::remove(store + "/flow");
  ScopedImmutable locked(store + "/config.json");
  if (!locked.ok()) GTEST_SKIP() << "no way here to keep the catalogue from being moved: " << locked.why();

  std::optional<StoreNotice> notice = ZTModelHelper::defaultHelper().CheckInterpolationOnnxModelFiles();
  ASSERT_TRUE(notice);
  EXPECT_TRUE(notice->keptPath.empty());
  const QString told = ZTStoreNoticeText({*notice});
  EXPECT_TRUE(told.contains("could not be moved aside either")) << told.toStdString();
  EXPECT_EQ(ModelContent(store + "/config.json"), damaged);
  EXPECT_TRUE(Matching(store, R"(.*(\.part|\.unreadable-.*|\.kept-.*))").empty());
  EXPECT_EQ(ModelContent(store + "/flow"), "graph");
  EXPECT_EQ(ModelContent(store + "/mine"), "the user's own");
  ZTModelData data(b.bundle.Path(), Draws({0}));
  ASSERT_TRUE(data.interpolationOnnxCfg);
  EXPECT_TRUE(data.isCanUseLocalModels(data.interpolationOnnxCfg.get()));
}
