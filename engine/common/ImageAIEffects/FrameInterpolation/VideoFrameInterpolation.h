#pragma once
// VideoFrameInterpolation: the AI effect that makes a frame lying between two source frames
// with the "flownet" model, for a higher frame rate or for slow motion. The renderers decide
// which output instants exist; for each one they hand Filter a RenderTarget holding the two
// neighbouring frames and the time step t in [0, 1], and the effect answers with the nearer
// frame (disabled, t at an end, a scene cut) or queues one whole-frame inference job.
//
// Life: Init with the source size, CurrentOperations (which decides precision and working size
// and asks the inference service for the model key; the service calls CalculateTileSize back),
// SetModels with the loaded model, then Filter per output frame; Reset drops the model.
//
// Threads: every member is guarded by the recursive processing lock of VideoAIEffect. Setters,
// Serialize, Unserialize, Init, Reset, CurrentOperations, SetModels, ClearModels, HasModels
// and Filter hold it while they run; the getters read without it. Filter runs on the caller's
// rendering thread with that thread's GL device current; the inference runs later on the
// inference service's worker.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/ImageAI/IImageAIInference.h"
#include "common/ImageAI/ModelKey.h"
#include "common/ImageAIEffects/FrameInterpolation/IVideoFrameInterpolation.h"

class AIInferenceService;
class CConfigurations;
class CVFrame;
class GLDevice;
class IImageAI;
class ImageAIInferenceDataVec;
class VideoFrame;
struct VideoAICache;

// What CheckInterpolationMemory advises for a frame size on a device with a given memory.
struct InterpolationMemoryAdvice {
  bool useFP16 = false;
  bool downscale = false;
  float factor = 1.0f;
  bool tooLittleMemory = false;
};

// How a frame of one size is fitted to the model's input size: turned on its side (90 degrees
// in, -90 out), placed on the model-size canvas through the input rectangle (and cut back out of
// the result through the result rectangle), or stretched. Rectangles are x, y, width, height.
struct InterpolationGeometry {
  bool rotate = false;
  bool pad = false;
  bool scale = false;
  int inputRect[4] = {0, 0, 0, 0};
  int resultRect[4] = {0, 0, 0, 0};
};

class VideoFrameInterpolation : public IVideoFrameInterpolation {
 public:
  explicit VideoFrameInterpolation(std::shared_ptr<EffectResource> resource);
  ~VideoFrameInterpolation() override;

  // The twelve settings and sizes; nothing of the Effect base.
  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Reads the keys present; absent keys leave their member alone.
  void Unserialize(const rapidjson::Value& value) override;
  std::shared_ptr<Effect> Clone(MediaAttribute* parent) override;
  // The enabled flag, at any time.
  bool IsEnabled(const TimeKey& time) override;
  bool SetEnabled(bool value, const TimeKey& time) override;
  // Always false: the effect never runs on a single frame, only on pairs through Filter.
  bool IsActive(std::shared_ptr<UniversalInfo> info, const TimeKey& time) override;
  // Drops the model and returns to the unprepared state; the user's settings stay.
  bool Reset(std::shared_ptr<AttributeEvent> event) override;
  // False, changing nothing, for an effect of another class.
  bool Copy(std::shared_ptr<Effect> source) override;
  // The settings that decide the output (never the sizes); a disabled effect gives one fixed
  // object whatever its settings.
  rapidjson::Value SerializeValue(rapidjson::Document& doc) override;

  const std::string& CategoryName() override;
  std::string GetModelKey() override;
  // Picks the model input size for the source's landscape orientation; writes nothing without a
  // "style" parameter.
  void CalculateTileSize(const ModelParams& params, const PairF& frameSize,
                         const std::vector<std::pair<int, int>>& sizes, const ImageAIPlatform* platform, int device,
                         const ImageAIMemory* memory, bool flag, int* width, int* height) override;
  std::vector<Operation> CurrentOperations(int requestCode, const ImageAIMemory* memory,
                                           const PairF& frameSize) override;
  // False (logged) for an empty list or a first operation without this effect's key or a model
  // file; true at once for a disabled effect.
  bool SetModels(std::vector<Operation> models) override;
  void ClearModels() override;
  // True for a disabled effect; otherwise whether a model is set.
  bool HasModels() override;
  // frames[0] must be a RenderTarget carrying frame 0, frame 1 and t; see the class comment.
  bool Filter(std::shared_ptr<UniversalInfo> info, std::vector<std::shared_ptr<MediaFrame>> frames,
              std::shared_ptr<RenderTarget> target) override;

  bool Init(PairF& size) override;
  // The input size, each side truncated and rounded up to a multiple of 128.
  PairF PaddedSize();

  void SetEnabled(bool enabled) override;
  bool IsEnabled() override { return enabled_; }
  void SetSlowMotion(bool slowMotion) override;
  bool IsSlowMotion() override { return slowMotion_; }
  void SetTargetFps(const Rational& fps) override;
  Rational GetTargetFps() override { return targetFps_; }
  void SetSlowMotionRatio(int32_t ratio) override;
  int32_t GetSlowMotionRatio() override { return slowMotionRatio_; }
  void SetSkipTransitions(bool skip) override;
  bool IsSkipTransitions() override { return skipTransitions_; }
  void SetSSIMThreshold(float threshold) override;
  float GetSSIMThreshold() override { return ssimThreshold_; }
  void SetUseFP16(bool useFP16) override;
  bool IsUseFP16() override { return useFP16_; }

