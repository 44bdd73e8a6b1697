#pragma once
// AIModelManager: the application's one contact for neural models. At start-up it registers the
// model families' catalogues with the inference engine and sets the preferred platform; then it
// answers the interface: the catalogue of a feature, option values and titles, local presence,
// and where a missing model is downloaded from.
//
// This platform has no Core ML: the device table of the acceleration setting is kept, but every
// lookup takes the ONNX families and every scheme gives ONNX Runtime on device -1.
//
// Threads: ins creates the shared manager once; the start-up runs on the application-data thread,
// the lookups on the main thread. Families are written only during start-up, under mutex_.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model_mgr/ZTModelFileProblem.h"
#include "network/ZTNetworkMgr.h"

class AppConfWrapper;
class CocoaModelKey;
class IImageAI;
class ModelInfo;
class ZTModelData;
class ZTModelFileCfg;
struct ZTModelFileMend;

// A failed download description: -130 (no server) or -140 (no link for the model).
struct ZTModelError {
  int64_t code = 0;
  std::string text;
};

class AIModelManager {
 public:
  static AIModelManager& ins();
  AIModelManager(ZTModelData& data, IImageAI& engine);

  void setDataWrapper(const std::shared_ptr<AppConfWrapper>& conf);

  void loadInBackgroud(int scheme);
  // Files the model judge does not find whole packages of this installation's key are not offered
  // from then on, and the user is told (on the main thread) which and to set the models up again;
  // a file in told (a path the start's mend already told of, with its own advice) is not told
  // again. Answers how many there were.
  int checkPackageKeys(const std::set<std::string>& told = {});
  IImageAI& initAIModelFileManager();
  // False, logged, when the engine refused the registration.
  bool _InitAIImage();
  void switchAIModelScheme(int scheme);
  int currentMacDeviceType() const;
  bool isUsingCoreML() const { return currentMacDeviceType() != -1; }

  std::shared_ptr<ModelInfo> superResModelInfo() const;
  std::shared_ptr<ModelInfo> interpolationModelInfo() const;
  std::shared_ptr<ModelInfo> hdrModelInfo() const;
  std::shared_ptr<ModelInfo> modelInfoWithCateogry(const std::string& category) const;
  std::shared_ptr<ZTModelFileCfg> currentModelFileOfType(int64_t type, int32_t platform) const;
  bool modelExistInLocal(const CocoaModelKey& key) const;
  // Why the key's model is not on disk by modelExistInLocal (kNone when it is): missing, or a
  // file of it there that is damaged or cannot be opened.
  ZTModelFileProblem modelFileProblem(const CocoaModelKey& key) const;
  bool isCanUseLocalModels(int64_t type, int32_t platform) const;
  // Whether a feature of this model type (super-resolution, interpolation, HDR) can run here: the
  // engine's catalogue has its category and, when this manager loaded the family's files, at least
  // one of its models is on disk or the family has a server to download them from.
  bool isModelTypeInstalled(int64_t type) const;
  // Why a model type is not installed: kNone when it is, kDamaged or kUnopenable when a file of
  // one of its models is on disk but cannot be used, else kMissing.
  ZTModelFileProblem modelTypeProblem(int64_t type) const;
  std::optional<ZTDownloadInfo> modelDownloaderURL(const CocoaModelKey& key, ZTModelError* error) const;
  std::vector<std::string> superResolutionOptions() const;
  std::vector<std::string> parametersOfCategroy(const std::string& category, const std::string& option) const;
  std::vector<std::string> parametersOfOption(const std::string& option) const;
  bool videoScaleModelAvailable(int scale, const std::string& styleName) const;
  std::string paramTitle(const std::string& value, const std::string& option) const;
  std::string paramDescription(const std::string& value, const std::string& option) const;
  void checkingUsingLocalModel(bool coreML) { _CheckWithLocalOptionChange(coreML); }
  void _CheckWithLocalOptionChange(bool coreML);
  bool isRemoteWorking() const { return true; }

 private:
  std::shared_ptr<ModelInfo> CatalogueOf(const std::shared_ptr<ZTModelFileCfg>& cfg) const;
  std::shared_ptr<AppConfWrapper> Conf() const;

  ZTModelData& data_;
  IImageAI& engine_;

  // Guards everything below; taken briefly, never across an engine call.
  mutable std::mutex mutex_;
  std::weak_ptr<AppConfWrapper> conf_;
  std::shared_ptr<ZTModelFileCfg> superResCmlModelCfg;
  std::shared_ptr<ZTModelFileCfg> superResOnnxModelCfg;
  std::shared_ptr<ZTModelFileCfg> interpolationCmlModelCfg;
  std::shared_ptr<ZTModelFileCfg> interpolationOnnxModelCfg;
  std::shared_ptr<ZTModelFileCfg> HDROnnxModelCfg;
};

// Whether a model type can run here: AIModelManager::ins().isModelTypeInstalled unless a test
// has put its own answer in place (null restores the manager's). Main thread.
bool ZTIsModelTypeInstalled(int64_t type);
std::function<bool(int64_t)> ZTSetModelTypeInstalledOverride(std::function<bool(int64_t)> answer);
// AIModelManager::ins().modelTypeProblem, or what a test's answer says (whose kNone also answers
// ZTIsModelTypeInstalled). Main thread.
ZTModelFileProblem ZTModelTypeProblem(int64_t type);
std::function<ZTModelFileProblem(int64_t)> ZTSetModelTypeProblemOverride(std::function<ZTModelFileProblem(int64_t)> answer);
// The user-interface name of the enhancement a model type serves (super-resolution, interpolation,
// HDR); empty for other types.
QString ZTModelTypeTitle(int64_t type);
// How the window names a model: "The HDR model "itm-bright"" ("The AI model ..." for a type
// without a title).
QString ZTModelNamed(int64_t type, const std::string& key);
// The sentence of a model that cannot be used, naming it and what is wrong with its file.
QString ZTModelProblemText(int64_t type, const std::string& key, ZTModelFileProblem problem);
// How the window names a model file, which may serve several models: "The Frame Interpolation
// model file "flownet"".
QString ZTModelFileNamed(int64_t type, const std::string& file);
// The sentence of a model file that cannot be used, naming it and what is wrong with it.
QString ZTModelFileProblemText(int64_t type, const std::string& file, ZTModelFileProblem problem);
// What the start says of a model file it found unusable under a shipped model's name (or could not
// put there), naming the file, what was there and where it was kept, and what the user can do.
QString ZTModelMendText(int64_t type, const ZTModelFileMend& mend);
// What mends a file the start's mend could not put back, by its cause; empty when it was put back.
QString ZTModelMendAdvice(const ZTModelFileMend& mend);
// The advice of the last start's mend for the files of the model type it could not put back (the
// first such file's); empty when it put back every one.
QString ZTModelMendAdviceOf(int64_t type);
// What the window advises for a model of type that cannot be used: the start's mend's advice when it
// gave one, else to set the models up again with Zentiq closed.
QString ZTModelUnusableAdvice(int64_t type);
