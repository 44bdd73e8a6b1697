/*
 * Loads five model catalogues with their checksum and size tables and the download servers, and
 * answers which models are on disk, which packages are unusable and where a model can be fetched.
 * ZTModelData builds one ZTModelFileCfg per catalogue and shares one ZTServUrlList among them.
 * _checkPackageKeys marks unusable packages in a map under mutex_ and the presence queries consult
 * it, so their answers can change after a check. The last part fetches promotion data, falls back
 * to the copy kept in the user defaults and announces the result on the main thread.
 */
#include "model_mgr/ZTModelData.h"

#include <sys/stat.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "Base/BVException.h"
#include "Base/LogSink.h"
#include "ModelPackage/ResourcePackage.h"
#include "fs/ApplicationFolders.h"
#include "fs/FileSystem.h"
#include "model_mgr/CocoaModelKey.h"
#include "model_mgr/ZTModelHelper.h"
#include "model_mgr/ZTModelPackageJudge.h"
#include "model_mgr/ZTPromotion.h"
#include "model_mgr/ZTUpdateInformation.h"
#include "Base/CConfigurations.h"
#include "Utilities/ZTMainQueue.h"
#include "Utilities/ZTUserDefaults.h"

namespace {

std::string Lower(std::string text) {
  // std::tolower is undefined for negative values, which a plain char can hold for non-ASCII
  // bytes, hence the cast to unsigned char first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A name that stays inside its folder.
bool IsPlainName(const std::string& name) {
  // A slash would lead into another folder, and a NUL would end the path early in the system
  // calls.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// The result points into the document, so it is valid only while the caller's document lives. Null
// covers no document, a root that is not an object and an absent member alike.
const rapidjson::Value* Member(const std::shared_ptr<rapidjson::Document>& doc, const char* name) {
  if (!doc || !doc->IsObject()) return nullptr;
  auto it = doc->FindMember(name);
  return it == doc->MemberEnd() ? nullptr : &it->value;
}

std::vector<std::string> Strings(const rapidjson::Value* array) {
  std::vector<std::string> out;
  if (!array || !array->IsArray()) return out;
  // An element that is not a string becomes "" instead of being skipped, because callers read by
  // position: ["a", 5, "b"] gives "a", "", "b".
  for (auto& v : array->GetArray()) out.push_back(v.IsString() ? v.GetString() : "");
  return out;
}

const char* ServerPath(int32_t userType) {
  switch (userType) {
    case kZTUserTypeSROnnx: return "/video_super_resolution/onnx/";
    case kZTUserTypeSRCoreML: return "/video_super_resolution/coreml/";
    case kZTUserTypeIPOnnx: return "/video_interpolation/onnx/";
    case kZTUserTypeIPCoreML: return "/video_interpolation/coreml/";
    // The HDR catalogue lands here, as its type has no server folder; its models therefore get no
    // remote address.
    default: return nullptr;
  }
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& data) {
  if (!ZTIsRegularFile(path)) return false;
  std::ifstream in(path, std::ios::binary);
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // On false the vector may still hold part of the file, so callers must test the result before
  // using the data.
  return !in.bad();
}

}  // namespace

std::shared_ptr<ZTServUrlList> ZTServUrlList::initWithData(const std::vector<uint8_t>* data, const Random& random) {
  auto doc = ZTModelHelper::dictFromData(data);
  const rapidjson::Value* models = Member(doc, "models");
  // Null means the file lacks a usable "urls" array. An empty array still gives a list, one with
  // no servers, which hasServURLs tells apart.
  if (!models || !models->IsObject() || !models->HasMember("urls") || !(*models)["urls"].IsArray()) return nullptr;
  std::vector<std::string> pool;
  for (auto& v : (*models)["urls"].GetArray())
    if (v.IsString()) pool.push_back(v.GetString());
  auto list = std::make_shared<ZTServUrlList>();
  // One order per run: servers share the load, and every later use keeps it.
  while (!pool.empty()) {
    // Draws without replacement. With a, b, c and random values 4 then 3, 4 % 3 = 1 takes b, 3 % 2
    // = 1 takes c, and a follows without another draw.
    size_t index = pool.size() == 1 ? 0 : random() % pool.size();
    list->remoteServList.push_back(pool[index]);
    pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(index));
  }
  if (const rapidjson::Value* version = Member(doc, "curversionNum"); version && version->IsString())
    list->currentVersion = version->GetString();
  return list;
}

std::shared_ptr<ZTServUrlList> ZTServUrlList::initWithPath(const std::string& path, const Random& random) {
  std::vector<uint8_t> data;
  if (!ReadFile(path, data)) return nullptr;
  return initWithData(&data, random);
}

// ---------------------------------------------------------------------------------------------

std::shared_ptr<ZTModelFileCfg> ZTModelFileCfg::initWithPath(const std::string& path) {
  auto doc = ZTModelHelper::dictFromFile(path);
  if (!doc) return nullptr;
  auto cfg = std::make_shared<ZTModelFileCfg>();
  cfg->cfgFilePath = path;
  cfg->jsonObject = doc;
  return cfg;
}

// A catalogue made from bytes has no cfgFilePath, so _getCurrModelJsonFile does not build a handle
// for it.
std::shared_ptr<ZTModelFileCfg> ZTModelFileCfg::initWithData(const std::vector<uint8_t>& data) {
  auto doc = ZTModelHelper::dictFromData(&data);
  if (!doc) return nullptr;
  auto cfg = std::make_shared<ZTModelFileCfg>();
  cfg->jsonObject = doc;
  return cfg;
}

std::vector<std::string> ZTModelFileCfg::allKeys() const {
  std::vector<std::string> keys;
  const rapidjson::Value* models = Member(jsonObject, "models");
  if (!models || !models->IsObject()) return keys;
  for (auto it = models->MemberBegin(); it != models->MemberEnd(); ++it) keys.push_back(it->name.GetString());
  return keys;
}

bool ZTModelFileCfg::hasServURLs() const { return servList && !servList->remoteServList.empty(); }

std::string ZTModelFileCfg::_getModelFileName(const std::string& key) const {
  const rapidjson::Value* models = Member(jsonObject, "models");
  if (!models || !models->IsObject()) return "";
  auto it = models->FindMember(key.c_str());
  if (it == models->MemberEnd()) return "";
  std::vector<std::string> entry = Strings(&it->value);
  // An entry is an array whose first element is the file name. Fewer than two elements, a value
  // that is not an array or a name that could leave the folder counts as no file.
  if (entry.size() < 2 || !IsPlainName(entry[0])) return "";
  return entry[0];
}

std::string ZTModelFileCfg::_getLocalModelFile(const std::string& key) const {
  std::string name = _getModelFileName(key);
  // The empty name is passed on as an empty path; otherwise the result would be the folder itself,
  // which exists and could be mistaken for a model.
  return name.empty() ? "" : dstMoldelFolder + "/" + name;
}

bool ZTModelFileCfg::_isPresent(const std::string& key, const std::string& path) const {
  if (path.empty()) return false;
  if (ZTModelHelper::IsModelFilePresent(path)) return true;
  // The size floor stands in for a size to compare; the shipped analytic models are smaller than
  // it, and one of exactly the listed size is as whole as the floor would have it.
  std::optional<uint64_t> expected = _getFileSize(key);
  std::error_code ec;
  // For example, a listed size of "1388" is hexadecimal for 5000, so a regular file of exactly
  // 5000 bytes counts as present even below the floor. A listed size of 0 is refused, so an empty
  // file cannot pass, and a failed file_size is caught by ec.
  return expected && *expected > 0 && ZTIsRegularFile(path) && std::filesystem::file_size(path, ec) == *expected && !ec;
}

namespace {

// What tells one file under a name from the next: its own (a link's, not its target's) change
// time, size and inode. Zero for nothing there.
std::string IdentityOf(const std::string& path) {
  struct stat st {};
  // The empty string differs from any identity built below, so a mark also lapses once its file
  // has been deleted.
  if (::lstat(path.c_str(), &st) != 0) return std::string();
  return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

ZTModelFileProblem ProblemOf(const ZTPackageVerdict& verdict) {
  using Fault = ZTPackageVerdict::Fault;
  // There is no default label, so a compiler that checks enum switches can point out a fault added
  // later without a mapping.
  switch (verdict.fault) {
    case Fault::kNoPackage: return ZTModelFileProblem::kDamaged;
    case Fault::kDamagedInside: return ZTModelFileProblem::kDamagedInside;
    case Fault::kOtherKey: return ZTModelFileProblem::kUnopenable;
    case Fault::kNotAFile: return ZTModelFileProblem::kNotAFile;
    case Fault::kMissing: return ZTModelFileProblem::kMissing;
    case Fault::kNone: break;
  }
  return ZTModelFileProblem::kNone;
}

}  // namespace

// Gives the problem recorded for the path, or nothing when there is no mark or the file has
// changed since. An outdated mark stays in the map and is merely ignored. The method takes mutex_,
// which is not recursive, so it must not be called with that lock held.
std::optional<ZTModelFileProblem> ZTModelFileCfg::_markOf(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto unusable = unusablePackages.find(path);
  if (unusable == unusablePackages.end()) return std::nullopt;
  // A package put there since (downloaded or set up again) is another file.
  if (IdentityOf(path) != unusable->second.changed) return std::nullopt;
  return unusable->second.problem;
}

bool ZTModelFileCfg::_isLocalModelFileExist(const std::string& key) const {
  std::string path = _getLocalModelFile(key);
  // Both conditions matter: a package of the right size that was found unusable still answers
  // false.
  return _isPresent(key, path) && !_markOf(path);
}

ZTModelFileProblem ZTModelFileCfg::_localModelFileProblem(const std::string& key) const {
  std::string path = _getLocalModelFile(key);
  // A file the judge found unusable is there, whatever its size: it is not missing.
  if (std::optional<ZTModelFileProblem> mark = path.empty() ? std::nullopt : _markOf(path)) return *mark;
  if (!_isPresent(key, path)) {
    std::error_code ec;
    // symlink_status does not follow links, so a link that fails the presence test is kNotAFile,
    // as is a folder. A regular file that is too small and not of the listed size is kMissing, the
    // same as no file.
    const auto type = path.empty() ? std::filesystem::file_type::not_found : std::filesystem::symlink_status(path, ec).type();
    return type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::regular
               ? ZTModelFileProblem::kMissing
               : ZTModelFileProblem::kNotAFile;
  }
  // Asked a second time because a check on another thread may have marked the file since the first
  // look.
  return _markOf(path).value_or(ZTModelFileProblem::kNone);
}

// Judges the packages that exist on disk, records each unusable one with its current identity and
// returns those found in this run. The marks are what make _isLocalModelFileExist refuse a
// package, so before the first run it goes by presence alone. Null keys are passed on to the
// judge.
std::vector<ZTUnusablePackage> ZTModelFileCfg::_checkPackageKeys(const PackageWrapKeys* keys) {
  std::vector<ZTUnusablePackage> marked;
  std::set<std::string> seen;
  // A release the seeded store was given is its own: what the packer recorded of the bundle's
  // says nothing of it, and only its whole unpack judges it.
  const rapidjson::Value* models = nullptr;
  if (jsonObject && jsonObject->IsObject()) {
    auto found = jsonObject->FindMember("models");
    if (found != jsonObject->MemberEnd()) models = &found->value;
  }
  const std::set<std::string> given = ZTModelHelper::FilesGivenToStore(dstMoldelFolder, models);
  for (const std::string& key : allKeys()) {
    const std::string path = _getLocalModelFile(key);
    std::error_code ec;
    // Several keys may name one package. It is judged once and reported under the first key, while
    // the mark, being stored by path, holds for all of them.
    if (path.empty() || !seen.insert(path).second) continue;
    // An absent file gets no mark, since _localModelFileProblem already reports it as missing.
    // Links and folders go on to the judge.
    if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found) continue;
    const std::optional<ZTPackageRecord> record =
        given.count(FileNameCocoa(path)) ? std::nullopt : ZTPackageRecordOf(md5Object.get(), key);
    const ZTPackageVerdict verdict = ZTJudgeModelPackage(path, keys, record);
    if (verdict.whole()) continue;
    const ZTModelFileProblem problem = ProblemOf(verdict);
    LogPrint(LOG_INFO, "./model_mgr", __LINE__, "find diff model file:%s", FileNameCocoa(path).c_str());
    LogPrint(LOG_WARN, "./model_mgr", __LINE__, "model file %s is not a whole package (%d): %s", path.c_str(),
             static_cast<int>(verdict.fault), verdict.detail.c_str());
    {
      // Locked for the map write alone; judging a package happens outside the lock, so presence
      // queries on other threads do not wait for it.
      std::lock_guard<std::mutex> lock(mutex_);
      unusablePackages[path] = {IdentityOf(path), problem};
    }
    marked.push_back({userType, key, problem, FileNameCocoa(path), path});
  }
  return marked;
}

// Joins the server root, the folder for the user type, the catalogue's file name and ".brp". A
// root ending in a slash meets the folder's leading slash, and the loop below removes the double.
// Empty when the root, the server folder or the file name is missing.
std::string ZTModelFileCfg::_getRemoteModelFile(const std::string& key, const std::string& root) const {
  const char* serverPath = ServerPath(userType);
  if (root.empty() || !serverPath) return "";
  std::string name = _getModelFileName(key);
  if (name.empty()) return "";
  std::string url = root + serverPath;
  // The scheme's "//" (within the first 8 characters) stays; any later doubled slash goes.
  for (size_t pos; (pos = url.find("//", 8)) != std::string::npos;) url.erase(pos, 1);
  return url + name + ".brp";
}

std::string ZTModelFileCfg::_getRemoteModelFile(const std::string& key) const {
  return servList ? _getRemoteModelFile(key, servList->getServURL()) : "";
}

// An entry of the update table is an array with the checksum first and the size, as hexadecimal
// text, second. An unlisted key gives "".
std::string ZTModelFileCfg::_getFileMd5(const std::string& key) const {
  const rapidjson::Value* entry = Member(md5Object, key.c_str());
  std::vector<std::string> values = Strings(entry);
  return values.empty() ? "" : values[0];
}

std::optional<uint64_t> ZTModelFileCfg::_getFileSize(const std::string& key) const {
  std::vector<std::string> values = Strings(Member(md5Object, key.c_str()));
  if (values.size() < 2 || values[1].empty()) return std::nullopt;
  try {
    size_t used = 0;
    // Base 16: "1f4" gives 500. Text that does not start with a number, or one too large for the
    // type, throws and ends in the catch, so the caller sees an unknown size instead of an
    // exception.
    uint64_t size = std::stoull(values[1], &used, 16);
    if (used == 0) return std::nullopt;
    return size;
  } catch (...) {
    return std::nullopt;
  }
}

bool ZTModelFileCfg::_isCanUseLocalModels() const {
  std::vector<std::string> keys = allKeys();
  if (userType == kZTUserTypeSROnnx || userType == kZTUserTypeSRCoreML) {
    if (keys.empty()) return false;
    // Not every listed model is needed here: for each of the six prefixes, one local model whose
    // key starts with it is enough. If only "moreDetail_x4" has none, the whole answer is false.
    for (const char* prefix :
         {"smooth_x1", "smooth_x2", "smooth_x4", "moreDetail_x1", "moreDetail_x2", "moreDetail_x4"}) {
      bool found = std::any_of(keys.begin(), keys.end(), [&](const std::string& key) {
        return key.rfind(prefix, 0) == 0 && _isLocalModelFileExist(key);
      });
      if (!found) return false;
    }
    return true;
  }
  // The other types need every listed model. For a catalogue without keys all_of answers true,
  // unlike the branch above.
  return std::all_of(keys.begin(), keys.end(), [&](const std::string& key) { return _isLocalModelFileExist(key); });
}

bool ZTModelFileCfg::_hasV2ModelAtLocal() const {
  // The key is lowered first, so "-V2" matches as well as "-v2", anywhere in the key.
  for (const std::string& key : allKeys())
    if (Lower(key).find("-v2") != std::string::npos && _isLocalModelFileExist(key)) return true;
  return false;
}

void ZTModelFileCfg::_rmAllV2ModelAtLocal() const {
  for (const std::string& key : allKeys()) {
    if (Lower(key).find("-v2") == std::string::npos) continue;
    std::string path = _getLocalModelFile(key);
    std::error_code ec;
    // An entry without a plain file name has an empty path and is skipped. As names cannot hold a
    // slash or be "..", remove_all below works on an entry directly inside the model folder, not
    // on the folder itself.
    if (path.empty() || !std::filesystem::exists(path, ec)) continue;
    // The error_code form does not throw on a file system error, so one that cannot be removed is
    // logged and the loop goes on. Models already opened through the catalogue stay in memory.
    std::filesystem::remove_all(path, ec);
    if (ec) LogPrint(LOG_INFO, "./model_mgr", __LINE__, "rmv2 error: %s", ec.message().c_str());
  }
}

void ZTModelFileCfg::_loadMD5File(const std::vector<uint8_t>* data) {
  if (!data) return;
  // Replaces the previous table even when the bytes do not parse into one; checksums and sizes
  // then read as unknown. A null pointer, by contrast, leaves the old table in place.
  md5Object = ZTModelHelper::dictFromData(data);
}

void ZTModelFileCfg::_loadMD5FileFromLoad(const std::string& fileName) {
  std::vector<uint8_t> data;
  // The table is looked for beside the catalogue, so cfgFilePath must be set first. A file that
  // cannot be read leaves md5Object as it was.
  if (!ReadFile(ParentFolderOf(cfgFilePath) + "/" + fileName, data)) return;
  _loadMD5File(&data);
}

std::shared_ptr<CocoaModelInfoJsonFile> ZTModelFileCfg::_getCurrModelJsonFile() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Built on first use and then shared. The handle keeps the folder it was given, so
  // dstMoldelFolder must be set before the first call. A null from Create is not remembered, and
  // the next call tries again.
  if (!currModelJsonFile && !cfgFilePath.empty())
    currModelJsonFile = CocoaModelInfoJsonFile::Create(cfgFilePath, dstMoldelFolder);
  return currModelJsonFile;
}

