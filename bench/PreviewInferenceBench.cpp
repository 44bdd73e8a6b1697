// One preview frame through the super-resolution effect with the bundled x4fast network
// (resources/TempModels): a 960x540 clip shown paused in the player, the block's effect asked
// for 1920x1080, so that the network runs on the source reduced to 480x270. Timed from
// InferCurrFrame with an empty AI result cache (and the model not yet loaded: a new player each
// time) to the split screen having drawn the processed picture. Beside it, a bare ONNX Runtime session with the back-end's options on the same
// 480x270 input, in the same process.
//
// The catalogue offers the x4 network alone, as a machine with only x4fast installed would.

#include <benchmark/benchmark.h>

#include <onnxruntime_cxx_api.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BareX4Session.h"
#include "Attribute/AttributeEffectType.h"
#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Base/CConfigurations.h"
#include "Base/HostServices.h"
#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/GLDevice/EGLViewDevice.h"
#include "Player/Player.h"
#include "Player/PlayerScreen.h"
#include "BenchCatalogue.h"
#include "Player/ScreenRenderer.h"
#include "PluginManager/PluginPlatformServices.h"
#include "common/ImageAI/ImageAI.h"
#include "common/ImageAI/MachineMemory.h"
#include "common/ImageAI/ModelKey.h"
#include "common/ImageAI/ModelSource.h"
#include "common/ImageAI/OnnxModelFile.h"
#include "common/ImageAI/StoragedAIImage.h"
#include "common/ImageAI/ai_interface/InferenceOnnx.h"
#include "common/ImageAIEffects/SuperResolution/SRSScale.h"
#include "common/ImageAIEffects/SuperResolution/VideoEnhancerSREffect.h"
#include "common/ImageAIEffects/SuperResolution/VideoEnhancerSREffectResource.h"
#include "common/RenderTarget.h"
#include "fs/FileSystem.h"

