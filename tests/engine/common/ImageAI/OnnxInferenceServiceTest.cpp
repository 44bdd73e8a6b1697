// The model manager and the inference service on the real ONNX Runtime back-end, with a tiny
// model read from the bundle's TempModels folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Decoder/VideoFrame.h"
#include "common/ImageAI/AIInferenceService.h"
#include "common/ImageAI/ImageAI.h"
#include "common/ImageAI/ModelSource.h"
#include "common/ImageAI/OnnxModelFile.h"
#include "common/ImageAI/VideoAICache.h"
#include "common/RenderTarget.h"
#include "support/OnnxTestModels.h"
#include "support/TempFolder.h"

namespace {

// Points the bundle at a temporary folder for the test's life.
class BundleFolder {
 public:
  // Remembers the earlier value before overwriting it; had_ tells a variable that was unset from
  // one that was set but empty.
  BundleFolder() {
    if (const char* old = std::getenv("ZENTIQ_RESOURCES_DIR")) old_ = old, had_ = true;
    ::setenv("ZENTIQ_RESOURCES_DIR", folder_.Path().c_str(), 1);
    std::filesystem::create_directories(folder_.Path() + "/TempModels");
  }
  // Restores the environment before folder_ is destroyed, so the variable never names a folder
  // whose owner is gone.
  ~BundleFolder() {
    if (had_) {
      ::setenv("ZENTIQ_RESOURCES_DIR", old_.c_str(), 1);
    } else {
      ::unsetenv("ZENTIQ_RESOURCES_DIR");
    }
  }
  // Stores the model under the key that BundleSource later asks for. copy_file throws if the
  // target exists, so a key can be added once per bundle.
  void Add(const std::string& model, const std::string& key) {
    std::filesystem::copy_file(OnnxTestModel(model), folder_.Path() + "/TempModels/" + key + ".onnx");
  }

 private:
  TempFolder folder_;
  bool had_ = false;
  std::string old_;
};

std::shared_ptr<ModelSource> BundleSource(const std::string& key) {
  ModelKey modelKey("video_super_resolution", key, -1, -1, 2, ModelParams{}, -1, ImageAIMemory{}, ONNXRuntime);
  return std::make_shared<ModelSource>(modelKey, std::make_shared<OnnxModelFile>(key));
}

// The tensor only borrows the buffer's memory: resizing the vector afterwards may leave data
// dangling. Size is in bytes.
IImageAIInference::Data Tensor(const char* name, std::vector<float>& buffer, std::vector<int64_t> dims) {
  IImageAIInference::Data tensor;
  tensor.name = name;
  tensor.dims = std::move(dims);
  tensor.data = buffer.data();
  tensor.size = buffer.size() * sizeof(float);
  return tensor;
}

TEST(OnnxInferenceServiceTest, ServiceInfersATargetThroughABundledModel) {
  BundleFolder bundle;
  bundle.Add("resize_x2.onnx", "e2e_resize_x2");
  bundle.Add("not_a_model.onnx", "e2e_broken");

  ImageAI ai;
  ai.LoadInferenceLibraries({});
  ai.LoadInferenceLibraries({});  // once only
  // Declared after ai, and so destroyed before the object it was given.
  AIInferenceService service(ai);

  auto cache = std::make_shared<VideoAICache>();
  cache->inputTensor.resize(3 * 2 * 2);
  // Gives the 12 inputs the distinct values 0 to 11, so a sample taken from the wrong place shows
  // up.
  for (size_t i = 0; i < cache->inputTensor.size(); ++i) cache->inputTensor[i] = static_cast<float>(i);
  // -1 does not occur in the input, so an output element that was never written fails the
  // comparison.
  cache->outputTensor.assign(3 * 4 * 4, -1.0f);
  auto unit = std::make_shared<ImageAIInferenceData>();
  unit->inputs.push_back(Tensor("input", cache->inputTensor, {1, 3, 2, 2}));
  unit->outputs.push_back(Tensor("output", cache->outputTensor, {1, 3, 4, 4}));
  RenderTarget::PostParams params;
  params.size = PairF(4.0, 4.0);
  auto target = std::make_shared<RenderTarget>();
  target->SetAIFrame(std::make_shared<VideoFrame>(), BundleSource("e2e_resize_x2"), params, nullptr, {cache},
                     std::make_shared<ImageAIInferenceDataVec>(std::vector{unit}));
  service.PushTarget(target);
  // The result is read from the cache's own buffer, so the test must wait before looking at it.
  target->WaitInferFinished();
  std::string message;
  ASSERT_EQ(target->GetInferState(&message), 0) << message;
  // Nearest: output (c, y, x) is input (c, y / 2, x / 2).
  for (int c = 0; c < 3; ++c) {
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        // For c = 1, y = 3, x = 2 the output index is 16 + 12 + 2 = 30 and the input index is 4 +
        // 2 + 1 = 7, so the value must be 7.
        EXPECT_EQ(cache->outputTensor[static_cast<size_t>(c * 16 + y * 4 + x)],
                  cache->inputTensor[static_cast<size_t>(c * 4 + (y / 2) * 2 + x / 2)]);
      }
    }
  }
  EXPECT_EQ(ai.GetCurrentModelKey(nullptr).Key(), "e2e_resize_x2");

  // A file that is no model: code 2 with the runtime's text.
  auto broken = std::make_shared<RenderTarget>();
  // Reuses the same tensors and parameters, so only the model differs from the run that succeeded.
  broken->SetAIFrame(std::make_shared<VideoFrame>(), BundleSource("e2e_broken"), params, nullptr, {cache},
                     std::make_shared<ImageAIInferenceDataVec>(std::vector{unit}));
  service.PushTarget(broken);
  broken->WaitInferFinished();
  EXPECT_EQ(broken->GetInferState(&message), 2);
  EXPECT_FALSE(message.empty());
  // The failed load also dropped the resize model that was current until then.
  EXPECT_EQ(ai.GetCurrentModelKey(nullptr).Key(), "");

  ai.SetPriorityPlatform(CoreML, 22, -1, ImageAIMemory{});
  // The model file is the one that loaded above, so the refusal comes from the platform in the
  // key.
  EXPECT_FALSE(ai.LoadModel(std::make_shared<ModelSource>(
      ModelKey("c", "e2e_resize_x2", -1, -1, 1, ModelParams{}, 22, ImageAIMemory{}, CoreML),
      std::make_shared<OnnxModelFile>("e2e_resize_x2"))));  // no Core ML back-end here
}

}  // namespace
