// One 1080p frame-interpolation frame (filter, inference, result) against ONNX Runtime's bare
// Run of the same model, with models made by tests/support/onnx_test_models.py:
//   - "conv": three 3x3 convolutions over both frames (the inference dominates);
//   - "average": the frames averaged by the time step (what is left is the effect's fixed cost:
//     GL fitting, host transfers, tensor layout, queueing and the result's composition).

#include <benchmark/benchmark.h>
#include <onnxruntime_cxx_api.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
#include "common/ImageAI/ai_interface/InferenceOnnx.h"
#include "common/ImageAIEffects/FrameInterpolation/VideoFrameInterpolation.h"
#include "common/ImageAIEffects/FrameInterpolation/VideoFrameInterpolationResource.h"
#include "common/RenderTarget.h"

#ifndef ZENTIQ_SOURCE_DIR
#error "ZENTIQ_SOURCE_DIR names the source tree, whose tests/support makes the models"
#endif

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kModelWidth = 1920;
constexpr int kModelHeight = 1088;

// The bundle folder with both models, made once per run.
const std::string& BundleFolder() {
  static const std::string folder = [] {
    fs::path root = fs::temp_directory_path() / ("zentiq-fi-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "TempModels");
    for (const char* recipe : {"interpolate", "interpolate_conv"}) {
      std::string command = std::string("/usr/bin/python3 \"") + ZENTIQ_SOURCE_DIR +
                            "/tests/support/onnx_test_models.py\" \"" + (root / "TempModels").string() + "/" + recipe +
                            ".onnx\" " + recipe;
      if (std::system(command.c_str()) != 0) return std::string();
    }
    ::setenv("ZENTIQ_RESOURCES_DIR", root.c_str(), 1);
    return root.string();
  }();
  return folder;
}

std::string ModelPath(const std::string& key) { return BundleFolder() + "/TempModels/" + key + ".onnx"; }

// Answers the effect's model choice with the one model of the bench.
class BenchImageAI : public ImageAI {
 public:
  using ImageAI::GetModelKey;
  explicit BenchImageAI(std::string key) : key_(std::move(key)) {}
  ImageAIPlatform GetModelPlatform(const std::string&, const std::vector<ImageAIPlatform>&) override {
    return ONNXRuntime;
  }
  int32_t GetPriorityDevice() override { return -1; }
  ImageAIMemory GetPriorityMemory() override { return {}; }
  ModelKey GetModelKey(std::shared_ptr<VideoAIEffect>, const ModelParams& params, const PairF&, int32_t,
                       const ImageAIMemory& memory) override {
    return ModelKey(params.category, key_, kModelWidth, kModelHeight, 1, params, -1, memory, ONNXRuntime);
  }

 private:
  std::string key_;
};

cv::Mat Picture(int seed) {
  cv::Mat mat(kHeight, kWidth, CV_8UC4);
  cv::randu(mat, cv::Scalar::all(0), cv::Scalar::all(255));
  mat += cv::Scalar(seed, seed, seed, 0);
  return mat;
}

void FilterFrame(benchmark::State& state, const std::string& key) {
  if (BundleFolder().empty()) {
    state.SkipWithError("the models could not be made");
    return;
  }
  GlobalOpenGL registry;
  registry.SetHousekeepingEnabled(false);
  if (!registry.Init(nullptr)) {
    state.SkipWithError("no GL context on the surfaceless EGL platform");
    return;
  }
  GLDevice* device = registry.CreateDevice("FrameInterpolationBench", true);
  {
    GLEnvironment environment(device);
    BenchImageAI ai(key);
    ai.LoadInferenceLibraries({});
    AIInferenceService service(ai);
    auto resource = std::make_shared<VideoFrameInterpolationResource>();
    auto effect = std::dynamic_pointer_cast<VideoFrameInterpolation>(resource->CreateEffect(nullptr));
    effect->SetImageAI(&ai);
    effect->SetInferenceService(&service);
    effect->SetEnabled(true);
    effect->SetSkipTransitions(false);
    PairF size(kWidth, kHeight);
    effect->Init(size);
    auto operations = effect->CurrentOperations(0, nullptr, size);
    operations[0].source = std::make_shared<ModelSource>(*operations[0].key, std::make_shared<OnnxModelFile>(key));
    effect->SetModels(operations);

    auto info = std::make_shared<UniversalInfo>(device, PairF(kWidth, kHeight));
    info->isExport = true;
    std::shared_ptr<VideoFrame> frame0 =
        CVFrame::Create(std::make_shared<cv::Mat>(Picture(0)))->ToTextureFrame(device, true);
    std::shared_ptr<VideoFrame> frame1 =
        CVFrame::Create(std::make_shared<cv::Mat>(Picture(7)))->ToTextureFrame(device, true);
    auto interpolate = [&] {
      auto input = std::make_shared<RenderTarget>();
      input->SetFrame(frame0, frame1, ValueKey(0.5));
      std::shared_ptr<VideoFrame> result = effect->RunInference(info, {input});
      if (result) result->WaitTexture();
      return result != nullptr;
    };
    // The first frame loads the model and links the GL programs.
    if (!interpolate()) state.SkipWithError("the frame was not interpolated");
    for (auto _ : state) {
      if (!interpolate()) {
        state.SkipWithError("the frame was not interpolated");
        break;
      }
    }
    frame0.reset();
    frame1.reset();
    service.CancelPending();
    service.Stop();
    ai.ReleaseModel();
  }
  registry.RecycleDevice(device);
}

void BareRun(benchmark::State& state, const std::string& key) {
  if (BundleFolder().empty()) {
    state.SkipWithError("the models could not be made");
    return;
  }
  // The session as the engine's ONNX Runtime back-end makes it.
  Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "");
  Ort::SessionOptions options;
  options.SetGraphOptimizationLevel(ORT_ENABLE_BASIC);
  options.SetIntraOpNumThreads(InferenceOnnx::IntraOpThreadCount());
  Ort::Session session(env, ModelPath(key).c_str(), options);
  const size_t count = size_t{3} * kModelWidth * kModelHeight;
  std::vector<float> image0(count, 0.25f), image1(count, 0.75f), output(count);
  float t = 0.5f;
  const std::vector<int64_t> dims{1, 3, kModelHeight, kModelWidth};
  const std::vector<int64_t> scalar{1};
  auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  const char* inputNames[] = {"BrevantoInputImg0", "BrevantoInputImg1", "BrevantoInputTimestep"};
  const char* outputNames[] = {"BrevantoOutput"};
  auto run = [&] {
    Ort::Value inputs[] = {
        Ort::Value::CreateTensor<float>(memory, image0.data(), count, dims.data(), dims.size()),
        Ort::Value::CreateTensor<float>(memory, image1.data(), count, dims.data(), dims.size()),
        Ort::Value::CreateTensor<float>(memory, &t, 1, scalar.data(), scalar.size())};
    Ort::Value out = Ort::Value::CreateTensor<float>(memory, output.data(), count, dims.data(), dims.size());
    session.Run(Ort::RunOptions{nullptr}, inputNames, inputs, 3, outputNames, &out, 1);
    benchmark::DoNotOptimize(output.data());
  };
  run();  // the first run plans the session's memory
  for (auto _ : state) run();
  state.counters["threads"] = InferenceOnnx::IntraOpThreadCount();
}

void BM_FilterFrame1080pConv(benchmark::State& state) { FilterFrame(state, "interpolate_conv"); }
void BM_BareRun1080pConv(benchmark::State& state) { BareRun(state, "interpolate_conv"); }
void BM_FilterFrame1080pAverage(benchmark::State& state) { FilterFrame(state, "interpolate"); }
void BM_BareRun1080pAverage(benchmark::State& state) { BareRun(state, "interpolate"); }

BENCHMARK(BM_FilterFrame1080pConv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_BareRun1080pConv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_FilterFrame1080pAverage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_BareRun1080pAverage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
