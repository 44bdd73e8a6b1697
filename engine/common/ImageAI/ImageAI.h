#pragma once
// ImageAI: the process-wide model manager. It owns one inference back-end per platform (made
// once by LoadInferenceLibraries), the model catalogue (InitModelInfo), the preferred platform,
// and the one model loaded in the whole process, whose source it keeps so the model's bytes
// outlive the back-end's use of them.
//
// Catalogue: for each category and platform the catalogue description (ModelInfo) and every
// option combination for which a model exists. Lookups by one platform answer an empty entry
// (after a warning); lookups along a platform list fall back to ONNXRuntime and throw
// BVException when nothing is found, as do an uninitialised catalogue and the catalogue
// inconsistencies of InitModelInfo, GetResolutionVec and GetModelKey.
//
// Threads: any thread. mutex_ (recursive: operations nest) guards the back-ends, catalogue,
// preferences, current key and source and the last error; back-end loads and inferences run
// outside it. Every named-tensor inference in the process also holds one process-wide lock.
// cacheMutex_ guards the VideoAICache and watchdogMutex_ the pending watchdog; no two of these
// locks are held at once. The inference service is the only caller of LoadModel and
// ReleaseModel and calls them on its own worker thread, the one that infers.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Base/DynamicLoading.h"
#include "common/ImageAI/IImageAI.h"

class ModelSource;

// One created back-end. Built-in back-ends come from no library and have no destroy function.
struct PlatformModule {
  ImageAIPlatform platform = ONNXRuntime;
  DynamicLoading library;
  std::shared_ptr<IImageAIInference> inference;
  void (*destroy)(IImageAIInference*) = nullptr;
};

class ImageAI : public IImageAI {
 public:
  static ImageAI& Instance();

  // Tests make their own; the engine uses Instance.
  ImageAI();
  ~ImageAI() override;
  ImageAI(const ImageAI&) = delete;
  ImageAI& operator=(const ImageAI&) = delete;

  // The first call creates the back-ends (the argument is not used); later calls do nothing.
  // Throws when no back-end could be created.
  void LoadInferenceLibraries(const std::vector<ImageAIPlatform>& platforms) override;
  // Adds a back-end for a platform unless one is there; false then. LoadInferenceLibraries
  // uses it for the built-in back-ends, tests for their own.
  bool AddInference(ImageAIPlatform platform, std::shared_ptr<IImageAIInference> inference);

  // Builds the catalogue; throws on inconsistent input (the catalogue must then be rebuilt).
  void InitModelInfo(const std::map<std::string, std::map<ImageAIPlatform, ImageAIModelInfo>>& infos) override;
  InnerModelInfo GetInnerModelInfo(const std::string& category, ImageAIPlatform platform);
  // Along platforms (the preferred one when empty), then ONNXRuntime.
  InnerModelInfo GetInnerModelInfo(const std::string& category, const std::vector<ImageAIPlatform>& platforms);
  // The model input sizes the catalogue offers for the request, in catalogue order.
  std::vector<std::pair<int32_t, int32_t>> GetResolutionVec(ImageAIPlatform platform, const ModelInfo& info,
                                                            const ModelParams& params);

  void SetPriorityPlatform(ImageAIPlatform platform, int32_t device, int32_t gpuIndex,
                           const ImageAIMemory& memory) override;
  ImageAIPlatform GetModelPlatform(const std::string& category,
                                   const std::vector<ImageAIPlatform>& platforms) override;
  int32_t GetPriorityDevice() override;
  int32_t GetPriorityGpuIndex() override;
  ImageAIMemory GetPriorityMemory() override;
  std::shared_ptr<ModelInfo> GetModelInfo(const std::string& category, ImageAIPlatform platform) override;
  std::vector<std::string> GetCategories() override;
  // Whether a catalogue of this category is registered; the lookups by category throw without one.
  bool HasCategory(const std::string& category);
  std::vector<std::string> GetModelOptions(const std::string& category, ImageAIPlatform platform) override;
  std::vector<std::string> GetOptionValues(const std::string& category, ImageAIPlatform platform,
                                           const std::string& option) override;
  int GetOptionValueIndex(const std::string& category, ImageAIPlatform platform, const std::string& option,
                          const std::string& value) override;
  bool HasOptionValue(const std::string& category, ImageAIPlatform platform, const std::string& option,
                      const std::string& value) override;
  const std::vector<ModelParams>* PeekValidParams(const std::string& category, ImageAIPlatform platform) override;
  bool IsModelParamsValid(const ModelParams& params) override;
  bool IsModelKeyValid(const ModelKey& key) override;

