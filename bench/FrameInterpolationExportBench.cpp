// Peak memory of a frame-interpolation export at 3840x2160: 2 s of 25 fps H.264 (test sources
// panned in whole pixels) exported at 50 fps through the shipped "flownet" model, the model size
// as the catalogue's choice, in a child process of its own (so that nothing of the parent's counts).
// Counters: VmHWM_MiB (the child's peak resident memory; target: under 2 GiB), fps (output frames
// a second). ZENTIQ_FI_EXPORT_SIZE sets another size (1920x1080, say); ZENTIQ_FI_EXPORT_IN_PROCESS
// runs the export without the child, for a heap profiler; ZENTIQ_FI_EXPORT_KEEP names a file the
// exported clip is copied to (to compare the pictures of two builds). On two cores, as the other
// benches take them:
//
//   taskset -c 0,1 env LD_PRELOAD=build/release/bench/libzentiq_affinity_shim.so build/release/bench/FrameInterpolationExportBench

#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchCatalogue.h"
#include "BenchExport.h"
#include "BenchFile.h"
#include "Decoder/AudioStream.h"
#include "Decoder/ColorParameterPresets.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GlobalOpenGL.h"
#include "common/ImageAI/ImageAI.h"
#include "common/ImageAI/ModelSource.h"
#include "common/ImageAI/OnnxModelFile.h"
#include "common/ImageAIEffects/FrameInterpolation/VideoFrameInterpolation.h"
#include "common/ImageAIEffects/FrameInterpolation/VideoFrameInterpolationResource.h"
#include "fs/FileSystem.h"

namespace {

namespace fs = std::filesystem;

// ZENTIQ_FI_EXPORT_SECONDS shortens or lengthens the clip.
const int kSeconds = std::getenv("ZENTIQ_FI_EXPORT_SECONDS") ? std::max(1, std::atoi(std::getenv("ZENTIQ_FI_EXPORT_SECONDS"))) : 2;

std::string Size() {
  const char* size = std::getenv("ZENTIQ_FI_EXPORT_SIZE");
  return size ? size : "3840x2160";
}

std::string SourceClip() {
  const std::string size = Size();
  return CachedBenchFile(("fi-pan-" + size + "-25-" + std::to_string(kSeconds) + "s.mp4").c_str(),
                         "-f lavfi -i testsrc2=size=" + size + ":rate=25:duration=" + std::to_string(kSeconds) +
                             " -f lavfi -i sine=frequency=440:duration=" + std::to_string(kSeconds) +
                             " -vf \"scroll=horizontal=0.002\" -c:v libx264 -preset veryfast -pix_fmt yuv420p"
                             " -c:a aac -shortest");
}

// The interpolation catalogue as the model manager registers it from the packed configuration;
// false when it is not there.
bool InstallCatalogue(std::vector<std::string>& names) {
  BenchCatalogue::Options options;
  if (!ReadPackedCatalogue(BundlePath() + "/config/ip_onnx_config.json", options, names)) return false;
  ImageAI& ai = ImageAI::Instance();
  ai.LoadInferenceLibraries({});
  const std::string category = "video_frame_interpolation";
  ai.InitModelInfo({{category, {{ONNXRuntime, ImageAIModelInfo{category, ONNXRuntime,
                                                               std::make_shared<BenchCatalogue>(options, names)}}}}});
  return true;
}

long long PeakRssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
  return -1;
}

// The models are read by their catalogue names (flownet_fp32_3840x2176, ...), which all stand for
// the one shipped graph: a resources folder of links to the real one, with a TempModels folder
// that links every name to it, taken as this process's bundle.
bool UseLinkedResources(const fs::path& folder, const std::vector<std::string>& names) {
  const fs::path real = BundlePath();
  std::error_code ec;
  fs::create_directories(folder / "TempModels", ec);
  for (const auto& entry : fs::directory_iterator(real, ec))
    if (entry.path().filename() != "TempModels") fs::create_directory_symlink(fs::canonical(entry.path()), folder / entry.path().filename(), ec);
  const fs::path graph = fs::canonical(real / "TempModels/flownet.onnx", ec);
  if (ec) return false;
  for (const std::string& name : names) fs::create_symlink(graph, folder / "TempModels" / (name + ".onnx"), ec);
  fs::create_symlink(graph, folder / "TempModels/flownet.onnx", ec);
  return setenv("ZENTIQ_RESOURCES_DIR", folder.c_str(), 1) == 0;
}

