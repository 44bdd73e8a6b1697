// The cost of the SDR-to-HDR stage: in one run, an export of 60 s of 1080p25 through a shipped HDR
// style (H.265 10-bit, PQ) beside plain exports of the same clip with no AI stage, with H.265 (the
// codec an HDR export is written with) and with the default H.264. The ratio to plain H.265 is the
// HDR stage's own cost (target: under 1.5x on 2 cores); the ratio to plain H.264 adds the dearer
// codec. The exports run in turn, so all see the same load. On 2 cores: libx265 pins its threads
// to every processor of the machine, so taskset alone does not hold it to two:
//   taskset -c 0,1 env LD_PRELOAD=build/bench/bench/libzentiq_affinity_shim.so build/bench/bench/HdrExportBench
//
//   HdrExportBench [--benchmark_filter=...]     ZENTIQ_BENCH_CACHE: where the clip is kept
//   ZENTIQ_HDR_STYLE (default itm-bright), ZENTIQ_HDR_STRENGTH (default the effect's 0.75),
//   ZENTIQ_HDR_SECONDS (default 60), ZENTIQ_HDR_ONLY=1 (the HDR export alone, for a profile),
//   ZENTIQ_HDR_KEEP=1 (the exports stay in ZENTIQ_BENCH_CACHE's hdr/out)
//
// BM_HdrExportMemory: the memory exports take in one process, as the window runs a queue: a plain
// H.265 export, then ten HDR exports in a row, then an H.265 and an H.264 one; the peak resident
// size of each (VmHWM, reset before it) and the resident size after each (ZENTIQ_HDR_RUNS: other
// than ten). Run it alone (--benchmark_filter=Memory), with a short clip (ZENTIQ_HDR_SECONDS=10,
// say).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>
#include <map>
#include <memory>
#include <string>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include <epoxy/gl.h>

#include <malloc.h>
#include <sys/resource.h>


#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Decoder/AudioStream.h"
#include "Decoder/ColorParameterPresets.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/VideoStream.h"
#include "Encoder/EncoderEnums.h"
#include "Encoder/IEncoderConfig.h"
#include "EnhanceTask/EncodeTarget.h"
#include "Exporter/Exporter.h"
#include "Exporter/IExporter.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GLTexture3D.h"
#include "OpenGL/ImagePixelFormat.h"
#include "OpenGL/Texture2D.h"
#include "BenchCatalogue.h"
#include "BenchExport.h"
#include "BenchFile.h"
#include "BenchMemory.h"
#include "Attribute/UniversalInfo.h"
#include "common/ImageAIEffects/InverseTM/HDR3DLut.h"
#include "OpenGL/GlobalOpenGL.h"
#include "common/ImageAI/ImageAI.h"
#include "common/ImageAI/ModelSource.h"
#include "common/ImageAI/OnnxModelFile.h"
#include "common/ImageAIEffects/InverseTM/InverseTM.h"
#include "common/ImageAIEffects/InverseTM/InverseTMResource.h"
#include "fs/FileSystem.h"
#include "plugin_base/EffectSetting.h"

namespace {

namespace fs = std::filesystem;

// ZENTIQ_HDR_SECONDS shortens the clip (for a profile, say).
const int kSeconds = std::getenv("ZENTIQ_HDR_SECONDS") ? std::max(1, std::atoi(std::getenv("ZENTIQ_HDR_SECONDS"))) : 60;
const char* const kStyles[] = {"itm-neutral", "itm-bright", "itm-graded"};

fs::path WorkFolder() {
  const char* cache = std::getenv("ZENTIQ_BENCH_CACHE");
  fs::path folder = (cache != nullptr ? fs::path(cache) : fs::temp_directory_path() / "zentiq-bench-cache") / "hdr";
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder;
}


class Environment {
 public:
  Environment() {
    registry_ = GlobalOpenGL::Create();
    ok_ = registry_ != nullptr && registry_->Init(nullptr);
    GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
    ImageAI& ai = ImageAI::Instance();
    ai.LoadInferenceLibraries({});
    // The shipped styles, as the model manager registers their catalogue.
    const std::vector<std::string> styles(std::begin(kStyles), std::end(kStyles));
    auto catalogue = std::make_shared<BenchCatalogue>(BenchCatalogue::Options{{"style", styles}}, styles);
    ai.InitModelInfo(
        {{InverseTM::Category(), {{ONNXRuntime, ImageAIModelInfo{InverseTM::Category(), ONNXRuntime, catalogue}}}}});
  }
  bool ok() const { return ok_; }

