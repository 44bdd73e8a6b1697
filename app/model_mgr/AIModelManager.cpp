/*
 * Takes the model families' settings and catalogues from the model data, registers them with the
 * inference engine, and turns the state of the files on disk into answers and sentences for the
 * interface. The start-up goes through loadInBackgroud: shipped files are mended first, then the
 * packages are judged, the catalogues registered and the platform chosen. Later lookups go from a
 * model type to its family's configuration, from there to its catalogue, and then to the files.
 * The family pointers and the settings wrapper are shared under mutex_, the advice of the last
 * mend under a mutex of its own. The free functions at the end word the problems and let a
 * replaced answer stand in for the manager's.
 */
#include "model_mgr/AIModelManager.h"

#include <QStringList>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <map>
#include <optional>

#include "Base/CConfigurations.h"
#include "Base/LogSink.h"
#include "Base/StoreNotice.h"
#include "EnhanceTask/CZentiqData.h"
#include "Utilities/ZTAssets.h"
#include "Utilities/ZTMainQueue.h"
#include "Utilities/ZTUtilities.h"
#include "common/ImageAI/IImageAI.h"
#include "common/ImageAI/ImageAI.h"
#include "common/ImageAI/ImageAIModelInfo.h"
#include "model_mgr/AppConfWrapper.h"
#include "model_mgr/CocoaModelKey.h"
#include "model_mgr/MacModelFile.h"
#include "model_mgr/ZTModelData.h"
#include "model_mgr/ZTModelHelper.h"

namespace {

// The advice of the last start's mend, by model type, for the files it could not put back.
std::mutex& MendAdviceMutex() {
  // Built at the first call, so no order of static initialization across translation units
  // matters. Whoever touches MendAdvice() holds this mutex for as long as the reference is in use.
  static std::mutex mutex;
  return mutex;
}
// Keyed by model type, at most one advice each. The start-up writes it and the interface reads it,
// hence the mutex above.
std::map<int64_t, QString>& MendAdvice() {
  static std::map<int64_t, QString> advice;
  return advice;
}

}  // namespace

namespace {

std::string Lower(std::string text) {
  // The cast to unsigned char comes first because std::tolower is undefined for negative values,
  // which a plain char above 127 can be.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

uint64_t PhysicalMemoryBytes() {
  // Asked of the system once and then kept.
  static const uint64_t bytes = [] {
    long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    // sysconf answers -1 when it does not know a value, and then the total is 0. Both factors are
    // widened to 64 bits before multiplying: 4194304 pages of 4096 bytes give 17179869184, which
    // is 16 GiB.
    return pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
  }();
  return bytes;
}

// The model type of a family's configuration (kZTUserType...).
int64_t ModelTypeOfFamily(int32_t userType) {
  // The ONNX and Core ML families of one feature give the same type, since the user is told of the
  // feature and not of the runtime. A family not listed gives 0.
  switch (userType) {
    case kZTUserTypeSROnnx:
    case kZTUserTypeSRCoreML: return kZTModelTypeSuperResolution;
    case kZTUserTypeIPOnnx:
    case kZTUserTypeIPCoreML: return kZTModelTypeInterpolation;
    case kZTUserTypeHDROnnx: return kZTModelTypeHDR;
    default: return 0;
  }
}

}  // namespace

AIModelManager& AIModelManager::ins() {
  static AIModelManager manager(ZTModelData::inst(), ImageAI::Instance());
  return manager;
}

// Both are kept as references, so they must outlive the manager. Passing them in lets a manager be
// built on other data or another engine than the shared ones ins() uses.
AIModelManager::AIModelManager(ZTModelData& data, IImageAI& engine) : data_(data), engine_(engine) {}

// Only a weak pointer is kept: the caller stays the owner, and the manager does not prolong the
// settings' life.
void AIModelManager::setDataWrapper(const std::shared_ptr<AppConfWrapper>& conf) {
  std::lock_guard<std::mutex> lock(mutex_);
  conf_ = conf;
}

// Null before setDataWrapper and again once the owner has let go, so callers test the result. The
// shared pointer it returns keeps the settings alive while the caller uses them.
std::shared_ptr<AppConfWrapper> AIModelManager::Conf() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return conf_.lock();
}

