#include <gtest/gtest.h>

#include "Base/CJsonConfigurations.h"
#include "Base/StoreNotice.h"
#include "EnhanceTask/CZentiqData.h"
#include "app/model_mgr/ModelMgrTestSupport.h"
#include "common/ImageAI/ImageAI.h"
#include "model_mgr/AIModelManager.h"
#include "model_mgr/AppConfWrapper.h"
#include "model_mgr/CocoaModelKey.h"
#include "model_mgr/ZTModelData.h"
#include "fs/ApplicationFolders.h"
#include "model_mgr/ZTModelHelper.h"
#include "Utilities/ZTMainQueue.h"
#include "Utilities/ZTUtilities.h"

#include <QStringList>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>

namespace {

const char* kSR = R"({"arguments":{"options":["style","scale"],"style":["smooth","moreDetail"],"scale":["x1","x2","x4"]},
  "models":{"smooth_x1":["sm1","t"],"smooth_x2":["sm2","t"],"moreDetail_x4":["md4","t"]},
  "titles":{"style_smooth":{"en":["Smooth","Soft edges"],"de":["Glatt","Weich"]}}})";
const char* kHDR = R"({"arguments":{"options":["style"],"style":["hdr"]},"models":{"hdr":["hdr.onnx","t"]}})";

// A store of the case's own, in its folder: what one case saves no other case reads.
std::shared_ptr<CJsonConfigurations> Store(const std::string& path) {
  std::shared_ptr<CJsonConfigurations> store(CJsonConfigurations::Create());
  store->Load(path);
  return store;
}

struct Fixture {
  TempFolder bundle, home;
  ScopedEnv dataHome{"XDG_DATA_HOME", home.Path()};
  std::shared_ptr<CJsonConfigurations> settings = Store(home / "settings.json");
  std::shared_ptr<AppConfWrapper> conf = std::make_shared<AppConfWrapper>(Store(home / "config.json"), settings);
  std::unique_ptr<ZTModelData> data;
  ImageAI engine;
  std::unique_ptr<AIModelManager> manager;

  explicit Fixture(const std::string& servers) {
    WriteText(bundle / "config/serv_config.json", servers);
    WriteText(bundle / "config/sr_onnx_config.json", kSR);
    WriteText(bundle / "config/sr_onnx_updateinfo.json", R"({"smooth_x1":["0123abcd","200000"]})");
    WriteText(bundle / "model/InverseToneMapping/config.json", kHDR);
    data = std::make_unique<ZTModelData>(bundle.Path(), [] { return 1u; });
    manager = std::make_unique<AIModelManager>(*data, engine);
    manager->setDataWrapper(conf);
  }
  // A start's alerts wait in the main queue: delivered here, they are this case's, not told to
  // whichever case pumps the queue next.
  ~Fixture() {
    ZTRunAlertHook previous = ZTSetRunAlertHook([](const QString&, const QString&, const QStringList&) {
      return kZTAlertFirstButtonReturn;
    });
    ZTPumpMainQueue();
    ZTSetRunAlertHook(previous);
  }
  CocoaModelKey Key(const std::string& key, const char* category = "video_super_resolution") {
    return CocoaModelKey(std::make_shared<ModelKey>(category, key, 64, 64, 1, ModelParams{}, 0, ImageAIMemory{},
                                                    ONNXRuntime),
                         category);
  }
};

}  // namespace

