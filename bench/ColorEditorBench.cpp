// The colour editor on a 1920x1080 RGBA frame on the surfaceless EGL context, one group of
// settings at a time and with every group on (argument: a mask of Group), beside the painter's
// plain copy of the same frame. Every iteration draws the copy and then the editor, each ended
// by glFinish and timed on its own, so a change of the machine's load reaches both alike: the
// figure is the editor's time, "copy_ms" the copy's and "ratio" the editor's over the copy's.
// "changing" 0: the settings hold still, as in playback and export (a pass worth a table is
// drawn through its baked table, made before timing starts; "baked" tells); 1: a value changes
// every frame, so every frame runs the colour pass itself. "noise" 1: every byte of the frame
// random, the worst case for the table (each pixel a random read in 64 MiB); 0: a video-like
// frame. BM_ColorEditorBake: the time a whole table takes. llvmpipe's thread count follows
// LP_NUM_THREADS (default: the machine's CPUs).

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "BenchBlock.h"
#include "Attribute/UniversalInfo.h"
#include "BenchGL.h"
#include "Decoder/ColorParameterPresets.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/Texture2D.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/BlendColor.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/CSplineCurve.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditor.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditorResource.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorWheel.h"
#include "plugin_base/EffectSetting.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct GLBench : BenchGL {
  GLBench()
      : BenchGL("ColorEditorBench", [] { GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance()); }) {}
};

// noise: every byte random, the worst case for a table lookup (no two neighbours alike);
// otherwise a picture like a video frame: smooth colour fields with grain of a few codes.
std::shared_ptr<VideoFrame> SourceFrame(GLDevice* device, bool noise) {
  std::vector<uint8_t> bytes(static_cast<size_t>(kWidth) * kHeight * 4);
  std::mt19937 random(7);
  if (noise) {
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  } else {
    std::uniform_int_distribution<int> grain(-3, 3);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const double u = static_cast<double>(x) / kWidth, v = static_cast<double>(y) / kHeight;
        const double field[3] = {0.5 + 0.4 * std::sin(6.0 * u + 2.0 * v), 0.5 + 0.4 * std::sin(4.0 * v - 3.0 * u + 1.0),
                                 0.5 + 0.4 * std::cos(5.0 * u * v + 3.0 * v)};
        uint8_t* p = &bytes[(static_cast<size_t>(y) * kWidth + x) * 4];
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::clamp(static_cast<int>(255.0 * field[c]) + grain(random), 0, 255));
        p[3] = 255;
      }
    }
  }
  auto frame = device->CreateFrame(PairF(kWidth, kHeight), PIXEL_FORMAT_RGBA, "bench");
  frame->Texture()->Create(bytes.data(), kWidth, kHeight, 1, PIXEL_FORMAT_RGBA);
  return frame;
}

// The groups a case turns on.
enum Group : int {
  kTemperature = 1 << 0,
  kLights = 1 << 1,
  kRGBCurves = 1 << 2,
  kHSYCurves = 1 << 3,
  kWheels = 1 << 4,
  kHSL = 1 << 5,
  kBlendColor = 1 << 6,
  kEveryGroup = (1 << 7) - 1,
};

void SetGroups(ColorEditor& editor, int groups) {
  const TimeKey t(0.0);
  if (groups & (kTemperature | kLights)) editor.GetBaseEnabledSetting()->SetValue(t, true);
  if (groups & kTemperature) {
    editor.GetTemperatureSetting()->SetValue(t, ValueKey(-40.0));
    editor.GetTintSetting()->SetValue(t, ValueKey(20.0));
  }
  if (groups & kLights) {
    editor.GetExposureSetting()->SetValue(t, ValueKey(30.0));
    editor.GetContrastSetting()->SetValue(t, ValueKey(20.0));
    editor.GetSaturationSetting()->SetValue(t, ValueKey(15.0));
    editor.GetShadowsSetting()->SetValue(t, ValueKey(-20.0));
  }
  CSplineCurve curve;
  curve.SetPoints({{0.0, 0.05}, {0.5, 0.55}, {1.0, 0.95}});
  if (groups & kRGBCurves) {
    for (int i = 0; i < 4; ++i) editor.GetCurveSetting(i)->SetValue(t, curve);
  }
  if (groups & kHSYCurves) {
    for (int i = 4; i < ColorEditor::kCurveCount; ++i) editor.GetCurveSetting(i)->SetValue(t, curve);
  }
  if (groups & kWheels) {
    ColorWheel wheel;
    wheel.Shadows() = {10, 10, 50, 0.1f, 0.0f, -0.1f};
    wheel.Highlights() = {10, 10, 50, -0.1f, 0.0f, 0.1f};
    editor.GetColorWheelSetting()->SetValue(t, wheel);
  }
  if (groups & kHSL) {
    HSLColors hsl;
    for (int i = 0; i < 16; ++i) {
      HSLColor e;
      e.hue = i * 22;
      e.hueRange = 20;
      e.hueLeftGradientRange = 10;
      e.hueRightGradientRange = 10;
      e.sat = 50;
      e.satRange = 100;
      e.lum = 50;
      e.lumRange = 100;
      e.satOffset = 10;
      hsl.colors.push_back(e);
    }
    editor.GetHSLSetting()->SetValue(t, hsl);
  }
  if (groups & kBlendColor) {
    BlendColor blend;
    blend.r = 200;
    blend.a = 255;
    blend.enabled = true;
    editor.GetBlendColorSetting()->SetValue(t, blend);
  }
}

