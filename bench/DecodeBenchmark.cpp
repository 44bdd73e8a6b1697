// The demux benchmark's minute of 1080p H.264 decoded through MediaDecoder (software, N codec
// threads) and turned into SDR canvas textures on the surfaceless EGL device: frames per
// second, upload and conversion included. Compare with the ffmpeg tool on the same file and
// thread count:  ffmpeg -benchmark -threads N -i FILE -f null -
// N comes from ZENTIQ_BENCH_THREADS (default 4). The file is made as the demux benchmark makes
// it, in the same cache folder, so both benchmarks time the same bytes.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Decoder/ColorParameterPresets.h"
#include "Decoder/FFmpegDecoder/FFmpegDecoderSettings.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/FFmpegDecoder/MediaDecoder.h"
#include "Decoder/SourceFrameQueue.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GlobalOpenGL.h"
#include "BenchFile.h"
#include "OpenGL/Texture2D.h"

namespace {

int BenchThreads() {
  const char* text = std::getenv("ZENTIQ_BENCH_THREADS");
  int threads = text ? std::atoi(text) : 0;
  return threads > 0 ? threads : 4;
}

void BM_DecodeToCanvas(benchmark::State& state) {
  GlobalOpenGL registry;
  registry.SetHousekeepingEnabled(false);
  if (!registry.Init(nullptr)) {
    state.SkipWithError("no GL context on the surfaceless EGL platform");
    return;
  }
  GlobalOpenGL::SetInstance(&registry);
  GLDevice* device = registry.CreateDevice("DecodeBenchmark", true);
  {
    GLEnvironment environment(device);
    const GLubyte* renderer = glGetString(GL_RENDERER);
    state.SetLabel(renderer ? reinterpret_cast<const char*>(renderer) : "unknown GL renderer");
  }
  GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
  SetDefaultCanvasPixelFormat(PIXEL_FORMAT_RGBA);

  const std::string path = BenchFile();
  auto resource = std::make_shared<FFmpegResource>();
  if (path.empty() || !resource->Init(path) || resource->VideoStreams().empty()) {
    state.SkipWithError("the benchmark file could not be made or opened");
  } else {
    std::shared_ptr<VideoStream> stream = resource->VideoStreams().front();
    auto settings = std::make_shared<FFmpegDecoderSettings>();
    settings->hwDec = DECODER_HARDWARE_NONE;
    settings->threads = BenchThreads();
    int64_t frames = 0;
    unsigned long long key = 0;
    for (auto _ : state) {
      GLEnvironment environment(device);
      auto output = std::make_shared<SourceFrameQueue>(8);
      auto decoder = std::make_shared<MediaDecoder>();
      DecodeRanges ranges{{TimeKey(0.0), TimeKey(61000.0)}};
      ++key;
      decoder->Start(key, resource, resource->CreateFileHandle(stream->Index()), settings, output, &ranges,
                     DecodeOptions{});
      std::shared_ptr<VideoFrame> canvas;
      for (;;) {
        std::shared_ptr<MediaFrame> frame = output->Pop(key);
        if (!frame || frame->GetFlag()) break;
        auto video = std::dynamic_pointer_cast<VideoFrame>(frame);
        if (!video) continue;
        std::shared_ptr<VideoFrame> uploaded = video->HasTexture() ? video : video->ToTextureFrame(device, true);
        canvas = VideoFrame::ToCanvasFrame(device, uploaded, stream);
        ++frames;
      }
      if (canvas) {
        canvas->FenceTexture();
        canvas->WaitTexture();
      }
      canvas.reset();
      decoder.reset();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["threads"] = settings->threads;
  }
  GlobalOpenGL::SetInstance(nullptr);
  registry.RecycleDevice(device);
}
BENCHMARK(BM_DecodeToCanvas)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The same decode with the frames dropped on arrival: the pipeline's share of the time.
void BM_DecodeOnly(benchmark::State& state) {
  const std::string path = BenchFile();
  auto resource = std::make_shared<FFmpegResource>();
  if (path.empty() || !resource->Init(path) || resource->VideoStreams().empty()) {
    state.SkipWithError("the benchmark file could not be made or opened");
    return;
  }
  std::shared_ptr<VideoStream> stream = resource->VideoStreams().front();
  auto settings = std::make_shared<FFmpegDecoderSettings>();
  settings->hwDec = DECODER_HARDWARE_NONE;
  settings->threads = BenchThreads();
  int64_t frames = 0;
  for (auto _ : state) {
    auto output = std::make_shared<SourceFrameQueue>(8);
    MediaDecoder decoder;
    DecodeRanges ranges{{TimeKey(0.0), TimeKey(61000.0)}};
    decoder.Start(1, resource, resource->CreateFileHandle(stream->Index()), settings, output, &ranges, DecodeOptions{});
    while (!output->Pop(1ULL)->GetFlag()) ++frames;
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["threads"] = settings->threads;
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
