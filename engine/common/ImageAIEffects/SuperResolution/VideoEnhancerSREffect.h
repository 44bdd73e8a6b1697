#pragma once
// VideoEnhancerSREffect: the super-resolution effect a user puts on a video block. It keeps
// the user's choices (model style, output size as an SRSScale, turbo and step modes, strength,
// colour restoration), the sizes that follow from them, answers the AI pipeline (which model,
// what output size, whether it is ready) and drives its inner tiled worker.
//
// Per frame (RunInference): a preview frame seen before with the same inference settings comes
// from the AI result cache; otherwise the worker queues the inference and the finished target
// is rendered. PostProcess then blends strength and colour restoration on the GPU. A model
// that fails to load (or an inference that fails) leaves the source picture, with the code
// and text in the effect's status and in the processing log.
//
// States: uninitialised -> initialised (Init with a size) -> model requested
// (CurrentOperations) -> model ready (SetModels). Reset and SetSRParams return to
// uninitialised; ClearModels returns to initialised.
//
// Threads: the pipeline thread (CurrentOperations, SetModels, rendering) and the UI thread
// (SetSRParams, SetBlendParams, serialisation) both call the effect; every member is guarded
// by the base's recursive processing lock (recursive because EnsureInited calls Init and the
// base render calls Filter with it held), except the getters and SetBlendParams that the UI
// calls alone. The three sizes are also written under their own small lock, so that the size
// getters never wait out a frame's inference.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Base/PairF.h"
#include "Base/ValueKey.h"
#include "common/ImageAIEffects/SuperResolution/IVideoEnhancerSREffect.h"
#include "common/ImageAIEffects/SuperResolution/SRSScale.h"
#include "common/ImageAIEffects/VideoAIEffect.h"

class ModelKey;
class ModelSource;
class SuperResolutionVEAI;

class VideoEnhancerSREffect : public VideoAIEffect, public IVideoEnhancerSREffect {
 public:
  static constexpr const char* kDefaultStyle = "VIDEO-MoDetail";

  VideoEnhancerSREffect(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute);
  ~VideoEnhancerSREffect() override;

  // The saved form: "Enabled", the six sizes, "Style", "TurboMode", "StepMode", "Strength",
  // "RstColor", then "CustomSizeX"/"CustomSizeY", "Resolution" or "ModelScale".
  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  void Unserialize(const rapidjson::Value& value) override;
  std::shared_ptr<Effect> Clone(MediaAttribute* parent) override;
  bool IsEnabled(const TimeKey& time) override;
  bool SetEnabled(bool value, const TimeKey& time) override;
  std::shared_ptr<VideoFrame> RunInference(std::shared_ptr<UniversalInfo> info,
                                           std::vector<std::shared_ptr<MediaFrame>> frames) override;
  // Back to uninitialised with the default style and scale; true when it had been initialised.
  // The models are kept.
  bool Reset(std::shared_ptr<AttributeEvent> event) override;
  bool Copy(std::shared_ptr<Effect> source) override;
  // The settings that decide the rendered picture (inference settings plus blending).
  rapidjson::Value SerializeValue(rapidjson::Document& doc) override;
  const std::string& CategoryName() override;
  void CalculateTileSize(const ModelParams& params, const PairF& frameSize,
                         const std::vector<std::pair<int, int>>& sizes, const ImageAIPlatform* platform, int device,
                         const ImageAIMemory* memory, bool flag, int* width, int* height) override;
  // One operation: this category with the key of the model the current settings need. Read
  // the output size with GetResultSize.
  std::vector<Operation> CurrentOperations(int device, const ImageAIMemory* memory, const PairF& size) override;
  bool SetModels(std::vector<Operation> models) override;
  void ClearModels() override;
  // Initialised with a loaded model.
  bool HasModels() override;
  bool Filter(std::shared_ptr<UniversalInfo> info, std::vector<std::shared_ptr<MediaFrame>> frames,
              std::shared_ptr<RenderTarget> target) override;
  // The settings that decide the model's output (the AI result cache key).
  rapidjson::Value InferenceSettingsJson(rapidjson::Document& doc) override;
  std::string GetModelKey() override;
  // Strength and colour restoration of output over the first input frame.
  std::shared_ptr<VideoFrame> PostProcess(std::shared_ptr<UniversalInfo> info,
                                          std::vector<std::shared_ptr<MediaFrame>> frames,
                                          std::shared_ptr<VideoFrame> output) override;

  bool Init(PairF& size) override;
  bool SetSRParams(const std::string& style, const SRSScale& scale, bool turbo, bool step) override;
  void GetSRParams(std::string& style, SRSScale& scale, bool& turbo, bool& step) override;
  void SetBlendParams(const ValueKey& strength, const ValueKey& colour) override;
  void GetBlendParams(ValueKey& strength, ValueKey& colour) override;
  bool IsInited() override;
  PairF GetSourceSize() override;
  PairF GetResultSize() override;
  std::shared_ptr<SuperResolutionVEAI> GetWorker() override { return worker; }

  PairF GetInputSize();
  // The model input size rounded up so that input times scale is a multiple of 32.
  PairF PaddedSize();
  // Initialises from the parent attribute's video stream (cropped) when not initialised.
  void EnsureInited();
  bool IsModelAvailable(const std::string& style, const std::string& scale);
  // Whether colour restoration applies: no colour editor on the parent attribute, or its
  // "color_base_enabled" on.
  bool ColorRestoreApplies();

 private:
  // IsModelAvailable once the category is known to be registered.
  bool IsModelListed(const std::string& style, const std::string& scale);
  ModelKey RequestModelKey(const PairF& inputSize, const std::string& style, const std::string& scale, int device,
                           const ImageAIMemory* memory);
  void WriteInferenceSettings(rapidjson::Value& object, rapidjson::Document& doc);

  // Written under processingLock_ (see the class comment); atomic so that IsEnabled, which the
  // task table asks on every paint, does not wait out a frame's inference that holds the lock.
  std::atomic<bool> Enabled = true;
  // Written under processingLock_ and sizesLock_; read under either.
  std::mutex sizesLock_;
  PairF SourceSize;
  PairF InputSize;
  PairF OutputSize;
  // The user's choices: written under processingLock_ and paramsLock_, read under either
  // (GetSRParams, which the window asks while a player thread or an export's frame holds
  // processingLock_, under paramsLock_ alone).
  std::mutex paramsLock_;
  std::string Style = kDefaultStyle;
  SRSScale Scale;
  bool TurboMode = false;
  bool StepMode = false;
  std::shared_ptr<SuperResolutionVEAI> worker;  // never null after construction
  std::shared_ptr<ModelKey> modelKey;
  std::shared_ptr<ModelSource> modelSource;
  ValueKey Strength{1.0};
  ValueKey RstColor{0.0};
};

// A new effect on one process-wide resource, attached to nothing: the user interface computes
// resolutions with it.
std::shared_ptr<VideoEnhancerSREffect> CreateStandaloneSREffect();
