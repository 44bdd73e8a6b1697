#pragma once
// IImageAI: the model manager's interface (implemented by ImageAI): the model catalogue, model
// choice and inference on the loaded model. Failures come back as false, rank 0 or an empty
// key, with the reason in ImageAI::GetLastError; catalogue inconsistencies throw BVException.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Base/PairF.h"
#include "common/ImageAI/IImageAIInference.h"
#include "common/ImageAI/ImageAIModelInfo.h"
#include "common/ImageAI/ImageAIPlatform.h"
#include "common/ImageAI/ModelKey.h"
#include "common/ImageAI/ModelParams.h"

class ModelInfo;
class VideoAIEffect;
struct VideoAICache;

// Runs callback on a timer thread when the next inference of (platform, category) is still
// running after intervalMs; the inference itself goes on.
struct InferenceWatchdog {
  ImageAIPlatform platform = ONNXRuntime;
  std::string category;
  std::function<void()> callback;
  int32_t intervalMs = 0;
};

class IImageAI {
 public:
  // GetModelKey's device code for "the preferred device".
  static constexpr int32_t kPreferredDevice = 25;

  virtual ~IImageAI() = default;

  virtual void LoadInferenceLibraries(const std::vector<ImageAIPlatform>& platforms) = 0;
  virtual void InitModelInfo(const std::map<std::string, std::map<ImageAIPlatform, ImageAIModelInfo>>& infos) = 0;
  virtual void SetPriorityPlatform(ImageAIPlatform platform, int32_t device, int32_t gpuIndex,
                                   const ImageAIMemory& memory) = 0;
  virtual ImageAIPlatform GetModelPlatform(const std::string& category,
                                           const std::vector<ImageAIPlatform>& platforms) = 0;
  virtual int32_t GetPriorityDevice() = 0;
  virtual int32_t GetPriorityGpuIndex() = 0;
  virtual ImageAIMemory GetPriorityMemory() = 0;
  virtual std::shared_ptr<ModelInfo> GetModelInfo(const std::string& category, ImageAIPlatform platform) = 0;
  virtual std::vector<std::string> GetCategories() = 0;
  virtual std::vector<std::string> GetModelOptions(const std::string& category, ImageAIPlatform platform) = 0;
  virtual std::vector<std::string> GetOptionValues(const std::string& category, ImageAIPlatform platform,
                                                   const std::string& option) = 0;
  virtual int GetOptionValueIndex(const std::string& category, ImageAIPlatform platform, const std::string& option,
                                  const std::string& value) = 0;
  virtual bool HasOptionValue(const std::string& category, ImageAIPlatform platform, const std::string& option,
                              const std::string& value) = 0;
  // Valid until the next InitModelInfo; null without an entry.
  virtual const std::vector<ModelParams>* PeekValidParams(const std::string& category, ImageAIPlatform platform) = 0;
  virtual bool IsModelParamsValid(const ModelParams& params) = 0;
  virtual bool IsModelKeyValid(const ModelKey& key) = 0;
  // chooser (may be null) picks the model input size among the catalogue's sizes. A key with
  // an empty Key when no model matches.
  virtual ModelKey GetModelKey(std::shared_ptr<VideoAIEffect> chooser, const ModelParams& params,
                               const PairF& wantedSize, const ImageAIMemory& memory) = 0;
  virtual ModelKey GetModelKey(std::shared_ptr<VideoAIEffect> chooser, const ModelParams& params,
                               const PairF& wantedSize, int32_t device, const ImageAIMemory& memory) = 0;
  virtual ModelKey GetModelKey(std::shared_ptr<VideoAIEffect> chooser, const ModelParams& params,
                               const PairF& wantedSize, const ImageAIMemory& memory, int32_t device,
                               const std::vector<ImageAIPlatform>& platforms) = 0;
  virtual bool DoInference(std::vector<IImageAIInference::Data>* inputs,
                           std::vector<IImageAIInference::Data>* outputs) = 0;
  // Writes the platform through the pointer when one is given.
  virtual ModelKey GetCurrentModelKey(ImageAIPlatform* platform) = 0;
  virtual bool DoInference(uint32_t width, uint32_t height, const float* input,
                           const IImageAIInference::OutputDescription* description, uint32_t outWidth,
                           uint32_t outHeight, float* output) = 0;
  virtual bool DoInference(uint32_t width, uint32_t height, const float* input, float** output,
                           int64_t* elementCount, int64_t* dim1, int64_t* dim2) = 0;
  virtual uint32_t GetInputShape(uint32_t index, int64_t* d0, int64_t* d1, int64_t* d2, int64_t* d3,
                                 int64_t* d4) = 0;
  virtual uint32_t GetOutputShape(uint32_t index, int64_t* d0, int64_t* d1, int64_t* d2, int64_t* d3,
                                  int64_t* d4) = 0;
  // Lock and unlock pair up on one thread; the cache is made on the first lock.
  virtual std::shared_ptr<VideoAICache> LockVideoAICache() = 0;
  virtual void UnlockVideoAICache() = 0;
  virtual void ResetVideoAICache() = 0;
  // Replaces the pending watchdog; null clears it.
  virtual void SetInferenceWatchdog(std::shared_ptr<InferenceWatchdog> watchdog) = 0;
};
