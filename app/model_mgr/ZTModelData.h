#pragma once
// The model data: the download servers (ZTServUrlList) and one ZTModelFileCfg per model family:
// its catalogue and update information from the bundle's "config" folder, and the local folder
// of its model files. Loaded once; afterwards read-only but for the lazily made catalogue object.
//
// Catalogue "models": key -> [file name, tag]. Update information: key -> [MD5, size as
// hexadecimal text]. A file name that is not a plain name counts as none.
//
// Threads: ZTModelData::inst may be called from any thread (made once); the configurations may
// be read from any thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <rapidjson/fwd.h>

#include "model_mgr/ZTModelFileProblem.h"

class CConfigurations;
class CocoaModelInfoJsonFile;
struct PackageWrapKeys;
class ZTPromotion;

// Family codes of the configurations.
inline constexpr int32_t kZTUserTypeSROnnx = 1;
inline constexpr int32_t kZTUserTypeSRCoreML = 2;
inline constexpr int32_t kZTUserTypeIPOnnx = 3;
inline constexpr int32_t kZTUserTypeIPCoreML = 4;
inline constexpr int32_t kZTUserTypeHDROnnx = 5;

// A package of the store that cannot be used, as the key check found it.
struct ZTUnusablePackage {
  int32_t userType = 0;  // its family (kZTUserType...)
  std::string key;       // its name in the catalogue (the first, when several name the file)
  ZTModelFileProblem problem = ZTModelFileProblem::kUnopenable;
  std::string file;      // the file's name in its folder
  std::string path;      // where it is
};

class ZTServUrlList {
 public:
  using Random = std::function<uint32_t()>;

  // Null without "models"/"urls"; several roots are shuffled with random (a 32-bit draw per pick).
  static std::shared_ptr<ZTServUrlList> initWithData(const std::vector<uint8_t>* data, const Random& random);
  static std::shared_ptr<ZTServUrlList> initWithPath(const std::string& path, const Random& random);

  // The first root, or "" for none.
  std::string getServURL() const { return remoteServList.empty() ? std::string() : remoteServList.front(); }

  std::vector<std::string> remoteServList;
  std::string currentVersion;
};

class ZTModelFileCfg {
 public:
  // Null when the file is missing or is no JSON object.
  static std::shared_ptr<ZTModelFileCfg> initWithPath(const std::string& path);
  static std::shared_ptr<ZTModelFileCfg> initWithData(const std::vector<uint8_t>& data);

  std::vector<std::string> allKeys() const;
  bool hasServURLs() const;

  // "" for none.
  std::string _getModelFileName(const std::string& key) const;
  std::string _getLocalModelFile(const std::string& key) const;
  bool _isLocalModelFileExist(const std::string& key) const;
  // kNone when _isLocalModelFileExist; otherwise why not.
  ZTModelFileProblem _localModelFileProblem(const std::string& key) const;
  std::string _getRemoteModelFile(const std::string& key, const std::string& servRootURL) const;
  std::string _getRemoteModelFile(const std::string& key) const;
  std::string _getFileMd5(const std::string& key) const;
  // Expected size from the update information; none when missing or not a number.
  std::optional<uint64_t> _getFileSize(const std::string& key) const;
  bool _isCanUseLocalModels() const;
  bool _hasV2ModelAtLocal() const;
  void _rmAllV2ModelAtLocal() const;
  void _loadMD5File(const std::vector<uint8_t>* data);
  void _loadMD5FileFromLoad(const std::string& fileName);
  // Marks what is under each model's file name that the model judge (ZTModelPackageJudge.h) does
  // not find a whole package of keys (null: this installation has none) as unusable: the bundle's
  // release by what the packer recorded of it (the update information), a release the store was
  // given by its whole unpack. Until the file is replaced it is not offered, and it is told by its
  // problem, never as missing; nothing is deleted. Answers those marked, once a file however many
  // keys name it.
  std::vector<ZTUnusablePackage> _checkPackageKeys(const PackageWrapKeys* keys);
  std::shared_ptr<CocoaModelInfoJsonFile> _getCurrModelJsonFile();
  const std::string& _getCfgFilePath() const { return cfgFilePath; }

