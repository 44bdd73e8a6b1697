#pragma once
// ZTModelHelper: the layout of the local model store, the proxy settings turned into the record
// every request uses, the download session settings, small blocking fetches, and the presence
// rule of a local model file.
//
// Store: <application data>/models/{super_resolution,interpolation}/<family>/..., the server
// list at <application data>/serv.json. A model file is stored as the server delivered it (an
// enciphered package) and is present when it is a regular file larger than 1 MiB.
//
// Threads: everything may be called from any thread; the configuration is reached through a weak
// reference set once at start-up.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <rapidjson/fwd.h>

#include "Base/StoreNotice.h"
#include "network/ZTNetworkProxy.h"

class AppConfWrapper;

// What a start found under a file name of a model the bundle ships, where the store's catalogue
// lists the bundle's release (or lacks the model), that was not a usable package, and what it did
// about it.
struct ZTModelFileMend {
  enum class Found {
    kNoPackage,     // a file that is no model package at all
    kDamagedInside, // a package of this installation's key that is cut short or does not unpack
    kOtherKey,      // a package that does not open with this installation's key
    kNotAFile,      // a folder, a link or a pipe
    kMissing,       // nothing: the bundle's file could not be put there
  };
  // Why the bundle's package is not in place (error not empty), as the user mends it.
  enum class Cause {
    kNone,
    kDamagedBundle,  // the bundle's own package is no whole package: it must be packed again
    kNotWritable,    // the store's folder cannot be written
    kDiskFull,       // the disk that holds the store is full
    kOther,
  };
  std::string file;      // the model file's name
  std::string path;      // where it belongs
  Found found = Found::kMissing;
  std::string detail;    // kDamagedInside: the unpacker's words; kNotAFile: "folder", "link", "pipe"
  std::string keptPath;  // where what was there was set aside; empty when nothing was or it failed
  std::string error;     // empty when the bundle's package is in place; else why not
  Cause cause = Cause::kNone;
  std::string bundledPath;  // the bundle's package
  uint64_t bundledSize = 0; // its size: what a full disk must make room for
};

// Text with its ASCII letters lower-cased (language tags, setting values, keys).
std::string ZTLowerASCII(std::string text);

// What the platform's URL-session configuration carried: the proxy (credentials for the proxy
// alone) and the limits.
struct ZTSessionConfiguration {
  std::optional<ZTNetworkProxy> proxy;
  std::chrono::seconds requestTimeout{180};
  std::chrono::seconds resourceTimeout{604800};
  int maxConnectionsPerHost = 6;
};

class ZTModelHelper {
 public:
  static ZTModelHelper& defaultHelper();

  void setDataWrapper(const std::shared_ptr<AppConfWrapper>& conf);
  std::shared_ptr<AppConfWrapper> dataWrapper() const;

  // None while "EnableProxy" is off or there is no configuration.
  std::optional<ZTNetworkProxy> GetProxyValue() const;
  ZTSessionConfiguration GetAPPNetworkCfg() const;

  // Blocking GET through proxy, timeoutMs at most: the body of a 200 answer, or none with the
  // reason in error when given. maxBytes > 0 refuses a longer body. A set cancel flag ends the
  // transfer within about a second (curl looks at it at least once a second). Logs nothing:
  // callers say what failed.
  static std::optional<std::vector<uint8_t>> FetchBody(const std::string& url,
                                                       const std::optional<ZTNetworkProxy>& proxy, size_t maxBytes,
                                                       std::string* error, long timeoutMs = 30000,
                                                       const std::atomic<bool>* cancel = nullptr);
  // Blocking GET through the settings' proxy, 30 s at most; the body of a 200 answer only.
  std::optional<std::vector<uint8_t>> DownloadDataFromURL(const std::string& url) const;
  // "file://" URLs are read from disk, others fetched.
  std::optional<std::vector<uint8_t>> GetDataFromURL(const std::string& url) const;
  bool DownloadDataFromURLToURL(const std::string& url, const std::string& destinationPath) const;

  static void CreateFolder(const std::string& path);
  // An object parsed from JSON bytes; null for none, empty or malformed data or a non-object.
  static std::shared_ptr<rapidjson::Document> dictFromData(const std::vector<uint8_t>* data);
  static std::shared_ptr<rapidjson::Document> dictFromFile(const std::string& path);
  void RemoveAppTempFolder() const;
  // The platform's shared URL cache has no counterpart: nothing is cached.
  void CleanupRemoteServCache() const {}