// The order matters. Mending runs before checkPackageKeys, so a package that can be put back is
// not judged, reported and withheld as unusable. The platform is set last, once the engine has its
// libraries and catalogues.
void AIModelManager::loadInBackgroud(int scheme) {
  ZTModelHelper& helper = ZTModelHelper::defaultHelper();
  helper.setDataWrapper(Conf());
  helper.RemoveAppTempFolder();
  helper.CleanupRemoteServCache();
  // The models that ship with the application are packages in the bundle: copied into the store
  // once, they count as present like downloaded ones.
  const struct {
    // A pointer to the helper's member function, so that both families go through one loop. Each
    // call adds what it mended to the vector and returns a notice when the store's catalogue was
    // unreadable.
    std::optional<StoreNotice> (ZTModelHelper::*seed)(std::vector<ZTModelFileMend>*) const;
    int64_t type;
  } families[] = {{&ZTModelHelper::CheckOnnxCfgModelFiles, kZTModelTypeSuperResolution},
                  {&ZTModelHelper::CheckInterpolationOnnxModelFiles, kZTModelTypeInterpolation}};
  QStringList mendedText;
  // One file that could not be put back turns this false for the whole start and so changes the
  // title of the single notice.
  bool allInPlace = true;
  std::set<std::string> told;
  std::map<int64_t, QString> advice;
  for (const auto& family : families) {
    std::vector<ZTModelFileMend> mended;
    // A store catalogue that could not be read was kept aside: the user is told as of any store.
    std::optional<StoreNotice> unread = (helper.*family.seed)(&mended);
    for (const ZTModelFileMend& mend : mended) {
      mendedText << ZTModelMendText(family.type, mend);
      // An empty error means the file is in place again.
      allInPlace = allInPlace && mend.error.empty();
      // Successful and failed mends alike are noted, so checkPackageKeys does not raise a second
      // alert for the same path.
      told.insert(mend.path);
      // What the window says later of such a model gives the same advice.
      if (!mend.error.empty() && !advice.count(family.type)) advice[family.type] = ZTModelMendAdvice(mend);
    }
    // The notice is handed over by move, and without an application instance it is dropped. The
    // mends of this family were already collected above.
    if (!unread) continue;
    if (std::shared_ptr<CZentiqData> app = CZentiqData::GetInstance()) app->AddStoreNotice(std::move(*unread));
  }
  {
    // The map is replaced as a whole, so nothing from an earlier run lingers for a type that is
    // fine now. The lock is held for this swap only, not during the slow file work.
    std::lock_guard<std::mutex> lock(MendAdviceMutex());
    MendAdvice() = std::move(advice);
  }
  if (!mendedText.isEmpty()) {
    // This runs on the start-up thread while notices belong to the main one. The text is captured
    // by value because the locals are gone by the time the block runs.
    ZTDispatchMainAsync([allInPlace, text = mendedText.join(QLatin1Char(' '))] {
      ZTShowNotice(allInPlace ? ZTLocalizedString("Zentiq put back AI models that could not be used.")
                              : ZTLocalizedString("Some AI models could not be put back."),
                   text);
    });
  }
  checkPackageKeys(told);
  initAIModelFileManager();
  switchAIModelScheme(scheme);
}

// Returns the count of all unusable packages, including those in told, while the notice names only
// the others. With three unusable and one told of, it returns 3 and the notice names two.
int AIModelManager::checkPackageKeys(const std::set<std::string>& told) {
  // Packages that are damaged or made with another installation's key would count as ready and
  // fail only when a preview or a task loads them.
  const std::vector<ZTUnusablePackage> unusable = data_.checkPackageKeys();
  if (unusable.empty()) return 0;
  // The damaged files first, then those of another installation's key.
  QStringList sentences, otherKeys;
  for (const ZTUnusablePackage& package : unusable) {
    // One alert a file, with one advice: the mend's, when it told of it.
    if (told.count(package.path)) continue;
    // Packages carry a family's user type, while the texts are worded by model type.
    const int64_t type = ModelTypeOfFamily(package.userType);
    if (package.problem == ZTModelFileProblem::kUnopenable) {
      otherKeys << ZTLocalizedString("%1 was set up for another installation: it cannot be opened with this "
                                     "installation's key.")
                       .arg(ZTModelFileNamed(type, package.file));
    } else {
      sentences << ZTModelFileProblemText(type, package.file, package.problem);
    }
  }
  LogPrint(LOG_ERR, "./model_mgr", __LINE__, "%d model packages are damaged, %d do not open with this installation's key",
           int(sentences.size()), int(otherKeys.size()));
  sentences << otherKeys;
  // Every unusable file was already told of by the mend: no second notice, but the count still
  // goes back to the caller.
  if (sentences.isEmpty()) return int(unusable.size());
  // The choice between plural and singular relies on each file having added exactly one sentence
  // so far, so it has to come before the general advice is appended.
  sentences << (sentences.size() > 1 ? ZTLocalizedString("They are not offered.") : ZTLocalizedString("It is not offered."));
  // The set-up packs again every package that is not as it was packed; it runs with Zentiq closed.
  sentences << ZTLocalizedString("Quit Zentiq, then set them up again and start it (scripts/run does both).");
  ZTDispatchMainAsync([text = sentences.join(QLatin1Char(' '))] {
    ZTShowNotice(ZTLocalizedString("The AI models need to be set up again."), text);
  });
  return int(unusable.size());
}