TEST(AIModelManager, DeviceTableIsKeptButLookupsTakeTheOnnxFamilies) {
  Fixture f(R"({"models":{"urls":[]}})");
  EXPECT_FALSE(f.manager->superResModelInfo());  // before the start-up: nothing
  EXPECT_EQ(f.manager->paramTitle("smooth", "style"), "smooth");
  EXPECT_EQ(f.manager->paramDescription("smooth", "style"), "");
  EXPECT_FALSE(f.manager->videoScaleModelAvailable(1, "smooth"));
  ASSERT_TRUE(f.manager->_InitAIImage());

  struct Case {
    const char* mode;  // nullptr: not set
    int device;
  };
  for (Case c : {Case{nullptr, 22}, Case{"cpu", -1}, Case{"CPU", -1}, Case{"CPUAndGPU", 22}, Case{"allunits", 23},
                 Case{"other", 22}}) {
    SCOPED_TRACE(c.mode ? c.mode : "unset");
    if (c.mode) f.conf->SetString("AccelerationComputeMode", c.mode);
    EXPECT_EQ(f.manager->currentMacDeviceType(), c.device);
    EXPECT_EQ(f.manager->isUsingCoreML(), c.device != -1);
    auto sr = f.manager->superResModelInfo();
    ASSERT_TRUE(sr);
    EXPECT_EQ(sr, f.manager->modelInfoWithCateogry("video_super_resolution"));
    EXPECT_EQ(f.manager->currentModelFileOfType(1, CoreML), f.data->superresolutionOnnxCfg);
    EXPECT_EQ(f.manager->currentModelFileOfType(6, CoreML), f.data->hdrOnnxCfg);
  }
  EXPECT_FALSE(f.manager->modelInfoWithCateogry("faceenhancer"));
  EXPECT_FALSE(f.manager->currentModelFileOfType(3, ONNXRuntime));
  EXPECT_FALSE(f.manager->interpolationModelInfo());  // no catalogue shipped
  EXPECT_EQ(f.manager->parametersOfCategroy("InverseToneMapping", "style"), std::vector<std::string>{"hdr"});

  // Registered with the engine: the ONNX catalogues only, the scheme always ONNX Runtime.
  EXPECT_EQ(f.engine.GetModelInfo("video_super_resolution", ONNXRuntime), f.manager->superResModelInfo());
  EXPECT_EQ(f.engine.GetModelInfo("InverseToneMapping", ONNXRuntime), f.manager->hdrModelInfo());
  for (int scheme : {0, 1, 2, 7, 100}) {
    f.manager->switchAIModelScheme(scheme);
    EXPECT_EQ(f.engine.GetPriorityDevice(), -1);
    EXPECT_EQ(f.settings->GetInt("kCoreMLCurrDevice", -5), scheme);
  }
  EXPECT_GT(f.engine.GetPriorityMemory().hostTotal, 0u);
}

TEST(AIModelManager, OptionsTitlesAndScales) {
  Fixture f(R"({"models":{"urls":[]}})");
  ASSERT_TRUE(f.manager->_InitAIImage());
  EXPECT_EQ(f.manager->superResolutionOptions(), (std::vector<std::string>{"style", "scale"}));
  EXPECT_EQ(f.manager->parametersOfOption("scale"), (std::vector<std::string>{"x1", "x2", "x4"}));
  EXPECT_EQ(f.manager->paramTitle("smooth", "style"), "Smooth");
  EXPECT_EQ(f.manager->paramDescription("smooth", "style"), "Soft edges");
  struct Case {
    int scale;
    const char* style;
    bool available;
  };
  for (Case c : {Case{1, "smooth", true}, Case{4, "smooth", false}, Case{4, "moreDetail", true},
                 Case{3, "smooth", false}, Case{2, "s", true}, Case{1, "x", false}}) {
    EXPECT_EQ(f.manager->videoScaleModelAvailable(c.scale, c.style), c.available) << c.scale << c.style;
  }
}