namespace {

// Both benchmarks start with Setup, which prepares the process once and hands back an error text
// that makes them skip. The player benchmark builds a fresh effect, block and player per
// iteration, gives the player its model, waits until the unprocessed frame is on screen and the
// queues are idle, and then starts the clock. The player's callbacks and the polling loop share a
// few counters under one mutex, and these decide when the processed picture has been drawn. The
// bare benchmark runs the same model file without a player, as the figure to compare with.
const char kModel[] = "VIDEO-MoDetail_x4";

// Keeps nothing: getters hand back the caller's own default, setters report false, and Load and
// Save succeed without touching a file. The benchmark therefore runs on the defaults built into
// the code, whatever the machine's user has configured.
class BenchConfigurations : public CConfigurations {
 public:
  bool Load(const std::string&) override { return true; }
  bool Save() override { return true; }
  bool SetInt(const std::string&, int) override { return false; }
  bool SetString(const std::string&, const std::string&) override { return false; }
  bool SetStringList(const std::string&, const std::vector<std::string>&) override { return false; }
  bool SetDouble(const std::string&, double) override { return false; }
  bool SetBool(const std::string&, bool) override { return false; }
  int GetInt(const std::string&, int value) override { return value; }
  std::string GetString(const std::string&, const std::string& value) override { return value; }
  bool GetStringList(const std::string&, std::vector<std::string>&) override { return false; }
  double GetDouble(const std::string&, double value) override { return value; }
  bool GetBool(const std::string&, bool value) override { return value; }
  bool Remove(const std::string&) override { return false; }
  bool HasKey(const std::string&) override { return false; }
};

// The store and the table are static because their addresses are handed out and must outlive this
// call. It also lets the lambda reach the store without a capture, which it needs to convert to a
// plain function pointer.
void RegisterConfiguration() {
  static BenchConfigurations store;
  static PluginPlatformServices table{nullptr, 1, 0, nullptr, [](const char* name, void* data, void*) -> int32_t {
                                        // The name is wrapped in a std::string so that the text is
                                        // compared, not the pointers. Any other request, or a null
                                        // data pointer, gets -1 and leaves the data untouched.
                                        if (std::string(name) != "GetConfiguration" || !data) return -1;
                                        static_cast<ConfigurationRequest*>(data)->configuration = &store;
                                        return 0;
                                      }};
  RegisterHostServices(&table);
}

// Player environment and catalogue, made once for the process; empty when something is missing.
std::string Setup() {
  // The static is initialised on the first call, so the steps below run once and their outcome is
  // kept: a second benchmark gets the same error text without a new attempt.
  static const std::string error = [] {
    if (!std::filesystem::is_regular_file(BundlePath() + "/TempModels/" + kModel + ".onnx"))
      return std::string("resources/TempModels is missing: run scripts/install-deps.sh");
    RegisterConfiguration();
    // The variable's presence is what counts, not its value: setting it to 0 turns the log on too.
    if (std::getenv("ZENTIQ_BENCH_LOG")) InitLog(0, 4096, nullptr);
    if (!Player::InitEnv(nullptr)) return std::string("no GL context on the surfaceless EGL platform");
    ImageAI& ai = ImageAI::Instance();
    ai.LoadInferenceLibraries({});
    ai.SetPriorityPlatform(ONNXRuntime, -1, -1, MachineMemoryInfo());
    auto catalogue = std::make_shared<BenchCatalogue>(
        BenchCatalogue::Options{{"style", {"VIDEO-MoDetail"}}, {"scale", {"x4"}}}, std::vector<std::string>{kModel});
    ai.InitModelInfo({{"video_super_resolution",
                       {{ONNXRuntime, ImageAIModelInfo{"video_super_resolution", ONNXRuntime, catalogue}}}}});
    return std::string();
  }();
  return error;
}

// A second of 960x540 testsrc2 at 25 fps, made once in the benchmarks' cache folder.
std::string Clip() {
  namespace fs = std::filesystem;
  const char* cache = std::getenv("ZENTIQ_BENCH_CACHE");
  fs::path folder = cache != nullptr ? fs::path(cache) : fs::temp_directory_path() / "zentiq-bench-cache";
  // An existing file is reused by name alone, so a change to the clip's size, rate or length needs
  // a new name here, or the old clip would still be measured.
  fs::path file = folder / "preview-960x540-1s.mp4";
  std::error_code ec;
  if (fs::exists(file, ec)) return file.string();
  fs::create_directories(folder, ec);
  // ffmpeg writes under a name of this process's own and the finished file is then renamed within
  // the folder. An interrupted run leaves no half-written clip under the final name, and two
  // processes don't write into the same file. The .mp4 ending stays because ffmpeg picks the
  // container from it.
  fs::path part = folder / ("part-" + std::to_string(::getpid()) + ".mp4");
  const std::string command =
      "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=960x540:rate=25 -t 1 "
      "-c:v libx264 -pix_fmt yuv420p \"" + part.string() + "\"";
  if (std::system(command.c_str()) != 0) return {};
  fs::rename(part, file, ec);
  return ec ? std::string() : file.string();
}

void BM_PreviewFrameX4(benchmark::State& state) {
  const std::string error = Setup();
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string clip = Clip();
  auto resource = std::make_shared<FFmpegResource>();
  if (clip.empty() || !resource->Init(clip)) {
    state.SkipWithError("the 960x540 clip could not be made or opened");
    return;
  }
  static auto effectResource = std::make_shared<VideoEnhancerSREffectResource>();
  PairF output, input;
  for (auto _ : state) {
    // A new player and block each time: the player asks the worker once per cache key.
    StoragedAIImage::Instance().Clear();
    auto effect = std::dynamic_pointer_cast<VideoEnhancerSREffect>(effectResource->CreateEffect(nullptr));
    // The target divided by the network's factor gives its input: 1920 / 4 = 480 and 1080 / 4 =
    // 270, half the clip's width and height.
    effect->SetSRParams("VIDEO-MoDetail", SRSScale(PairF(1920.0, 1080.0), ""), false, false);
    EffectMap effects;
    effects[kAttributeEffectAdded] = {effect};
    auto video = std::make_shared<VideoAttribute>(resource, resource->VideoStreams().at(0), std::move(effects));
    auto block = std::make_shared<Block>(resource, BlockAttribute::Create(nullptr, TimeKey(1000.0), true, {video}));

    // The callbacks below capture these locals by reference. They are declared before the player
    // so that they are destroyed after it; moving them below it would leave the callbacks with
    // dangling references during its teardown.
    std::mutex mutex;
    int presented = 0;
    int notices = 0;
    int failures = 0;
    std::string failure;
    uint64_t drawnAtPicture = 0;
    Player::Environment environment;
    environment.video.onPresented = [&](const std::shared_ptr<RenderTarget>&) {
      std::lock_guard<std::mutex> lock(mutex);
      ++presented;
    };
    std::unique_ptr<Player> player(
        static_cast<Player*>(Player::Create(nullptr, nullptr, nullptr, nullptr, nullptr, std::move(environment))));
    ScreenRenderer* split = &player->GetVideoPlayer().GetScreen()->Screen(ScreenType::Split);
    if (auto* view = dynamic_cast<EGLViewDevice*>(player->GetScreenDevice(0, nullptr))) view->SetViewSize(1920, 1080);
    // The worker's answer, then the render iteration that finds the picture in the cache: the
    // second notice comes just before that picture goes to the screens.
    player->SetInferenceCallbacks(nullptr, [&](PreviewInerenceResult result) {
      std::lock_guard<std::mutex> lock(mutex);
      // A failed answer still counts as a notice, so the wait can end on it; the failure count is
      // what turns the run into an error afterwards.
      if (result.code != 0) {
        ++failures;
        failure = result.text;
      }
      // Keeps the split screen's draw count as the baseline for the final wait: if it stands at 5
      // here, the processed picture is on screen once the count reaches 6.
      if (++notices == 2) drawnAtPicture = split->DrawnTasks();
    });

    PlayerModelOperations operations = player->SetResource(block, 0.0, 0.0, -1.0);
    // Exactly one owner with one model is expected. With none or several, the time would belong to
    // some other work than the single x4 pass.
    if (operations.size() != 1 || operations.begin()->second.size() != 1) {
      state.SkipWithError("the player asked for no super-resolution model");
      return;
    }
    for (auto& [owner, list] : operations) {
      for (auto& operation : list) {
        // The loops go by reference because the source must land in the map that SetModel receives
        // below, not in a copy.
        operation.source = std::make_shared<ModelSource>(*operation.key,
                                                         std::make_shared<OnnxModelFile>(operation.key->Key()));
      }
    }
    player->SetModel(operations);
    // Tests the condition under the mutex and sleeps outside it, so that the callbacks can get in
    // between two tests. The condition is tested at least once before the limit counts. The 200
    // microsecond step is also about how much polling can add to the measured time.
    auto waitFor = [&](const std::function<bool()>& condition, std::chrono::seconds limit) {
      const auto until = std::chrono::steady_clock::now() + limit;
      for (;;) {
        {
          std::lock_guard<std::mutex> lock(mutex);
          if (condition()) return true;
        }
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    };
    auto idle = [&] { return !player->GetVideoPlayer().IsBusy() && split->PendingTasks() == 0; };
    // First a presented frame, then idle queues: a draw of the unprocessed frame still pending at
    // the start would be charged to the inference and could push the draw count past the baseline.
    if (!waitFor([&] { return presented > 0; }, std::chrono::seconds(10)) ||
        !waitFor(idle, std::chrono::seconds(10))) {
      state.SkipWithError("the first frame was not shown");
      return;
    }
    output = player->GetOutputSize();

    const auto start = std::chrono::steady_clock::now();
    if (!player->InferCurrFrame()) {
      state.SkipWithError("inference is not ready");
      return;
    }
    // The notice count is tested first because the baseline is still 0 until the second notice,
    // and frames drawn earlier would already exceed it.
    const bool drawn = waitFor(
        [&] { return notices >= 2 && split->DrawnTasks() > drawnAtPicture && split->PendingTasks() == 0; },
        std::chrono::seconds(300));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!drawn || failures > 0) {
      std::lock_guard<std::mutex> lock(mutex);
      const std::string message = "no processed picture was drawn (" + std::to_string(notices) + " notices; " +
                                  (failures > 0 ? "failed: " + failure : "none failed") + ")";
      state.SkipWithError(message.c_str());
      return;
    }
    // Reports the span from the request to the drawn picture, which UseManualTime below relies on;
    // building the player and showing the first frame stay out of the result.
    state.SetIterationTime(seconds);
    input = effect->GetInputSize();
  }
  state.counters["out_w"] = output.x.Value();
  state.counters["out_h"] = output.y.Value();
  state.counters["in_w"] = input.x.Value();
  state.counters["in_h"] = input.y.Value();
  state.counters["cores"] = std::thread::hardware_concurrency();
  state.counters["threads"] = InferenceOnnx::IntraOpThreadCount();
}
BENCHMARK(BM_PreviewFrameX4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The back-end's session options on the network's 480x270 input.
void BM_BareSessionX4_480x270(benchmark::State& state) {
  const std::string error = Setup();
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  const int64_t width = 480, height = 270;
  // The session is built before the timed loop, so loading the model is not in this figure, while
  // the player benchmark's time includes it.
  BareX4Session session(BundlePath() + "/TempModels/" + kModel + ".onnx", width, height);
  session.Run();  // warm-up
  for (auto _ : state) session.Run();
  state.counters["cores"] = std::thread::hardware_concurrency();
  state.counters["threads"] = InferenceOnnx::IntraOpThreadCount();
}
// Wall time is used because ONNX Runtime spreads the work over its own threads, which the calling
// thread's CPU time would miss.
BENCHMARK(BM_BareSessionX4_480x270)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