// The engine is returned whether or not the registration worked; a failure shows only in the log
// and in the engine's missing categories.
IImageAI& AIModelManager::initAIModelFileManager() {
  _InitAIImage();
  return engine_;
}

// Returns true when at least one family was registered without an exception. Families without a
// usable catalogue are skipped one by one, so a broken one does not take the others with it.
bool AIModelManager::_InitAIImage() {
  {
    // The lock covers just the copying of the pointers. The rest of the method works on data_
    // directly, so mutex_ is not held while the engine loads libraries.
    std::lock_guard<std::mutex> lock(mutex_);
    superResCmlModelCfg = data_.superresolutionCMLCfg;
    interpolationCmlModelCfg = data_.interpolationCMLCfg;
    superResOnnxModelCfg = data_.superresolutionOnnxCfg;
    interpolationOnnxModelCfg = data_.interpolationOnnxCfg;
    HDROnnxModelCfg = data_.hdrOnnxCfg;
  }
  // One row per family: the engine's category and platform, the configuration to look up, and a
  // name for the log.
  struct Family {
    const char* category;
    ImageAIPlatform platform;
    std::shared_ptr<ZTModelFileCfg> cfg;
    const char* name;
  };
  const Family families[] = {
      {"video_super_resolution", CoreML, data_.superresolutionCMLCfg, "super resolution Core ML"},
      {"video_frame_interpolation", CoreML, data_.interpolationCMLCfg, "interpolation Core ML"},
      {"video_super_resolution", ONNXRuntime, data_.superresolutionOnnxCfg, "super resolution ONNX"},
      {"video_frame_interpolation", ONNXRuntime, data_.interpolationOnnxCfg, "interpolation ONNX"},
      {"InverseToneMapping", ONNXRuntime, data_.hdrOnnxCfg, "HDR ONNX"},
  };
  // Grouped by category first, then platform, so super resolution can hold a Core ML and an ONNX
  // record side by side. HDR has an ONNX row only.
  std::map<std::string, std::map<ImageAIPlatform, ImageAIModelInfo>> infos;
  for (const Family& f : families) {
    // The lookup gives null when the family has no catalogue file loaded; a catalogue without
    // model names is treated the same.
    std::shared_ptr<ModelInfo> catalogue = CatalogueOf(f.cfg);
    if (!catalogue || catalogue->GetModelNames().empty()) {
      // The engine refuses an empty record; the family is simply not offered.
      LogPrint(LOG_WARN, "./model_mgr", __LINE__, "model family %s has no usable catalogue, not registered", f.name);
      continue;
    }
    infos[f.category][f.platform] = ImageAIModelInfo{f.category, f.platform, catalogue};
  }
  try {
    // The libraries are loaded before the catalogues are handed over, and even when there is
    // nothing to register. An exception from either call ends in the handler below and gives
    // false.
    engine_.LoadInferenceLibraries({CoreML, ONNXRuntime});
    if (infos.empty()) {
      LogPrint(LOG_ERR, "./model_mgr", __LINE__, "no model catalogue to register");
      return false;
    }
    engine_.InitModelInfo(infos);
  } catch (const std::exception& e) {
    LogPrint(LOG_ERR, "./model_mgr", __LINE__, "model registration failed: %s", e.what());
    return false;
  }
  return true;
}

int AIModelManager::currentMacDeviceType() const {
  auto conf = Conf();
  // Compared in lower case, so "AllUnits" gives 23 like "allunits". Without settings the mode is
  // empty and falls through to 22.
  std::string mode = conf ? Lower(conf->GetString("AccelerationComputeMode")) : "";
  // The one result for which isUsingCoreML() answers false.
  if (mode == "cpu") return -1;
  if (mode == "allunits") return 23;
  return 22;
}