// ---------------------------------------------------------------------------------------------

ZTModelData& ZTModelData::inst() {
  // Built on the first call, which C++ makes safe across threads. That call also pays for creating
  // the folders and reading the configuration files.
  static ZTModelData data(BundlePath(), [] {
    static std::random_device device;
    return static_cast<uint32_t>(device());
  });
  return data;
}

ZTModelData::ZTModelData(const std::string& bundle, const ZTServUrlList::Random& random) {
  using H = ZTModelHelper;
  // The root folder comes first in the list, ahead of the more specific ones.
  for (const std::string& folder :
       {H::LocalRootFolder(), H::LocalSuperResolutionFolder(), H::LocalInterpolationModelFileFolder("onnx"),
        H::LocalInterpolationModelFileFolder("coreml"), H::LocalSuperResolutionModelFileFolder("onnx"),
        H::LocalSuperResolutionModelFileFolder("coreml")})
    H::CreateFolder(folder);

  std::string config = bundle + "/config/";
  // Must come before the load calls below, because each catalogue copies this pointer. It may be
  // null, and then no remote addresses are formed.
  servList = ZTServUrlList::initWithPath(config + "serv_config.json", random);
  auto load = [&](const std::string& path, const char* updateInfo, int32_t type, const std::string& folder) {
    auto cfg = ZTModelFileCfg::initWithPath(path);
    // A missing catalogue leaves its member null and start-up goes on; the query methods that take
    // a catalogue pointer test it for that reason.
    if (!cfg) {
      LogPrint(LOG_INFO, "./model_mgr", __LINE__, "no model catalogue at %s", path.c_str());
      return cfg;
    }
    // Relies on cfgFilePath, which initWithPath has just set; the update table is found through
    // it.
    cfg->_loadMD5FileFromLoad(updateInfo);
    cfg->userType = type;
    cfg->dstMoldelFolder = folder;
    cfg->servList = servList;
    return cfg;
  };
  superresolutionOnnxCfg = load(config + "sr_onnx_config.json", "sr_onnx_updateinfo.json", kZTUserTypeSROnnx,
                                H::LocalSuperResolutionModelFileFolder("onnx"));
  superresolutionCMLCfg = load(config + "sr_cml_config.json", "sr_cml_updateinfo.json", kZTUserTypeSRCoreML,
                               H::LocalSuperResolutionModelFileFolder("coreml"));
  interpolationCMLCfg = load(config + "ip_cml_config.json", "ip_cml_updateinfo.json", kZTUserTypeIPCoreML,
                             H::LocalInterpolationModelFileFolder("coreml"));
  interpolationOnnxCfg = load(config + "ip_onnx_config.json", "ip_onnx_updateinfo.json", kZTUserTypeIPOnnx,
                              H::LocalInterpolationModelFileFolder("onnx"));
  std::string hdrFolder = bundle + "/model/InverseToneMapping";
  // Unlike the other four, this catalogue has its models in the bundle, in the same folder as the
  // catalogue itself.
  hdrOnnxCfg = load(hdrFolder + "/config.json", "updateinfo.json", kZTUserTypeHDROnnx, hdrFolder);
}

