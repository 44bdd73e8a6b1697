// The resident size of an export run as a task, as the window runs one: the task list's worker
// starts the task, the task runs its passes over the real export session, its model requests are
// answered from the bundle. Samples VmRSS once a second into a CSV (with what malloc holds in use,
// free and mapped), and gives the peak (VmHWM) at the end. Kinds (ZENTIQ_TASK_KIND):
//   h264, h265  a plain export of 1080p25 (ZENTIQ_TASK_SECONDS, default 60) with that codec;
//   hdr         the same through the shipped SDR-to-HDR style itm-bright (H.265 10-bit, PQ);
//   fi          frame interpolation of 3840x2160 25 fps to 50 fps through the shipped "flownet"
//               (ZENTIQ_TASK_SECONDS default 2);
//   sr          super-resolution of 960x540 25 fps to 3840x2160 through the shipped x4fast network
//               (ZENTIQ_TASK_SECONDS default 1: some seconds a frame on two cores).
// Counters: VmHWM_MiB, rss_early_MiB (the median of seconds 10 to 30), rss_late_MiB (the median
// of the last 30 samples), rss_max_after_20s_MiB. ZENTIQ_TASK_CSV names the CSV (default
// <temp>/zentiq-task-<kind>-<seconds>s.csv). ZENTIQ_TASK_KEEP names a file the exported clip is
// copied to (for ffprobe, or to compare two builds' pictures). A heap profiler (heaptrack) misses
// libx264's pictures, taken with memalign: some 465 MiB of a 4K export's peak, by the ffmpeg
// tool's peak with libx264 against rawvideo at the same settings. On two cores:
//
//   ZENTIQ_TASK_KIND=h265 taskset -c 6,7 env LD_PRELOAD=build/release/bench/libzentiq_affinity_shim.so
//       build/release/bench/TaskExportMemoryBench

#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchCatalogue.h"
#include "BenchFile.h"
#include "BenchMemory.h"
#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Decoder/ColorParameterPresets.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Encoder/EncoderEnums.h"
#include "EnhanceTask/EnhanceTask.h"
#include "EnhanceTask/EnhanceTaskManager.h"
#include "Exporter/Exporter.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GlobalOpenGL.h"
#include "common/ImageAI/ImageAI.h"
#include "common/ImageAI/MachineMemory.h"
#include "common/ImageAI/ModelSource.h"
#include "common/ImageAI/OnnxModelFile.h"
#include "common/ImageAIEffects/FrameInterpolation/VideoFrameInterpolation.h"
#include "common/ImageAIEffects/FrameInterpolation/VideoFrameInterpolationResource.h"
#include "common/ImageAIEffects/InverseTM/InverseTM.h"
#include "common/ImageAIEffects/InverseTM/InverseTMResource.h"
#include "common/ImageAIEffects/SuperResolution/VideoEnhancerSREffect.h"
#include "common/ImageAIEffects/SuperResolution/VideoEnhancerSREffectResource.h"
#include "engine/EnhanceTask/TaskFixtures.h"
#include "fs/FileSystem.h"
#include "plugin_base/EffectSetting.h"