// The scheme does not influence the platform: it is only stored. The engine gets ONNX Runtime and
// device -1 for every value.
void AIModelManager::switchAIModelScheme(int scheme) {
  ImageAIMemory memory;
  // 0 when the system does not tell its memory size.
  memory.hostTotal = PhysicalMemoryBytes();
  try {
    engine_.SetPriorityPlatform(ONNXRuntime, -1, -1, memory);
  } catch (const std::exception& e) {
    LogPrint(LOG_ERR, "./model_mgr", __LINE__, "preferred platform not set: %s", e.what());
  }
  auto conf = Conf();
  // Both the wrapper and its settings object may be absent; then the choice holds no further than
  // this call.
  if (conf && conf->Settings()) {
    conf->Settings()->SetInt("kCoreMLCurrDevice", scheme);
    conf->Settings()->Save();
  }
}

// The common step of all catalogue lookups. Null means that no catalogue file is loaded for the
// family, and callers answer with an empty list, a fallback text or false.
std::shared_ptr<ModelInfo> AIModelManager::CatalogueOf(const std::shared_ptr<ZTModelFileCfg>& cfg) const {
  auto file = data_.getCurrModelJsonFile(cfg.get());
  return file ? std::shared_ptr<ModelInfo>(file->c_modelJsonFile()) : nullptr;
}

std::shared_ptr<ModelInfo> AIModelManager::superResModelInfo() const {
  return CatalogueOf(currentModelFileOfType(kZTModelTypeSuperResolution, ONNXRuntime));
}

std::shared_ptr<ModelInfo> AIModelManager::interpolationModelInfo() const {
  return CatalogueOf(currentModelFileOfType(kZTModelTypeInterpolation, ONNXRuntime));
}

std::shared_ptr<ModelInfo> AIModelManager::hdrModelInfo() const {
  return CatalogueOf(currentModelFileOfType(kZTModelTypeHDR, ONNXRuntime));
}

// The names must match the categories registered in _InitAIImage letter for letter; another name
// gives null.
std::shared_ptr<ModelInfo> AIModelManager::modelInfoWithCateogry(const std::string& category) const {
  if (category == "video_super_resolution") return superResModelInfo();
  if (category == "video_frame_interpolation") return interpolationModelInfo();
  if (category == "InverseToneMapping") return hdrModelInfo();
  return nullptr;
}

// The platform argument is unnamed because it is ignored. The pointer is copied under the lock, so
// the caller can go on using the family without holding it. Null for an unknown type, and for the
// known ones until start-up has filled the fields.
std::shared_ptr<ZTModelFileCfg> AIModelManager::currentModelFileOfType(int64_t type, int32_t) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // No Core ML here: the ONNX family whatever the acceleration setting says.
  switch (type) {
    case kZTModelTypeSuperResolution: return superResOnnxModelCfg;
    case kZTModelTypeInterpolation: return interpolationOnnxModelCfg;
    case kZTModelTypeHDR: return HDROnnxModelCfg;
    default: return nullptr;
  }
}

bool AIModelManager::modelExistInLocal(const CocoaModelKey& key) const {
  auto cfg = currentModelFileOfType(key.type(), key.platform());
  // Without a configuration for the type the model counts as absent.
  return cfg && data_.isLocalModelFileExist(cfg.get(), key.modelKey());
}

ZTModelFileProblem AIModelManager::modelFileProblem(const CocoaModelKey& key) const {
  auto cfg = currentModelFileOfType(key.type(), key.platform());
  return data_.localModelFileProblem(cfg.get(), key.modelKey());
}

// Checks from the outside in: a known type, its category in the engine, then the family's
// catalogue, server and files. The first decisive step ends it.
bool AIModelManager::isModelTypeInstalled(int64_t type) const {
  const char* category = type == kZTModelTypeSuperResolution ? "video_super_resolution"
                         : type == kZTModelTypeInterpolation ? "video_frame_interpolation"
                         : type == kZTModelTypeHDR           ? "InverseToneMapping"
                                                             : nullptr;
  if (!category) return false;
  const std::vector<std::string> categories = engine_.GetCategories();
  // A family skipped at registration stops here, even if its files are on disk.
  if (std::find(categories.begin(), categories.end(), category) == categories.end()) return false;
  std::shared_ptr<ZTModelFileCfg> cfg = currentModelFileOfType(type, ONNXRuntime);
  std::shared_ptr<ModelInfo> catalogue = CatalogueOf(cfg);
  if (!catalogue) return true;  // registered by someone else: the engine's catalogue is the word
  // With a download server the missing models come when a task asks for them.
  if (cfg->hasServURLs()) return true;
  // One usable model is enough: with three in the catalogue and one on disk, the type counts as
  // installed.
  for (const std::string& name : catalogue->GetModelNames())
    if (data_.isLocalModelFileExist(cfg.get(), name)) return true;
  return false;
}

