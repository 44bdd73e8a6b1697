// The super-resolution effect with the bundled x4fast network (resources/TempModels), per frame
// on the surfaceless EGL device: host upload, GPU scaling, tiling, inference, merge and the GL
// transfer of the result included. Beside it, a bare ONNX Runtime session of the network (the
// runtime's own operators, the back-end's optimisation level and thread count) on a flat input
// of the effect's model input size, in the same process.
// Beside those, an effect frame and bare runs in turn, on the same picture and on a flat one,
// whose medians' differences are the effect's own overhead under the same machine load; and the
// whole-frame result's way from the output tensor into a texture, beside the 8-bit RGB picture
// uploaded top-down that it replaced.
// Second table: 960x540 in step mode for tile limits 128 to 1024 ("MAXIMUM_TILE_SIZE"), with
// the tile the memory table picks without a limit as a counter.
//
// The model manager's memory figures are this machine's physical memory (counter "host_mb"), as
// the application reports them.
//
// Both sessions get the back-end's intra-op thread count (counter "threads"); the bare one also
// counts the threads its runtime really started ("ort_threads": new threads plus the caller).

#include <benchmark/benchmark.h>

#include <epoxy/gl.h>
#include <onnxruntime_cxx_api.h>

#include <dirent.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Attribute/UniversalInfo.h"
#include "BareX4Session.h"
#include "Base/CConfigurations.h"
#include "Base/HostServices.h"
#include "Decoder/CVFrame.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GlobalOpenGL.h"
#include "PluginManager/PluginPlatformServices.h"
#include "BenchCatalogue.h"
#include "TimeInTurn.h"
#include "common/ImageAI/ImageAI.h"
#include "common/ImageAI/MachineMemory.h"
#include "common/ImageAI/ModelKey.h"
#include "common/ImageAI/ModelSource.h"
#include "common/ImageAI/OnnxModelFile.h"
#include "common/ImageAI/TensorLayoutConversion.h"
#include "common/ImageAI/ai_interface/InferenceOnnx.h"
#include "common/ImageAIEffects/SuperResolution/SRInferenceData.h"
#include "common/ImageAIEffects/SuperResolution/SuperResolutionVEAI.h"
#include "common/ImageAIEffects/SuperResolution/VideoEnhancerSREffect.h"
#include "common/ImageAIEffects/SuperResolution/VideoEnhancerSREffectResource.h"
#include "common/RenderTarget.h"
#include "fs/FileSystem.h"

namespace {

const char kModel[] = "VIDEO-MoDetail_x4";
// One timed frame after the warm-up: a 960x540 frame takes seconds on a CPU.
constexpr int kIterations = 1;

class BenchConfigurations : public CConfigurations {
 public:
  bool Load(const std::string&) override { return true; }
  bool Save() override { return true; }
  bool SetInt(const std::string& key, int value) override {
    ints[key] = value;
    return true;
  }
  bool SetString(const std::string&, const std::string&) override { return false; }
  bool SetStringList(const std::string&, const std::vector<std::string>&) override { return false; }
  bool SetDouble(const std::string&, double) override { return false; }
  bool SetBool(const std::string&, bool) override { return false; }
  int GetInt(const std::string& key, int defaultValue) override {
    auto found = ints.find(key);
    return found == ints.end() ? defaultValue : found->second;
  }
  std::string GetString(const std::string&, const std::string& value) override { return value; }
  bool GetStringList(const std::string&, std::vector<std::string>&) override { return false; }
  double GetDouble(const std::string&, double value) override { return value; }
  bool GetBool(const std::string&, bool value) override { return value; }
  bool Remove(const std::string& key) override { return ints.erase(key) > 0; }
  bool HasKey(const std::string& key) override { return ints.count(key) > 0; }
  std::map<std::string, int> ints;
};

BenchConfigurations& Configuration() {
  static BenchConfigurations store;
  static PluginPlatformServices table{nullptr, 1, 0, nullptr, [](const char* name, void* data, void*) -> int32_t {
                                        if (std::string(name) != "GetConfiguration" || !data) return -1;
                                        static_cast<ConfigurationRequest*>(data)->configuration = &store;
                                        return 0;
                                      }};
  RegisterHostServices(&table);
  return store;
}

// The threads of this process now.
int ThreadCount() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return count;
}

