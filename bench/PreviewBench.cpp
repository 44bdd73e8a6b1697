// Preview playback without an AI stage: ten seconds of the 1080p30 H.264 bench clip played in
// real time on the split screen into a 1920x1080 view target. Reports the frames presented per
// second, the frames the split screen drew per second, and the frames that fell due but were
// never drawn (in per cent of the 300 due), beside the ffmpeg tool decoding the same ten seconds
// as fast as it can (its own -benchmark figures). The screen's draw of one 1080p frame is
// measured on its own too (the presenting side, decode and conversion into the canvas, is
// DecodeBenchmark's BM_DecodeToCanvas).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "BenchFile.h"
#include "Decoder/CVFrame.h"
#include "Decoder/ColorParameterPresets.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/GLController/GLController.h"
#include "OpenGL/GLController/SplitEffect.h"
#include "OpenGL/GLDevice/EGLViewDevice.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GlobalOpenGL.h"
#include "Player/Player.h"
#include "Player/PlayerScreen.h"
#include "Player/ScreenRenderer.h"
#include "common/RenderTarget.h"
#include "plugin_base/EffectSetting.h"

namespace {

constexpr double kPlayMs = 10000.0;
constexpr double kFrameRate = 30.0;

// Whole milliseconds of a frame time, when it lies in the played ten seconds.
bool PlayedMs(double time, long long* ms) {
  *ms = std::llround(time);
  return *ms >= 0 && *ms < static_cast<long long>(kPlayMs);
}

// The registry without housekeeping, the SDR output in BT.709 as the application sets it; false,
// the benchmark skipped, without a GL context.
bool InitRegistry(benchmark::State& state, GlobalOpenGL& registry) {
  registry.SetHousekeepingEnabled(false);
  if (!registry.Init(nullptr)) {
    state.SkipWithError("no GL context");
    return false;
  }
  GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
  return true;
}

void BM_PreviewPlayback1080p(benchmark::State& state) {
  const std::string file = BenchFile();
  if (file.empty()) {
    state.SkipWithError("ffmpeg could not make the bench clip");
    return;
  }
  GlobalOpenGL registry;
  if (!InitRegistry(state, registry)) return;
  const double due = kPlayMs / 1000.0 * kFrameRate;
  double presentedPerSecond = 0.0, drawnPerSecond = 0.0, neverDrawn = 0.0, neverPresented = 0.0;
  for (auto _ : state) {
    auto resource = std::make_shared<FFmpegResource>();
    if (!resource->Init(file)) {
      state.SkipWithError("the bench clip does not open");
      return;
    }
    auto video = std::make_shared<VideoAttribute>(resource, resource->VideoStreams().at(0), EffectMap{});
    auto block = std::make_shared<Block>(resource, BlockAttribute::Create(nullptr, TimeKey(kPlayMs), true, {video}));

    std::mutex mutex;
    std::set<long long> shownTimes, drawnTimes;  // whole milliseconds in [0, kPlayMs)
    std::atomic<bool> counting{false};
    std::atomic<bool> ended{false};
    Player::Environment environment;
    environment.video.registry = &registry;
    environment.video.onPresented = [&](const std::shared_ptr<RenderTarget>& frame) {
      long long ms = 0;
      if (!counting || !PlayedMs(frame->GetTime().Value(), &ms)) return;
      std::lock_guard<std::mutex> lock(mutex);
      shownTimes.insert(ms);
    };
    // Only the split screen is active in split mode: every draw reported is one of its own.
    environment.video.screens.onDrawn = [&](const std::shared_ptr<MediaFrame>& source) {
      long long ms = 0;
      if (!counting || !source || !PlayedMs(source->GetTime().Value(), &ms)) return;
      std::lock_guard<std::mutex> lock(mutex);
      drawnTimes.insert(ms);
    };
    std::unique_ptr<Player> player(
        static_cast<Player*>(Player::Create(nullptr, nullptr, nullptr, nullptr, nullptr, std::move(environment))));
    if (auto* view = dynamic_cast<EGLViewDevice*>(player->GetScreenDevice(0, nullptr))) view->SetViewSize(1920, 1080);
    player->SetPlayCallbacks(nullptr, [&](int mode) {
      if (mode == 3) ended = true;
    });
    // The first frame, drawn while loading, is on screen when its time comes: it counts.
    counting = true;
    player->SetResource(block, 0.0, 0.0, kPlayMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // first frame shown
    const auto start = std::chrono::steady_clock::now();
    player->Play();
    while (!ended && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The last frame's draw may still be under way when the end is reported.
    player->GetVideoPlayer().GetScreen()->Screen(ScreenType::Split).WaitUntilIdle();
    counting = false;
    player.reset();
    std::lock_guard<std::mutex> lock(mutex);
    presentedPerSecond = static_cast<double>(shownTimes.size()) / seconds;
    drawnPerSecond = static_cast<double>(drawnTimes.size()) / seconds;
    neverPresented = due - static_cast<double>(shownTimes.size());
    neverDrawn = due - static_cast<double>(drawnTimes.size());
    state.SetIterationTime(seconds);
    state.counters["wall_s"] = seconds;
  }
  state.counters["presented_fps"] = presentedPerSecond;
  state.counters["drawn_fps"] = drawnPerSecond;
  state.counters["dropped"] = neverDrawn;
  state.counters["dropped_pct"] = neverDrawn / due * 100.0;
  state.counters["not_presented"] = neverPresented;
}
BENCHMARK(BM_PreviewPlayback1080p)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The split screen's draw of one 1080p frame into the 1920x1080 view, request to drawn picture:
// with a result (arg 1) or with the source dimmed in its place (arg 0).
void BM_SplitScreenDraw1080p(benchmark::State& state) {
  GlobalOpenGL registry;
  if (!InitRegistry(state, registry)) return;
  GLDevice* device = registry.CreateDevice("PreviewBench", true);
  if (!device || !device->IsReady()) {
    state.SkipWithError("no GL device");
    return;
  }
  {
    ScreenEnvironment environment;
    environment.registry = &registry;
    ScreenRenderer screen(GLController::kSplitCtrl | GLController::kViewportCtrl, "Screen Bench", nullptr, nullptr,
                          nullptr, environment);
    if (auto* view = dynamic_cast<EGLViewDevice*>(screen.CurrentDevice())) view->SetViewSize(1920, 1080);
    ScreenFrame frame(std::shared_ptr<Block>(), PairF(1920, 1080));
    {
      GLEnvironment binding(device);
      auto picture = [&](const cv::Scalar& colour) {
        auto mat = std::make_shared<cv::Mat>(1080, 1920, CV_8UC4, colour);
        return CVFrame::Upload(device, CVFrame::Create(mat));
      };
      frame.sourceFrame = picture(cv::Scalar(200, 40, 40, 255));
      if (state.range(0) != 0) frame.resultFrame = picture(cv::Scalar(40, 40, 200, 255));
    }
    frame.wait = true;
    screen.PushFrame(frame, true);  // programs made, layer uploaded
    for (auto _ : state) screen.PushFrame(frame, true);
    state.counters["draws_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
  }
  registry.RecycleDevice(device);
}
BENCHMARK(BM_SplitScreenDraw1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The ffmpeg tool decoding the same ten seconds, as fast as it can, with its own threads; its
// -benchmark line gives the decode's wall and user CPU time.
void BM_FfmpegDecode10s(benchmark::State& state) {
  const std::string file = BenchFile();
  if (file.empty()) {
    state.SkipWithError("ffmpeg could not make the bench clip");
    return;
  }
  const std::regex figures(R"(bench: utime=([0-9.]+)s stime=([0-9.]+)s rtime=([0-9.]+)s)");
  double rtime = 0.0, utime = 0.0;
  for (auto _ : state) {
    const std::string command = "ffmpeg -nostdin -hide_banner -benchmark -t 10 -i \"" + file + "\" -f null - 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
      state.SkipWithError("ffmpeg did not start");
      return;
    }
    std::string output;
    char buffer[4096];
    size_t read = 0;
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
    std::smatch match;
    if (pclose(pipe) != 0 || !std::regex_search(output, match, figures)) {
      state.SkipWithError("ffmpeg failed or printed no -benchmark figures");
      return;
    }
    utime = std::stod(match[1].str());
    rtime = std::stod(match[3].str());
    state.SetIterationTime(rtime);
  }
  state.counters["decoded_fps"] = kPlayMs / 1000.0 * kFrameRate / rtime;
  state.counters["cpu_s"] = utime;
}
BENCHMARK(BM_FfmpegDecode10s)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