TEST(AIModelManager, DownloadDescriptions) {
  {
    Fixture f(R"({"models":{"urls":[]}})");
    f.manager->_InitAIImage();
    ZTModelError error;
    EXPECT_FALSE(f.manager->modelDownloaderURL(f.Key("smooth_x1"), &error));
    EXPECT_EQ(error.code, -130);
    EXPECT_EQ(error.text, "Network error. Could not download model.");
  }
  Fixture f(R"({"models":{"urls":["http://a.test","http://b.test/"]}})");
  f.manager->_InitAIImage();
  ZTModelError error;
  EXPECT_FALSE(f.manager->modelDownloaderURL(f.Key("unknown_x1"), &error));
  EXPECT_EQ(error.code, -140);
  EXPECT_EQ(error.text, "The download link of the model not found!");
  EXPECT_FALSE(f.manager->modelDownloaderURL(f.Key("hdr", "InverseToneMapping"), nullptr));
  auto info = f.manager->modelDownloaderURL(f.Key("smooth_x1"), &error);
  ASSERT_TRUE(info);
  // The injected generator drew index 1 first: b, then a.
  EXPECT_EQ(info->servURLs, (std::vector<std::string>{"http://b.test/video_super_resolution/onnx/sm1.brp",
                                                      "http://a.test/video_super_resolution/onnx/sm1.brp"}));
  EXPECT_EQ(info->dstFilePath, ZTModelHelper::LocalSuperResolutionModelFileFolder("onnx") + "/sm1");
  EXPECT_EQ(info->dataMD5, "0123abcd");
  EXPECT_EQ(info->dataSize, 0x200000u);
  EXPECT_FALSE(f.manager->modelExistInLocal(f.Key("smooth_x1")));
  EXPECT_FALSE(f.manager->isCanUseLocalModels(1, ONNXRuntime));
}

TEST(AIModelManager, AModelTypeIsInstalledWithItsCatalogueAndAModelOnDiskOrAServerToFetchItFrom) {
  {
    Fixture f(R"({"models":{"urls":[]}})");
    f.manager->_InitAIImage();
    // Catalogues without a model on disk nor a server; interpolation has no catalogue at all.
    for (int64_t type : {kZTModelTypeSuperResolution, kZTModelTypeInterpolation, kZTModelTypeHDR})
      EXPECT_FALSE(f.manager->isModelTypeInstalled(type)) << type;
    WriteText(ZTModelHelper::LocalSuperResolutionModelFileFolder("onnx") + "/sm2",
              std::string(ZTMinimumModelFileSize + 1, 'm'));
    EXPECT_TRUE(f.manager->isModelTypeInstalled(kZTModelTypeSuperResolution));
  }
  Fixture f(R"({"models":{"urls":["http://a.test"]}})");
  f.manager->_InitAIImage();
  EXPECT_TRUE(f.manager->isModelTypeInstalled(kZTModelTypeSuperResolution));
  EXPECT_FALSE(f.manager->isModelTypeInstalled(kZTModelTypeInterpolation));
}

// Packages made under another installation's key count as missing once the catalogue is read,
// and the user is told to set the models up again; a package set up again counts once more.
TEST(AIModelManager, PackagesOfAnotherInstallationsKeyAreNotOfferedAndTheUserIsTold) {
  ScopedPackageKey mine;
  Fixture f(R"({"models":{"urls":[]}})");
  const std::string folder = ZTModelHelper::LocalSuperResolutionModelFileFolder("onnx");
  // Noise, so that the package stays above the size a model file must have.
  std::string noise(ZTMinimumModelFileSize + 4096, '\0');
  std::mt19937 random(7);
  for (char& c : noise) c = static_cast<char>(random());
  {
    ScopedPackageKey theirs;
    theirs.Pack("model.onnx", noise, folder, "sm1");
  }
  mine.Pack("model.onnx", noise, folder, "sm2");
  QStringList told;
  ZTRunAlertHook previous = ZTSetRunAlertHook([&](const QString& message, const QString& text, const QStringList&) {
    told << message << text;
    return kZTAlertFirstButtonReturn;
  });
  f.manager->_InitAIImage();
  EXPECT_EQ(f.manager->checkPackageKeys(), 1);
  ZTPumpMainQueue();
  ZTSetRunAlertHook(previous);
  ZTModelFileCfg* cfg = f.data->superresolutionOnnxCfg.get();
  EXPECT_FALSE(f.data->isLocalModelFileExist(cfg, "smooth_x1")) << "another installation's package";
  EXPECT_TRUE(f.data->isLocalModelFileExist(cfg, "smooth_x2"));
  EXPECT_TRUE(f.manager->isModelTypeInstalled(kZTModelTypeSuperResolution));
  ASSERT_EQ(told.size(), 2);
  EXPECT_EQ(told[0], "The AI models need to be set up again.");
  EXPECT_TRUE(told[1].contains("scripts/run")) << told[1].toStdString();

  mine.Pack("model.onnx", noise, folder, "sm1");
  EXPECT_TRUE(f.data->isLocalModelFileExist(cfg, "smooth_x1")) << "set up again";
  EXPECT_EQ(f.manager->checkPackageKeys(), 0);
}

// A file of a model's size that is no package at all is damaged, whatever the key: it is not
// offered either, and the start and the model's users say it is damaged, naming it, not that it
// is missing or was set up for another installation.
TEST(AIModelManager, AModelFileThatIsNoPackageIsToldAsDamagedByName) {
  struct Case {
    const char* name;
    bool otherKeyToo;  // with a package of another installation's key beside it
    int unusable;
  } cases[] = {{"alone", false, 1}, {"beside another key's package", true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedPackageKey mine;
    Fixture f(R"({"models":{"urls":[]}})");
    const std::string folder = ZTModelHelper::LocalSuperResolutionModelFileFolder("onnx");
    std::string noise(ZTMinimumModelFileSize + 4096, '\0');
    std::mt19937 random(7);
    for (char& byte : noise) byte = static_cast<char>(random());
    WriteText(folder + "/md4", noise);
    if (c.otherKeyToo) {
      ScopedPackageKey theirs;
      theirs.Pack("model.onnx", noise, folder, "sm1");
    }
    mine.Pack("model.onnx", noise, folder, "sm2");
    QStringList told;
    ZTRunAlertHook previous = ZTSetRunAlertHook([&](const QString& message, const QString& text, const QStringList&) {
      told << message << text;
      return kZTAlertFirstButtonReturn;
    });
    f.manager->_InitAIImage();
    EXPECT_EQ(f.manager->checkPackageKeys(), c.unusable);
    ZTPumpMainQueue();
    ZTSetRunAlertHook(previous);
    EXPECT_FALSE(f.manager->modelExistInLocal(f.Key("moreDetail_x4")));
    EXPECT_EQ(f.manager->modelFileProblem(f.Key("moreDetail_x4")), ZTModelFileProblem::kDamaged);
    EXPECT_EQ(f.manager->modelFileProblem(f.Key("smooth_x2")), ZTModelFileProblem::kNone);
    EXPECT_EQ(f.manager->modelFileProblem(f.Key("smooth_x1")),
              c.otherKeyToo ? ZTModelFileProblem::kUnopenable : ZTModelFileProblem::kMissing);
    ASSERT_EQ(told.size(), 2) << told.join(" | ").toStdString();
    const std::string text = told[1].toStdString();
    EXPECT_EQ(text.rfind("The Super Resolution model file \"md4\" is damaged: it is not a model package.", 0), 0u)
        << text;
    EXPECT_EQ(told[1].contains("another installation"), c.otherKeyToo) << text;
    EXPECT_TRUE(told[1].contains("scripts/run")) << text;
  }
}

// One file that many catalogue keys name (the interpolation family's one graph serves every
// resolution) is told once, by its name.
TEST(AIModelManager, ADamagedFileOfManyModelsIsToldOnceByItsName) {
  ScopedPackageKey mine;
  Fixture f(R"({"models":{"urls":[]}})");
  WriteText(f.bundle / "config/ip_onnx_config.json", R"({"arguments":{"options":["resolution"],
    "resolution":["128x128","256x256","512x512"]},"models":{"flow_128x128":["flow","t"],"flow_256x256":["flow","t"],
    "flow_512x512":["flow","t"]}})");
  f.data = std::make_unique<ZTModelData>(f.bundle.Path(), [] { return 1u; });
  f.manager = std::make_unique<AIModelManager>(*f.data, f.engine);
  std::string noise(ZTMinimumModelFileSize + 4096, '\0');
  std::mt19937 random(5);
  for (char& byte : noise) byte = static_cast<char>(random());
  WriteText(ZTModelHelper::LocalInterpolationModelFileFolder("onnx") + "/flow", noise);
  QStringList told;
  ZTRunAlertHook previous = ZTSetRunAlertHook([&](const QString& message, const QString& text, const QStringList&) {
    told << message << text;
    return kZTAlertFirstButtonReturn;
  });
  f.manager->_InitAIImage();
  EXPECT_EQ(f.manager->checkPackageKeys(), 1);
  ZTPumpMainQueue();
  ZTSetRunAlertHook(previous);
  ASSERT_EQ(told.size(), 2) << told.join(" | ").toStdString();
  EXPECT_EQ(told[1].count("The Frame Interpolation model file \"flow\" is damaged: it is not a model package."), 1)
      << told[1].toStdString();
  EXPECT_FALSE(told[1].contains("flow_")) << told[1].toStdString();
  for (const char* key : {"flow_128x128", "flow_256x256", "flow_512x512"})
    EXPECT_EQ(f.data->localModelFileProblem(f.data->interpolationOnnxCfg.get(), key), ZTModelFileProblem::kDamaged) << key;
  // The family is not installed, and not for want of its file.
  EXPECT_EQ(f.manager->modelTypeProblem(kZTModelTypeInterpolation), ZTModelFileProblem::kDamaged);
  EXPECT_EQ(f.manager->modelTypeProblem(kZTModelTypeSuperResolution), ZTModelFileProblem::kMissing);
}

// The start keeps a store catalogue that cannot be read aside and hands the notice to the
// application's notices, which the window shows as it shows those of every store of the program.
TEST(AIModelManager, AStoreCatalogueThatCannotBeReadIsToldAtTheStart) {
  ScopedPackageKey key;
  Fixture f(R"({"models":{"urls":[]}})");
  TempFolder cache;
  ScopedEnv cacheHome("XDG_CACHE_HOME", cache.Path());
  ScopedEnv resources("ZENTIQ_RESOURCES_DIR", f.bundle.Path());
  WriteText(f.bundle / "models/config.json", kSR);
  key.PackAt(f.bundle / "models/sm1", "model");
  const std::string store = ZTModelHelper::LocalSuperResolutionModelFileFolder("onnx");
  WriteText(store + "/config.json", R"({"models":{"smooth_x1":["sm1",)");
  CZentiqData::SetInstance(CZentiqData::Create());
  const std::shared_ptr<CZentiqData> app = CZentiqData::GetInstance();
  ASSERT_TRUE(app);
  app->TakeStoreNotices();

  f.manager->loadInBackgroud(100);
  const std::vector<StoreNotice> notices = app->TakeStoreNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].path, store + "/config.json");
  EXPECT_TRUE(ZTIsRegularFile(notices[0].keptPath)) << notices[0].keptPath;
  EXPECT_TRUE(ZTModelHelper::dictFromFile(store + "/config.json")) << "a fresh catalogue";
  EXPECT_TRUE(ZTIsRegularFile(store + "/sm1"));
}

