// Stress of the task thumbnails: rounds of requests over short clips through the service's pool,
// new requests and cancels side by side, until every request has ended. A round whose requests
// have not all ended within the stall limit is a stall: it is counted, the process id and the
// pending count are printed, and (ZENTIQ_STRESS_HOLD=1) the process waits so that
//   gdb -p PID -batch -ex 'thread apply all bt'
// shows where each thread waits; otherwise the round's tasks are cancelled (which ends a shot's
// wait) and the run goes on.
//
// Arguments: requests per round, and whether some clips are gone from the disk by the time their
// shots run (a clip moved or deleted after it was added, as a test's folder is at its end).
// Environment: ZENTIQ_STRESS_ROUNDS (default 30), ZENTIQ_STRESS_STALL_S (default 20).
// Counters: requests, deliveries, stalls, ms per round. Run it beside load: tools/thumbnail-stress.sh.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Decoder/AudioStream.h"
#include "Decoder/ColorParameterPresets.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/VideoStream.h"
#include "EnhanceTask/EnhanceTask.h"
#include "EnhanceTask/ScreenshotService.h"
#include "EnhanceTask/TaskAttribute.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GlobalOpenGL.h"

namespace {

int EnvInt(const char* name, int fallback) {
  const char* text = std::getenv(name);
  const int value = text ? std::atoi(text) : 0;
  return value > 0 ? value : fallback;
}

struct Clip {
  const char* name;
  const char* args;  // ffmpeg arguments before the output path
};

// Short clips of the kinds a task list holds: the window tests' 12 fps clip, a low frame rate
// (a frame far below the end's 100 ms), a half-second one, MKV with sound, VP9.
const Clip kClips[] = {
    {"w12.mp4", "-f lavfi -i testsrc2=size=96x54:rate=12:duration=1 -f lavfi -i sine=frequency=440:duration=1 "
                "-c:v libx264 -pix_fmt yuv420p -preset ultrafast -c:a aac -shortest"},
    {"r5.mp4", "-f lavfi -i testsrc2=size=64x48:rate=5:duration=1.4 -c:v libx264 -pix_fmt yuv420p -preset ultrafast"},
    {"half.mp4", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=0.5 -c:v libx264 -pix_fmt yuv420p -preset ultrafast -bf 2"},
    {"snd.mkv", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=0.8 -f lavfi -i sine=frequency=440:duration=0.8 "
                "-c:v libx264 -pix_fmt yuv420p -preset ultrafast -c:a aac -shortest"},
    {"vp9.webm", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=0.6 -c:v libvpx-vp9 -deadline realtime -cpu-used 8"},
};

// The clips, made once per process into a folder of its own that goes at its end.
class ClipFolder {
 public:
  ClipFolder() {
    path_ = (std::filesystem::temp_directory_path() / ("zentiq-thumbstress-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(path_);
    for (const Clip& clip : kClips) {
      const std::string command = std::string("ffmpeg -nostdin -v error -y ") + clip.args + " '" + path_ + "/" +
                                  clip.name + "'";
      if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
    }
  }
  ~ClipFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

std::shared_ptr<EnhanceTask> ClipTask(const std::string& path, double start, double end) {
  auto resource = std::make_shared<FFmpegResource>();
  if (!resource->Init(path) || resource->VideoStreams().empty()) return nullptr;
  std::vector<std::shared_ptr<MediaAttribute>> media;
  media.push_back(std::make_shared<VideoAttribute>(resource, resource->VideoStreams().at(0), EffectMap{}));
  if (!resource->AudioStreams().empty())
    media.push_back(std::make_shared<AudioAttribute>(resource, resource->AudioStreams().at(0), EffectMap{}));
  TaskAttribute attribute(resource);
  attribute.blockAttribute =
      BlockAttribute::Create(nullptr, resource->VideoStreams().at(0)->Duration(), true, media);
  attribute.start = start;
  attribute.end = end;
  auto task = std::make_shared<EnhanceTask>(resource);
  task->GetAttribute() = attribute;
  return task;
}

std::atomic<long> g_deliveries{0};

void Delivered(ScreenshotResult, void*) { g_deliveries.fetch_add(1); }

void BM_ThumbnailStress(benchmark::State& state) {
  GlobalOpenGL* registry = GlobalOpenGL::Create();
  if (!registry->Init(nullptr)) {
    state.SkipWithError("no GL context on the surfaceless EGL platform");
    return;
  }
  GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
  const int perRound = static_cast<int>(state.range(0));
  const bool gone = state.range(1) != 0;
  const int stallSeconds = EnvInt("ZENTIQ_STRESS_STALL_S", 20);
  const bool hold = std::getenv("ZENTIQ_STRESS_HOLD") != nullptr;
  static const ClipFolder clips;
  const std::string& folder = clips.Path();
  std::mt19937 random(static_cast<unsigned>(getpid()));
  DecodeManager* manager = DecodeManager::Instance();
  long requests = 0;
  long stalls = 0;
  int round = 0;
  g_deliveries = 0;
  for (auto _ : state) {
    ++round;
    std::vector<std::shared_ptr<EnhanceTask>> tasks;
    std::vector<std::string> doomed;
    for (int i = 0; i < perRound; ++i) {
      const Clip& clip = kClips[random() % std::size(kClips)];
      std::string path = folder + "/" + clip.name;
      if (gone && random() % 4 == 0) {
        // A copy of its own that goes away once its task is made.
        std::string copy = folder + "/r" + std::to_string(round) + "-" + std::to_string(i) + "-" + clip.name;
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
        doomed.push_back(copy);
        path = copy;
      }
      // Open end, a range inside, one moment, from a late start.
      const double ends[][2] = {{0.0, -1.0}, {100.0, 400.0}, {300.0, 300.0}, {450.0, -1.0}};
      const auto& range = ends[random() % 4];
      if (auto task = ClipTask(path, range[0], range[1])) tasks.push_back(task);
    }
    for (const std::string& path : doomed) std::filesystem::remove(path);
    for (const auto& task : tasks) {
      manager->addTask({task, 100, &Delivered}, nullptr);
      ++requests;
      switch (random() % 6) {
        case 0:  // a new request at once cancels the old one
          manager->addTask({task, 100, &Delivered}, nullptr);
          ++requests;
          break;
        case 1:
          std::this_thread::sleep_for(std::chrono::milliseconds(random() % 8));
          manager->CancelTasks(task);
          break;
        case 2:
          std::this_thread::sleep_for(std::chrono::milliseconds(random() % 4));
          break;
        default:
          break;
      }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(stallSeconds);
    while (manager->PendingCount() != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (manager->PendingCount() != 0) {
      ++stalls;
      std::fprintf(stderr, "STALL round %d: %zu requests pending after %d s (pid %d)\n", round, manager->PendingCount(),
                   stallSeconds, static_cast<int>(getpid()));
      if (hold) {
        std::fprintf(stderr, "holding for gdb -p %d\n", static_cast<int>(getpid()));
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(60));
      }
      for (const auto& task : tasks) manager->CancelTasks(task);
      while (manager->PendingCount() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  state.counters["requests"] = static_cast<double>(requests);
  state.counters["deliveries"] = static_cast<double>(g_deliveries.load());
  state.counters["stalls"] = static_cast<double>(stalls);
  state.counters["ms_per_round"] = benchmark::Counter(static_cast<double>(round) / 1000.0,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ThumbnailStress)
    ->ArgNames({"requests", "gone"})
    ->Args({24, 0})
    ->Args({24, 1})
    ->Iterations(EnvInt("ZENTIQ_STRESS_ROUNDS", 30))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
