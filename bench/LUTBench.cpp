// A 1920x1080 RGBA frame recoloured by a 33^3 .cube LUT: the LUT effect on the GL runtime
// (surfaceless EGL) beside OpenColorIO's CPU processor applying the same file to the same 8-bit
// pixels. The effect's time includes glFinish, so the GPU work is inside the timing.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <OpenColorIO/OpenColorIO.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "Attribute/UniversalInfo.h"
#include "Decoder/ColorParameterPresets.h"
#include "Decoder/ResourceType.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GlobalOpenGL.h"
#include "OpenGL/Texture2D.h"
#include "VideoBlockBaseEffect/effects/LUT/LUTResource.h"
#include "VideoBlockBaseEffect/effects/LUT/VideoLUT.h"

namespace OCIO = OCIO_NAMESPACE;

namespace {

// Both benchmarks read the table from CubePath and their pixels from RandomPixels, so they differ
// only in who applies the LUT. The file is generated at the first CubePath call, and later calls
// return the same path. Each side does its one-time loading before its loop, which leaves the
// per-frame cost to be timed.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kEdge = 33;

// The .cube both sides apply, written once per process into the temporary folder.
const std::string& CubePath() {
  // A static local runs the lambda once, at the first call. The process id in the name keeps
  // benchmarks running at the same time from overwriting each other's table.
  static const std::string path = [] {
    const std::string file =
        (std::filesystem::temp_directory_path() / ("zentiq-lut-bench-" + std::to_string(::getpid()) + ".cube")).string();
    std::ofstream out(file);
    out << "LUT_3D_SIZE " << kEdge << "\n";
    char row[96];
    // A .cube file lists red fastest and blue slowest, so the red loop has to be the innermost.
    for (int b = 0; b < kEdge; ++b) {
      for (int g = 0; g < kEdge; ++g) {
        for (int r = 0; r < kEdge; ++r) {
          // Dividing by 32 rather than 33 makes the last grid point exactly 1.0. The curves mix
          // channels and are not linear: r = g = b = 16 gives 0.5 on each axis and the row
          // 0.300000 0.636396 0.750000. Blue needs the clamp, as r = 32 with b = 0 would give 1.2.
          const double x = r / double(kEdge - 1), y = g / double(kEdge - 1), z = b / double(kEdge - 1);
          std::snprintf(row, sizeof(row), "%.6f %.6f %.6f\n", 0.1 + 0.8 * y * y, std::sqrt(x) * 0.9,
                        std::min(1.0, 1.0 - 0.7 * z + 0.2 * x));
          out << row;
        }
      }
    }
    return file;
  }();
  return path;
}

struct CubeFileRemover {
  ~CubeFileRemover() { std::remove(CubePath().c_str()); }
} gRemover;

std::vector<uint8_t> RandomPixels() {
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
  std::mt19937 random(3);
  // The fixed seed gives both benchmarks identical pixels in every run; the cast keeps the low
  // eight bits of each 32-bit number.
  for (uint8_t& p : pixels) p = uint8_t(random());
  return pixels;
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 4);
}

void BM_VideoLUTEffect(benchmark::State& state) {
  GlobalOpenGL registry;
  registry.SetHousekeepingEnabled(false);
  // A device is requested only if Init succeeded; either failure ends in the skip below.
  GLDevice* device = registry.Init(nullptr) ? registry.CreateDevice("LUTBench", true) : nullptr;
  if (!device || !device->IsReady()) {
    state.SkipWithError("no GL context on the surfaceless EGL platform");
    return;
  }
  {
    // The inner block destroys the effect, the frames and this environment before the device goes
    // back to the registry.
    GLEnvironment environment(device);
    GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
    SetDefaultCanvasPixelFormat(PIXEL_FORMAT_RGBA);
    const std::vector<uint8_t> pixels = RandomPixels();
    auto source = device->CreateFrame(PairF(kWidth, kHeight), PIXEL_FORMAT_RGBA, "bench");
    source->Texture()->Create(pixels.data(), kWidth, kHeight, 1, PIXEL_FORMAT_RGBA);
    source->Texture()->SetHasContent(true);
    auto resource = std::make_shared<LUTResource>(ResourceType::BLOCK_LUT, "LUT-BENCH", "bench", CubePath(), "");
    auto effect = std::make_shared<VideoLUT>(BlockEffectTimes{TimeKey(0.0), TimeKey(5000.0)}, resource, nullptr);
    auto info = std::make_shared<UniversalInfo>(device, PairF(kWidth, kHeight));
    // The first frame reads the file and uploads the table.
    if (effect->Render(info, {source}) == source) {
      state.SkipWithError("the LUT effect passed the frame through");
      return;
    }
    // Drains the first frame's work, so the first timed iteration does not wait for the table
    // upload.
    glFinish();
    for (auto _ : state) {
      std::shared_ptr<VideoFrame> out = effect->Render(info, {source});
      glFinish();
      benchmark::DoNotOptimize(out.get());
    }
    SetBytes(state);
  }
  registry.RecycleDevice(device);
}
BENCHMARK(BM_VideoLUTEffect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenColorIOCPU(benchmark::State& state) {
  OCIO::FileTransformRcPtr transform = OCIO::FileTransform::Create();
  transform->setSrc(CubePath().c_str());
  transform->setInterpolation(OCIO::INTERP_LINEAR);
  // Parsing the file and building the processor happen here, outside the timing. Input and output
  // are both declared 8-bit to match the buffer.
  OCIO::ConstCPUProcessorRcPtr cpu = OCIO::Config::CreateRaw()->getProcessor(transform)->getOptimizedCPUProcessor(
      OCIO::BIT_DEPTH_UINT8, OCIO::BIT_DEPTH_UINT8, OCIO::OPTIMIZATION_DEFAULT);
  const std::vector<uint8_t> pixels = RandomPixels();
  std::vector<uint8_t> work(pixels.size());
  for (auto _ : state) {
    // apply overwrites the buffer in place, so without this copy each iteration would recolour the
    // previous result. The copy of 8,294,400 bytes is part of the measured time, but the buffer
    // already has its size and is not reallocated.
    work = pixels;
    OCIO::PackedImageDesc image(work.data(), kWidth, kHeight, OCIO::CHANNEL_ORDERING_RGBA, OCIO::BIT_DEPTH_UINT8,
                                OCIO::AutoStride, OCIO::AutoStride, OCIO::AutoStride);
    cpu->apply(image);
    benchmark::DoNotOptimize(work.data());
  }
  SetBytes(state);
}
BENCHMARK(BM_OpenColorIOCPU)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