namespace {

namespace fs = std::filesystem;

std::string Kind() {
  const char* kind = std::getenv("ZENTIQ_TASK_KIND");
  return kind != nullptr ? kind : "h265";
}

int Seconds() {
  const char* seconds = std::getenv("ZENTIQ_TASK_SECONDS");
  if (seconds != nullptr) return std::max(1, std::atoi(seconds));
  return Kind() == "fi" ? 2 : Kind() == "sr" ? 1 : 60;
}

std::string SourceClip() {
  const int seconds = Seconds();
  const std::string length = std::to_string(seconds);
  if (Kind() == "sr") {
    return CachedBenchFile(("sr-960x540-25-" + length + "s.mp4").c_str(),
                           "-f lavfi -i testsrc2=size=960x540:rate=25:duration=" + length +
                               " -f lavfi -i sine=frequency=440:duration=" + length +
                               " -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest");
  }
  if (Kind() != "fi") return ExportBenchFile(seconds);
  // The interpolation export bench's clip.
  return CachedBenchFile(("fi-pan-3840x2160-25-" + length + "s.mp4").c_str(),
                         "-f lavfi -i testsrc2=size=3840x2160:rate=25:duration=" + length +
                             " -f lavfi -i sine=frequency=440:duration=" + length +
                             " -vf \"scroll=horizontal=0.002\" -c:v libx264 -preset veryfast -pix_fmt yuv420p"
                             " -c:a aac -shortest");
}

// The interpolation catalogue from the packed configuration, its models all linked to the shipped
// graph in a resources folder of this process's own (as the interpolation export bench does).
bool InstallInterpolation(const fs::path& folder) {
  BenchCatalogue::Options options;
  std::vector<std::string> names;
  if (!ReadPackedCatalogue(BundlePath() + "/config/ip_onnx_config.json", options, names)) return false;
  const std::string category = "video_frame_interpolation";
  ImageAI::Instance().InitModelInfo(
      {{category, {{ONNXRuntime, ImageAIModelInfo{category, ONNXRuntime, std::make_shared<BenchCatalogue>(options, names)}}}}});

  const fs::path real = BundlePath();
  std::error_code ec;
  fs::create_directories(folder / "TempModels", ec);
  for (const auto& entry : fs::directory_iterator(real, ec))
    if (entry.path().filename() != "TempModels")
      fs::create_directory_symlink(fs::canonical(entry.path()), folder / entry.path().filename(), ec);
  const fs::path graph = fs::canonical(real / "TempModels/flownet.onnx", ec);
  if (ec) return false;
  for (const std::string& name : names) fs::create_symlink(graph, folder / "TempModels" / (name + ".onnx"), ec);
  fs::create_symlink(graph, folder / "TempModels/flownet.onnx", ec);
  return setenv("ZENTIQ_RESOURCES_DIR", folder.c_str(), 1) == 0;
}

void InstallHdrStyles() {
  const std::vector<std::string> styles{"itm-neutral", "itm-bright", "itm-graded"};
  auto catalogue = std::make_shared<BenchCatalogue>(BenchCatalogue::Options{{"style", styles}}, styles);
  ImageAI::Instance().InitModelInfo(
      {{InverseTM::Category(), {{ONNXRuntime, ImageAIModelInfo{InverseTM::Category(), ONNXRuntime, catalogue}}}}});
}

// The super-resolution catalogue's styles and scales, as the super-resolution bench registers them,
// and this machine's memory, as the model manager reports it at start-up.
void InstallSuperResolution() {
  ImageAI& ai = ImageAI::Instance();
  ai.SetPriorityPlatform(ONNXRuntime, -1, -1, MachineMemoryInfo());
  const std::string category = "video_super_resolution";
  auto catalogue = std::make_shared<BenchCatalogue>(
      BenchCatalogue::Options{{"style", {"VIDEO-MoDetail"}}, {"scale", {"x2", "x4"}}},
      std::vector<std::string>{"VIDEO-MoDetail_x2", "VIDEO-MoDetail_x4"});
  ai.InitModelInfo({{category, {{ONNXRuntime, ImageAIModelInfo{category, ONNXRuntime, catalogue}}}}});
}

void FillModels(ExportModels& models) {
  for (auto& entry : models)
    for (VideoAIEffect::Operation& operation : entry.second)
      if (operation.key)
        operation.source =
            std::make_shared<ModelSource>(*operation.key, std::make_shared<OnnxModelFile>(operation.key->Key()));
}

// The task over the whole clip, with the kind's stage and codec, writing into folder/out.
std::shared_ptr<EnhanceTask> MakeTask(const std::string& clip, const std::string& folder) {
  auto resource = std::make_shared<FFmpegResource>();
  if (!resource->Init(clip) || resource->VideoStreams().empty()) return nullptr;
  EffectMap effects;
  const std::string kind = Kind();
  if (kind == "hdr") {
    auto effect = std::dynamic_pointer_cast<InverseTM>(std::make_shared<InverseTMResource>()->CreateEffect(nullptr));
    effect->GetEnableSetting()->SetValue(TimeKey(0.0), true);
    effect->GetStyleSetting()->SetValue(TimeKey(0.0), std::string("itm-bright"));
    effects[kAttributeEffectAdded] = {effect};
  } else if (kind == "fi") {
    auto effect = std::dynamic_pointer_cast<VideoFrameInterpolation>(
        std::make_shared<VideoFrameInterpolationResource>()->CreateEffect(nullptr));
    effect->SetEnabled(true);
    effect->SetTargetFps(Rational(50, 1));
    effects[kAttributeEffectAdded] = {effect};
  } else if (kind == "sr") {
    auto effect = std::dynamic_pointer_cast<VideoEnhancerSREffect>(
        std::make_shared<VideoEnhancerSREffectResource>()->CreateEffect(nullptr));
    if (!effect->SetSRParams("VIDEO-MoDetail", SRSScale(4, ""), false, false)) return nullptr;
    effect->SetEnabled(true, TimeKey(0.0));
    effects[kAttributeEffectAdded] = {effect};
  }
  std::vector<std::shared_ptr<MediaAttribute>> media{
      std::make_shared<VideoAttribute>(resource, resource->VideoStreams().at(0), effects)};
  if (!resource->AudioStreams().empty())
    media.push_back(std::make_shared<AudioAttribute>(resource, resource->AudioStreams().at(0), EffectMap{}));
  TaskAttribute attribute(resource);
  attribute.blockAttribute = BlockAttribute::Create(nullptr, TimeKey(Seconds() * 1000.0), true, media);
  attribute.encoderConfig = CreateEncoderConfig(false);
  if (kind == "h265") attribute.encoderConfig->SetVideoCodec(VIDEO_CODEC_H265);
  attribute.exportPath = folder + "/out";
  auto task = std::make_shared<EnhanceTask>(resource);
  task->GetAttribute() = attribute;
  return task;
}

void BM_TaskExportMemory(benchmark::State& state) {
  // As the application does at its start.
  Exporter::HoldLargeBuffersApart();
  const std::string kind = Kind();
  const int seconds = Seconds();
  const fs::path folder = fs::temp_directory_path() / ("zentiq-task-memory-" + std::to_string(::getpid()));
  fs::create_directories(folder / "out");

  GlobalOpenGL* registry = GlobalOpenGL::Create();
  if (registry == nullptr || !registry->Init(nullptr)) {
    state.SkipWithError("no GL context");
    return;
  }
  GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
  ImageAI::Instance().LoadInferenceLibraries({});
  if (kind == "hdr") {
    if (!fs::is_regular_file(BundlePath() + "/TempModels/itm-bright.onnx")) {
      state.SkipWithError("the shipped HDR models are missing: run scripts/install-models.sh");
      return;
    }
    InstallHdrStyles();
  } else if (kind == "fi") {
    if (!InstallInterpolation(folder / "resources")) {
      state.SkipWithError("no interpolation catalogue or model: run scripts/pack-models.sh");
      return;
    }
  } else if (kind == "sr") {
    if (!fs::is_regular_file(BundlePath() + "/TempModels/VIDEO-MoDetail_x4.onnx")) {
      state.SkipWithError("the shipped super-resolution models are missing: run scripts/install-models.sh");
      return;
    }
    InstallSuperResolution();
  } else if (kind != "h264" && kind != "h265") {
    state.SkipWithError("ZENTIQ_TASK_KIND is one of h264, h265, hdr, fi, sr");
    return;
  }
  const std::string clip = SourceClip();
  if (clip.empty()) {
    state.SkipWithError("the ffmpeg tool could not make the clip");
    return;
  }

  taskfixture::AppData();
  EnhanceTask::ResetCommonExportPath();
  EnhanceTask::SetCommonExportPath((folder / "common").string());
  EnhanceTask::SetCallbacks([] { return HwEncoderCapMap(); }, {},
                            [](std::shared_ptr<Block>, PairF) { return std::string("result"); });
  const char* csvName = std::getenv("ZENTIQ_TASK_CSV");
  const std::string csvPath = csvName != nullptr ? std::string(csvName)
                                                 : (fs::temp_directory_path() /
                                                    ("zentiq-task-" + kind + "-" + std::to_string(seconds) + "s.csv"))
                                                       .string();

  std::vector<double> samples;
  for (auto _ : state) {
    std::shared_ptr<EnhanceTask> task = MakeTask(clip, folder.string());
    if (!task) {
      state.SkipWithError("the clip did not open");
      return;
    }
    taskfixture::EventRecorder recorder;
    recorder.SetModelFiller(&FillModels);
    EnhanceTaskManager manager([] {});
    recorder.ListenTo(manager);
    manager.AddTasks({task}, false, true);

    std::atomic<bool> done{false};
    std::thread sampler([&] {
      FILE* csv = std::fopen(csvPath.c_str(), "w");
      if (csv != nullptr) std::fprintf(csv, "seconds,rss_mib,heap_in_use_mib,heap_free_mib,mmapped_mib\n");
      const auto began = std::chrono::steady_clock::now();
      for (int tick = 1; !done; ++tick) {
        std::this_thread::sleep_until(began + std::chrono::seconds(tick));
        const double rss = StatusMiB("VmRSS:");
        samples.push_back(rss);
        if (csv != nullptr) {
          // What malloc holds beside the resident size: a heap in use that stays while the
          // resident size climbs is held free in the arenas.
          const struct mallinfo2 heap = mallinfo2();
          std::fprintf(csv, "%d,%.1f,%.1f,%.1f,%.1f\n", tick, rss, heap.uordblks / 1048576.0, heap.fordblks / 1048576.0,
                       heap.hblkhd / 1048576.0);
          std::fflush(csv);
        }
      }
      if (csv != nullptr) std::fclose(csv);
    });
    manager.StartTask(task);
    const bool ended = taskfixture::Eventually(
        [&] {
          const int s = task->GetState();
          return s == TASK_FINISHED || s == TASK_ERROR || s == TASK_STOPPED;
        },
        3 * 3600 * 1000);
    done = true;
    sampler.join();
    if (!ended || task->GetState() != TASK_FINISHED) {
      state.SkipWithError("the task did not finish well");
      return;
    }
    manager.RemoveAllTasks();
  }
  if (const char* keep = std::getenv("ZENTIQ_TASK_KEEP"); keep != nullptr && *keep != '\0') {
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(folder / "out", ec))
      if (entry.is_regular_file()) {
        fs::copy_file(entry.path(), keep, fs::copy_options::overwrite_existing, ec);
        break;
      }
  }
  fs::remove_all(folder);

  const double peak = StatusMiB("VmHWM:");
  // Medians: a restart point's encoder swap dips the resident size for a second or two.
  auto median = [&](size_t from, size_t to) {
    to = std::min(to, samples.size());
    if (from >= to) return 0.0;
    std::vector<double> part(samples.begin() + static_cast<std::ptrdiff_t>(from),
                             samples.begin() + static_cast<std::ptrdiff_t>(to));
    std::nth_element(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(part.size() / 2), part.end());
    return part[part.size() / 2];
  };
  double maxAfter = 0;
  for (size_t i = 20; i < samples.size(); ++i) maxAfter = std::max(maxAfter, samples[i]);
  state.counters["VmHWM_MiB"] = peak;
  state.counters["rss_early_MiB"] = median(10, 30);
  state.counters["rss_late_MiB"] = median(samples.size() > 30 ? samples.size() - 30 : 0, samples.size());
  state.counters["rss_max_after_20s_MiB"] = maxAfter;
  state.SetLabel(kind + " " + std::to_string(seconds) + " s, samples in " + csvPath);
}
BENCHMARK(BM_TaskExportMemory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
