// A whole export with no AI stage (decode, GL, encode with libx264, mux) of a 1080p H.264 clip,
// beside the ffmpeg tool re-encoding the same clip with libx264 and the engine's x264 settings
// (preset, rate factor, threads, GOP), alternately in the same run (target: the engine within
// 1.2x of the tool). Peak RSS
// (VmHWM) of exports of 10 s and 60 s of video, each in its own child process (target: within
// 10% of each other).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchExport.h"
#include "BenchFile.h"
#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Decoder/AudioStream.h"
#include "Decoder/ColorParameterPresets.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/VideoStream.h"
#include "Encoder/EncoderConfig.h"
#include "Encoder/EncoderSpeedPreset.h"
#include "Encoder/IEncoderConfig.h"
#include "EnhanceTask/EncodeTarget.h"
#include "Exporter/IExporter.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GlobalOpenGL.h"

namespace {

namespace fs = std::filesystem;

fs::path WorkFolder() {
  const char* cache = std::getenv("ZENTIQ_BENCH_CACHE");
  fs::path folder = (cache != nullptr ? fs::path(cache) : fs::temp_directory_path() / "zentiq-bench-cache") / "export";
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder;
}


// Exports the whole clip into folder/clip.mp4 through a session; true on success. The GL
// registry must be set. preset, when given, receives the x264 preset the session chose.
bool ExportClip(const std::string& source, double durationMs, const std::string& folder,
                std::string* preset = nullptr) {
  BenchExport run = PrepareBenchExport(source, durationMs, folder);
  if (!run.config) return false;
  if (preset != nullptr) {
    if (auto* concrete = dynamic_cast<EncoderConfig*>(run.config.get()))
      *preset = SpeedPresetTable(*concrete, "libx264").preset;
  }
  return FinishBenchExport(run, run.exporter->SetOperations(run.config), std::chrono::minutes(10));
}

class GLScope {
 public:
  GLScope() {
    registry_ = std::make_unique<GlobalOpenGL>();
    registry_->SetHousekeepingEnabled(false);
    ok_ = registry_->Init(nullptr);
    if (ok_) GlobalOpenGL::SetInstance(registry_.get());
    GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
  }
  ~GLScope() {
    GLPainter::SetSDROutputColorParameter(nullptr);
    GlobalOpenGL::SetInstance(nullptr);
  }
  bool ok() const { return ok_; }

 private:
  std::unique_ptr<GlobalOpenGL> registry_;
  bool ok_ = false;
};

// The settings text x264 writes into its stream ("cabac=1 ref=3 ... crf=23.0 ..."), or empty.
std::string X264Settings(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t at = bytes.find("options: ");
  if (at == std::string::npos) return std::string();
  const size_t end = bytes.find('\0', at);
  return bytes.substr(at + 9, end == std::string::npos ? std::string::npos : end - at - 9);
}

// One value of a settings text ("crf" of "... crf=23.0 ..."), or empty.
std::string SettingValue(const std::string& settings, const std::string& key) {
  const std::string marker = " " + key + "=";
  const size_t at = (" " + settings).find(marker);
  if (at == std::string::npos) return std::string();
  const size_t begin = at + marker.size() - 1;
  const size_t end = settings.find(' ', begin);
  return settings.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// CPU seconds (user and system) of this process's threads, or of its waited-for children.
double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long long PeakRssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
  }
  return -1;
}