// GL registry, catalogue and configuration, made once for the process.
GLDevice* Setup(benchmark::State& state) {
  static GLDevice* device = [] {
    Configuration();
    GlobalOpenGL* registry = GlobalOpenGL::Create();
    if (!registry->Init(nullptr)) return static_cast<GLDevice*>(nullptr);
    ImageAI& ai = ImageAI::Instance();
    ai.LoadInferenceLibraries({});
    // What the model manager tells ImageAI at start-up: the CPU platform and this machine's memory.
    ai.SetPriorityPlatform(ONNXRuntime, -1, -1, MachineMemoryInfo());
    auto catalogue = std::make_shared<BenchCatalogue>(
        BenchCatalogue::Options{{"style", {"VIDEO-MoDetail"}}, {"scale", {"x2", "x4"}}},
        std::vector<std::string>{"VIDEO-MoDetail_x2", "VIDEO-MoDetail_x4"});
    ai.InitModelInfo({{"video_super_resolution",
                       {{ONNXRuntime, ImageAIModelInfo{"video_super_resolution", ONNXRuntime, catalogue}}}}});
    return registry->CreateDevice("SuperResolutionBench", true);
  }();
  if (!device) state.SkipWithError("no GL context on the surfaceless EGL platform");
  if (!std::filesystem::is_regular_file(BundlePath() + "/TempModels/" + kModel + ".onnx")) {
    state.SkipWithError("resources/TempModels is missing: run scripts/install-deps.sh");
    return nullptr;
  }
  return device;
}

std::shared_ptr<VideoEnhancerSREffect> ReadyEffect(const PairF& size, bool step) {
  static auto resource = std::make_shared<VideoEnhancerSREffectResource>();
  auto effect = std::dynamic_pointer_cast<VideoEnhancerSREffect>(resource->CreateEffect(nullptr));
  effect->SetSRParams("VIDEO-MoDetail", SRSScale(4, ""), false, step);
  auto ops = effect->CurrentOperations(-1, nullptr, size);
  if (ops.size() != 1 || !ops[0].key || ops[0].key->Key().empty()) return nullptr;
  ops[0].source = std::make_shared<ModelSource>(*ops[0].key, std::make_shared<OnnxModelFile>(ops[0].key->Key()));
  return effect->SetModels(ops) ? effect : nullptr;
}

cv::Mat Picture(int width, int height) {
  cv::Mat picture(height, width, CV_8UC3);
  cv::RNG rng(3);
  rng.fill(picture, cv::RNG::UNIFORM, 0, 256);
  cv::GaussianBlur(picture, picture, cv::Size(5, 5), 0);
  return picture;
}

// One frame through the effect; false when it did not come back at the output size.
bool RenderOnce(VideoEnhancerSREffect& effect, GLDevice* device, const cv::Mat& picture) {
  auto info = std::make_shared<UniversalInfo>(device, PairF(picture.cols, picture.rows));
  info->isExport = true;
  auto frame = CVFrame::Create(std::make_shared<cv::Mat>(picture.clone()));
  auto result = effect.RunInference(
      info, {std::make_shared<RenderTarget>(std::static_pointer_cast<VideoFrame>(frame))});
  if (!result || effect.GetInferFlag(nullptr) != 0) return false;
  if (!result->WaitTexture()) return false;
  return result->Size().EqualsAsIntegers(effect.GetResultSize());
}

// The effect for the picture, warmed up by one frame (which loads the model); null, the
// benchmark skipped, when it did not render.
std::shared_ptr<VideoEnhancerSREffect> WarmEffect(benchmark::State& state, GLDevice* device, const cv::Mat& picture,
                                                  bool step) {
  auto effect = ReadyEffect(PairF(static_cast<double>(picture.cols), static_cast<double>(picture.rows)), step);
  if (!effect || !RenderOnce(*effect, device, picture)) {
    state.SkipWithError("the effect did not render");
    return nullptr;
  }
  return effect;
}

void SetCounters(benchmark::State& state, VideoEnhancerSREffect& effect) {
  const PairF input = effect.GetInputSize();
  const TilesInfo& tiles = effect.GetWorker()->GetTilesInfo();
  state.counters["in_w"] = input.x.Value();
  state.counters["in_h"] = input.y.Value();
  state.counters["tile_w"] = tiles.tileExtent.x.Value();
  state.counters["tiles"] = std::max(1.0, tiles.tileCount.x.Value() * tiles.tileCount.y.Value());
  state.counters["cores"] = std::thread::hardware_concurrency();
  state.counters["threads"] = InferenceOnnx::IntraOpThreadCount();
  state.counters["host_mb"] = static_cast<double>(PhysicalMemorySize() >> 20);
}

