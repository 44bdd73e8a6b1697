// A 1920x1080 RGBA host frame through the GL runtime on the surfaceless EGL context: uploaded,
// converted into the SDR canvas and read back, and each of the three steps on its own.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>
#include <opencv2/core.hpp>

#include "BenchGL.h"
#include "Decoder/CVFrame.h"
#include "Decoder/ColorParameterPresets.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/Texture2D.h"

namespace {

// Random host pixels pass through the stages CVFrame, texture frame, canvas frame and CVFrame
// again. The single-step benchmarks prepare their input before the timing loop, so an iteration
// pays only for its own stage. Each benchmark builds its own GLBench first and returns when it
// yields no device, since the later calls need one.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

class BenchVideoStream : public VideoStream {
 public:
  // The size goes straight into the inherited fields, so ToCanvasFrame can be handed a stream
  // without any media file being opened.
  BenchVideoStream(int width, int height) {
    width_ = width;
    height_ = height;
  }
  bool IsAVStream() const override { return true; }
};

struct GLBench : BenchGL {
  GLBench() : BenchGL("FrameTransferBench", [] {
    GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
    SetDefaultCanvasPixelFormat(PIXEL_FORMAT_RGBA);
  }) {}
};

std::shared_ptr<CVFrame> HostFrame() {
  auto mat = std::make_shared<cv::Mat>(kHeight, kWidth, CV_8UC4);
  // The upper bound of randu is exclusive, so 256 gives bytes from 0 to 255, in the alpha channel
  // too.
  cv::randu(*mat, cv::Scalar::all(0), cv::Scalar::all(256));
  return CVFrame::Create(mat);
}

void SetBytes(benchmark::State& state) {
  // One frame is 1920 * 1080 * 4 = 8,294,400 bytes, a total that would leave the 32-bit range at
  // 259 iterations, hence the 64-bit product. The round trip also counts its frame once, not once
  // per direction.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 4);
}

void BM_UploadConvertDownload(benchmark::State& state) {
  GLBench gl;
  GLDevice* device = gl.DeviceOrSkip(state);
  if (!device) return;
  std::shared_ptr<CVFrame> host = HostFrame();
  auto stream = std::make_shared<BenchVideoStream>(kWidth, kHeight);
  for (auto _ : state) {
    std::shared_ptr<VideoFrame> uploaded = host->ToTextureFrame(device, true);
    std::shared_ptr<VideoFrame> canvas = VideoFrame::ToCanvasFrame(device, uploaded, stream);
    std::shared_ptr<CVFrame> downloaded = CVFrame::Download(device, canvas);
    benchmark::DoNotOptimize(downloaded->GetMat()->data);
  }
  SetBytes(state);
}
BENCHMARK(BM_UploadConvertDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

// Upload alone; glFinish so the GPU side of the copy is inside the timing.
void BM_Upload(benchmark::State& state) {
  GLBench gl;
  GLDevice* device = gl.DeviceOrSkip(state);
  if (!device) return;
  std::shared_ptr<CVFrame> host = HostFrame();
  for (auto _ : state) {
    std::shared_ptr<VideoFrame> uploaded = host->ToTextureFrame(device, true);
    glFinish();
    benchmark::DoNotOptimize(uploaded.get());
  }
  SetBytes(state);
}
BENCHMARK(BM_Upload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertToCanvas(benchmark::State& state) {
  GLBench gl;
  GLDevice* device = gl.DeviceOrSkip(state);
  if (!device) return;
  // Uploaded once: the same texture is converted in every iteration.
  std::shared_ptr<VideoFrame> uploaded = HostFrame()->ToTextureFrame(device, true);
  auto stream = std::make_shared<BenchVideoStream>(kWidth, kHeight);
  for (auto _ : state) {
    std::shared_ptr<VideoFrame> canvas = VideoFrame::ToCanvasFrame(device, uploaded, stream);
    // The fence must be set before it can be waited on, and the short circuit skips the wait if
    // setting it fails. Waiting puts the GPU's conversion inside the timing. SkipWithError does
    // not leave the loop itself, so the break is needed.
    if (!canvas->FenceTexture() || !canvas->WaitTexture()) {
      state.SkipWithError("the canvas could not be waited for");
      break;
    }
  }
  SetBytes(state);
}
BENCHMARK(BM_ConvertToCanvas)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Download(benchmark::State& state) {
  GLBench gl;
  GLDevice* device = gl.DeviceOrSkip(state);
  if (!device) return;
  std::shared_ptr<VideoFrame> uploaded = HostFrame()->ToTextureFrame(device, true);
  auto stream = std::make_shared<BenchVideoStream>(kWidth, kHeight);
  // Converted once, so the loop reads the same canvas back each time.
  std::shared_ptr<VideoFrame> canvas = VideoFrame::ToCanvasFrame(device, uploaded, stream);
  for (auto _ : state) {
    std::shared_ptr<CVFrame> downloaded = CVFrame::Download(device, canvas);
    benchmark::DoNotOptimize(downloaded->GetMat()->data);
  }
  SetBytes(state);
}
BENCHMARK(BM_Download)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
