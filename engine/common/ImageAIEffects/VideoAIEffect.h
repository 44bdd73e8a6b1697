#pragma once
// VideoAIEffect: the common base of the effects that run a neural model on video frames
// (super-resolution, inverse tone mapping, frame interpolation).
//
// Life of an effect: the owner (preview player, exporter) asks CurrentOperations which models
// are needed, loads them through the inference service and hands them in with SetModels;
// rendering (RunInference) refuses to run without them. Prepare (the effect model's Reset)
// drops the models every time the effect is prepared for a new request.
//
// Rendering wraps the work for one frame in a RenderTarget, hands it to the subclass's Filter
// (which queues the inference request) and renders the finished target on the info's device.
// Status and message describe the last render: 0 success, 4 models missing, otherwise the
// target's inference state.
//
// Threads: rendering runs on the owner's worker thread. Subclasses take the recursive
// processing lock around their model state (SetModels, ClearModels, HasModels); an outer
// effect that drives an inner one takes the inner effect's lock with Lock and Unlock around
// its sequence of calls. Status and message are written by the rendering thread and read by
// the owner after the render returns.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/fwd.h>

#include "Attribute/VideoEffect.h"
#include "Base/PairF.h"
#include "common/ImageAI/ImageAIPlatform.h"

class Block;
class BlockAttribute;
class ImageAIMemory;
class MediaFrame;
class ModelKey;
struct ModelParams;
class ModelSource;
class RenderTarget;
class Resource;
class UniversalInfo;
class VideoFrame;

class VideoAIEffect : public VideoEffect {
 public:
  // One model the effect needs: the effect's category name, the model's key and, once the
  // owner has loaded it, its source (null in a request).
  struct Operation {
    std::string name;
    std::shared_ptr<ModelKey> key;
    std::shared_ptr<ModelSource> source;
  };
  struct ModelProcessInfo {};
  struct SizeInfo {
    PairF first;
    PairF second;
    std::vector<ModelProcessInfo> models;
  };

  // Request of the "GetStaticResource" host service: type name and UUID in, resource out.
  struct StaticResourceRequest {
    const char* type = nullptr;
    const char* uuid = nullptr;
    Resource* resource = nullptr;
  };
  // What the "GetAppResource" host service writes: a lookup from a file path to a resource.
  using AppResourceLookup = Resource* (*)(const char* path);
  // Calls a named host service with a request record; the result is the service's code.
  using ServiceInvoker = std::function<int(const char* name, void* request)>;

  VideoAIEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute);
  VideoAIEffect(std::shared_ptr<EffectResource> resource, Effect* parentEffect);
  ~VideoAIEffect() override;

  // The effect model's render and reset, which an AI effect answers with RunInference and
  // Prepare.
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override;
  bool Reset(std::shared_ptr<AttributeEvent> event) override;

  // Renders the first frame through the subclass's Filter; null (with status and message set)
  // when the models are missing or the filter fails, or when there is no frame.
  // Effects with a result cache or blending of their own replace it.
  virtual std::shared_ptr<VideoFrame> RunInference(std::shared_ptr<UniversalInfo> info,
                                                   std::vector<std::shared_ptr<MediaFrame>> frames);
  // ClearModels, then the effect model's reset.
  bool Prepare(std::shared_ptr<AttributeEvent> event);

  // The model category of the effect ("video_super_resolution", "InverseToneMapping",
  // "video_frame_interpolation").
  virtual const std::string& CategoryName() = 0;
  virtual SizeInfo GetSizeInfo();
  // Chooses the model input size for a frame from the sizes the model accepts: the narrowest
  // size that covers the frame, else the widest; -1 and -1 for an empty list. Subclasses
  // replace it with their memory-based tables.
  virtual void CalculateTileSize(const ModelParams& params, const PairF& frameSize,
                                 const std::vector<std::pair<int, int>>& sizes, const ImageAIPlatform* platform,
                                 int device, const ImageAIMemory* memory, bool flag, int* width, int* height);
  // The models the effect needs for a request of this frame size.
  virtual std::vector<Operation> CurrentOperations(int requestCode, const ImageAIMemory* memory,
                                                   const PairF& frameSize) = 0;
  // Takes over the loaded models; false when they do not fit the effect.
  virtual bool SetModels(std::vector<Operation> models) = 0;
  // Releases the models and forgets their keys.
  virtual void ClearModels() = 0;
  // Whether the models needed for rendering are present.
  virtual bool HasModels() = 0;
  virtual void Lock();
  virtual void Unlock();
  virtual bool PassFlag(bool flag);
  // The per-frame inference: fills the target (SetFrame or SetAIFrame) and queues its
  // request. The base does nothing and fails.
  virtual bool Filter(std::shared_ptr<UniversalInfo> info, std::vector<std::shared_ptr<MediaFrame>> frames,
                      std::shared_ptr<RenderTarget> target);
  // The JSON of the settings the AI result depends on (the key of result caches).
  virtual rapidjson::Value InferenceSettingsJson(rapidjson::Document& doc);
  // The text that identifies the effect's current model; the AI result cache is keyed by it.
  // Each AI effect answers for its own models: the base throws BVException.
  virtual std::string GetModelKey();
  // Work on the composed output; the base returns it unchanged.
  virtual std::shared_ptr<VideoFrame> PostProcess(std::shared_ptr<UniversalInfo> info,
                                                  std::vector<std::shared_ptr<MediaFrame>> frames,
                                                  std::shared_ptr<VideoFrame> output);

  // Renders a target whose inference the caller has awaited, then PostProcess.
  std::shared_ptr<VideoFrame> RenderInferenceResult(std::shared_ptr<UniversalInfo> info,
                                                    std::vector<std::shared_ptr<MediaFrame>> frames,
                                                    std::shared_ptr<RenderTarget> target);
  void MarkDirty();
  // The status of the last render, with its message copied into *message when given.
  int GetInferFlag(std::string* message) const;

  // True once AI rendering has been cancelled; the filters stop between tiles.
  static bool IsRenderringInterrupted();
  static void SetRenderingAllowed(bool allowed);
  // The block's attribute container through the "GetBlockAttr" host service; empty when the
  // service gives none.
  static std::shared_ptr<BlockAttribute> GetBlockAttr(std::shared_ptr<Block> block);
  // The JSON form of a reference to a model resource: {"ResourceUUID", "ResourcePath"}, or an
  // empty object without a resource.
  static void WriteModelValue(rapidjson::Value& target, std::shared_ptr<Resource> resource,
                              rapidjson::Document& doc);
  // Resolves such a reference through the "GetStaticResource" and "GetAppResource" services;
  // out is left as it is when the reference is malformed or cannot be resolved.
  static void ReadModelValue(const rapidjson::Value& source, std::shared_ptr<Resource>& out,
                             const ServiceInvoker& invoker);

 protected:
  std::recursive_mutex processingLock_;
  int status_ = 0;
  std::string message_;
};