// Runs before any GL is made in this process: each export forks a child that makes its own.
void BM_ExportPeakRss(benchmark::State& state) {
  const int seconds = static_cast<int>(state.range(0));
  const std::string source = ExportBenchFile(seconds);
  if (source.empty()) {
    state.SkipWithError("the ffmpeg tool could not make the clip");
    return;
  }
  long long peakKb = -1;
  for (auto _ : state) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
      state.SkipWithError("pipe failed");
      return;
    }
    const std::string folder = (WorkFolder() / ("rss-" + std::to_string(seconds))).string();
    fs::remove_all(folder);
    const pid_t child = fork();
    if (child == 0) {
      close(pipeEnds[0]);
      long long kb = -1;
      {
        GLScope gl;
        if (gl.ok() && ExportClip(source, seconds * 1000.0, folder)) kb = PeakRssKb();
      }
      (void)!write(pipeEnds[1], &kb, sizeof(kb));
      _exit(0);
    }
    close(pipeEnds[1]);
    if (read(pipeEnds[0], &peakKb, sizeof(peakKb)) != sizeof(peakKb)) peakKb = -1;
    close(pipeEnds[0]);
    waitpid(child, nullptr, 0);
    fs::remove_all(folder);
  }
  if (peakKb < 0) state.SkipWithError("the export in the child failed");
  state.counters["VmHWM_MiB"] = static_cast<double>(peakKb) / 1024.0;
}
BENCHMARK(BM_ExportPeakRss)->Arg(10)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ExportBesideFFmpeg(benchmark::State& state) {
  const int seconds = 4;
  const std::string source = ExportBenchFile(seconds);
  GLScope gl;
  if (source.empty() || !gl.ok()) {
    state.SkipWithError("no clip or no GL context");
    return;
  }
  const std::string folder = (WorkFolder() / "beside").string();
  // Each iteration runs the engine and then the tool, so both see the same load; the ratio is
  // taken over all iterations and per iteration (its best).
  double engineSeconds = 0;
  double toolSeconds = 0;
  double engineCpu = 0;
  double toolCpu = 0;
  double bestRatio = 0;
  bool sameSettings = true;
  for (auto _ : state) {
    fs::remove_all(folder);
    std::string preset;
    const double cpuBefore = CpuSeconds(RUSAGE_SELF);
    auto began = std::chrono::steady_clock::now();
    if (!ExportClip(source, seconds * 1000.0, folder, &preset)) {
      state.SkipWithError("the export failed");
      return;
    }
    const double engine = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    engineCpu += CpuSeconds(RUSAGE_SELF) - cpuBefore;
    // The tool gets the engine's preset, rate factor, thread count and GOP, so both run the same
    // x264 settings (checked below on the settings text both streams carry).
    const std::string settings = X264Settings(folder + "/clip.mp4");
    const std::string crf = SettingValue(settings, "crf");
    const std::string threads = SettingValue(settings, "threads");
    const std::string keyint = SettingValue(settings, "keyint");
    const std::string keyintMin = SettingValue(settings, "keyint_min");
    const std::string command = "ffmpeg -nostdin -v error -y -i \"" + source + "\" -c:v libx264 -pix_fmt yuv420p" +
                                (preset.empty() ? "" : " -preset " + preset) + (crf.empty() ? "" : " -crf " + crf) +
                                (threads.empty() ? "" : " -threads " + threads) + (keyint.empty() ? "" : " -g " + keyint) +
                                (keyintMin.empty() ? "" : " -keyint_min " + keyintMin) + " -c:a aac \"" + folder +
                                "/tool.mp4\"";
    const double childCpuBefore = CpuSeconds(RUSAGE_CHILDREN);
    began = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("the ffmpeg tool failed");
      return;
    }
    const double tool = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    toolCpu += CpuSeconds(RUSAGE_CHILDREN) - childCpuBefore;
    const std::string toolSettings = X264Settings(folder + "/tool.mp4");
    if (settings.empty() || settings != toolSettings) {
      sameSettings = false;
      std::fprintf(stderr, "x264 settings differ:\n  engine: %s\n  tool:   %s\n", settings.c_str(),
                   toolSettings.c_str());
    }
    engineSeconds += engine;
    toolSeconds += tool;
    if (tool > 0 && (bestRatio == 0 || engine / tool < bestRatio)) bestRatio = engine / tool;
    state.SetIterationTime(engine);
  }
  fs::remove_all(folder);
  const double runs = static_cast<double>(state.iterations());
  double load[1] = {0};
  getloadavg(load, 1);
  state.counters["engine_s"] = engineSeconds / runs;
  state.counters["ffmpeg_s"] = toolSeconds / runs;
  state.counters["ratio"] = toolSeconds > 0 ? engineSeconds / toolSeconds : 0;
  state.counters["best_ratio"] = bestRatio;
  // Less sensitive to other processes than the wall-clock ratio.
  state.counters["cpu_ratio"] = toolCpu > 0 ? engineCpu / toolCpu : 0;
  state.counters["engine_cpu_s"] = engineCpu / runs;
  state.counters["ffmpeg_cpu_s"] = toolCpu / runs;
  state.counters["same_x264_settings"] = sameSettings ? 1 : 0;
  state.counters["load_1min"] = load[0];
}
BENCHMARK(BM_ExportBesideFFmpeg)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
