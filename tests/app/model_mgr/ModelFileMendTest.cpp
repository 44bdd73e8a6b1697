// A model file damaged in the store or in the packed folder, for each family, as a start and the
// packer meet it: what the start tells (once, with one advice), and that the advice, followed as
// written, mends it.

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>

#include "Base/CJsonConfigurations.h"
#include "EnhanceTask/CZentiqData.h"
#include "app/model_mgr/ModelMgrTestSupport.h"
#include "common/ImageAI/ImageAI.h"
#include "fs/ApplicationFolders.h"
#include "model_mgr/AIModelManager.h"
#include "model_mgr/AppConfWrapper.h"
#include "model_mgr/CocoaModelKey.h"
#include "model_mgr/ZTModelData.h"
#include "model_mgr/ZTModelHelper.h"
#include "others/ZTPreviewPlayerWrapper.h"
#include "Utilities/ZTMainQueue.h"
#include "Utilities/ZTUtilities.h"

namespace model_file_mend {

namespace fs = std::filesystem;

std::string FileBytesOf(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return "(no file)";
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string NoiseOf(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::mt19937 random(seed);
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// The names in folder that begin with prefix.
std::vector<std::string> NamesBeginning(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path().string());
  return found;
}

std::shared_ptr<CJsonConfigurations> SettingsOf(const std::string& path) {
  std::shared_ptr<CJsonConfigurations> store(CJsonConfigurations::Create());
  store->Load(path);
  return store;
}

struct Family {
  const char* name;
  const char* source;        // the graph in the TempModels folder
  const char* bundleFolder;  // where the packer puts its package
  const char* file;          // the package's name
  std::function<std::string()> store;  // the store folder; none for a family read from the bundle
  std::function<std::shared_ptr<ZTModelFileCfg>(ZTModelData&)> cfg;
  int64_t type;
};

const Family kFamilies[] = {
    {"super-resolution", "VIDEO-MoDetail_x2.onnx", "models", "VIDEO-MoDetail_x2",
     [] { return ZTModelHelper::LocalSuperResolutionModelFileFolder("onnx"); },
     [](ZTModelData& d) { return d.superresolutionOnnxCfg; }, kZTModelTypeSuperResolution},
    {"frame interpolation", "flownet.onnx", "interpolation", "flownet",
     [] { return ZTModelHelper::LocalInterpolationModelFileFolder("onnx"); },
     [](ZTModelData& d) { return d.interpolationOnnxCfg; }, kZTModelTypeInterpolation},
    {"SDR-to-HDR", "itm-bright.onnx", "model/InverseToneMapping", "itm-bright", nullptr,
     [](ZTModelData& d) { return d.hdrOnnxCfg; }, kZTModelTypeHDR},
};

// One installation: a bundle the packer made from one graph of each family, a data home of its
// own, and its starts (the model data, then the manager's start); each start answers what it told.
struct Installation {
  const std::string sources;
  TempFolder bundle, home, cache;
  ScopedEnv dataHome{"XDG_DATA_HOME", home.Path()};
  ScopedEnv cacheHome{"XDG_CACHE_HOME", cache.Path()};
  ScopedEnv resources{"ZENTIQ_RESOURCES_DIR", bundle.Path()};
  std::shared_ptr<CJsonConfigurations> settings = SettingsOf(home / "settings.json");
  std::shared_ptr<AppConfWrapper> conf = std::make_shared<AppConfWrapper>(SettingsOf(home / "config.json"), settings);
  std::unique_ptr<ZTModelData> data;
  ImageAI engine;
  std::unique_ptr<AIModelManager> manager;

  Installation(const std::string& sourceFolder, const std::string& packed) : sources(sourceFolder) {
    fs::copy(packed, bundle.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    CZentiqData::SetInstance(CZentiqData::Create());
  }
  // What scripts/pack-models.sh runs: the packer, over the installation's packed folder.
  std::string Pack() const {
    const std::string log = home / "pack.log";
    const std::string command = std::string("'") + ZENTIQ_PACK_MODELS + "' '" + sources + "' '" + bundle.Path() +
                                "' >'" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    return (status == 0 ? "" : "failed: ") + FileBytesOf(log);
  }
  QString Start() {
    data = std::make_unique<ZTModelData>(bundle.Path(), [] { return 1u; });
    manager = std::make_unique<AIModelManager>(*data, engine);
    manager->setDataWrapper(conf);
    QStringList told;
    ZTRunAlertHook previous = ZTSetRunAlertHook([&](const QString& message, const QString& text, const QStringList&) {
      told << message + " " + text;
      return kZTAlertFirstButtonReturn;
    });
    manager->loadInBackgroud(100);
    ZTPumpMainQueue();
    ZTSetRunAlertHook(previous);
    if (std::shared_ptr<CZentiqData> app = CZentiqData::GetInstance()) app->TakeStoreNotices();
    return told.join(" | ");
  }
  // Whether the start offers the family's model of that file.
  bool Offered(const Family& family) {
    std::shared_ptr<ZTModelFileCfg> cfg = family.cfg(*data);
    if (!cfg) return false;
    for (const std::string& key : cfg->allKeys())
      if (cfg->_getModelFileName(key) == family.file) return data->isLocalModelFileExist(cfg.get(), key);
    return false;
  }
};

struct Damage {
  const char* name;
  // Damages the file at path; other: a package of the same graph that is whole.
  std::function<void(const std::string& path, const std::string& whole)> apply;
  const char* mark;     // how the store sets it aside
  const char* found;    // what the store's mend says was there
  const char* shipped;  // what the packed folder's mend says of the bundle's copy
};

void OverwriteAt(const std::string& path, uint64_t at, const std::string& bytes) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(at));
  file << bytes;
}

const Damage kDamages[] = {
    {"random bytes of its size", [](const std::string& p, const std::string&) { WriteText(p, NoiseOf(fs::file_size(p), 7)); },
     ".damaged-", "was damaged: it was not a model package", "it is not a model package"},
    {"64 bytes in the middle",
     [](const std::string& p, const std::string&) { OverwriteAt(p, fs::file_size(p) / 2, NoiseOf(64, 8)); }, ".damaged-",
     "was damaged: its package could not be unpacked", "its package could not be unpacked"},
    {"cut short", [](const std::string& p, const std::string&) { fs::resize_file(p, fs::file_size(p) / 2); }, ".damaged-",
     "was damaged: its package could not be unpacked", "its package could not be unpacked"},
    {"empty", [](const std::string& p, const std::string&) { fs::resize_file(p, 0); }, ".damaged-",
     "was damaged: it was not a model package", "it is not a model package"},
    {"a user's own file of another size", [](const std::string& p, const std::string&) { WriteText(p, NoiseOf(1 << 20, 9)); },
     ".damaged-", "was damaged: it was not a model package", "it is not a model package"},
    {"a link to a whole package",
     [](const std::string& p, const std::string& whole) {
       fs::remove(p);
       fs::create_symlink(whole, p);
     },
     ".kept-", "belongs there was a link, not the file", "a link is there, not the file"},
    {"a folder",
     [](const std::string& p, const std::string&) {
       fs::remove(p);
       WriteText(p + "/inside", "the user's");
     },
     ".kept-", "belongs there was a folder, not the file", "a folder is there, not the file"},
    {"another installation's package",
     [](const std::string& p, const std::string&) {
       ScopedPackageKey theirs;
       theirs.PackAt(p, NoiseOf(4096, 10));
     },
     ".kept-", "was set up for another installation", "it does not open with this installation's key"},
};

// What a damaged file is, to compare with what was set aside.
std::string WhatIsAt(const std::string& path) {
  std::error_code ec;
  const fs::file_type type = fs::symlink_status(path, ec).type();
  if (type == fs::file_type::directory) return "folder:" + FileBytesOf(path + "/inside");
  if (type == fs::file_type::symlink) return "link:" + fs::read_symlink(path).string();
  return FileBytesOf(path);
}

// A small file system of its own mounted on a folder for the scope (root only).
class ScopedTmpfs {
 public:
  ScopedTmpfs(const std::string& folder, const char* size) : folder_(folder) {
    fs::create_directories(folder);
    const std::string options = std::string("size=") + size;
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      why_ = std::strerror(errno);
    }
  }
  ~ScopedTmpfs() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool ok() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace model_file_mend

// Each family, each place, each kind of damage: the start tells of the file once, naming it and
// one advice, the advice followed as it is written mends it (the store: start again; the packed
// folder: quit and run the set-up, whose packer packs the damaged package again), and the next
// start says nothing. Nothing is deleted and nothing is set aside twice.
TEST(ModelFileMend, EachDamageInTheStoreOrThePackedFolderIsToldOnceAndItsAdviceMendsIt) {
  using namespace model_file_mend;
  ScopedPackageKey key;
  TempFolder sources, packed;
  for (const Family& family : kFamilies) {
    const fs::path graph = fs::path(ZENTIQ_TEMP_MODELS_DIR) / family.source;
    ASSERT_TRUE(fs::is_regular_file(graph)) << graph << " is missing: run scripts/install-models.sh";
    fs::copy_file(graph, sources / family.source);
  }
  {
    Installation first(sources.Path(), packed.Path());
    const std::string log = first.Pack();
    ASSERT_EQ(log.find("failed"), std::string::npos) << log;
    fs::copy(first.bundle.Path(), packed.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  for (const Family& family : kFamilies) {
    const std::string shipped = packed / (std::string(family.bundleFolder) + "/" + family.file);
    const QString quoted = QString::fromStdString(std::string("\"") + family.file + "\"");
    for (const Damage& damage : kDamages) {
      // The store's copy damaged, the packed folder whole: a start puts the package back.
      if (family.store) {
        SCOPED_TRACE(std::string(family.name) + ", the store, " + damage.name);
        Installation in(sources.Path(), packed.Path());
        EXPECT_EQ(in.Start(), "");
        const std::string store = family.store(), model = store + "/" + family.file;
        EXPECT_EQ(FileBytesOf(model), FileBytesOf(shipped));
        damage.apply(model, shipped);
        const std::string found = WhatIsAt(model);
        for (int start = 1; start <= 2; ++start) {
          SCOPED_TRACE("start " + std::to_string(start));
          const QString told = in.Start();
          EXPECT_EQ(told.count(quoted), start == 1 ? 1 : 0) << told.toStdString();
          if (start == 1) EXPECT_TRUE(told.contains(damage.found)) << told.toStdString();
          EXPECT_EQ(FileBytesOf(model), FileBytesOf(shipped)) << "the bundle's package in place";
          EXPECT_TRUE(in.Offered(family));
          const std::vector<std::string> kept = NamesBeginning(store, family.file + std::string(damage.mark));
          EXPECT_EQ(kept.size(), 1u) << "set aside once";
          if (kept.size() == 1) EXPECT_EQ(WhatIsAt(kept[0]), found) << "what was there is kept as it was";
          if (kept.size() == 1)
            EXPECT_TRUE(told.isEmpty() || told.contains(QString::fromStdString(kept[0]))) << told.toStdString();
          EXPECT_TRUE(NamesBeginning(store, "." + std::string(family.file)).empty()) << "no temporary copy is left";
        }
      }
      // The packed folder's package damaged before the store was given it: the store takes nothing
      // from it, the start tells once to run the set-up, and the set-up packs it again.
      {
        SCOPED_TRACE(std::string(family.name) + ", the packed folder, " + damage.name);
        Installation in(sources.Path(), packed.Path());
        const std::string bundled = in.bundle / (std::string(family.bundleFolder) + "/" + family.file);
        damage.apply(bundled, shipped);
        const QString told = in.Start();
        EXPECT_EQ(told.count(quoted), 1) << told.toStdString();
        EXPECT_TRUE(told.contains("scripts/run")) << told.toStdString();
        EXPECT_TRUE(told.contains("Quit Zentiq")) << told.toStdString();
        EXPECT_FALSE(in.Offered(family));
        if (family.store) {
          EXPECT_TRUE(told.contains(damage.shipped)) << told.toStdString();
          EXPECT_TRUE(told.contains("is damaged too")) << told.toStdString();
          std::error_code ec;
          EXPECT_EQ(fs::symlink_status(family.store() + "/" + family.file, ec).type(), fs::file_type::not_found)
              << "the store took nothing of a package not judged whole";
        }
        EXPECT_EQ(in.Start().count(quoted), 1) << "each start says it until it is mended";
        // The advice: quit and run scripts/run, whose packer packs the damaged package again, and
        // only that one.
        std::vector<std::pair<std::string, std::string>> others;
        for (const Family& other : kFamilies)
          if (&other != &family) {
            const std::string path = in.bundle / (std::string(other.bundleFolder) + "/" + other.file);
            others.emplace_back(path, FileBytesOf(path));
          }
        const std::string log = in.Pack();
        for (const auto& [path, bytes] : others) EXPECT_EQ(FileBytesOf(path), bytes) << path << " packed again";
        EXPECT_NE(log.find("packing it again"), std::string::npos) << log;
        EXPECT_EQ(fs::symlink_status(bundled).type(), fs::file_type::regular);
        EXPECT_EQ(in.Start(), "");
        EXPECT_TRUE(in.Offered(family));
        if (family.store) EXPECT_EQ(FileBytesOf(family.store() + "/" + family.file), FileBytesOf(bundled));
        EXPECT_EQ(in.Start(), "");
        EXPECT_NE(in.Pack().find("is up to date"), std::string::npos);
      }
    }
    // A package damaged inside in the packed folder never replaces the store's whole file.
    if (family.store) {
      SCOPED_TRACE(std::string(family.name) + ", the packed folder damaged inside, the store whole");
      Installation in(sources.Path(), packed.Path());
      EXPECT_EQ(in.Start(), "");
      const std::string model = family.store() + "/" + family.file;
      const std::string bundled = in.bundle / (std::string(family.bundleFolder) + "/" + family.file);
      OverwriteAt(bundled, fs::file_size(bundled) / 2, NoiseOf(64, 11));
      EXPECT_EQ(in.Start(), "");
      EXPECT_EQ(FileBytesOf(model), FileBytesOf(shipped)) << "the store's whole file stays";
      EXPECT_TRUE(in.Offered(family));
      EXPECT_NE(in.Pack().find("packing it again"), std::string::npos);
      EXPECT_EQ(in.Start(), "");
      EXPECT_TRUE(in.Offered(family));
    }
  }
}

// A store folder that cannot be written, or a store on a full disk: one alert a file, naming the
// real cause and one advice; nothing changes under the model's name (no partial copy, nothing set
// aside again at every start), and the advice followed mends it.
TEST(ModelFileMend, AStoreThatCannotTakeThePackageIsToldOnceWithTheAdviceThatMendsIt) {
  using namespace model_file_mend;
  ScopedPackageKey key;
  TempFolder sources, packed;
  for (const Family& family : kFamilies) fs::copy_file(fs::path(ZENTIQ_TEMP_MODELS_DIR) / family.source, sources / family.source);
  {
    Installation first(sources.Path(), packed.Path());
    ASSERT_EQ(first.Pack().find("failed"), std::string::npos);
    fs::copy(first.bundle.Path(), packed.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  for (const Family& family : kFamilies) {
    if (!family.store) continue;
    const std::string shipped = packed / (std::string(family.bundleFolder) + "/" + family.file);
    const QString quoted = QString::fromStdString(std::string("\"") + family.file + "\"");
    {
      SCOPED_TRACE(std::string(family.name) + ", a store that cannot be written");
      Installation in(sources.Path(), packed.Path());
      EXPECT_EQ(in.Start(), "");
      const std::string store = family.store(), model = store + "/" + family.file;
      WriteText(model, NoiseOf(fs::file_size(model), 12));
      const std::string damaged = FileBytesOf(model);
      std::optional<ScopedImmutable> locked(store);
      if (!locked->ok()) GTEST_SKIP() << "no way here to keep the store folder from being written: " << locked->why();
      for (int start = 1; start <= 2; ++start) {
        const QString told = in.Start();
        EXPECT_EQ(told.count(quoted), 1) << "one alert a file: " << told.toStdString();
        EXPECT_EQ(told.count(" | "), 0) << told.toStdString();
        EXPECT_TRUE(told.contains("Make the folder \"" + QString::fromStdString(store) + "\" writable"))
            << told.toStdString();
        EXPECT_FALSE(told.contains("scripts/run")) << "no second advice: " << told.toStdString();
        EXPECT_FALSE(in.Offered(family));
        EXPECT_EQ(FileBytesOf(model), damaged);
        // The preview's tip (and the task's row, the switch) give the start's advice, not their own.
        const std::string tip =
            ZTPreviewUnloadableModelsText({{family.type, family.file, ZTModelFileProblem::kDamaged}}).toStdString();
        EXPECT_NE(tip.find("Make the folder \"" + store + "\" writable"), std::string::npos) << tip;
        EXPECT_EQ(tip.find("a start puts back"), std::string::npos) << tip;
      }
      locked.reset();
      const QString told = in.Start();
      EXPECT_TRUE(told.contains("was damaged")) << told.toStdString();
      EXPECT_EQ(FileBytesOf(model), FileBytesOf(shipped));
      EXPECT_TRUE(in.Offered(family));
      EXPECT_EQ(NamesBeginning(store, family.file + std::string(".damaged-")).size(), 1u);
      EXPECT_EQ(in.Start(), "");
      EXPECT_EQ(ZTModelMendAdviceOf(family.type), "") << "mended: no advice left over";
    }
    {
      SCOPED_TRACE(std::string(family.name) + ", a store on a full disk");
      Installation in(sources.Path(), packed.Path());
      const std::string store = family.store(), model = store + "/" + family.file;
      ScopedTmpfs disk(store, "8m");
      if (!disk.ok()) GTEST_SKIP() << "no small file system can be mounted here: " << disk.why();
      EXPECT_EQ(in.Start(), "");
      ASSERT_EQ(FileBytesOf(model), FileBytesOf(shipped));
      // Fill the disk to a few kilobytes short of another copy of the package.
      {
        std::ofstream filler(store + "/filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size())) {
        }
      }
      WriteText(model, NoiseOf(fs::file_size(model), 13));
      const std::string damaged = FileBytesOf(model);
      ASSERT_EQ(damaged.size(), fs::file_size(shipped));
      for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        const QString told = in.Start();
        EXPECT_EQ(told.count(quoted), 1) << told.toStdString();
        EXPECT_TRUE(told.contains("the disk is full")) << told.toStdString();
        EXPECT_TRUE(told.contains("Free at least")) << told.toStdString();
        EXPECT_FALSE(told.contains("writable")) << told.toStdString();
        EXPECT_TRUE(ZTModelMendAdviceOf(family.type).contains("Free at least")) << "the window's later advice too";
        EXPECT_EQ(FileBytesOf(model), damaged) << "no partial copy under the model's name";
        EXPECT_TRUE(NamesBeginning(store, family.file + std::string(".damaged-")).empty()) << "nothing set aside";
        EXPECT_TRUE(NamesBeginning(store, "." + std::string(family.file)).empty()) << "no temporary copy is left";
        EXPECT_FALSE(in.Offered(family));
      }
      // The advice: free space and start again.
      fs::remove(store + "/filler");
      const QString told = in.Start();
      EXPECT_TRUE(told.contains("was damaged")) << told.toStdString();
      EXPECT_EQ(FileBytesOf(model), FileBytesOf(shipped));
      EXPECT_TRUE(in.Offered(family));
      const std::vector<std::string> kept = NamesBeginning(store, family.file + std::string(".damaged-"));
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(FileBytesOf(kept[0]), damaged);
      EXPECT_EQ(in.Start(), "");
    }
  }
}

// A model the store's catalogue does not list yet (a bundle that gains a model) whose copy fails is
// told, with the cause, and comes at the start after the cause is mended.
TEST(ModelFileMend, ANewModelTheStoreCouldNotTakeIsTold) {
  using namespace model_file_mend;
  ScopedPackageKey key;
  TempFolder sources, packed;
  const Family& family = kFamilies[1];
  fs::copy_file(fs::path(ZENTIQ_TEMP_MODELS_DIR) / kFamilies[0].source, sources / kFamilies[0].source);
  Installation in(sources.Path(), packed.Path());
  ASSERT_EQ(in.Pack().find("failed"), std::string::npos);
  EXPECT_EQ(in.Start(), "");
  // The next release of the bundle ships a model of a family the store holds nothing of yet.
  fs::copy_file(fs::path(ZENTIQ_TEMP_MODELS_DIR) / family.source, sources / family.source);
  ASSERT_EQ(in.Pack().find("failed"), std::string::npos);
  const std::string store = family.store();
  // The store's catalogue, as an older start left it, lists nothing of the new model.
  WriteText(store + "/config.json", R"({"models":{},"seededFromBundle":{}})");
  std::optional<ScopedImmutable> locked(store);
  if (!locked->ok()) GTEST_SKIP() << "no way here to keep the store folder from being written: " << locked->why();
  const QString told = in.Start();
  EXPECT_TRUE(told.contains("\"flownet\" was missing.")) << told.toStdString();
  EXPECT_TRUE(told.contains("writable")) << told.toStdString();
  EXPECT_FALSE(in.Offered(family));
  locked.reset();
  EXPECT_EQ(in.Start(), "");
  EXPECT_TRUE(in.Offered(family));
}
