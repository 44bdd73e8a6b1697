// Stabilising one 1920x1080 RGBA frame with stored motion data (a perspective matrix and a 5 %
// trim) on the surfaceless EGL runtime, beside a plain textured copy of the same frame on the same
// device (the floor of any one-pass effect) and OpenCV's cv::warpPerspective of the same picture
// on the CPU (bilinear, transparent border). ms per frame, glFinish included for GL.
// BM_StabilizationVsCopy runs the two GL passes in turn in one loop, so that a busy machine slows
// both alike, and reports their ratio.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "BenchBlock.h"
#include "Attribute/UniversalInfo.h"
#include "Base/LogSink.h"
#include "Base/Rational.h"
#include "BenchGL.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/ImagePixelFormat.h"
#include "OpenGL/Texture2D.h"
#include "VideoBlockBaseEffect/effects/Stabilization/Stabilization.h"
#include "VideoBlockBaseEffect/effects/Stabilization/StabilizationResource.h"
#include "plugin_base/EffectSetting.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr float kTrim = 0.05f;
// Nine values in row order, the order BM_CvWarpPerspective copies them in; the last row makes it a
// perspective map. The corner (1920, 1080) gives x = 1852.6, y = 1139.4 and w = 1.0276, so it
// lands near (1802.8, 1108.8) after the division.
const StabMotions::Matrix kMotion{0.98f, -0.05f, 25.0f, 0.05f, 0.98f, -15.0f, 0.00002f, -0.00001f, 1.0f};

// Built once, on the first call, from a fixed seed, so the GL and CPU benchmarks work on identical
// bytes. The callers here make that first call before their timed loops.
const std::vector<uint8_t>& FramePixels() {
  static const std::vector<uint8_t> pixels = [] {
    std::vector<uint8_t> data(static_cast<size_t>(kWidth) * kHeight * 4);
    uint32_t seed = 777u;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* p = &data[(static_cast<size_t>(y) * kWidth + x) * 4];
        // Unsigned arithmetic wraps by definition, so the noise sequence repeats exactly from run
        // to run.
        seed = seed * 1664525u + 1013904223u;
        p[0] = static_cast<uint8_t>(x * 255 / kWidth);
        p[1] = static_cast<uint8_t>(y * 255 / kHeight);
        // The top three bits add 0 to 7, so blue stays within 70 to 77 or 180 to 187 and needs no
        // clamping.
        p[2] = static_cast<uint8_t>(((x / 32 + y / 32) % 2 ? 180 : 70) + (seed >> 29));
        p[3] = 255;
      }
    }
    return data;
  }();
  return pixels;
}

struct GLBench : BenchGL {
  GLBench() : BenchGL("StabilizationBench", [] { SetDefaultCanvasPixelFormat(PIXEL_FORMAT_RGBA); }) {}
};

std::shared_ptr<VideoFrame> UploadFrame(GLDevice* device) {
  auto frame = std::make_shared<VideoFrame>();
  frame->SetTexture(device->AcquireTexture(PairF(), "bench input"));
  frame->Texture()->Create(FramePixels().data(), kWidth, kHeight, 1, PIXEL_FORMAT_RGBA);
  // Time 0 is also the key of the single motion entry the benchmarks hand to SetStabMotions.
  frame->SetPts(Rational(1, 1000000), 0);
  return frame;
}

// Times body from call to return and reports the mean. A GL body must end with glFinish itself, or
// only the queuing of its commands would be counted.
template <class Body>
void TimeFrames(benchmark::State& state, Body body) {
  double totalMs = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    body();
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  // Read after the loop, when iterations() is the number of frames run: 12 ms over 3 frames gives
  // 4.
  state.counters["ms_per_frame"] = benchmark::Counter(totalMs / static_cast<double>(state.iterations()));
}

void BM_Stabilization(benchmark::State& state) {
  InitLog(LOG_INFO, 4096, nullptr);  // the effect's per-frame debug lines are not what is measured
  GLBench gl;
  GLDevice* device = gl.DeviceOrSkip(state);
  if (!device) return;
  // CreateEffect's result is cast down to reach the settings and SetStabMotions of Stabilization.
  auto effect = std::dynamic_pointer_cast<Stabilization>(
      std::make_shared<StabilizationResource>()->CreateEffect(std::make_shared<BenchBlockDuration>()));
  effect->GetEnabledSetting()->SetValue(TimeKey(0.0), true);
  effect->GetTrimRatioTypeSetting()->SetValue(TimeKey(0.0), 2);
  effect->GetTrimRatioSetting()->SetValue(TimeKey(0.0), kTrim);
  effect->SetStabMotions({{0, kMotion}});
  auto input = UploadFrame(device);
  auto info = std::make_shared<UniversalInfo>(device, PairF(kWidth, kHeight));
  info->videoStream = std::make_shared<BenchVideoStream>(kWidth, kHeight);
  std::vector<std::shared_ptr<MediaFrame>> inputs{input};
  // One render outside the timing takes the first-use costs. Getting the input pointer itself back
  // means no new picture was made, so there would be nothing to measure.
  if (effect->Render(info, inputs) == input) {
    state.SkipWithError("the effect handed the picture on");
    return;
  }
  // Waits for the first render's GPU work, which would otherwise be charged to the first timed
  // frame.
  glFinish();
  TimeFrames(state, [&] {
    std::shared_ptr<VideoFrame> output = effect->Render(info, inputs);
    glFinish();
    benchmark::DoNotOptimize(output);
  });
}