// The warmed-up effect's frames, timed one by one.
void TimeFrames(benchmark::State& state, VideoEnhancerSREffect& effect, GLDevice* device, const cv::Mat& picture) {
  for (auto _ : state) {
    if (!RenderOnce(effect, device, picture)) state.SkipWithError("the effect did not render");
  }
  SetCounters(state, effect);
}

// Runs body with the effect warmed up at the benchmark's size, without step mode, on the bound
// device with the configuration cleared; nothing when there is no device or no frame.
template <typename Body>
void WithWarmEffect(benchmark::State& state, Body body) {
  GLDevice* device = Setup(state);
  if (!device) return;
  GLEnvironment environment(device);
  Configuration().ints.clear();
  const cv::Mat picture = Picture(state.range(0), state.range(1));
  auto effect = WarmEffect(state, device, picture, false);
  if (effect) body(*effect, device, picture);
}

void BM_EffectX4(benchmark::State& state) {
  WithWarmEffect(state, [&](VideoEnhancerSREffect& effect, GLDevice* device, const cv::Mat& picture) {
    TimeFrames(state, effect, device, picture);
  });
}

// The bare session on a flat input of the size the effect hands the network.
void BM_BareSessionX4(benchmark::State& state) {
  GLDevice* device = Setup(state);
  if (!device) return;
  PairF size(static_cast<double>(state.range(0)), static_cast<double>(state.range(1)));
  auto effect = ReadyEffect(size, false);
  if (!effect) {
    state.SkipWithError("no model key");
    return;
  }
  const int64_t width = effect->GetInputSize().x.ToInt();
  const int64_t height = effect->GetInputSize().y.ToInt();
  BareX4Session session(BundlePath() + "/TempModels/" + kModel + ".onnx", width, height, ThreadCount);
  session.Run();  // warm-up
  for (auto _ : state) session.Run();
  state.counters["in_w"] = static_cast<double>(width);
  state.counters["in_h"] = static_cast<double>(height);
  state.counters["cores"] = std::thread::hardware_concurrency();
  state.counters["threads"] = InferenceOnnx::IntraOpThreadCount();
  state.counters["ort_threads"] = ThreadCount() - session.threadsBeforeSession() + 1;
}

// The picture as the network's input of width x height: planar RGB, 0..1, scaled as the effect's
// GPU pass scales it (not at all at the benchmark's sizes).
std::vector<float> ModelInput(const cv::Mat& picture, int width, int height) {
  cv::Mat sized = picture;
  if (picture.cols != width || picture.rows != height) cv::resize(picture, sized, cv::Size(width, height));
  std::vector<float> planes(static_cast<size_t>(3) * width * height);
  hwc2chw_rows(3, 3, static_cast<uint64_t>(width), static_cast<uint64_t>(height), sized.ptr<uint8_t>(),
               static_cast<int64_t>(sized.step[0]), planes.data(), 1.0 / 255.0);
  return planes;
}

// An effect frame and bare runs in turn: on the effect's own picture ("bare_ms", what the ratio
// compares with) and on the flat input the bare session has by default ("bare_flat_ms"). The
// counters give each side's median and the median page faults of a frame.
void BM_EffectBesideBareX4(benchmark::State& state) {
  WithWarmEffect(state, [&](VideoEnhancerSREffect& effect, GLDevice* device, const cv::Mat& picture) {
    const int width = effect.GetInputSize().x.ToInt();
    const int height = effect.GetInputSize().y.ToInt();
    const std::string model = BundlePath() + "/TempModels/" + kModel + ".onnx";
    BareX4Session same(model, width, height);
    same.SetInput(ModelInput(picture, width, height));
    BareX4Session flat(model, width, height);
    same.Run();
    flat.Run();
    const auto medians = TimeEachInTurn(state, "the effect did not render",
                                        {[&] { return RenderOnce(effect, device, picture); },
                                         [&] {
                                           same.Run();
                                           return true;
                                         },
                                         [&] {
                                           flat.Run();
                                           return true;
                                         }});
    if (!medians) return;
    SetCounters(state, effect);
    const InTurnMedian& ours = (*medians)[0];
    state.counters["effect_ms"] = ours.ms;
    state.counters["bare_ms"] = (*medians)[1].ms;
    state.counters["bare_flat_ms"] = (*medians)[2].ms;
    state.counters["overhead_ms"] = ours.ms - (*medians)[1].ms;
    state.counters["ratio"] = ours.ms / (*medians)[1].ms;
    state.counters["ratio_flat"] = ours.ms / (*medians)[2].ms;
    state.counters["effect_faults"] = ours.pageFaults;
    state.counters["bare_faults"] = (*medians)[1].pageFaults;
  });
}

