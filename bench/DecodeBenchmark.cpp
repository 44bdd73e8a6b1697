// The demux benchmark's minute of 1080p H.264 decoded through MediaDecoder (software, N codec
// threads) and turned into SDR canvas textures on the surfaceless EGL device: frames per
// second, upload and conversion included. Compare with the ffmpeg tool on the same file and
// thread count:  ffmpeg -benchmark -threads N -i FILE -f null -
// N comes from ZENTIQ_BENCH_THREADS (default 4). The file is made as the demux benchmark makes
// it, in the same cache folder, so both benchmarks time the same bytes.
//
// BM_SeekToFirstFrame (past_key_ms 0 and 500) times the player's seeks on the demux benchmark's
// ten-minute file: a new request at a time, through one MediaDecoder as the player keeps it,
// until its first frame arrives; the next request preempts it, as scrubbing does. Sixteen seeks
// spread over the file, back and forth, onto a key frame or half a second past one, with the
// player's request options. Counter: ms per seek.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
#include "mp4/Mp4File.h"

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
      if (canvas && !(canvas->FenceTexture() && canvas->WaitTexture())) {
        state.SkipWithError("the last canvas could not be waited for");
        break;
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

// Key-frame times of the file's video track in ms, from its sample table.
std::vector<double> KeyTimesMs(const std::string& path) {
  std::vector<double> times;
  auto file = Mp4File::Open(path);
  Mp4Track* track = file ? file->GetTrack(Mp4TrackType::kVideo) : nullptr;
  if (!track || track->MediaTimeScale() == 0) return times;
  for (uint32_t i = 0; i < track->SampleCount(); ++i) {
    Mp4Sample sample;
    if (track->GetSample(i, sample) && sample.sync)
      times.push_back(static_cast<double>(sample.cts) * 1000.0 / track->MediaTimeScale());
  }
  return times;
}

void BM_SeekToFirstFrame(benchmark::State& state) {
  const double pastKeyMs = static_cast<double>(state.range(0));
  const std::string path = LongBenchFile();
  auto resource = std::make_shared<FFmpegResource>();
  std::vector<double> keys = path.empty() ? std::vector<double>() : KeyTimesMs(path);
  if (keys.empty() || !resource->Init(path) || resource->VideoStreams().empty()) {
    state.SkipWithError("the ten-minute file could not be made or opened");
    return;
  }
  std::shared_ptr<VideoStream> stream = resource->VideoStreams().front();
  auto settings = std::make_shared<FFmpegDecoderSettings>();
  settings->hwDec = DECODER_HARDWARE_NONE;
  settings->threads = BenchThreads();
  auto output = std::make_shared<SourceFrameQueue>(8);
  MediaDecoder decoder;
  constexpr int kSeeks = 16;
  unsigned long long key = 0;
  double firstFrameMs = 0;
  int64_t seeks = 0;
  for (auto _ : state) {
    for (int i = 0; i < kSeeks; ++i) {
      // Back and forth over the file: the i-th of sixteen equal parts, in a scrambled order.
      const double at = keys[((i * 7) % kSeeks) * (keys.size() - 1) / (kSeeks - 1)] + pastKeyMs;
      DecodeRanges ranges{{TimeKey(at), TimeKey(at + 1000.0)}};
      ++key;
      auto start = std::chrono::steady_clock::now();
      decoder.Start(key, resource, resource->CreateFileHandle(stream->Index()), settings, output, &ranges,
                    DecodeOptions{});
      std::shared_ptr<MediaFrame> frame = output->Pop(key);
      firstFrameMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      ++seeks;
      if (!frame || frame->GetFlag()) {
        state.SkipWithError("a seek gave no frame");
        return;
      }
    }
  }
  state.counters["ms_per_seek"] = firstFrameMs / static_cast<double>(std::max<int64_t>(seeks, 1));
}
BENCHMARK(BM_SeekToFirstFrame)->ArgName("past_key_ms")->Arg(0)->Arg(500)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(1)->Repetitions(5);

}  // namespace
