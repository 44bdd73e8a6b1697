#pragma once
// The frame-interpolation benchmarks' rig: the effect on its own GL device, its model choice
// answered by the bench's ImageAI and its model read from one file, for frames of one size.

#include <memory>
#include <string>
#include <utility>

#include <opencv2/core.hpp>

#include "Attribute/UniversalInfo.h"
#include "Decoder/CVFrame.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GlobalOpenGL.h"
#include "common/ImageAI/AIInferenceService.h"
#include "common/ImageAI/ImageAI.h"
#include "common/ImageAI/ModelSource.h"
#include "common/ImageAI/OnnxModelFile.h"
#include "common/ImageAIEffects/FrameInterpolation/VideoFrameInterpolation.h"
#include "common/ImageAIEffects/FrameInterpolation/VideoFrameInterpolationResource.h"
#include "common/RenderTarget.h"

class BenchInterpolationRig {
 public:
  // modelFile is the key of the OnnxModelFile the effect's model is read from.
  BenchInterpolationRig(const char* deviceName, std::unique_ptr<ImageAI> ai, const std::string& modelFile, PairF size,
                        bool skipTransitions)
      : ai_(std::move(ai)) {
    registry_.SetHousekeepingEnabled(false);
    if (!registry_.Init(nullptr)) {
      error_ = "no GL context on the surfaceless EGL platform";
      return;
    }
    device_ = registry_.CreateDevice(deviceName, true);
    environment_ = std::make_unique<GLEnvironment>(device_);
    ai_->LoadInferenceLibraries({});
    service_ = std::make_unique<AIInferenceService>(*ai_);
    auto resource = std::make_shared<VideoFrameInterpolationResource>();
    effect_ = std::dynamic_pointer_cast<VideoFrameInterpolation>(resource->CreateEffect(nullptr));
    effect_->SetImageAI(ai_.get());
    effect_->SetInferenceService(service_.get());
    effect_->SetEnabled(true);
    effect_->SetSkipTransitions(skipTransitions);
    effect_->Init(size);
    auto operations = effect_->CurrentOperations(0, nullptr, size);
    operations[0].source =
        std::make_shared<ModelSource>(*operations[0].key, std::make_shared<OnnxModelFile>(modelFile));
    if (!effect_->SetModels(operations)) error_ = "the effect refused the model";
    info_ = std::make_shared<UniversalInfo>(device_, size);
    info_->isExport = true;
  }
  ~BenchInterpolationRig() {
    if (environment_) {
      service_->CancelPending();
      service_->Stop();
      ai_->ReleaseModel();
      info_.reset();
      effect_.reset();
      service_.reset();
      environment_.reset();
    }
    if (device_) registry_.RecycleDevice(device_);
  }
  BenchInterpolationRig(const BenchInterpolationRig&) = delete;
  BenchInterpolationRig& operator=(const BenchInterpolationRig&) = delete;

  // Null once the rig is ready.
  const char* Error() const { return error_; }

  // A host RGBA picture as a texture frame on the rig's device.
  std::shared_ptr<VideoFrame> Upload(const cv::Mat& picture) {
    return CVFrame::Create(std::make_shared<cv::Mat>(picture))->ToTextureFrame(device_, true);
  }

  // The frame halfway between two, from the filter to the result's texture; null on failure. The
  // frames before and after the pair, when given, are what an export's look-around hands the
  // filter with it.
  std::shared_ptr<VideoFrame> Interpolate(const std::shared_ptr<VideoFrame>& first,
                                          const std::shared_ptr<VideoFrame>& second,
                                          const std::shared_ptr<VideoFrame>& before = nullptr,
                                          const std::shared_ptr<VideoFrame>& after = nullptr) {
    auto input = std::make_shared<RenderTarget>();
    input->SetFrame(first, second, ValueKey(0.5));
    if (before || after) input->SetLookAround({before, first, second, after});
    return effect_->RunInference(info_, {input});
  }

  // A result as a host RGBA picture; empty when there is none.
  cv::Mat Download(const std::shared_ptr<VideoFrame>& result) {
    if (!result || !result->HasTexture()) return {};
    std::shared_ptr<CVFrame> host = CVFrame::Download(device_, result);
    return host && host->HasMat() ? host->GetMat()->clone() : cv::Mat();
  }

 private:
  GlobalOpenGL registry_;
  GLDevice* device_ = nullptr;
  std::unique_ptr<GLEnvironment> environment_;
  std::unique_ptr<ImageAI> ai_;
  std::unique_ptr<AIInferenceService> service_;
  std::shared_ptr<VideoFrameInterpolation> effect_;
  std::shared_ptr<UniversalInfo> info_;
  const char* error_ = nullptr;
};