// Gives one cause for a whole family by rank: damage first, then a file that cannot be opened or
// is no file, then missing. Models found missing, unopenable and damaged give the damaged one's
// answer; missing, unopenable and missing give kUnopenable.
ZTModelFileProblem AIModelManager::modelTypeProblem(int64_t type) const {
  if (isModelTypeInstalled(type)) return ZTModelFileProblem::kNone;
  std::shared_ptr<ZTModelFileCfg> cfg = currentModelFileOfType(type, ONNXRuntime);
  std::shared_ptr<ModelInfo> catalogue = CatalogueOf(cfg);
  if (!catalogue) return ZTModelFileProblem::kMissing;
  ZTModelFileProblem found = ZTModelFileProblem::kMissing;
  for (const std::string& name : catalogue->GetModelNames()) {
    const ZTModelFileProblem problem = data_.localModelFileProblem(cfg.get(), name);
    // Nothing ranks above damage, so the search ends here.
    if (problem == ZTModelFileProblem::kDamaged || problem == ZTModelFileProblem::kDamagedInside) return problem;
    // Remembered but not returned yet, since a later model may still prove damaged. Among several
    // of this rank the last one stands.
    if (problem == ZTModelFileProblem::kUnopenable || problem == ZTModelFileProblem::kNotAFile) found = problem;
  }
  return found;
}

bool AIModelManager::isCanUseLocalModels(int64_t type, int32_t platform) const {
  auto cfg = currentModelFileOfType(type, platform);
  return cfg && data_.isCanUseLocalModels(cfg.get());
}

// Returns nothing on failure and fills error only when the caller passed one. The server is
// checked before the links, so -130 means the family has none and -140 that this model lacks a
// link or a local path.
std::optional<ZTDownloadInfo> AIModelManager::modelDownloaderURL(const CocoaModelKey& key, ZTModelError* error) const {
  auto cfg = currentModelFileOfType(key.type(), key.platform());
  if (!cfg || !cfg->hasServURLs()) {
    if (error) *error = {-130, "Network error. Could not download model."};
    return std::nullopt;
  }
  std::vector<std::string> urls;
  // Only entries with a scheme are kept; one such as "models/net.bin" is dropped. If none is left,
  // the result is the -140 error.
  for (const std::string& url : data_.getRemoteModelFiles(cfg.get(), key.modelKey()))
    if (url.find("://") != std::string::npos) urls.push_back(url);
  std::string local = data_.getLocalModelFile(cfg.get(), key.modelKey());
  if (urls.empty() || local.empty()) {
    if (error) *error = {-140, "The download link of the model not found!"};
    return std::nullopt;
  }
  ZTDownloadInfo info;
  info.servURLs = urls;
  info.dstFilePath = local;
  info.dataMD5 = data_.getModelFileMD5(cfg.get(), key.modelKey());
  // 0 stands for an unknown size, the value at which AISingleModelDownloader skips its size check.
  info.dataSize = cfg->_getFileSize(key.modelKey()).value_or(0);
  return info;
}

std::vector<std::string> AIModelManager::superResolutionOptions() const {
  auto info = superResModelInfo();
  return info ? info->GetOptions() : std::vector<std::string>{};
}

// Works for any registered category, whereas parametersOfOption below looks in super resolution
// only.
std::vector<std::string> AIModelManager::parametersOfCategroy(const std::string& category,
                                                             const std::string& option) const {
  auto info = modelInfoWithCateogry(category);
  return info ? info->GetParameters(option) : std::vector<std::string>{};
}

std::vector<std::string> AIModelManager::parametersOfOption(const std::string& option) const {
  auto info = superResModelInfo();
  return info ? info->GetParameters(option) : std::vector<std::string>{};
}