std::vector<ZTUnusablePackage> ZTModelData::checkPackageKeys() {
  std::optional<PackageWrapKeys> keys;
  try {
    keys = LoadPackageWrapKeys(PackageKeyFilePath());
  } catch (const BVException& e) {
    // A missing key does not stop the check: the packages are still judged, with null passed for
    // the keys.
    LogPrint(LOG_WARN, "./model_mgr", __LINE__, "no package key: %s", e.what());
  }
  std::vector<ZTUnusablePackage> unusable;
  for (const auto& cfg : {superresolutionOnnxCfg, superresolutionCMLCfg, interpolationOnnxCfg, interpolationCMLCfg, hdrOnnxCfg}) {
    if (!cfg) continue;
    std::vector<ZTUnusablePackage> marked = cfg->_checkPackageKeys(keys ? &*keys : nullptr);
    unusable.insert(unusable.end(), marked.begin(), marked.end());
  }
  return unusable;
}

std::shared_ptr<CocoaModelInfoJsonFile> ZTModelData::getCurrModelJsonFile(ZTModelFileCfg* cfg) const {
  return cfg ? cfg->_getCurrModelJsonFile() : nullptr;
}

bool ZTModelData::isLocalModelFileExist(ZTModelFileCfg* cfg, const std::string& key) const {
  return cfg && cfg->_isLocalModelFileExist(key);
}