void BM_TexturedCopy(benchmark::State& state) {
  GLBench gl;
  GLDevice* device = gl.DeviceOrSkip(state);
  if (!device) return;
  auto input = UploadFrame(device);
  GLPainter* painter = device->Painter();
  FrameBufferObject* fbo = painter->FBO();
  TimeFrames(state, [&] {
    // The target is acquired inside the timed body, so its cost is part of the copy's figure.
    std::shared_ptr<VideoFrame> target = device->GetTempFrame(PairF(kWidth, kHeight), 2);
    if (!fbo->Bind(target)) return;
    painter->DrawTexture(input->Texture(), true);
    fbo->Unbind(true);
    glFinish();
    benchmark::DoNotOptimize(target);
  });
}

// Sets the effect up as BM_Stabilization does, then times a copy and a stabilising pass in each
// iteration with separate sums, which TimeFrames cannot do.
void BM_StabilizationVsCopy(benchmark::State& state) {
  InitLog(LOG_INFO, 4096, nullptr);
  GLBench gl;
  GLDevice* device = gl.DeviceOrSkip(state);
  if (!device) return;
  auto effect = std::dynamic_pointer_cast<Stabilization>(
      std::make_shared<StabilizationResource>()->CreateEffect(std::make_shared<BenchBlockDuration>()));
  effect->GetEnabledSetting()->SetValue(TimeKey(0.0), true);
  effect->GetTrimRatioTypeSetting()->SetValue(TimeKey(0.0), 2);
  effect->GetTrimRatioSetting()->SetValue(TimeKey(0.0), kTrim);
  effect->SetStabMotions({{0, kMotion}});
  auto input = UploadFrame(device);
  auto info = std::make_shared<UniversalInfo>(device, PairF(kWidth, kHeight));
  info->videoStream = std::make_shared<BenchVideoStream>(kWidth, kHeight);
  std::vector<std::shared_ptr<MediaFrame>> inputs{input};
  GLPainter* painter = device->Painter();
  FrameBufferObject* fbo = painter->FBO();
  if (effect->Render(info, inputs) == input) {
    state.SkipWithError("the effect handed the picture on");
    return;
  }
  glFinish();
  double stabMs = 0.0, copyMs = 0.0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::shared_ptr<VideoFrame> target = device->GetTempFrame(PairF(kWidth, kHeight), 2);
    if (fbo->Bind(target)) {
      painter->DrawTexture(input->Texture(), true);
      fbo->Unbind(true);
    }
    // Ends the copy's GPU work before the middle timestamp, so that none of it is counted as the
    // effect's time.
    glFinish();
    auto middle = std::chrono::steady_clock::now();
    std::shared_ptr<VideoFrame> output = effect->Render(info, inputs);
    glFinish();
    auto end = std::chrono::steady_clock::now();
    copyMs += std::chrono::duration<double, std::milli>(middle - start).count();
    stabMs += std::chrono::duration<double, std::milli>(end - middle).count();
    benchmark::DoNotOptimize(target);
    benchmark::DoNotOptimize(output);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["stab_ms"] = benchmark::Counter(stabMs / n);
  state.counters["copy_ms"] = benchmark::Counter(copyMs / n);
  // A ratio of the sums, not a mean of per-frame ratios: 30 ms against 20 ms gives 1.5. A zero
  // copy time reports 0 instead of dividing by it.
  state.counters["ratio"] = benchmark::Counter(copyMs > 0.0 ? stabMs / copyMs : 0.0);
}

void BM_CvWarpPerspective(benchmark::State& state) {
  // The Mat wraps the shared pixels without copying them. The cast only satisfies its constructor;
  // warpPerspective reads the source and writes to output.
  const cv::Mat source(kHeight, kWidth, CV_8UC4, const_cast<uint8_t*>(FramePixels().data()));
  // The effect's map: the motion, then the trim's zoom about the centre.
  const double s = 1.0 + 2.0 * kTrim;
  // With s = 1.1 the offsets are -96 and -54, which keep the centre fixed: 1.1 * 960 - 96 = 960
  // and 1.1 * 540 - 54 = 540.
  const cv::Matx33d trim(s, 0, -kWidth * kTrim, 0, s, -kHeight * kTrim, 0, 0, 1);
  cv::Matx33d motion;
  for (int i = 0; i < 9; ++i) motion.val[i] = kMotion[i];
  // Points are column vectors, so the right-hand factor, the motion, applies first; swapping the
  // factors would give a different map.
  const cv::Matx33d map = trim * motion;
  cv::Mat output;
  TimeFrames(state, [&] {
    // Without WARP_INVERSE_MAP the matrix is taken as source to output and inverted inside. The
    // call returns with the pixels written, so no finish is needed, and output's buffer is reused
    // after the first frame.
    cv::warpPerspective(source, output, map, source.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
    benchmark::DoNotOptimize(output.data);
  });
}

// Wall time decides the iteration count, since waiting in glFinish may use little processor time.
BENCHMARK(BM_Stabilization)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TexturedCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StabilizationVsCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
// Threads(1) sets the benchmark's own threads; it does not limit those OpenCV may use inside the
// call.
BENCHMARK(BM_CvWarpPerspective)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(1);

}  // namespace