void BM_ColorEditor(benchmark::State& state) {
  GLBench gl;
  GLDevice* device = gl.DeviceOrSkip(state);
  if (!device) return;
  const int groups = static_cast<int>(state.range(0));
  const bool changing = state.range(1) != 0;
  const bool noise = state.range(2) != 0;
  auto resource = std::make_shared<ColorEditorResource>();
  auto editor = std::dynamic_pointer_cast<ColorEditor>(resource->CreateEffect(
      std::make_shared<BenchBlockDuration>(4000.0)));
  SetGroups(*editor, groups);
  auto source = SourceFrame(device, noise);
  auto info = std::make_shared<UniversalInfo>(device, PairF(kWidth, kHeight));
  GLPainter* painter = device->Painter();
  const auto copy = [&] {
    auto target = device->GetTempFrame(PairF(kWidth, kHeight), PIXEL_FORMAT_RGBA);
    painter->FBO()->Bind(target);
    painter->DrawTexture(source->Texture(), false);
    painter->FBO()->Unbind(true);
    glFinish();
  };
  // Exposure steps between two values; only a case with the lights group changes.
  bool step = false;
  const auto render = [&] {
    if (changing) {
      editor->GetExposureSetting()->SetValue(TimeKey(0.0), ValueKey(step ? 31.0 : 30.0));
      step = !step;
    }
    auto output = editor->Render(info, {source});
    benchmark::DoNotOptimize(output);
    glFinish();
  };
  // Programs are built, and with settings that hold still the table baked, before timing.
  copy();
  for (int i = 0; i < 2 || (!changing && i < 200 && !editor->LastRenderBaked()); ++i) render();
  state.counters["baked"] = editor->LastRenderBaked();

  using Clock = std::chrono::steady_clock;
  double copySeconds = 0.0, editorSeconds = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    copy();
    const auto t1 = Clock::now();
    render();
    const auto t2 = Clock::now();
    const double editorTime = std::chrono::duration<double>(t2 - t1).count();
    copySeconds += std::chrono::duration<double>(t1 - t0).count();
    editorSeconds += editorTime;
    state.SetIterationTime(editorTime);
  }
  if (state.iterations() > 0) {
    state.counters["copy_ms"] = 1e3 * copySeconds / static_cast<double>(state.iterations());
    state.counters["ratio"] = copySeconds > 0.0 ? editorSeconds / copySeconds : 0.0;
  }
}

// A whole table made at once for every group on: the work a settings change costs before frames
// are drawn through the table again (spread over the frames after it in playback).
void BM_ColorEditorBake(benchmark::State& state) {
  GLBench gl;
  GLDevice* device = gl.DeviceOrSkip(state);
  if (!device) return;
  auto resource = std::make_shared<ColorEditorResource>();
  auto editor = std::dynamic_pointer_cast<ColorEditor>(resource->CreateEffect(
      std::make_shared<BenchBlockDuration>(4000.0)));
  SetGroups(*editor, static_cast<int>(state.range(0)));
  editor->SetRenderPath(ColorEditor::RenderPath::kBaked);
  auto source = SourceFrame(device, false);
  auto info = std::make_shared<UniversalInfo>(device, PairF(kWidth, kHeight));
  bool step = false;
  for (auto _ : state) {
    editor->GetExposureSetting()->SetValue(TimeKey(0.0), ValueKey(step ? 31.0 : 30.0));
    step = !step;
    auto output = editor->Render(info, {source});
    benchmark::DoNotOptimize(output);
    glFinish();
  }
  state.counters["baked"] = editor->LastRenderBaked();
}

BENCHMARK(BM_ColorEditorBake)->ArgName("groups")->Arg(kEveryGroup)->Arg(kEveryGroup & ~kHSL)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_ColorEditor)
    ->ArgNames({"groups", "changing", "noise"})
    ->ArgsProduct({{kTemperature, kLights, kRGBCurves, kHSYCurves, kWheels, kHSL, kBlendColor}, {0}, {0, 1}})
    ->ArgsProduct({{kEveryGroup, kEveryGroup & ~kHSL}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