// A start over a store whose catalogue cannot be read checks the sizes of the store's model files
// before it seeds the store: a file under a shipped model's name that is another size (a newer
// release the user downloaded) is kept aside and told with the catalogue, not deleted, and the
// bundle's file takes its place.
TEST(AIModelManager, AStartKeepsAsideAModelFileOfAnotherSizeInAStoreWhoseCatalogueCannotBeRead) {
  ScopedPackageKey key;
  Fixture f(R"({"models":{"urls":[]}})");
  TempFolder cache;
  ScopedEnv cacheHome("XDG_CACHE_HOME", cache.Path());
  ScopedEnv resources("ZENTIQ_RESOURCES_DIR", f.bundle.Path());
  WriteText(f.bundle / "config/sr_onnx_updateinfo.json", R"({"smooth_x1":["0123abcd","5"]})");
  WriteText(f.bundle / "models/config.json", kSR);
  key.PackAt(f.bundle / "models/sm1", "model");
  const std::string store = ZTModelHelper::LocalSuperResolutionModelFileFolder("onnx");
  WriteText(store + "/config.json", R"({"models":{"smooth_x1":["sm1",)");
  const std::string newer = "a newer release of the model, downloaded by the user";
  WriteText(store + "/sm1", newer);
  CZentiqData::SetInstance(CZentiqData::Create());
  const std::shared_ptr<CZentiqData> app = CZentiqData::GetInstance();
  ASSERT_TRUE(app);
  app->TakeStoreNotices();

  // The application's start: the model data (with its check of the store's files), then the
  // manager's start, which seeds the store.
  f.data = std::make_unique<ZTModelData>(f.bundle.Path(), [] { return 1u; });
  f.manager = std::make_unique<AIModelManager>(*f.data, f.engine);
  f.manager->setDataWrapper(f.conf);
  f.manager->loadInBackgroud(100);

  const std::vector<StoreNotice> notices = app->TakeStoreNotices();
  ASSERT_EQ(notices.size(), 1u);
  std::vector<std::string> kept;
  for (const StoreNotice::Entry& entry : notices[0].onDisk)
    if (entry.path.rfind(store + "/sm1.kept-", 0) == 0) kept.push_back(entry.path);
  ASSERT_EQ(kept.size(), 1u) << "the user's file is told as kept";
  std::ifstream in(kept[0], std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), newer);
  EXPECT_EQ(ModelContent(store + "/sm1"), "model");
}