// Goes by the catalogue's names and not by the files: a listed model counts even when it still has
// to be downloaded.
bool AIModelManager::videoScaleModelAvailable(int scale, const std::string& styleName) const {
  auto info = superResModelInfo();
  if (!info) return false;
  // Scales other than 1, 2 and 4 have no marker and give false.
  const char* marker = scale == 1 ? "_x1" : scale == 2 ? "_x2" : scale == 4 ? "_x4" : nullptr;
  if (!marker) return false;
  for (const std::string& name : info->GetModelNames())
    if (name.rfind(styleName, 0) == 0 && name.find(marker) != std::string::npos) return true;
  return false;
}

// Falls back to the raw value, so the interface has something to show without a catalogue. The
// description below falls back to empty text instead.
std::string AIModelManager::paramTitle(const std::string& value, const std::string& option) const {
  auto info = superResModelInfo();
  return info ? info->GetParamTitle(value, option, "en") : value;
}

std::string AIModelManager::paramDescription(const std::string& value, const std::string& option) const {
  auto info = superResModelInfo();
  return info ? info->GetParamDescription(value, option, "en") : "";
}

// Looks up the catalogues of the chosen platform and logs those it cannot get; the result is not
// passed to the caller. HDR is not looked at.
void AIModelManager::_CheckWithLocalOptionChange(bool coreML) {
  std::shared_ptr<ZTModelFileCfg> superRes, interpolation;
  {
    // The two pointers are copied under the lock and used after it, so the lookups do not hold up
    // other threads.
    std::lock_guard<std::mutex> lock(mutex_);
    superRes = coreML ? superResCmlModelCfg : superResOnnxModelCfg;
    interpolation = coreML ? interpolationCmlModelCfg : interpolationOnnxModelCfg;
  }
  if (!data_.getCurrModelJsonFile(superRes.get()))
    LogPrint(LOG_INFO, "./model_mgr", __LINE__, "'CocoaModelInfoJsonFile'[super_res] get error");
  if (!data_.getCurrModelJsonFile(interpolation.get()))
    LogPrint(LOG_INFO, "./model_mgr", __LINE__, "'CocoaModelInfoJsonFile'[interpolation] get error");
}

namespace {
// Empty means that no answer was put in place. There is no lock here: setting and asking both
// belong on the main thread.
std::function<bool(int64_t)>& InstalledOverride() {
  static std::function<bool(int64_t)> answer;
  return answer;
}

std::function<ZTModelFileProblem(int64_t)>& ProblemOverride() {
  static std::function<ZTModelFileProblem(int64_t)> answer;
  return answer;
}
}  // namespace

// The problem answer outranks the installed one, so this function and ZTModelTypeProblem cannot
// contradict each other: if it says kDamaged, the type is not installed, whatever the other answer
// says.
bool ZTIsModelTypeInstalled(int64_t type) {
  if (const auto& answer = ProblemOverride()) return answer(type) == ZTModelFileProblem::kNone;
  if (const auto& answer = InstalledOverride()) return answer(type);
  return AIModelManager::ins().isModelTypeInstalled(type);
}

ZTModelFileProblem ZTModelTypeProblem(int64_t type) {
  if (const auto& answer = ProblemOverride()) return answer(type);
  // A yes or no carries no cause, so "no" is reported as missing.
  if (const auto& answer = InstalledOverride()) return answer(type) ? ZTModelFileProblem::kNone : ZTModelFileProblem::kMissing;
  return AIModelManager::ins().modelTypeProblem(type);
}

// Returns the answer that was in force, so a test can put it back afterwards. The old function is
// moved out and its holder assigned anew at once.
std::function<bool(int64_t)> ZTSetModelTypeInstalledOverride(std::function<bool(int64_t)> answer) {
  std::function<bool(int64_t)> previous = std::move(InstalledOverride());
  InstalledOverride() = std::move(answer);
  return previous;
}

std::function<ZTModelFileProblem(int64_t)> ZTSetModelTypeProblemOverride(std::function<ZTModelFileProblem(int64_t)> answer) {
  std::function<ZTModelFileProblem(int64_t)> previous = std::move(ProblemOverride());
  ProblemOverride() = std::move(answer);
  return previous;
}

QString ZTModelTypeTitle(int64_t type) {
  switch (type) {
    case kZTModelTypeSuperResolution: return ZTLocalizedString("Super Resolution");
    case kZTModelTypeInterpolation: return ZTLocalizedString("Frame Interpolation");
    case kZTModelTypeHDR: return ZTLocalizedString("HDR");
    default: return QString();
  }
}

