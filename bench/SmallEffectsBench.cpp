// The video-block module's small GL effects on one 1920x1080 RGBA frame on the surfaceless EGL
// runtime (ms per frame, glFinish included), beside the ffmpeg tool's filter of the same kind
// run with -benchmark on the same frame (its real time per frame, the raw-frame reading
// included). The blend takes a second frame, the first mirrored, as the picture beneath.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchBlock.h"
#include "Attribute/UniversalInfo.h"
#include "BenchGL.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/ImagePixelFormat.h"
#include "OpenGL/Texture2D.h"
#include "VideoBlockBaseEffect/effects/Blender/Blender.h"
#include "VideoBlockBaseEffect/effects/Blender/BlenderResource.h"
#include "VideoBlockBaseEffect/effects/DenoiseAI/DenoiseAI.h"
#include "VideoBlockBaseEffect/effects/DenoiseAI/DenoiseAIResource.h"
#include "VideoBlockBaseEffect/effects/LensCorrection/LensCorrection.h"
#include "VideoBlockBaseEffect/effects/LensCorrection/LensCorrectionResource.h"
#include "VideoBlockBaseEffect/effects/Sharpen/Sharpen.h"
#include "VideoBlockBaseEffect/effects/Sharpen/SharpenResource.h"
#include "VideoBlockBaseEffect/effects/Vignetter/Vignetter.h"
#include "VideoBlockBaseEffect/effects/Vignetter/VignetterResource.h"
#include "plugin_base/EffectSetting.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFfmpegFrames = 10;

// A noisy test picture: smooth ramps and blocks with +-8 levels of noise.
const std::vector<uint8_t>& FramePixels() {
  static const std::vector<uint8_t> pixels = [] {
    std::vector<uint8_t> data(static_cast<size_t>(kWidth) * kHeight * 4);
    uint32_t seed = 12345u;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* p = &data[(static_cast<size_t>(y) * kWidth + x) * 4];
        const int base[3] = {x * 255 / kWidth, y * 255 / kHeight, ((x / 64 + y / 64) % 2) ? 200 : 60};
        for (int c = 0; c < 3; ++c) {
          seed = seed * 1664525u + 1013904223u;
          p[c] = static_cast<uint8_t>(std::clamp(base[c] + static_cast<int>(seed >> 28) - 8, 0, 255));
        }
        p[3] = 255;
      }
    }
    return data;
  }();
  return pixels;
}

// The frame mirrored left to right: the picture beneath for the blend, so that no pixel is
// blended with itself.
const std::vector<uint8_t>& BasePixels() {
  static const std::vector<uint8_t> pixels = [] {
    const std::vector<uint8_t>& frame = FramePixels();
    std::vector<uint8_t> data(frame.size());
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const size_t from = (static_cast<size_t>(y) * kWidth + (kWidth - 1 - x)) * 4;
        std::copy_n(&frame[from], 4, &data[(static_cast<size_t>(y) * kWidth + x) * 4]);
      }
    }
    return data;
  }();
  return pixels;
}

// A frame as a raw RGBA file for the ffmpeg tool, made once per process and removed at its end.
class FrameFile {
 public:
  FrameFile(const char* suffix, const std::vector<uint8_t>& pixels)
      : path_((std::filesystem::temp_directory_path() /
               ("zentiq-fx-bench-" + std::to_string(::getpid()) + suffix + ".rgba"))
                  .string()) {
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  }
  ~FrameFile() { std::remove(path_.c_str()); }
  FrameFile(const FrameFile&) = delete;
  FrameFile& operator=(const FrameFile&) = delete;
  static const std::string& Path() {
    static const FrameFile file("", FramePixels());
    return file.path_;
  }
  static const std::string& BasePath() {
    static const FrameFile file("-base", BasePixels());
    return file.path_;
  }

 private:
  std::string path_;
};

struct GLBench : BenchGL {
  GLBench() : BenchGL("SmallEffectsBench", [] { SetDefaultCanvasPixelFormat(PIXEL_FORMAT_RGBA); }) {}
};

std::shared_ptr<VideoFrame> UploadFrame(GLDevice* device, const std::vector<uint8_t>& pixels) {
  auto frame = std::make_shared<VideoFrame>();
  frame->SetTexture(device->AcquireTexture(PairF(), "bench input"));
  frame->Texture()->Create(pixels.data(), kWidth, kHeight, 1, PIXEL_FORMAT_RGBA);
  return frame;
}

// withBase: the effect takes a second input, the picture beneath (the blend).
void RunEffect(benchmark::State& state, const std::shared_ptr<Effect>& effect, bool withBase = false) {
  GLBench gl;
  GLDevice* device = gl.DeviceOrSkip(state);
  if (!device) return;
  auto input = UploadFrame(device, FramePixels());
  std::vector<std::shared_ptr<MediaFrame>> inputs{input};
  if (withBase) inputs.push_back(UploadFrame(device, BasePixels()));
  auto info = std::make_shared<UniversalInfo>(device, PairF(kWidth, kHeight));
  info->videoStream = std::make_shared<BenchVideoStream>();
  // The first pass compiles the program.
  if (effect->Render(info, inputs) == input) {
    state.SkipWithError("the effect handed the picture on");
    return;
  }
  glFinish();
  double totalMs = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::shared_ptr<VideoFrame> output = effect->Render(info, inputs);
    glFinish();
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(output);
  }
  state.counters["ms_per_frame"] = benchmark::Counter(totalMs / static_cast<double>(state.iterations()));
}