 private:
  GlobalOpenGL* registry_ = nullptr;
  bool ok_ = false;
};

struct Pass {
  double seconds = 0;
  double cpu = 0;
  bool ok = false;
};

// The peak resident size (StatusMiB("VmHWM:")) starts again from the resident size.
void ResetPeak() {
  if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", refs);
    std::fclose(refs);
  }
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Exports the clip into folder/clip.mp4: through the style when one is given (as an HDR task's
// last stage: H.265 10-bit, PQ), else plainly with the codec given (-1: the default).
Pass Export(const std::string& source, const std::string& folder, const char* style, int codec) {
  Pass pass;
  EffectMap effects;
  std::shared_ptr<Effect> stage;
  if (style != nullptr) {
    auto effect = std::dynamic_pointer_cast<InverseTM>(std::make_shared<InverseTMResource>()->CreateEffect(nullptr));
    effect->GetEnableSetting()->SetValue(TimeKey(0.0), true);
    effect->GetStyleSetting()->SetValue(TimeKey(0.0), std::string(style));
    if (const char* strength = std::getenv("ZENTIQ_HDR_STRENGTH"))
      effect->GetStrengthSetting()->SetValue(TimeKey(0.0), ValueKey(std::atof(strength)));
    effects[kAttributeEffectAdded] = {effect};
    stage = effect;
  }
  fs::remove_all(folder);
  BenchExport run = PrepareBenchExport(source, kSeconds * 1000.0, folder, effects, stage);
  if (!run.config) return pass;
  if (codec >= 0) run.config->SetVideoCodec(static_cast<VIDEO_CODEC>(codec));
  ExportModels models = run.exporter->SetOperations(run.config);
  for (auto& entry : models) {
    for (VideoAIEffect::Operation& operation : entry.second) {
      if (operation.key)
        operation.source =
            std::make_shared<ModelSource>(*operation.key, std::make_shared<OnnxModelFile>(operation.key->Key()));
    }
  }
  const double cpuBefore = CpuSeconds();
  const auto began = std::chrono::steady_clock::now();
  const bool finished = FinishBenchExport(run, models, std::chrono::minutes(30));
  if (style != nullptr) {
    // The stage wrote what an HDR task's last stage writes.
    const std::string probe = "ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,pix_fmt,color_transfer "
                              "-of csv=p=0 \"" + folder + "/clip.mp4\" | head -1";
    FILE* pipe = popen(probe.c_str(), "r");
    char line[128] = {};
    if (pipe != nullptr) {
      if (std::fgets(line, sizeof line, pipe) == nullptr) line[0] = '\0';
      pclose(pipe);
    }
    if (std::string(line).rfind("hevc,yuv420p10le,smpte2084", 0) != 0) {
      std::fprintf(stderr, "the HDR export wrote %s", line);
      return pass;
    }
  }
  pass.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  pass.cpu = CpuSeconds() - cpuBefore;
  pass.ok = finished;
  return pass;
}

// The style to export through (ZENTIQ_HDR_STYLE) and the clip, with the process's GL and models;
// false, the run skipped and told why, when one of them is missing.
bool PrepareHdrRun(benchmark::State& state, const char*& style, std::string& source) {
  style = std::getenv("ZENTIQ_HDR_STYLE") ? std::getenv("ZENTIQ_HDR_STYLE") : "itm-bright";
  if (!fs::is_regular_file(BundlePath() + "/TempModels/" + style + ".onnx")) {
    state.SkipWithError("the shipped HDR models are missing: run scripts/install-models.sh");
    return false;
  }
  source = ExportBenchFile(kSeconds);
  static Environment environment;
  if (source.empty() || !environment.ok()) {
    state.SkipWithError("no clip or no GL context");
    return false;
  }
  return true;
}

void BM_HdrExportBesidePlain(benchmark::State& state) {
  const char* style = nullptr;
  std::string source;
  if (!PrepareHdrRun(state, style, source)) return;
  const std::string folder = (WorkFolder() / "out").string();
  Pass hdr, hevc, avc;
  for (auto _ : state) {
    const bool only = std::getenv("ZENTIQ_HDR_ONLY") != nullptr;
    const Pass h = Export(source, folder + "/hdr", style, -1);
    const Pass p = only ? h : Export(source, folder + "/h265", nullptr, VIDEO_CODEC_H265);
    const Pass a = only ? h : Export(source, folder + "/h264", nullptr, -1);
    if (!h.ok || !p.ok || !a.ok) {
      state.SkipWithError("an export failed");
      return;
    }
    for (auto [sum, one] : {std::pair<Pass*, const Pass*>{&hdr, &h}, {&hevc, &p}, {&avc, &a}}) {
      sum->seconds += one->seconds;
      sum->cpu += one->cpu;
    }
    state.SetIterationTime(h.seconds);
  }
  // Kept on request, to compare the pictures of two builds (md5 of the decode).
  if (std::getenv("ZENTIQ_HDR_KEEP") == nullptr) fs::remove_all(folder);
  const double runs = static_cast<double>(state.iterations());
  double load[1] = {0};
  getloadavg(load, 1);
  state.counters["hdr_s"] = hdr.seconds / runs;
  state.counters["plain_h265_s"] = hevc.seconds / runs;
  state.counters["plain_h264_s"] = avc.seconds / runs;
  state.counters["ratio_h265"] = hdr.seconds / hevc.seconds;
  state.counters["ratio_h264"] = hdr.seconds / avc.seconds;
  state.counters["cpu_ratio_h265"] = hevc.cpu > 0 ? hdr.cpu / hevc.cpu : 0;
  state.counters["load1"] = load[0];
  state.SetLabel(style);
}
BENCHMARK(BM_HdrExportBesidePlain)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();

void BM_HdrExportMemory(benchmark::State& state) {
  // As the application does at its start, before the GL driver's threads take their arenas.
  Exporter::HoldLargeBuffersApart();
  const char* style = nullptr;
  std::string source;
  if (!PrepareHdrRun(state, style, source)) return;
  const std::string folder = (WorkFolder() / "memory").string();
  const int kHdrRuns = std::getenv("ZENTIQ_HDR_RUNS") ? std::max(1, std::atoi(std::getenv("ZENTIQ_HDR_RUNS"))) : 10;
  for (auto _ : state) {
    // (label, style or null, codec): the plain H.265 first, as a fresh process has it.
    std::vector<std::tuple<std::string, const char*, int>> runs{{"h265", nullptr, VIDEO_CODEC_H265}};
    for (int i = 1; i <= kHdrRuns; ++i) runs.emplace_back("hdr" + std::to_string(i), style, -1);
    runs.emplace_back("h265 after", nullptr, VIDEO_CODEC_H265);
    runs.emplace_back("h264 after", nullptr, -1);
    double firstHdr = 0, worstAfter = 0, hdrPeak = 0, plainPeak = 0;
    for (const auto& [label, runStyle, codec] : runs) {
      ResetPeak();
      if (!Export(source, folder, runStyle, codec).ok) {
        state.SkipWithError("an export failed");
        return;
      }
      const double peak = StatusMiB("VmHWM:");
      std::this_thread::sleep_for(std::chrono::seconds(4));
      const double after = StatusMiB("VmRSS:");
      if (std::getenv("ZENTIQ_HDR_DEBUG")) {
        GlobalOpenGL* gl = GlobalOpenGL::Instance();
        std::fprintf(stderr, "[ debug ] live textures %zu, free pool %zu, large %zu, pooled devices %zu\n%s%s",
                     LiveTextureCount(), gl->FreeTextureCount(), gl->LargeTextureCount(), gl->PooledDeviceCount(),
                     TextureSizeStatistics().c_str(), TextureLeakReport().c_str());
      }
      const struct mallinfo2 heap = mallinfo2();
      std::fprintf(stderr, "[ memory ] %-10s peak %7.1f MiB, resident after %7.1f MiB (anonymous %.1f, files %.1f; heap in use %.1f, free %.1f, mmapped %.1f MiB)\n",
                   label.c_str(), peak, after, StatusMiB("RssAnon:"), StatusMiB("RssFile:") + StatusMiB("RssShmem:"),
                   heap.uordblks / 1048576.0, heap.fordblks / 1048576.0, heap.hblkhd / 1048576.0);
      if (runStyle != nullptr) {
        hdrPeak = std::max(hdrPeak, peak);
        if (firstHdr == 0) firstHdr = after;
        worstAfter = std::max(worstAfter, after / firstHdr);
      } else if (plainPeak == 0) {
        plainPeak = peak;
      }
    }
    state.counters["plain_h265_peak_MiB"] = plainPeak;
    state.counters["hdr_peak_MiB"] = hdrPeak;
    state.counters["rss_after_first_hdr_MiB"] = firstHdr;
    state.counters["worst_rss_over_first"] = worstAfter;
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_HdrExportMemory)->Iterations(1)->Unit(benchmark::kSecond);

// The GL passes an HDR frame costs beyond a plain one, each on its own at 1080p (glFinish inside
// the timing), and the CPU work of a new LUT: where the stage's time goes.
//   0 the frame into BT.2020/PQ (the LUT's input), 1 the LUT program (two tables), 2 the result
//   to the screen description, 3 the source to the screen description (the blend's base), 4 the
//   blend at strength 0.75, 5 one HDR luma plane of the encoder, 6 the same plane of a plain
//   export, 7 the colours a 65^3 table asks the model for (CPU), 8 the shaper's ramp and the
//   shaper from its answer (CPU); as an export draws them now: 9 the frame into BT.2020/PQ and
//   through two tables in one pass, 10 the same through one table (the transition done) with the
//   strength's blend, 11 one luma plane of a picture already in PQ.
void BM_HdrStagePass(benchmark::State& state) {
  constexpr int w = 1920, h = 1080;
  const int pass = static_cast<int>(state.range(0));
  static Environment environment;
  GLDevice* device = GlobalOpenGL::Instance() ? GlobalOpenGL::Instance()->CreateDevice("HdrStagePass", true) : nullptr;
  if (!environment.ok() || device == nullptr) {
    state.SkipWithError("no GL context");
    return;
  }
  GLEnvironment bound(device);
  GLPainter& painter = *device->Painter();
  // Smooth colour ramps, as pictures are (random pixels would make every table lookup a cache miss).
  std::vector<uint8_t> pixels(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &pixels[(size_t(y) * w + x) * 4];
      p[0] = uint8_t(255 * x / (w - 1)), p[1] = uint8_t(255 * y / (h - 1));
      p[2] = uint8_t(127.5 + 127.5 * std::sin(0.004 * (x + 2 * y))), p[3] = 255;
    }
  auto sdr = device->CreateFrame(PairF(w, h), PIXEL_FORMAT_RGBA, "bench");
  sdr->Texture()->Create(pixels.data(), w, h, 1, PIXEL_FORMAT_RGBA);
  sdr->Texture()->SetHasContent(true);
  auto draw = [&](int format, auto&& body) {
    std::shared_ptr<VideoFrame> frame = device->GetTempFrame(PairF(w, h), format);
    painter.FBO()->Bind(frame);
    body();
    painter.FBO()->Unbind(true);
    return frame;
  };
  ColorParameter* bt2020 = ColorParameterBT2020::Instance();
  auto pq = draw(PIXEL_FORMAT_RGBA_HALF, [&] { painter.NormalizeToRGBA(sdr->Texture(), nullptr, bt2020, nullptr); });
  auto screen = draw(PIXEL_FORMAT_RGBA_HALF, [&] { painter.ConvertToScreen(sdr->Texture(), nullptr, nullptr); });
  std::vector<float> identity(3 * 65 * 65 * 65);
  for (int b = 0; b < 65; ++b)
    for (int g = 0; g < 65; ++g)
      for (int r = 0; r < 65; ++r) {
        const size_t i = 3 * size_t(lutIndex(65, r, g, b));
        identity[i] = r / 64.0f, identity[i + 1] = g / 64.0f, identity[i + 2] = b / 64.0f;
      }
  GLTexture3D first, second, shaperTexture;
  UploadLut3D(identity, first, 65);
  UploadLut3D(identity, second, 65);
  std::vector<float> shaper = ShaperFromGreys(ShaperRampSignal(kShaperSize), kShaperSize);
  UploadShaper(shaper, shaperTexture);
  const unsigned int program = HDR3DLutProgram(painter);
  const float identity4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float identity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (auto _ : state) {
    switch (pass) {
      case 0: draw(PIXEL_FORMAT_RGBA_HALF, [&] { painter.NormalizeToRGBA(sdr->Texture(), nullptr, bt2020, nullptr); }); break;
      case 1:
        draw(PIXEL_FORMAT_RGBA_HALF, [&] {
          glUseProgram(program);
          glUniform1f(glGetUniformLocation(program, "lut3dsize"), 65.0f);
          glUniform1i(glGetUniformLocation(program, "TexSrc"), 0);
          glUniform1i(glGetUniformLocation(program, "TexLut0"), 1);
          glUniform1i(glGetUniformLocation(program, "TexLut1"), 2);
          glUniform1i(glGetUniformLocation(program, "TexShaper"), 3);
          glUniform1f(glGetUniformLocation(program, "shaper_size"), static_cast<float>(kShaperSize));
          glUniform1f(glGetUniformLocation(program, "lut_progress"), 0.5f);
          glActiveTexture(GL_TEXTURE0);
          glBindTexture(GL_TEXTURE_2D, pq->Texture()->TextureId(0));
          glActiveTexture(GL_TEXTURE1);
          glBindTexture(GL_TEXTURE_3D, first);
          glActiveTexture(GL_TEXTURE2);
          glBindTexture(GL_TEXTURE_3D, second);
          glActiveTexture(GL_TEXTURE3);
          glBindTexture(GL_TEXTURE_1D, shaperTexture);
          glBindVertexArray(painter.VAO());
          glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
          glBindVertexArray(0);
          glActiveTexture(GL_TEXTURE0);
          glUseProgram(0);
        });
        break;
      case 2: draw(PIXEL_FORMAT_RGBA_HALF, [&] { painter.ConvertToScreen(pq->Texture(), nullptr, bt2020); }); break;
      case 3: draw(PIXEL_FORMAT_RGBA_HALF, [&] { painter.ConvertToScreen(sdr->Texture(), nullptr, nullptr); }); break;
      case 4: draw(PIXEL_FORMAT_RGBA_HALF, [&] { painter.Blend(screen->Texture(), screen->Texture(), 0, ValueKey(0.75)); }); break;
      case 5: draw(PIXEL_FORMAT_RGBA_HALF, [&] { painter.ToYUVA(screen->Texture()->TextureId(0), true, 2, identity4, identity3, 0); }); break;
      case 6: draw(PIXEL_FORMAT_RGBA, [&] { painter.ToYUVA(sdr->Texture()->TextureId(0), false, 0, identity4, identity3, 0); }); break;
      case 7: benchmark::DoNotOptimize(LatticeSignal(shaper, 65).data()); break;
      case 9:
      case 10: {
        const float strength = 0.75f;
        const GLPainter::NormalizeStage stage =
            pass == 9 ? HDR3DLutStage(first, second, shaperTexture, 65, 0.5f, nullptr)
                      : HDR3DLutStage(second, second, shaperTexture, 65, 1.0f, &strength);
        draw(PIXEL_FORMAT_RGBA_HALF, [&] { painter.NormalizeToRGBA(sdr->Texture(), nullptr, bt2020, nullptr, &stage); });
        break;
      }
      case 11: draw(PIXEL_FORMAT_RGBA_HALF, [&] { painter.ToYUVA(pq->Texture()->TextureId(0), false, 2, identity4, identity3, 0); }); break;
      case 8: shaper = ShaperFromGreys(ShaperRampSignal(kShaperSize), kShaperSize); break;
    }
    glFinish();
  }
  state.SetLabel(std::vector<const char*>{"to BT.2020/PQ", "LUT program", "result to screen", "source to screen",
                                          "blend", "HDR luma plane", "plain luma plane", "lattice colours",
                                          "shaper", "to PQ and two tables", "to PQ, one table, blend",
                                          "PQ picture's luma plane"}[static_cast<size_t>(pass)]);
}
BENCHMARK(BM_HdrStagePass)->DenseRange(0, 11)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