std::string ZTModelData::getLocalModelFile(ZTModelFileCfg* cfg, const std::string& key) const {
  return cfg ? cfg->_getLocalModelFile(key) : "";
}

std::string ZTModelData::getRemoteModelFile(ZTModelFileCfg* cfg, const std::string& key) const {
  return cfg ? cfg->_getRemoteModelFile(key) : "";
}

std::vector<std::string> ZTModelData::getRemoteModelFiles(ZTModelFileCfg* cfg, const std::string& key) const {
  std::vector<std::string> urls;
  if (cfg && servList) {
    // One address per server, in the order drawn when the list was loaded, so a caller can go on
    // to the next when one fails.
    for (const std::string& root : servList->remoteServList) {
      std::string url = cfg->_getRemoteModelFile(key, root);
      if (!url.empty()) urls.push_back(url);
    }
  }
  if (urls.empty()) LogPrint(LOG_INFO, "./model_mgr", __LINE__, "could not find model file download link.");
  return urls;
}

std::string ZTModelData::getModelFileMD5(ZTModelFileCfg* cfg, const std::string& key) const {
  return cfg ? cfg->_getFileMd5(key) : "";
}

// ---------------------------------------------------------------------------------------------

std::shared_ptr<ZTPromotion> ZTModelData::promotionInfo() const {
  std::lock_guard<std::mutex> lock(promotionMutex_);
  // Returns a shared pointer copied under the lock, so a reader keeps its promotion alive even if
  // the background check replaces it meanwhile.
  return promotionInfo_;
}