template <class EffectT, class ResourceT>
std::shared_ptr<EffectT> NewEffect() {
  return std::dynamic_pointer_cast<EffectT>(
      std::make_shared<ResourceT>()->CreateEffect(std::make_shared<BenchBlockDuration>()));
}

void BM_DenoiseAI(benchmark::State& state) {
  auto effect = NewEffect<DenoiseAI, DenoiseAIResource>();
  effect->GetEnabledSetting()->SetValue(TimeKey(0.0), true);
  RunEffect(state, effect);
}

void BM_LensCorrection(benchmark::State& state) {
  auto effect = NewEffect<LensCorrection, LensCorrectionResource>();
  effect->GetEnabledSetting()->SetValue(TimeKey(0.0), true);
  RunEffect(state, effect);
}

// Amount 3 reaches 2 texels each way (5 x 5, as unsharp's default); 10 and 50 reach 4 and 16.
void BM_Sharpen(benchmark::State& state) {
  auto effect = NewEffect<Sharpen, SharpenResource>();
  effect->GetValueSetting()->SetValue(TimeKey(0.0), ValueKey(static_cast<double>(state.range(0))));
  RunEffect(state, effect);
}

void BM_Vignetter(benchmark::State& state) {
  auto effect = NewEffect<Vignetter, VignetterResource>();
  effect->GetAmountSetting()->SetValue(TimeKey(0.0), ValueKey(-60.0));
  RunEffect(state, effect);
}

// The blend modes measured: normal at half opacity and multiply.
void BM_Blender(benchmark::State& state) {
  auto effect = NewEffect<Blender, BlenderResource>();
  const bool multiply = state.range(0) != 0;
  effect->GetModeSetting()->SetValue(TimeKey(0.0), multiply ? BLEND_MULTIPLY : BLEND_NORMAL);
  effect->GetOpacitySetting()->SetValue(TimeKey(0.0), ValueKey(multiply ? 1.0 : 0.5));
  RunEffect(state, effect, true);
}

std::string RawInput(const std::string& path) {
  return "-stream_loop " + std::to_string(kFfmpegFrames - 1) + " -f rawvideo -pix_fmt rgba -s " +
         std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -i \"" + path + "\"";
}

// The ffmpeg tool's real time per frame for the filter over kFfmpegFrames copies of the frame;
// with withBase the filter takes the frame and the picture beneath as its two inputs.
void RunFfmpeg(benchmark::State& state, const std::string& filter, bool withBase = false) {
  const std::string log = FrameFile::Path() + ".log";
  const std::string graph = withBase ? " " + RawInput(FrameFile::BasePath()) + " -filter_complex \"[0:v][1:v]" + filter
                                     : " -vf \"" + filter;
  const std::string command = "ffmpeg -nostdin -hide_banner -benchmark " + RawInput(FrameFile::Path()) + graph +
                              "\" -f null - 2> \"" + log + "\"";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("the ffmpeg tool failed");
      return;
    }
  }
  std::ifstream in(log);
  std::string line;
  double rtime = -1.0;
  while (std::getline(in, line)) {
    const auto at = line.find("rtime=");
    if (at != std::string::npos) rtime = std::atof(line.c_str() + at + 6);
  }
  std::remove(log.c_str());
  if (rtime < 0) {
    state.SkipWithError("no -benchmark line from ffmpeg");
    return;
  }
  state.counters["ms_per_frame"] = benchmark::Counter(rtime * 1000.0 / kFfmpegFrames);
}

void BM_FfmpegNlmeans(benchmark::State& state) { RunFfmpeg(state, "nlmeans=p=3:r=7"); }
void BM_FfmpegLenscorrection(benchmark::State& state) { RunFfmpeg(state, "lenscorrection=k1=-0.194:k2=0.022"); }
void BM_FfmpegUnsharp(benchmark::State& state) { RunFfmpeg(state, "unsharp"); }
void BM_FfmpegVignette(benchmark::State& state) { RunFfmpeg(state, "vignette"); }
void BM_FfmpegBlend(benchmark::State& state) {
  RunFfmpeg(state, state.range(0) != 0 ? "blend=all_mode=multiply" : "blend=all_mode=normal:all_opacity=0.5", true);
}

}  // namespace

BENCHMARK(BM_DenoiseAI)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FfmpegNlmeans)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LensCorrection)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FfmpegLenscorrection)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Sharpen)->Arg(3)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FfmpegUnsharp)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Vignetter)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FfmpegVignette)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Blender)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FfmpegBlend)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