  // Read-only views of the prepared state, for the driver and for checks.
  bool IsDownscale() const { return downscale_; }
  float GetDownscaleFactor() const { return downscaleFactor_; }
  PairF GetInputSize() const { return inputSize_; }
  PairF GetOutputSize() const { return outputSize_; }
  std::string GetStyle() const { return style_; }
  bool IsDeviceOutput() const { return deviceOutput_; }

  // The model manager and inference service the effect talks to (the process-wide ones unless
  // replaced); not owned, they must outlive the effect's use of them.
  void SetImageAI(IImageAI* imageAI) { imageAI_ = imageAI; }
  void SetInferenceService(AIInferenceService* service) { service_ = service; }

  // Whether an export frame with tensors of the model's size waits for the previous frame's
  // inference before making them, in buffers of its own rather than the pool's (see the .cpp).
  static bool OneFrameOfTensorsAtATime(int modelWidth, int modelHeight);
  static int32_t RoundUp128(int32_t n) { return (n + 127) & ~127; }
  // Precision and working-size advice from the device memory in MiB and the frame's pixel count.
  static InterpolationMemoryAdvice CheckInterpolationMemory(uint64_t availableMiB, uint64_t pixels);
  // The fitting of a frameSize frame to a modelWidth x modelHeight model; downscale forces scaling.
  static InterpolationGeometry PlanGeometry(const PairF& frameSize, int modelWidth, int modelHeight,
                                            bool downscale);
  // The three input descriptors and the output descriptor of one pass, bound by name: the frames
  // in frame0's and frame1's input tensors, t in step's, the answer in a buffer of the frames'
  // size, frame0's output tensor (made that size here). The export and the model check use it.
  static void AppendPassTensors(int modelWidth, int modelHeight, VideoAICache& frame0, VideoAICache& frame1,
                                VideoAICache& step, std::vector<IImageAIInference::Data>& inputs,
                                std::vector<IImageAIInference::Data>& outputs);
  // Appends the three caches, the three input descriptors and the output descriptor of one pass
  // over two 8-bit 3-channel images of modelWidth x modelHeight pixels.
  static void CreateInterpolationData(const CVFrame& image0, const CVFrame& image1, int modelWidth, int modelHeight,
                                      float t, std::vector<std::shared_ptr<VideoAICache>>& caches,
                                      std::vector<IImageAIInference::Data>& inputs,
                                      std::vector<IImageAIInference::Data>& outputs);
  // The result converter: colour and alpha pictures from the first unit's outputs, 8-bit RGBA
  // with alpha 255 held bottom-up (they are made to be uploaded). An output is read only when its
  // dims are {1, 3, H, W} and their element count x 4 is its byte count.
  static std::pair<std::shared_ptr<CVFrame>, std::shared_ptr<CVFrame>> cvtSRAIInferenceData2CVFramePtr(
      std::shared_ptr<ImageAIInferenceDataVec> units);
  // Similarity of two frames' textures on small grey copies drawn on the device; empty when the
  // copies cannot be drawn.
  static std::optional<float> GetTextureSSIM(GLDevice* device, const std::shared_ptr<VideoFrame>& frame0,
                                             const std::shared_ptr<VideoFrame>& frame1);
  static std::optional<float> GetTextureORB(GLDevice* device, const std::shared_ptr<VideoFrame>& frame0,
                                            const std::shared_ptr<VideoFrame>& frame1);

 private:
  IImageAI& ImageAIService();
  AIInferenceService& InferenceService();
  // A tensor cache no request holds any more, kept with its buffers from an earlier frame, or a
  // new one. Touching ~75 MB of fresh memory per 1080p frame costs more than the copies do.
  std::shared_ptr<VideoAICache> ReusableCache();
  // Reads a drawn RGBA frame into the planar input tensor of cache, of the model's size: a smaller
  // frame (at least half of it each way) fills the first rows and columns and is mirrored into
  // the rest. False when the frame is not RGBA or not of such a size.
  bool ReadToTensor(GLDevice* device, const std::shared_ptr<VideoFrame>& frame, int modelWidth, int modelHeight,
                    VideoAICache& cache);

  // Settings (JSON and key).
  bool enabled_ = false;
  bool slowMotion_ = false;
  Rational targetFps_{-1, 0};
  int32_t slowMotionRatio_ = 2;
  bool skipTransitions_ = true;
  float ssimThreshold_ = 0.6f;
  bool useFP16_ = false;
  // Prepared state.
  bool downscale_ = false;
  float downscaleFactor_ = 0.0f;
  PairF inputSize_;
  PairF outputSize_;
  std::string style_ = "flownet";
  ModelKey modelKey_;
  std::shared_ptr<ModelSource> modelSource_;
  bool deviceOutput_ = false;
  CConfigurations* configuration_ = nullptr;  // the host's store; not owned, may be null

  IImageAI* imageAI_ = nullptr;
  AIInferenceService* service_ = nullptr;
  // Reused between frames, under processingLock_.
  std::vector<std::shared_ptr<VideoAICache>> cachePool_;
  std::vector<uint8_t> readBack_;
  // The last frame handed to the inference service, for OneFrameOfTensorsAtATime.
  std::weak_ptr<RenderTarget> previousTarget_;
};