QString ZTModelNamed(int64_t type, const std::string& key) {
  const QString title = ZTModelTypeTitle(type);
  const QString name = QStringLiteral("\"%1\"").arg(QString::fromStdString(key));
  // Title and name go in with one arg call, which replaces both places in a single pass; a "%1"
  // within a model's key is therefore not taken for a place to fill.
  return title.isEmpty() ? ZTLocalizedString("The AI model %1").arg(name) : ZTLocalizedString("The %1 model %2").arg(title, name);
}

QString ZTModelProblemText(int64_t type, const std::string& key, ZTModelFileProblem problem) {
  const QString which = ZTModelNamed(type, key);
  // There is no default branch, so a compiler can warn when a new problem value is not worded
  // here. kNone and kMissing leave the switch and share the last sentence.
  switch (problem) {
    case ZTModelFileProblem::kDamaged:
      return ZTLocalizedString("%1 is damaged: its file is not a model package.").arg(which);
    case ZTModelFileProblem::kDamagedInside:
      return ZTLocalizedString("%1 is damaged: its file does not unpack whole.").arg(which);
    case ZTModelFileProblem::kUnopenable:
      return ZTLocalizedString("%1 could not be opened: its file is damaged, or was set up for another installation.")
          .arg(which);
    case ZTModelFileProblem::kNotAFile:
      return ZTLocalizedString("%1 is not in the model folder: what is there under its file's name is no file (a "
                               "folder, a link or a pipe).")
          .arg(which);
    case ZTModelFileProblem::kNone:
    case ZTModelFileProblem::kMissing:
      break;
  }
  return ZTLocalizedString("%1 is not in the model folder.").arg(which);
}

QString ZTModelFileNamed(int64_t type, const std::string& file) {
  const QString title = ZTModelTypeTitle(type);
  const QString name = QStringLiteral("\"%1\"").arg(QString::fromStdString(file));
  return title.isEmpty() ? ZTLocalizedString("The AI model file %1").arg(name)
                         : ZTLocalizedString("The %1 model file %2").arg(title, name);
}

// Same cases as ZTModelProblemText, but worded for a file, which may belong to several models, so
// no model key is named.
QString ZTModelFileProblemText(int64_t type, const std::string& file, ZTModelFileProblem problem) {
  const QString which = ZTModelFileNamed(type, file);
  switch (problem) {
    case ZTModelFileProblem::kDamaged: return ZTLocalizedString("%1 is damaged: it is not a model package.").arg(which);
    case ZTModelFileProblem::kDamagedInside:
      return ZTLocalizedString("%1 is damaged: its package does not unpack whole.").arg(which);
    case ZTModelFileProblem::kUnopenable:
      return ZTLocalizedString("%1 could not be opened: it is damaged, or was set up for another installation.").arg(which);
    case ZTModelFileProblem::kNotAFile:
      return ZTLocalizedString("%1 is not in the model folder: what is there under its name is no file (a folder, a "
                               "link or a pipe).")
          .arg(which);
    case ZTModelFileProblem::kNone:
    case ZTModelFileProblem::kMissing:
      break;
  }
  return ZTLocalizedString("%1 is not in the model folder.").arg(which);
}