  ModelKey GetModelKey(std::shared_ptr<VideoAIEffect> chooser, const ModelParams& params, const PairF& wantedSize,
                       const ImageAIMemory& memory) override;
  ModelKey GetModelKey(std::shared_ptr<VideoAIEffect> chooser, const ModelParams& params, const PairF& wantedSize,
                       int32_t device, const ImageAIMemory& memory) override;
  ModelKey GetModelKey(std::shared_ptr<VideoAIEffect> chooser, const ModelParams& params, const PairF& wantedSize,
                       const ImageAIMemory& memory, int32_t device,
                       const std::vector<ImageAIPlatform>& platforms) override;

  // Makes the source's model the loaded one (at once when it already is); false on failure,
  // with the back-end's text in GetLastError for a failed load.
  bool LoadModel(std::shared_ptr<ModelSource> source);
  // Releases the model on every back-end.
  void ReleaseModel();
  std::string GetLastError();
  ModelKey GetCurrentModelKey(ImageAIPlatform* platform) override;
  // A source whose key asks for device, unless it already does. False for null.
  bool RetargetModelSource(std::shared_ptr<ModelSource>& source, int32_t device);

  bool DoInference(std::vector<IImageAIInference::Data>* inputs,
                   std::vector<IImageAIInference::Data>* outputs) override;
  // Ends an inference running on another thread as soon as its back-end can (it fails); any
  // thread, without waiting for the inference lock that the running call holds.
  void AbortInference();
  bool DoInference(uint32_t width, uint32_t height, const float* input,
                   const IImageAIInference::OutputDescription* description, uint32_t outWidth, uint32_t outHeight,
                   float* output) override;
  bool DoInference(uint32_t width, uint32_t height, const float* input, float** output, int64_t* elementCount,
                   int64_t* dim1, int64_t* dim2) override;
  uint32_t GetInputShape(uint32_t index, int64_t* d0, int64_t* d1, int64_t* d2, int64_t* d3, int64_t* d4) override;
  uint32_t GetOutputShape(uint32_t index, int64_t* d0, int64_t* d1, int64_t* d2, int64_t* d3, int64_t* d4) override;

  std::shared_ptr<VideoAICache> LockVideoAICache() override;
  void UnlockVideoAICache() override;
  void ResetVideoAICache() override;
  void SetInferenceWatchdog(std::shared_ptr<InferenceWatchdog> watchdog) override;
  // The pending watchdog when it is for (platform, category), which it stops being; else null.
  std::shared_ptr<InferenceWatchdog> TakeInferenceWatchdog(ImageAIPlatform platform, const std::string& category);

 private:
  bool IsCatalogueInitedLocked() const { return !categories_.empty() && !validParamsLists_.empty(); }
  // The back-end of the current model and a copy of its key; null without a model (logged
  // with noModelText).
  std::shared_ptr<IImageAIInference> CurrentInference(ModelKey& key, const char* noModelText);
  void RecordInferenceErrorLocked(const std::string& error);

  std::recursive_mutex mutex_;
  std::map<ImageAIPlatform, std::shared_ptr<PlatformModule>> platforms_;
  std::map<std::string, std::map<ImageAIPlatform, ImageAIModelInfo>> modelInfos_;
  std::vector<std::string> categories_;
  std::map<std::string, std::map<ImageAIPlatform, std::shared_ptr<std::vector<ModelParams>>>> validParamsLists_;
  ImageAIPlatform priorityPlatform_ = ONNXRuntime;
  int32_t priorityDevice_ = -1;
  int32_t priorityGpuIndex_ = -1;
  ImageAIMemory priorityMemory_;
  ModelKey currentKey_;
  std::shared_ptr<ModelSource> currentSource_;  // keeps the loaded model's bytes alive
  std::string lastError_;

  std::recursive_mutex cacheMutex_;
  std::shared_ptr<VideoAICache> videoAICache_;

  std::mutex watchdogMutex_;
  std::shared_ptr<InferenceWatchdog> pendingWatchdog_;
};

// ImageAI::ReleaseModel on the instance.
void ReleaseImageAIModel();