// The export, in this process; its peak memory in KiB and its wall time, or -1 on failure.
long long Export(const std::string& source, const std::string& folder, double& seconds) {
  GlobalOpenGL registry;
  registry.SetHousekeepingEnabled(false);
  std::vector<std::string> names;
  if (!registry.Init(nullptr) || !InstallCatalogue(names) || !UseLinkedResources(folder + "-resources", names)) {
    std::fprintf(stderr, "no GL context, or no catalogue in %s/config: run scripts/pack-models.sh\n", BundlePath().c_str());
    return -1;
  }
  GlobalOpenGL::SetInstance(&registry);
  GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
  auto effect = std::dynamic_pointer_cast<VideoFrameInterpolation>(
      std::make_shared<VideoFrameInterpolationResource>()->CreateEffect(nullptr));
  effect->SetEnabled(true);
  effect->SetTargetFps(Rational(50, 1));
  EffectMap effects;
  effects[kAttributeEffectAdded] = {effect};
  BenchExport run = PrepareBenchExport(source, kSeconds * 1000.0, folder, effects, effect);
  if (!run.config) {
    std::fprintf(stderr, "the export of %s could not be set up\n", source.c_str());
    return -1;
  }
  ExportModels models = run.exporter->SetOperations(run.config);
  for (auto& entry : models)
    for (VideoAIEffect::Operation& operation : entry.second)
      if (operation.key)
        operation.source = std::make_shared<ModelSource>(*operation.key, std::make_shared<OnnxModelFile>(operation.key->Key()));
  const auto began = std::chrono::steady_clock::now();
  const bool finished = FinishBenchExport(run, models, std::chrono::minutes(30));
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  if (!finished) std::fprintf(stderr, "the export did not finish well\n");
  return finished ? PeakRssKb() : -1;
}

void KeepClip(const std::string& folder) {
  const char* keep = std::getenv("ZENTIQ_FI_EXPORT_KEEP");
  std::error_code ec;
  if (keep && *keep) fs::copy_file(fs::path(folder) / "clip.mp4", keep, fs::copy_options::overwrite_existing, ec);
}

void BM_InterpolationExportPeakRss(benchmark::State& state) {
  if (!fs::is_regular_file(BundlePath() + "/TempModels/flownet.onnx")) {
    state.SkipWithError("the shipped model is missing: run scripts/install-models.sh");
    return;
  }
  const std::string source = SourceClip();
  if (source.empty()) {
    state.SkipWithError("the ffmpeg tool could not make the clip");
    return;
  }
  const std::string folder = (fs::temp_directory_path() / ("zentiq-fi-export-" + std::to_string(::getpid()))).string();
  struct Result {
    long long peakKb;
    double seconds;
  } result{-1, 0};
  for (auto _ : state) {
    if (std::getenv("ZENTIQ_FI_EXPORT_IN_PROCESS")) {  // for a heap profiler, which follows no fork
      result.peakKb = Export(source, folder, result.seconds);
      KeepClip(folder);
      continue;
    }
    int ends[2];
    if (pipe(ends) != 0) {
      state.SkipWithError("pipe failed");
      return;
    }
    fs::remove_all(folder);
    const pid_t child = fork();
    if (child == 0) {
      close(ends[0]);
      Result mine{-1, 0};
      mine.peakKb = Export(source, folder, mine.seconds);
      (void)!write(ends[1], &mine, sizeof(mine));
      _exit(0);
    }
    close(ends[1]);
    if (read(ends[0], &result, sizeof(result)) != sizeof(result)) result.peakKb = -1;
    close(ends[0]);
    waitpid(child, nullptr, 0);
    KeepClip(folder);
    fs::remove_all(folder);
    fs::remove_all(folder + "-resources");
  }
  if (result.peakKb < 0) {
    state.SkipWithError("the export in the child failed");
    return;
  }
  state.counters["VmHWM_MiB"] = static_cast<double>(result.peakKb) / 1024.0;
  state.counters["fps"] = result.seconds > 0 ? 50.0 * kSeconds / result.seconds : 0;
  state.SetLabel(Size());
}
BENCHMARK(BM_InterpolationExportPeakRss)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