void ZTModelData::setPromotionInfo(std::shared_ptr<ZTPromotion> promotion) {
  std::lock_guard<std::mutex> lock(promotionMutex_);
  promotionInfo_ = std::move(promotion);
}

// Does its work on the calling thread, network fetches included, so it must not be called on the
// main thread. The cancel flag is borrowed and has to outlive the call.
void ZTModelData::CheckPromotionInBackground(const std::string& version, const std::atomic<bool>* cancel) {
  ZTUserDefaults defaults;
  inst().checkPromotion(version, defaults, ZTPreferredLanguage(), cancel);
}

void ZTModelData::checkPromotion(const std::string& version, CConfigurations& userDefaults,
                                 const std::string& language, const std::atomic<bool>* cancel) {
  const std::vector<std::string> roots = servList ? servList->remoteServList : std::vector<std::string>();
  // Made once and passed to the address lookup and to each download, so the servers tried share
  // one set of limits and one cancel flag.
  const ZTFetchLimits limits = ZTFetchLimits::Within(std::chrono::seconds(60), cancel);
  std::optional<std::vector<std::string>> addresses = ZTFetchPromotionInfoFrom(
      ZTUpdateInfoAddresses(roots, userDefaults.GetString(kZTUpdateInfoURLKey, "")), language, limits);
  // No result from the lookup ends the check here, without the kept copy. An empty list of
  // addresses does go on to it.
  if (!addresses) return;
  auto announce = [this](std::shared_ptr<ZTPromotion> promotion) {
    // Stored before the notification is posted, so a receiver that asks promotionInfo finds the
    // new promotion.
    setPromotionInfo(std::move(promotion));
    ZTPostNotificationOnMainThread(QString::fromLatin1(kZTPromotionDataPreparedNotification), QVariant(), {});
  };
  for (const std::string& address : *addresses) {
    std::optional<std::vector<uint8_t>> data = ZTFetchWithin(address, limits);
    if (!data) continue;
    std::shared_ptr<ZTPromotion> promotion = ZTPromotion::initWithData(*data, version);
    // Encoded and saved before announce, which moves the pointer away. The saved text is what a
    // later check uses when no address can be reached.
    userDefaults.SetString(kZTPromotionLocalFile, promotion->encode());
    userDefaults.Save();
    announce(std::move(promotion));
    return;
  }
  // Reached when none of the addresses gave data. An empty string means no promotion has been
  // kept, and one that does not decode is not announced, so the current promotion stays as it was.
  const std::string archive = userDefaults.GetString(kZTPromotionLocalFile, "");
  if (archive.empty()) return;
  if (std::shared_ptr<ZTPromotion> kept = ZTPromotion::decode(archive)) announce(std::move(kept));
}
