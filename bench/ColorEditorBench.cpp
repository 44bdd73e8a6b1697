// The colour editor on a 1920x1080 RGBA frame on the surfaceless EGL context, one group of
// settings at a time and with every group on (argument: a mask of Group), beside the painter's
// plain copy of the same frame. Each iteration ends with glFinish, so the GPU's work is counted.
// llvmpipe's thread count follows LP_NUM_THREADS (default: the machine's CPUs).

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>
#include <random>
#include <vector>

#include "Attribute/BlockAttribute/BlockDuration.h"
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

class BenchBlockDuration : public BlockDuration {
 public:
  BenchBlockDuration() : BlockDuration(TimeKey(4000.0), false, nullptr) {}
  bool HasCurveSpeed() override { return false; }
  TimeKey GetPlayDuration() override { return TimeKey(4000.0); }
};

struct GLBench : BenchGL {
  GLBench()
      : BenchGL("ColorEditorBench", [] { GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance()); }) {}
};

std::shared_ptr<VideoFrame> SourceFrame(GLDevice* device) {
  std::vector<uint8_t> bytes(static_cast<size_t>(kWidth) * kHeight * 4);
  std::mt19937 random(7);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  auto frame = device->CreateFrame(PairF(kWidth, kHeight), PIXEL_FORMAT_RGBA, "bench");
  frame->Texture()->Create(bytes.data(), kWidth, kHeight, 1, PIXEL_FORMAT_RGBA);
  return frame;
}

void BM_PainterPlainCopy(benchmark::State& state) {
  GLBench gl;
  GLDevice* device = gl.DeviceOrSkip(state);
  if (!device) return;
  auto source = SourceFrame(device);
  GLPainter* painter = device->Painter();
  const auto copy = [&] {
    auto target = device->GetTempFrame(PairF(kWidth, kHeight), PIXEL_FORMAT_RGBA);
    painter->FBO()->Bind(target);
    painter->DrawTexture(source->Texture(), false);
    painter->FBO()->Unbind(true);
    glFinish();
  };
  copy();  // builds the program
  for (auto _ : state) copy();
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
  auto resource = std::make_shared<ColorEditorResource>();
  auto editor = std::dynamic_pointer_cast<ColorEditor>(resource->CreateEffect(std::make_shared<BenchBlockDuration>()));
  SetGroups(*editor, static_cast<int>(state.range(0)));
  auto source = SourceFrame(device);
  auto info = std::make_shared<UniversalInfo>(device, PairF(kWidth, kHeight));
  // The first render compiles and links the programs: keep that out of the figures.
  editor->Render(info, {source});
  glFinish();
  for (auto _ : state) {
    auto output = editor->Render(info, {source});
    benchmark::DoNotOptimize(output);
    glFinish();
  }
}

BENCHMARK(BM_PainterPlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColorEditor)
    ->ArgName("groups")
    ->Arg(kTemperature)
    ->Arg(kLights)
    ->Arg(kRGBCurves)
    ->Arg(kHSYCurves)
    ->Arg(kWheels)
    ->Arg(kHSL)
    ->Arg(kBlendColor)
    ->Arg(kEveryGroup)
    ->Arg(kEveryGroup & ~kHSL)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
