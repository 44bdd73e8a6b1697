#pragma once
// InverseTM: the SDR to HDR effect. A 65^3 colour LUT, built from the neural model's
// ("InverseToneMapping" category) answers for a lattice of colours (HDR3DLut.h), is applied to
// the whole frame on the GPU; the HDR result is blended with the source by the strength setting.
// A source that is HDR already (PQ or HLG) is not taken through the curve: it passes as it is.
//
// The table depends on the model alone: the model is asked once, and the uploaded table serves
// every frame until the model changes, with no scene test and no fade between tables (a new table
// at a cut would be the same one). The preview keeps its results in the AI result cache under the
// frame key and the style.
//
// Threads: Filter (through Render) runs on a rendering thread with the info's GL context current
// and holds processingLock_ for its whole run, which also guards the LUT state; the model calls
// (CurrentOperations, SetModels, ClearModels) come from the owner's thread between renders.
// Settings guard themselves.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/ImageAI/ModelKey.h"
#include "common/ImageAIEffects/InverseTM/IInverseTM.h"
#include "common/ImageAIEffects/VideoAIEffect.h"

class AIInferenceService;
class CVFrame;
class GLDevice;
class GLTexture3D;
class IImageAI;
class ImageAIInferenceData;
class InverseTMResource;

class InverseTM : public VideoAIEffect, public IInverseTM {
 public:
  InverseTM(std::shared_ptr<InverseTMResource> resource, MediaAttribute* parent);
  ~InverseTM() override;

  static const std::string& Category();  // "InverseToneMapping"

  std::shared_ptr<Effect> Clone(MediaAttribute* parent) override;
  // Effect::Copy, then the model choice of another InverseTM (false for another kind).
  bool Copy(std::shared_ptr<Effect> other) override;
  // Enabled and rendering for an export or an HDR preview.
  bool IsActive(std::shared_ptr<UniversalInfo> info, const TimeKey& time) override;
  // Cached preview result or inference, then the strength blend; null without an input or when
  // inference fails (status and message then tell why).
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override;
  // {"Style", "Strength"} while enabled, else {}: the render key of the preview.
  rapidjson::Value SerializeValue(rapidjson::Document& doc) override;
  // {"Style": the style setting's JSON} while enabled, else {}; the strength is applied after
  // the cache, so it is not part of the key.
  rapidjson::Value InferenceSettingsJson(rapidjson::Document& doc) override;
  const std::string& CategoryName() override { return Category(); }
  std::string GetModelKey() override { return Category(); }

  // Chooses the model for the style and the largest tile side for the service's device.
  std::vector<Operation> CurrentOperations(int requestCode, const ImageAIMemory* memory,
                                           const PairF& frameSize) override;
  bool SetModels(std::vector<Operation> models) override;
  void ClearModels() override;
  bool HasModels() override;
  bool Filter(std::shared_ptr<UniversalInfo> info, std::vector<std::shared_ptr<MediaFrame>> frames,
              std::shared_ptr<RenderTarget> target) override;
  // frames[0] is the source: the AI frame blended over it (converted to HDR) with the strength
  // as opacity; at strength 1 the AI frame as it is.
  std::shared_ptr<VideoFrame> PostProcess(std::shared_ptr<UniversalInfo> info,
                                          std::vector<std::shared_ptr<MediaFrame>> frames,
                                          std::shared_ptr<VideoFrame> output) override;

  std::shared_ptr<EffectSetting<bool>> GetEnableSetting() override;
  std::shared_ptr<EffectSetting<std::string>> GetStyleSetting() override;
  std::shared_ptr<EffectSetting<ValueKey>> GetStrengthSetting() override;

  // Largest tile side: 768, or by dedicated memory for devices 0 to 9.
  static int32_t MaxTileSideFor(int32_t device, const ImageAIMemory& memory);
  int32_t MaxTileSide() const { return maxTileSide; }
  const ModelKey& ChosenModelKey() const { return modelKey; }
  bool HasLut() const { return curLut != nullptr; }

  // The model manager and the inference service to use; the process-wide ones unless set
  // (tests set their own, which must outlive the effect's use of them).
  void SetInferenceContext(IImageAI* imageAI, AIInferenceService* service);

 private:
  std::string CacheKey(const std::shared_ptr<UniversalInfo>& info);
  IImageAI& AI();
  AIInferenceService& Service();
  // The model's answer for width x height colours (the signal, 3 floats each, row by row), 3 PQ
  // floats each, through the service as one unit; empty on failure (the target then carries the
  // service's code and message, or code 2, the model not loaded, when it answers NaN or infinity
  // for any colour).
  std::vector<float> AskModel(const std::vector<float>& signal, int32_t width, int32_t height, const std::shared_ptr<VideoFrame>& input,
                              const std::shared_ptr<RenderTarget>& target);
  // The table into curLut and the shaper into shaper_, asking the model only when its table is not
  // built yet.
  bool BuildLut(const std::shared_ptr<VideoFrame>& input, const std::shared_ptr<RenderTarget>& target);
  // Drops the LUT textures (the built table stays while its model does).
  void DropLuts();
  // Whether the filter lays the result over the frame by the strength itself (then PostProcess
  // leaves the frame as it is).
  bool StrengthAppliedByFilter(const std::shared_ptr<UniversalInfo>& info);
  // The frame in BT.2020/PQ, through the LUT when throughLut, to the target.
  bool ApplyLut(const std::shared_ptr<UniversalInfo>& info, const std::shared_ptr<VideoFrame>& gl,
                const std::string& cacheKey, bool isStatic, bool throughLut,
                const std::shared_ptr<RenderTarget>& target);

  // The table of one model: its colours (3 floats a cell in lutIndex order) and its shaper.
  struct BuiltTable {
    std::shared_ptr<ModelSource> model;
    std::vector<float> lut;
    std::vector<float> shaper;
  };

  uint8_t enableIndex = 0;
  uint8_t styleIndex = 0;
  uint8_t strengthIndex = 0;
  // Guarded by processingLock_.
  std::shared_ptr<GLTexture3D> curLut;
  int32_t maxTileSide = 1024;
  ModelKey modelKey;
  std::shared_ptr<ModelSource> modelSource;
  std::shared_ptr<const BuiltTable> table_;
  std::shared_ptr<GLTexture3D> shaper_;  // a 1-D texture: the handle only owns the name

  IImageAI* imageAI_ = nullptr;
  AIInferenceService* service_ = nullptr;
};
