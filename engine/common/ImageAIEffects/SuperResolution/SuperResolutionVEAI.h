#pragma once
// SuperResolutionVEAI: the inner tiled worker of the super-resolution effect. It holds the
// model the outer effect chose, the requested output size and the tile layout of the current
// frame size, and turns one frame into an inference request: the whole frame scaled to the
// model input on the GPU (one tile), or the frame cut on the host into model-sized tiles that
// the merge blends back together. Filter never waits for the inference: it attaches the
// tensors, the model and the merge function to the output render target and queues it on the
// AIInferenceService; whoever renders the target waits.
//
// It owns no user settings: everything reaches it through the outer effect's calls.
//
// Threads: Filter and the configuration calls run on the rendering thread of the outer
// effect with the outer effect's recursive lock held (and the device's GL context current
// for Filter). workerMutex_ only guards the step-mode flag.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/ImageAIEffects/SuperResolution/TileSizeCalculation.h"
#include "common/ImageAIEffects/SuperResolution/TilesInfo.h"
#include "common/ImageAIEffects/VideoAIEffect.h"
#include "VideoBlockBaseEffect/VideoBlockBaseEffectPlugin.h"
#include "VideoBlockBaseEffect/VideoBlockBaseEffectResource.h"

class CConfigurations;
class CVFrame;
struct VideoAICache;
class GLDevice;

class ISuperResolutionAIVE : public VideoAIEffect {
 public:
  using VideoAIEffect::VideoAIEffect;
};

class SuperResolutionVEAI : public ISuperResolutionAIVE {
 public:
  SuperResolutionVEAI(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute);
  ~SuperResolutionVEAI() override;

  std::shared_ptr<Effect> Clone(MediaAttribute* parent) override;
  // Copies the enabled flag, model, output size, device-tensor mode and tile layout; not the
  // step mode. False for another kind of effect.
  bool Copy(std::shared_ptr<Effect> source) override;
  const std::string& CategoryName() override;
  // Chooses between the memory-table and the best-fit tile calculation and keeps the layout.
  // Nothing is written when params lack a "style".
  void CalculateTileSize(const ModelParams& params, const PairF& frameSize,
                         const std::vector<std::pair<int, int>>& sizes, const ImageAIPlatform* platform, int device,
                         const ImageAIMemory* memory, bool flag, int* width, int* height) override;
  std::vector<Operation> CurrentOperations(int requestCode, const ImageAIMemory* memory,
                                           const PairF& frameSize) override;
  bool SetModels(std::vector<Operation> models) override;
  void ClearModels() override;
  bool HasModels() override;
  // Queues the inference of the first input frame (a RenderTarget) on target. True once queued.
  bool Filter(std::shared_ptr<UniversalInfo> info, std::vector<std::shared_ptr<MediaFrame>> frames,
              std::shared_ptr<RenderTarget> target) override;

  void SetOutputSize(const PairF& size) { outputSize = size; }
  PairF GetOutputSize() const { return outputSize; }
  void SetModel(std::shared_ptr<ModelSource> source);
  std::shared_ptr<ModelSource> GetModel() const { return modelSource; }
  void SetStepMode(bool value);
  bool GetStepMode();
  bool GetDeviceTensorMode() const { return deviceTensorMode; }
  const std::vector<TileRect>& GetTileRects() const { return tileRects; }
  const TilesInfo& GetTilesInfo() const { return tilesInfo; }
  // The step mode's tile limit ("MAXIMUM_TILE_SIZE", 768 by default), 0 without step mode.
  int32_t GetConfiguredMaxTileSize();
  // A tensor cache no request holds any more, kept with its buffers from an earlier frame, or a
  // new one: an output tensor of a 1080p frame at x4 is 400 MB, and making it afresh (mapping
  // and zeroing it) costs a good part of a second per frame. Rendering thread only.
  std::shared_ptr<VideoAICache> ReusableCache();

 private:
  bool FilterSingleTile(const std::shared_ptr<UniversalInfo>& info, GLDevice* device,
                        const std::shared_ptr<VideoFrame>& picture, const std::shared_ptr<RenderTarget>& target);
  bool FilterTiles(const std::shared_ptr<UniversalInfo>& info, GLDevice* device,
                   const std::shared_ptr<VideoFrame>& picture, const std::shared_ptr<RenderTarget>& target);

  // Fixed after construction: the application's store; null without one (defaults apply).
  CConfigurations* configuration = nullptr;

  // Rendering thread only (under the outer effect's lock).
  std::shared_ptr<ModelSource> modelSource;
  PairF outputSize;
  bool deviceTensorMode = false;
  std::vector<TileRect> tileRects;
  TilesInfo tilesInfo;
  bool smallDeviceMemory = false;
  std::vector<std::shared_ptr<VideoAICache>> cachePool_;

  std::mutex workerMutex_;
  bool stepMode = false;
};

class SuperResolutionAIVEResource : public VideoBlockBaseEffectResource {
 public:
  SuperResolutionAIVEResource();
  ~SuperResolutionAIVEResource() override;
  // A new SuperResolutionVEAI on this resource. The resource must be held by a shared pointer.
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;
};

// The worker's plug-in entries. The application makes the resource directly; nothing in it calls
// registerSuperResolutionAIVE, which registers "SuperResolutionAIVE" as a "videoeffect" plug-in
// (vendor "Brevanto", version 1.0) for a host that loads the engine's effects as plug-ins.
void* CreateSuperResolutionAIVEPlugin(const PluginObjectParams* params);
void registerSuperResolutionAIVE(const PluginPlatformServices* services, PluginDestroyFunction destroy);