  int32_t userType = 0;
  std::string cfgFilePath;
  std::string dstMoldelFolder;
  std::shared_ptr<rapidjson::Document> jsonObject;
  std::shared_ptr<rapidjson::Document> md5Object;
  std::shared_ptr<const ZTServUrlList> servList;  // the shared list; null without one

 private:
  // A regular file larger than the size floor, or of exactly the size the update information lists.
  bool _isPresent(const std::string& key, const std::string& path) const;

  // Guards currModelJsonFile and unusablePackages.
  mutable std::mutex mutex_;
  std::shared_ptr<CocoaModelInfoJsonFile> currModelJsonFile;
  // Package path -> its identity (inode, size, change time) when it was found unusable, and why.
  struct Unusable {
    std::string changed;
    ZTModelFileProblem problem;
  };
  std::map<std::string, Unusable> unusablePackages;
  // The mark of the package at path when it still is the file that was marked.
  std::optional<ZTModelFileProblem> _markOf(const std::string& path) const;
};

class ZTModelData {
 public:
  // The application's model data, loaded from BundlePath() on first use.
  static ZTModelData& inst();
  // Model data over another bundle folder (tests), shuffling with random.
  ZTModelData(const std::string& bundleFolder, const ZTServUrlList::Random& random);

  std::shared_ptr<CocoaModelInfoJsonFile> getCurrModelJsonFile(ZTModelFileCfg* cfg) const;
  std::string getCfgFilePath(ZTModelFileCfg* cfg) const { return cfg ? cfg->cfgFilePath : ""; }
  bool isLocalModelFileExist(ZTModelFileCfg* cfg, const std::string& key) const;
  ZTModelFileProblem localModelFileProblem(ZTModelFileCfg* cfg, const std::string& key) const {
    return cfg ? cfg->_localModelFileProblem(key) : ZTModelFileProblem::kMissing;
  }
  std::string getLocalModelFile(ZTModelFileCfg* cfg, const std::string& key) const;
  std::string getRemoteModelFile(ZTModelFileCfg* cfg, const std::string& key) const;
  std::vector<std::string> getRemoteModelFiles(ZTModelFileCfg* cfg, const std::string& key) const;
  std::string getModelFileMD5(ZTModelFileCfg* cfg, const std::string& key) const;
  bool isCanUseLocalModels(ZTModelFileCfg* cfg) const { return cfg && cfg->_isCanUseLocalModels(); }
  // Checks every family's present packages against this installation's key (the key file the
  // engine reads); answers those that are no package or do not open with it. Those count as
  // missing from then on.
  std::vector<ZTUnusablePackage> checkPackageKeys();
  bool isVersion2ModelExistAtLocal(ZTModelFileCfg* cfg) const { return cfg && cfg->_hasV2ModelAtLocal(); }
  void removeAllVersion2ModelFiles(ZTModelFileCfg* cfg) const {
    if (cfg) cfg->_rmAllV2ModelAtLocal();
  }

  // The promotion check (blocking; run it off the main thread): the promotion addresses of the
  // update information on the servers of the application's list, for the user's language; the
  // first that yields data becomes the current record, archived in the user defaults; when none
  // does, the archived record is taken. Each new current record posts
  // "PromotionDataPreparedNotification". Without servers or a promotion entry nothing happens.
  // The update information's address in userDefaults ("UpdateInfoURL") comes before the servers.
  // A set cancel flag ends the fetches within about a second.
  static void CheckPromotionInBackground(const std::string& version, const std::atomic<bool>* cancel = nullptr);
  void checkPromotion(const std::string& version, CConfigurations& userDefaults, const std::string& language,
                      const std::atomic<bool>* cancel = nullptr);
  std::shared_ptr<ZTPromotion> promotionInfo() const;
  void setPromotionInfo(std::shared_ptr<ZTPromotion> promotion);

  std::shared_ptr<ZTServUrlList> servList;
  std::shared_ptr<ZTModelFileCfg> superresolutionOnnxCfg;
  std::shared_ptr<ZTModelFileCfg> superresolutionCMLCfg;
  std::shared_ptr<ZTModelFileCfg> interpolationOnnxCfg;
  std::shared_ptr<ZTModelFileCfg> interpolationCMLCfg;
  std::shared_ptr<ZTModelFileCfg> hdrOnnxCfg;

 private:
  mutable std::mutex promotionMutex_;
  std::shared_ptr<ZTPromotion> promotionInfo_;
};