namespace {

// Bytes that do not compress, the same for a seed.
std::string Noise(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::mt19937 random(seed);
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in folder that begin with prefix.
std::vector<std::string> Beginning(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path().string());
  return found;
}

// A bundle whose super-resolution models are packages of this installation's key, and the
// application's start over its store: the model data (with its check of the store's files), then
// the manager's start, which seeds the store. What the start told the user is answered.
struct PackedBundle {
  ScopedPackageKey key;
  Fixture f{R"({"models":{"urls":[]}})"};
  TempFolder cache;
  ScopedEnv cacheHome{"XDG_CACHE_HOME", cache.Path()};
  ScopedEnv resources{"ZENTIQ_RESOURCES_DIR", f.bundle.Path()};
  const std::string store = ZTModelHelper::LocalSuperResolutionModelFileFolder("onnx");

  PackedBundle() {
    WriteText(f.bundle / "models/config.json", kSR);
    unsigned seed = 0;
    for (const char* file : {"sm1", "sm2", "md4"})
      key.Pack("model.onnx", Noise(ZTMinimumModelFileSize + 4096, ++seed), f.bundle / "models", file);
    // The update information lists the packages' sizes, as the packer writes it.
    char sizes[256];
    std::snprintf(sizes, sizeof sizes, R"({"smooth_x1":["0","%jx"],"smooth_x2":["0","%jx"],"moreDetail_x4":["0","%jx"]})",
                  std::uintmax_t(std::filesystem::file_size(f.bundle / "models/sm1")),
                  std::uintmax_t(std::filesystem::file_size(f.bundle / "models/sm2")),
                  std::uintmax_t(std::filesystem::file_size(f.bundle / "models/md4")));
    WriteText(f.bundle / "config/sr_onnx_updateinfo.json", sizes);
    CZentiqData::SetInstance(CZentiqData::Create());
  }
  std::string Bundled(const std::string& file) const { return FileBytes(f.bundle / ("models/" + file)); }
  QString Start() {
    f.data = std::make_unique<ZTModelData>(f.bundle.Path(), [] { return 1u; });
    f.manager = std::make_unique<AIModelManager>(*f.data, f.engine);
    f.manager->setDataWrapper(f.conf);
    QStringList told;
    ZTRunAlertHook previous = ZTSetRunAlertHook([&](const QString& message, const QString& text, const QStringList&) {
      told << message + " " + text;
      return kZTAlertFirstButtonReturn;
    });
    f.manager->loadInBackgroud(100);
    ZTPumpMainQueue();
    ZTSetRunAlertHook(previous);
    if (std::shared_ptr<CZentiqData> app = CZentiqData::GetInstance()) app->TakeStoreNotices();
    return told.join(" | ");
  }
};

}  // namespace

