// Preview playback without an AI stage: ten seconds of the 1080p30 H.264 bench clip played in
// real time on the split screen into a 1920x1080 view target. Reports the frames presented per
// second and the frames that fell due but were never presented, the pictures the split screen
// drew per second, beside the ffmpeg tool decoding the same ten seconds as fast as it can.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "BenchFile.h"
#include "Decoder/ColorParameterPresets.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/GLDevice/EGLViewDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GlobalOpenGL.h"
#include "Player/Player.h"
#include "Player/PlayerScreen.h"
#include "Player/ScreenRenderer.h"
#include "common/RenderTarget.h"

namespace {

constexpr double kPlayMs = 10000.0;
constexpr double kFrameRate = 30.0;

void BM_PreviewPlayback1080p(benchmark::State& state) {
  const std::string file = BenchFile();
  if (file.empty()) {
    state.SkipWithError("ffmpeg could not make the bench clip");
    return;
  }
  GlobalOpenGL registry;
  registry.SetHousekeepingEnabled(false);
  if (!registry.Init(nullptr)) {
    state.SkipWithError("no GL context");
    return;
  }
  GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
  double presentedPerSecond = 0.0, dropped = 0.0, drawnPerSecond = 0.0;
  for (auto _ : state) {
    auto resource = std::make_shared<FFmpegResource>();
    if (!resource->Init(file)) {
      state.SkipWithError("the bench clip does not open");
      return;
    }
    auto video = std::make_shared<VideoAttribute>(resource, resource->VideoStreams().at(0), EffectMap{});
    auto block = std::make_shared<Block>(resource, BlockAttribute::Create(nullptr, TimeKey(kPlayMs), true, {video}));

    std::mutex mutex;
    std::set<long long> shownTimes;  // in [0, kPlayMs), whole milliseconds
    std::atomic<bool> ended{false};
    Player::Environment environment;
    environment.video.registry = &registry;
    environment.video.onPresented = [&](const std::shared_ptr<RenderTarget>& frame) {
      std::lock_guard<std::mutex> lock(mutex);
      const long long ms = std::llround(frame->GetTime().Value());
      if (ms >= 0 && ms < static_cast<long long>(kPlayMs)) shownTimes.insert(ms);
    };
    std::unique_ptr<Player> player(
        static_cast<Player*>(Player::Create(nullptr, nullptr, nullptr, nullptr, nullptr, std::move(environment))));
    if (auto* view = dynamic_cast<EGLViewDevice*>(player->GetScreenDevice(0, nullptr))) view->SetViewSize(1920, 1080);
    player->SetPlayCallbacks(nullptr, [&](int mode) {
      if (mode == 3) ended = true;
    });
    player->SetResource(block, 0.0, 0.0, kPlayMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // first frame shown
    {
      std::lock_guard<std::mutex> lock(mutex);
      shownTimes.clear();
    }
    // The split screen draws only the newest of the frames queued for it.
    ScreenRenderer& split = player->GetVideoPlayer().GetScreen()->Screen(ScreenType::Split);
    const uint64_t drawnBefore = split.DrawnTasks();
    const auto start = std::chrono::steady_clock::now();
    player->Play();
    while (!ended && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    drawnPerSecond = static_cast<double>(split.DrawnTasks() - drawnBefore) / seconds;
    player.reset();
    std::lock_guard<std::mutex> lock(mutex);
    const double due = kPlayMs / 1000.0 * kFrameRate;
    presentedPerSecond = static_cast<double>(shownTimes.size()) / seconds;
    dropped = due - static_cast<double>(shownTimes.size());
    state.SetIterationTime(seconds);
    state.counters["wall_s"] = seconds;
  }
  state.counters["presented_fps"] = presentedPerSecond;
  state.counters["drawn_fps"] = drawnPerSecond;
  state.counters["dropped"] = dropped;
  state.counters["dropped_pct"] = dropped / (kPlayMs / 1000.0 * kFrameRate) * 100.0;
}
BENCHMARK(BM_PreviewPlayback1080p)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The ffmpeg tool decoding the same ten seconds, as fast as it can, with its own threads.
void BM_FfmpegDecode10s(benchmark::State& state) {
  const std::string file = BenchFile();
  if (file.empty()) {
    state.SkipWithError("ffmpeg could not make the bench clip");
    return;
  }
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::string command = "ffmpeg -nostdin -v error -benchmark -t 10 -i \"" + file + "\" -f null - 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    state.counters["decoded_fps"] = kPlayMs / 1000.0 * kFrameRate / seconds;
  }
}
BENCHMARK(BM_FfmpegDecode10s)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