  static std::string LocalRootFolder();
  static std::string LocalSuperResolutionFolder();
  static std::string LocalSuperResolutionModelFileFolder(const std::string& family);
  static std::string LocalInterpolationFolder();
  static std::string LocalInterpolationModelFileFolder(const std::string& family);
  static std::string LocalSuperResolutionModelFileCfgJsonPath(const std::string& family);
  static std::string LocalInterpolationModelFileCfgJsonPath(const std::string& family);
  static std::string LocalSuperResolutionCfgJsonPath();
  static std::string LocalInterpolationCfgJsonPath();
  static std::string LocalServCfgJsonPath();

  // Seeds the local ONNX super-resolution family from the bundle's "models" folder. A file the
  // store's catalogue lists as the bundle does is never overwritten. The store's catalogue records
  // which of its entries the bundle put there (an entry the record lacks is the bundle's when it
  // carries a tag the packer writes); a model whose bundle entry (file name, tag) differs from such
  // an entry of the store's, or that the store's catalogue lacks, is a new release: its file
  // replaces the store's, and the store's catalogue takes the bundle's entry. An entry the
  // downloaders or the user put there, and every file it names, is left alone while its file is
  // there; once the file has gone the bundle's release takes its place. A store catalogue that
  // cannot be read (damaged, a folder, a pipe) is kept aside (the notice returned, for the user)
  // and seeded afresh: the store then holds the bundle's file under every name the bundle's
  // catalogue lists, and whatever else was there under such a name is kept aside beside it (in the
  // notice too). One that cannot be moved aside is left as it is, unwritten, and only the model
  // files the store lacks are put back.
  std::optional<StoreNotice> CheckOnnxCfgFiles() const {
    return SeedOnnxFamily("models", LocalSuperResolutionModelFileFolder("onnx"), false, nullptr);
  }
  //
  // Under every file name that the store's catalogue gives the bundle's release, the store then
  // holds a usable package: whatever else is there (no package, a package damaged inside or of
  // another installation's key, a folder, a link) is set aside beside it (".damaged-" and ".kept-"
  // with the time) and the bundle's package put in its place, provided the model judge
  // (ZTModelPackageJudge.h) finds the bundle's own whole. Nothing is replaced by a package not
  // judged whole, nothing is deleted, and the bundle's package goes under a temporary name first:
  // when it cannot be put there (a damaged bundle, a folder that cannot be written, a full disk),
  // what was there stays under its name, untouched. Each file set aside, and each the store lacks or
  // could not mend (a model the store's catalogue does not list yet too), is added to mended once,
  // with the cause.
  std::optional<StoreNotice> CheckOnnxCfgModelFiles(std::vector<ZTModelFileMend>* mended = nullptr) const {
    return SeedOnnxFamily("models", LocalSuperResolutionModelFileFolder("onnx"), true, mended);
  }
  // The same for the ONNX frame-interpolation family, from the bundle's "interpolation" folder.
  std::optional<StoreNotice> CheckInterpolationOnnxModelFiles(std::vector<ZTModelFileMend>* mended = nullptr) const {
    return SeedOnnxFamily("interpolation", LocalInterpolationModelFileFolder("onnx"), true, mended);
  }
  // The files of a seeded store folder that hold a release the store was given (see above), by
  // its catalogue and the bundle's "models" object of that family (null: none); empty for a
  // folder without a readable catalogue. Their size says nothing against them.
  static std::set<std::string> FilesGivenToStore(const std::string& folder, const rapidjson::Value* bundledModels);
  // Whether something is where a seeded store folder's catalogue belongs and cannot be read as one
  // (damaged, a folder, a pipe): the seeding keeps it aside. False for a missing catalogue.
  static bool IsStoreCatalogueUnreadable(const std::string& folder);

  // A regular file larger than 1,048,576 bytes.
  static bool IsModelFilePresent(const std::string& path);
  // The update information of the bundle's family whose packages are in bundleFolder (under the
  // bundle's resource folder: "models", "interpolation"); null when it cannot be read.
  static std::shared_ptr<rapidjson::Document> BundleUpdateInformation(const std::string& bundleFolder);
  // Writes directly, replacing what is there.
  static bool SyncWriteToFile(const std::vector<uint8_t>& data, const std::string& path);

 private:
  ZTModelHelper() = default;
  // bundleFolder: under the bundle's resource folder; destination: the family's store folder.
  std::optional<StoreNotice> SeedOnnxFamily(const std::string& bundleFolder, const std::string& destination,
                                            bool copyModelFiles, std::vector<ZTModelFileMend>* mended) const;

  // Guards conf_.
  mutable std::mutex mutex_;
  std::weak_ptr<AppConfWrapper> conf_;
};