// Under the name of a model the bundle ships, the store's catalogue listing the bundle's release,
// a start finds what is no usable package of it: it keeps that aside beside it, says so once
// naming the file, and puts the bundle's package in its place, so that the advice to start again
// mends it. The next start finds nothing to do.
TEST(AIModelManager, AStartPutsTheBundlesPackageInPlaceOfWhatCannotBeUsed) {
  const struct {
    const char* name;
    std::function<void(const std::string& path)> damage;
    const char* mark;
    const char* told;
  } cases[] = {
      {"random bytes of its size",
       [](const std::string& path) { WriteText(path, Noise(std::filesystem::file_size(path), 99)); }, ".damaged-",
       "The Super Resolution model file \"sm1\" was damaged: it was not a model package."},
      {"another installation's package",
       [](const std::string& path) {
         ScopedPackageKey theirs;
         theirs.Pack("model.onnx", Noise(ZTMinimumModelFileSize + 4096, 1),
                     std::filesystem::path(path).parent_path().string(), "sm1");
       },
       ".kept-", "The Super Resolution model file \"sm1\" was set up for another installation"},
      {"a folder holding the user's file",
       [](const std::string& path) {
         std::filesystem::remove(path);
         WriteText(path + "/inside", "the user's");
       },
       ".kept-", "Where the Super Resolution model file \"sm1\" belongs there was a folder, not the file."},
      {"4 KiB overwritten in the middle",
       [](const std::string& path) {
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(static_cast<std::streamoff>(std::filesystem::file_size(path) / 2));
         file << Noise(4096, 98);
       },
       ".damaged-", "The Super Resolution model file \"sm1\" was damaged: its package could not be unpacked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PackedBundle b;
    b.Start();
    const std::string model = b.store + "/sm1";
    ASSERT_EQ(FileBytes(model), b.Bundled("sm1"));
    c.damage(model);
    const std::string found = std::filesystem::is_directory(model) ? FileBytes(model + "/inside") : FileBytes(model);
    for (int start = 1; start <= 2; ++start) {
      SCOPED_TRACE("start " + std::to_string(start));
      const QString told = b.Start();
      EXPECT_EQ(told.count("\"sm1\""), start == 1 ? 1 : 0) << told.toStdString();
      if (start == 1) EXPECT_TRUE(told.contains(c.told)) << told.toStdString();
      EXPECT_FALSE(told.contains("not installed")) << told.toStdString();
      EXPECT_EQ(FileBytes(model), b.Bundled("sm1")) << "the bundle's package in place";
      EXPECT_TRUE(b.f.manager->modelExistInLocal(b.f.Key("smooth_x1")));
      const std::vector<std::string> kept = Beginning(b.store, std::string("sm1") + c.mark);
      ASSERT_EQ(kept.size(), 1u) << "set aside once";
      EXPECT_TRUE(told.isEmpty() || told.contains(QString::fromStdString(kept[0]))) << told.toStdString();
      EXPECT_EQ(std::filesystem::is_directory(kept[0]) ? FileBytes(kept[0] + "/inside") : FileBytes(kept[0]), found);
    }
    EXPECT_EQ(FileBytes(b.store + "/sm2"), b.Bundled("sm2")) << "a package in order stays as it is";
  }
}

// A store folder that cannot be written keeps a model it lost from coming back: the start says
// which, and what to do.
TEST(AIModelManager, AModelThatCannotBePutBackIsToldWithWhatToDo) {
  PackedBundle b;
  b.Start();
  std::filesystem::remove(b.store + "/sm2");
  std::optional<ScopedImmutable> locked(b.store);
  if (!locked->ok()) GTEST_SKIP() << "no way here to keep the store folder from being written: " << locked->why();
  const QString told = b.Start();
  EXPECT_TRUE(told.contains("The Super Resolution model file \"sm2\" was missing.")) << told.toStdString();
  EXPECT_TRUE(told.contains("could not be put in its place")) << told.toStdString();
  EXPECT_TRUE(told.contains("writable")) << told.toStdString();
  EXPECT_FALSE(b.f.manager->modelExistInLocal(b.f.Key("smooth_x2")));
  locked.reset();
  // Once it can be written, the next start puts the model back.
  b.Start();
  EXPECT_EQ(FileBytes(b.store + "/sm2"), b.Bundled("sm2"));
}
