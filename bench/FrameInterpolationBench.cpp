// One 1080p frame-interpolation frame (filter, inference, result) against ONNX Runtime's bare
// Run of the same model, with models made by tests/support/onnx_test_models.py:
//   - "conv": three 3x3 convolutions over both frames (the inference dominates);
//   - "average": the frames averaged by the time step (what is left is the effect's fixed cost:
//     GL fitting, host transfers, tensor layout, queueing and the result's composition).
// The "Beside" benchmarks alternate the two in one run, which is what to compare on a busy machine.

#include <benchmark/benchmark.h>
#include <onnxruntime_cxx_api.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "BenchInterpolation.h"
#include "TimeInTurn.h"
#include "common/ImageAI/ImageAI.h"
#include "common/ImageAI/ai_interface/FlowOperators.h"
#include "common/ImageAI/ai_interface/InferenceOnnx.h"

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

// The rig with one model, ready to interpolate the bench's two frames.
class EffectRig {
 public:
  explicit EffectRig(const std::string& key)
      : rig_("FrameInterpolationBench", std::make_unique<BenchImageAI>(key), key, PairF(kWidth, kHeight),
             /*skipTransitions=*/false) {
    if (rig_.Error()) return;
    frame0_ = rig_.Upload(Picture(0));
    frame1_ = rig_.Upload(Picture(7));
    // The first frame loads the model and links the GL programs.
    if (!Interpolate()) error_ = "the frame was not interpolated";
  }

  // Null once the rig is ready.
  const char* Error() const { return rig_.Error() ? rig_.Error() : error_; }

  // One frame, from the filter to the result's texture.
  bool Interpolate() {
    std::shared_ptr<VideoFrame> result = rig_.Interpolate(frame0_, frame1_);
    return result && result->WaitTexture();
  }

 private:
  BenchInterpolationRig rig_;
  // Released before the rig's device.
  std::shared_ptr<VideoFrame> frame0_;
  std::shared_ptr<VideoFrame> frame1_;
  const char* error_ = nullptr;
};

// ONNX Runtime's bare Run of the same model on constant frames, in a session made with the
// engine back-end's options.
class BareSession {
 public:
  explicit BareSession(const std::string& key)
      : env_(ORT_LOGGING_LEVEL_ERROR, ""),
        session_(env_, ModelPath(key).c_str(), Options()),
        image0_(kCount, 0.25f),
        image1_(kCount, 0.75f),
        output_(kCount),
        memory_(Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault)) {
    Run();  // the first run plans the session's memory
  }

  void Run() {
    const std::vector<int64_t> dims{1, 3, kModelHeight, kModelWidth};
    const std::vector<int64_t> scalar{1};
    const char* inputNames[] = {"BrevantoInputImg0", "BrevantoInputImg1", "BrevantoInputTimestep"};
    const char* outputNames[] = {"BrevantoOutput"};
    Ort::Value inputs[] = {
        Ort::Value::CreateTensor<float>(memory_, image0_.data(), kCount, dims.data(), dims.size()),
        Ort::Value::CreateTensor<float>(memory_, image1_.data(), kCount, dims.data(), dims.size()),
        Ort::Value::CreateTensor<float>(memory_, &t_, 1, scalar.data(), scalar.size())};
    Ort::Value out = Ort::Value::CreateTensor<float>(memory_, output_.data(), kCount, dims.data(), dims.size());
    session_.Run(Ort::RunOptions{nullptr}, inputNames, inputs, 3, outputNames, &out, 1);
    benchmark::DoNotOptimize(output_.data());
  }

 private:
  static constexpr size_t kCount = size_t{3} * kModelWidth * kModelHeight;

  static Ort::SessionOptions Options() {
    Ort::SessionOptions options;
    options.SetGraphOptimizationLevel(ORT_ENABLE_BASIC);
    options.SetIntraOpNumThreads(InferenceOnnx::IntraOpThreadCount());
    options.AddConfigEntry("session.force_spinning_stop", "1");
    flow_operators::AddTo(options);  // as the engine's back-end does
    return options;
  }

  Ort::Env env_;
  Ort::Session session_;
  std::vector<float> image0_, image1_, output_;
  float t_ = 0.5f;
  Ort::MemoryInfo memory_;
};

// False, the benchmark skipped, when the models could not be made.
bool ModelsMade(benchmark::State& state) {
  if (!BundleFolder().empty()) return true;
  state.SkipWithError("the models could not be made");
  return false;
}

// The rig for the model; null, the benchmark skipped, when the models or the rig are missing.
std::unique_ptr<EffectRig> ReadyRig(benchmark::State& state, const std::string& key) {
  if (!ModelsMade(state)) return nullptr;
  auto rig = std::make_unique<EffectRig>(key);
  if (rig->Error()) {
    state.SkipWithError(rig->Error());
    return nullptr;
  }
  return rig;
}

void FilterFrame(benchmark::State& state, const std::string& key) {
  const auto rig = ReadyRig(state, key);
  if (!rig) return;
  for (auto _ : state) {
    if (!rig->Interpolate()) {
      state.SkipWithError("the frame was not interpolated");
      break;
    }
  }
}

void BareRun(benchmark::State& state, const std::string& key) {
  if (!ModelsMade(state)) return;
  BareSession bare(key);
  for (auto _ : state) bare.Run();
  state.counters["threads"] = InferenceOnnx::IntraOpThreadCount();
}

// An effect frame and a bare run in turn: the time is the pair's, the counters give each side's
// median and their ratio.
void FilterBesideBare(benchmark::State& state, const std::string& key) {
  const auto rig = ReadyRig(state, key);
  if (!rig) return;
  BareSession bare(key);
  const auto medians = TimeInTurn(
      state, "the frame was not interpolated", [&] { return rig->Interpolate(); },
      [&] {
        bare.Run();
        return true;
      });
  if (!medians) return;
  state.counters["effect_ms"] = medians->firstMs;
  state.counters["bare_ms"] = medians->secondMs;
  state.counters["ratio"] = medians->firstMs / medians->secondMs;
  state.counters["threads"] = InferenceOnnx::IntraOpThreadCount();
}

void BM_FilterFrame1080pConv(benchmark::State& state) { FilterFrame(state, "interpolate_conv"); }
void BM_BareRun1080pConv(benchmark::State& state) { BareRun(state, "interpolate_conv"); }
void BM_FilterBesideBare1080pConv(benchmark::State& state) { FilterBesideBare(state, "interpolate_conv"); }
void BM_FilterFrame1080pAverage(benchmark::State& state) { FilterFrame(state, "interpolate"); }
void BM_BareRun1080pAverage(benchmark::State& state) { BareRun(state, "interpolate"); }
void BM_FilterBesideBare1080pAverage(benchmark::State& state) { FilterBesideBare(state, "interpolate"); }

BENCHMARK(BM_FilterFrame1080pConv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_BareRun1080pConv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_FilterBesideBare1080pConv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);
BENCHMARK(BM_FilterFrame1080pAverage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_BareRun1080pAverage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_FilterBesideBare1080pAverage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(41);

}  // namespace