// One output tensor of width x height into a texture (glFinish included) by the effect's
// converter and, in turn, by the earlier route: an RGB picture, top-down, that the upload flips
// in a copy and the driver pads to four bytes a pixel. Counters: each side's median.
void BM_ResultToTexture(benchmark::State& state) {
  GLDevice* device = Setup(state);
  if (!device) return;
  GLEnvironment environment(device);
  const auto width = static_cast<int>(state.range(0));
  const auto height = static_cast<int>(state.range(1));
  std::vector<float> tensor(static_cast<size_t>(3) * width * height);
  cv::Mat(1, static_cast<int>(tensor.size()), CV_32F, tensor.data()).forEach<float>([](float& v, const int* at) {
    v = static_cast<float>(at[1] % 1021) / 1020.0f;
  });
  auto unit = std::make_shared<ImageAIInferenceData>();
  IImageAIInference::Data output;
  output.dataType = IImageAIInference::Float32;
  output.dims = {1, 3, height, width};
  output.data = tensor.data();
  output.size = tensor.size() * sizeof(float);
  unit->outputs.push_back(output);
  auto units = std::make_shared<ImageAIInferenceDataVec>(std::vector{unit});

  auto ours = [&] {
    std::shared_ptr<VideoFrame> uploaded = cvtSRAIInferenceData2CVFramePtr(units).first->ToTextureFrame(device, true);
    glFinish();
    return uploaded != nullptr;
  };
  auto earlier = [&] {
    auto picture = std::make_shared<cv::Mat>(height, width, CV_8UC3);
    chw2hwc_rows(3, static_cast<uint64_t>(width), static_cast<uint64_t>(height), tensor.data(), picture->data, 255.0);
    std::shared_ptr<VideoFrame> uploaded = CVFrame::Create(picture)->ToTextureFrame(device, true);
    glFinish();
    return uploaded != nullptr;
  };
  if (!ours() || !earlier()) {
    state.SkipWithError("no texture");
    return;
  }
  const auto medians = TimeInTurn(state, "no texture", ours, earlier);
  if (!medians) return;
  state.counters["rgba_ms"] = medians->firstMs;
  state.counters["rgb_ms"] = medians->secondMs;
}

void BM_TileLimit960x540(benchmark::State& state) {
  GLDevice* device = Setup(state);
  if (!device) return;
  GLEnvironment environment(device);
  Configuration().ints.clear();
  const int limit = static_cast<int>(state.range(0));
  if (limit > 0) Configuration().ints["MAXIMUM_TILE_SIZE"] = limit;
  const cv::Mat picture = Picture(960, 540);
  auto effect = WarmEffect(state, device, picture, limit > 0);
  if (!effect) return;
  TimeFrames(state, *effect, device, picture);
  state.counters["limit"] = limit;
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({480, 270})->Args({960, 540})->Args({1920, 1080});
  b->Unit(benchmark::kMillisecond)->Iterations(kIterations)->UseRealTime();
}

BENCHMARK(BM_EffectX4)->Apply(Sizes);
BENCHMARK(BM_BareSessionX4)->Apply(Sizes);
BENCHMARK(BM_EffectBesideBareX4)
    ->Args({480, 270})
    ->Args({960, 540})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9)
    ->UseRealTime();
BENCHMARK(BM_ResultToTexture)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(41)
    ->UseRealTime();
// 0: no step mode, the memory table's own pick.
BENCHMARK(BM_TileLimit960x540)
    ->Arg(0)
    ->Arg(128)
    ->Arg(256)
    ->Arg(512)
    ->Arg(768)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kIterations)
    ->UseRealTime();

}  // namespace
