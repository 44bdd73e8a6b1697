#pragma once
// A model manager whose device, memory, platform and catalogue sizes the test sets, and a
// bundle folder that serves the test's ONNX models, for the frame-interpolation tests.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/ImageAI/ImageAI.h"
#include "common/ImageAIEffects/FrameInterpolation/VideoFrameInterpolation.h"
#include "common/ImageAIEffects/FrameInterpolation/VideoFrameInterpolationResource.h"
#include "support/OnnxTestModels.h"
#include "support/TempFolder.h"

namespace fi_test {

// Answers the effect's questions from its fields; the model key's input size is what the
// effect's CalculateTileSize picks from sizes. The rest is the real manager (loading, inference).
class ScriptedImageAI : public ImageAI {
 public:
  using ImageAI::GetModelKey;

  ImageAIPlatform GetModelPlatform(const std::string&, const std::vector<ImageAIPlatform>&) override {
    return platform;
  }
  int32_t GetPriorityDevice() override { return device; }
  ImageAIMemory GetPriorityMemory() override { return memory; }
  ModelKey GetModelKey(std::shared_ptr<VideoAIEffect> chooser, const ModelParams& params, const PairF& wantedSize,
                       int32_t wantedDevice, const ImageAIMemory& wantedMemory) override {
    askedParams = params;
    askedSize = wantedSize;
    int width = -1;
    int height = -1;
    ImageAIPlatform chosen = platform;
    if (chooser) chooser->CalculateTileSize(params, wantedSize, sizes, &chosen, wantedDevice, &wantedMemory, false, &width, &height);
    return ModelKey(params.category, keyText, width, height, 1, params, -1, wantedMemory, platform);
  }

  ImageAIPlatform platform = ONNXRuntime;
  int32_t device = -1;
  ImageAIMemory memory;
  std::vector<std::pair<int, int>> sizes;
  std::string keyText = "fi_model";
  ModelParams askedParams;
  PairF askedSize;
};

// Points the bundle at a temporary folder for the object's life.
class BundleFolder {
 public:
  BundleFolder() {
    if (const char* old = std::getenv("ZENTIQ_RESOURCES_DIR")) old_ = old, had_ = true;
    ::setenv("ZENTIQ_RESOURCES_DIR", folder_.Path().c_str(), 1);
    std::filesystem::create_directories(folder_.Path() + "/TempModels");
  }
  ~BundleFolder() {
    if (had_) {
      ::setenv("ZENTIQ_RESOURCES_DIR", old_.c_str(), 1);
    } else {
      ::unsetenv("ZENTIQ_RESOURCES_DIR");
    }
  }
  void Add(const std::string& model, const std::string& key) {
    std::filesystem::copy_file(OnnxTestModel(model), folder_.Path() + "/TempModels/" + key + ".onnx",
                               std::filesystem::copy_options::overwrite_existing);
  }

 private:
  TempFolder folder_;
  bool had_ = false;
  std::string old_;
};

inline std::shared_ptr<VideoFrameInterpolation> NewEffect() {
  auto resource = std::make_shared<VideoFrameInterpolationResource>();
  return std::dynamic_pointer_cast<VideoFrameInterpolation>(resource->CreateEffect(nullptr));
}

}  // namespace fi_test