// Builds the text in order: what was found, what was done about it, and, if the file is not in
// place, what the user can do.
QString ZTModelMendText(int64_t type, const ZTModelFileMend& mend) {
  const QString which = ZTModelFileNamed(type, mend.file);
  QString found;
  using Found = ZTModelFileMend::Found;
  switch (mend.found) {
    case Found::kNoPackage: found = ZTLocalizedString("%1 was damaged: it was not a model package.").arg(which); break;
    case Found::kDamagedInside:
      found = ZTLocalizedString("%1 was damaged: its package could not be unpacked (%2).")
                  .arg(which, QString::fromStdString(mend.detail));
      break;
    case Found::kOtherKey:
      found = ZTLocalizedString("%1 was set up for another installation: it does not open with this installation's key.")
                  .arg(which);
      break;
    case Found::kNotAFile:
      // The name stands in mid-sentence here, so its first letter is lowered: "Where the HDR model
      // file ... belongs". The detail supplies the noun for what was found there.
      found = ZTLocalizedString("Where %1 belongs there was a %2, not the file.")
                  .arg(which.left(1).toLower() + which.mid(1), QString::fromStdString(mend.detail));
      break;
    case Found::kMissing: found = ZTLocalizedString("%1 was missing.").arg(which); break;
  }
  const QString path = QStringLiteral("\"%1\"").arg(QString::fromStdString(mend.path));
  if (mend.error.empty()) {
    // Nothing was kept, for instance because the file was missing, so the sentence names the place
    // of the new file instead of a kept one.
    if (mend.keptPath.empty())
      return found + QLatin1Char(' ') + ZTLocalizedString("The model that ships with Zentiq was put back as %1.").arg(path);
    return found + QLatin1Char(' ') +
           ZTLocalizedString("It was kept as \"%1\", and the model that ships with Zentiq was put in its place.")
               .arg(QString::fromStdString(mend.keptPath));
  }
  // Stays empty when the old file was not kept, and carries its own trailing space so it can be
  // joined in without a check.
  QString kept;
  if (!mend.keptPath.empty())
    kept = ZTLocalizedString("It was kept as \"%1\".").arg(QString::fromStdString(mend.keptPath)) + QLatin1Char(' ');
  using Cause = ZTModelFileMend::Cause;
  switch (mend.cause) {
    case Cause::kDamagedBundle:
      // Nothing was moved: the store's file waits, as it was, for a whole package.
      return found + QLatin1Char(' ') +
             ZTLocalizedString("The copy that ships with Zentiq, \"%1\", is damaged too (%2), so nothing was put in "
                               "its place and the model is not offered.")
                 .arg(QString::fromStdString(mend.bundledPath), QString::fromStdString(mend.error)) +
             QLatin1Char(' ') + ZTModelMendAdvice(mend);
    case Cause::kDiskFull:
      return found + QLatin1Char(' ') + kept +
             ZTLocalizedString("The model that ships with Zentiq could not be put in its place, %1: the disk is full. "
                               "The model is not offered.")
                 .arg(path) +
             QLatin1Char(' ') + ZTModelMendAdvice(mend);
    // These causes share the general sentence below, which quotes the error itself; only the
    // advice tells them apart.
    case Cause::kNone:
    case Cause::kNotWritable:
    case Cause::kOther:
      break;
  }
  return found + QLatin1Char(' ') + kept +
         ZTLocalizedString("The model that ships with Zentiq could not be put in its place, %1: %2. The model is not "
                           "offered.")
             .arg(path, QString::fromStdString(mend.error)) +
         QLatin1Char(' ') + ZTModelMendAdvice(mend);
}

// Chosen by cause alone. The folder is the parent of the path where the file belongs, which is
// what the user has to free space for or make writable.
QString ZTModelMendAdvice(const ZTModelFileMend& mend) {
  const QString folder = QString::fromStdString(std::filesystem::path(mend.path).parent_path().string());
  switch (mend.cause) {
    case ZTModelFileMend::Cause::kNone: return QString();
    case ZTModelFileMend::Cause::kDamagedBundle:
      return ZTLocalizedString("Quit Zentiq and run scripts/run: it packs the models again and starts Zentiq, which "
                               "puts this one back.");
    case ZTModelFileMend::Cause::kDiskFull:
      // Rounds the package size up to whole units of 1048576 bytes: 5500000 bytes give 6, exactly
      // 1048576 give 1. The lower limit of 1 keeps a size of 0 from asking for 0 MB.
      return ZTLocalizedString("Free at least %1 MB on the disk that holds \"%2\" and start Zentiq again.")
          .arg(std::max<uint64_t>(1, (mend.bundledSize + (1u << 20) - 1) >> 20))
          .arg(folder);
    case ZTModelFileMend::Cause::kNotWritable:
    case ZTModelFileMend::Cause::kOther:
      break;
  }
  return ZTLocalizedString("Make the folder \"%1\" writable for you and start Zentiq again.").arg(folder);
}

QString ZTModelMendAdviceOf(int64_t type) {
  // The text is copied out while the lock is held, since a start may replace the map at any time.
  std::lock_guard<std::mutex> lock(MendAdviceMutex());
  auto found = MendAdvice().find(type);
  return found == MendAdvice().end() ? QString() : found->second;
}

// The mend's advice comes first because it knows the cause, such as a full disk, for which
// installing the models again would be the wrong hint.
QString ZTModelUnusableAdvice(int64_t type) {
  const QString advice = ZTModelMendAdviceOf(type);
  return !advice.isEmpty() ? advice
                           : ZTLocalizedString("Quit Zentiq, then install the models again and start it (scripts/run "
                                               "does both): a start puts back the models that ship with Zentiq.");
}
