#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditor.h"

#include <epoxy/gl.h>

#include <array>
#include <string>

#include "Attribute/UniversalInfo.h"
#include "Base/BVException.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/ImagePixelFormat.h"
#include "OpenGL/PlayerColorF.h"
#include "OpenGL/Texture2D.h"
#include "VideoBlockBaseEffect/VideoBlockShaderSources.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/BlendColor.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/CSplineCurve.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorCurveFilter.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditorFixedCurves.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditorResource.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditorShaderSources.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorWheel.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/SmoothBezierCurve.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "plugin_base/SimpleDynamicSetting.h"

namespace {

enum ValueSlot { kTemperature, kTint, kExposure, kContrast, kSaturation, kHighlights, kShadows, kWhites, kBlacks };

struct ValueSpec {
  const char* id;
  double precision;
};

const ValueSpec kValues[9] = {{"temperature", 0.01}, {"tint", 0.01},    {"exposure", 1.0},
                              {"contrast", 1.0},     {"saturation", 1.0}, {"highlights", 1.0},
                              {"shadows", 1.0},      {"whites", 1.0},   {"blacks", 1.0}};

struct CurveSpec {
  const char* id;
  const char* sampler;
  const char* texture;
};

// Units 1 to 9 of the advanced program, in this order.
const CurveSpec kCurves[ColorEditor::kCurveCount] = {
    {"RCurve", "TexR", "RCurveTex1D"},
    {"GCurve", "TexG", "GCurveTex1D"},
    {"BCurve", "TexB", "BCurveTex1D"},
    {"WCurve", "TexW", "WCurveTex1D"},
    {"Hue2SatCurve", "TexHue2Sat", "Hue2SatCurveTex1D"},
    {"Hue2HueCurve", "TexHue2Hue", "Hue2HueCurveTex1D"},
    {"Hue2LumCurve", "TexHue2Lum", "Hue2LumCurveTex1D"},
    {"Lum2SatCurve", "TexLum2Sat", "Lum2SatCurveTex1D"},
    {"Sat2SatCurve", "TexSat2Sat", "Sat2SatCurveTex1D"},
};

struct FixedBinding {
  int index;
  const char* sampler;
  const char* texture;
  int unit;
};

const FixedBinding kTempTables[] = {
    {0, "TexTempUpR", "TexTempUpRTex1D", 1},       {1, "TexTempUpG", "TexTempUpGTex1D", 2},
    {2, "TexTempUpB", "TexTempUpBTex1D", 3},       {3, "TexTempDownR", "TexTempDownRTex1D", 4},
    {4, "TexTempDownG", "TexTempDownGTex1D", 5},   {5, "TexTempDownB", "TexTempDownBTex1D", 6},
    {6, "TexTintUpR", "TexTintUpRTex1D", 7},       {7, "TexTintUpG", "TexTintUpGTex1D", 8},
    {8, "TexTintUpB", "TexTintUpBTex1D", 9},       {9, "TexTintDownR", "TexTintDownRTex1D", 10},
    {10, "TexTintDownG", "TexTintDownGTex1D", 11}, {11, "TexTintDownB", "TexTintDownBTex1D", 12},
};

const FixedBinding kLightsTables[] = {
    {12, "TexExposureUp", "TexExposureUpTex1D", 9},
    {13, "TexExposureDown", "TexExposureDownTex1D", 10},
    {14, "TexhighlightsUp", "TexhighlightsUpTex1D", 1},
    {15, "TexhighlightsDown", "TexhighlightsDownTex1D", 2},
    {16, "TexshadowsUp", "TexshadowsUpTex1D", 3},
    {17, "TexshadowsDown", "TexshadowsDownTex1D", 4},
    {18, "TexWhitesUp", "TexWhitesUpTex1D", 5},
    {19, "TexWhitesDown", "TexWhitesDownTex1D", 6},
    {20, "TexblacksUp", "TexblacksUpTex1D", 7},
    {21, "TexblacksDown", "TexblacksDownTex1D", 8},
};

const FixedBinding kWheelTables[] = {
    {22, "TexHighlights", "TexHightlightsTex1D", 10},
    {23, "TexHalftone", "TexHalftoneTex1D", 11},
    {24, "TexShadows", "TexShadowsTex1D", 12},
};

constexpr int kLastUnit = 12;

void SetInt(unsigned int program, const char* name, int value) {
  const GLint location = glGetUniformLocation(program, name);
  if (location >= 0) glUniform1i(location, value);
}

void SetFloat(unsigned int program, const char* name, float value) {
  const GLint location = glGetUniformLocation(program, name);
  if (location >= 0) glUniform1f(location, value);
}

void SetIntArray(unsigned int program, const char* name, const std::vector<GLint>& values) {
  const GLint location = glGetUniformLocation(program, name);
  if (location >= 0 && !values.empty()) glUniform1iv(location, static_cast<GLsizei>(values.size()), values.data());
}

void BindFixedTables(GLDevice* device, unsigned int program, const FixedBinding* bindings, size_t count) {
  const ColorEditorFixedCurves& curves = ColorEditorFixedCurves::Shared();
  for (size_t i = 0; i < count; ++i) {
    const FixedBinding& b = bindings[i];
    const std::array<uint8_t, 256> table = curves.Table(b.index);
    ColorCurveFilter(nullptr, true, device, program, &table, b.sampler, b.texture, b.unit, true);
  }
}

// One full-frame pass of a colour editor program from source into a new temporary frame of the
// same size and format. setUp sets the program's own uniforms and tables (units 1 and up).
template <typename SetUp>
std::shared_ptr<VideoFrame> DrawPass(GLDevice* device, const char* name, const char* label, const char* fragment,
                                     const std::shared_ptr<VideoFrame>& source, SetUp setUp) {
  GLPainter* painter = device->Painter();
  if (!painter) throw BVException("the device has no painter", "ColorEditor::Render", __FILE__, __LINE__);
  const unsigned int program = painter->GetProgram(name, kVertexTexName, GLPainter::kVertexTexSource, label, fragment);
  if (program == 0) {
    throw BVException(std::string("the program ") + name + " did not build", "ColorEditor::Render", __FILE__, __LINE__);
  }
  Texture2D* input = source->Texture();
  std::shared_ptr<VideoFrame> target = device->GetTempFrame(input->SizeF(), input->PixelFormat());
  if (!target || !painter->FBO()->Bind(target)) {
    throw BVException(std::string("no target frame for ") + name, "ColorEditor::Render", __FILE__, __LINE__);
  }
  glUseProgram(program);
  glActiveTexture(GL_TEXTURE0);
  input->BindTarget(0, GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  SetInt(program, "TexSrc", 0);
  SetInt(program, "IsHDR", input->IsHDR() ? 1 : 0);
  try {
    setUp(program);
  } catch (...) {
    glUseProgram(0);
    painter->FBO()->Unbind(false);
    throw;
  }
  glBindVertexArray(painter->VAO());
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glBindVertexArray(0);
  for (int unit = kLastUnit; unit >= 1; --unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_1D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  input->UnbindSampler(false);
  glUseProgram(0);
  painter->FBO()->Unbind(true);
  return target;
}

}  // namespace

struct ColorEditor::Frame {
  bool enabled = false;
  bool baseEnabled = false;
  float values[9] = {};
  bool curveActive[kCurveCount] = {};
  std::array<uint8_t, 256> curveTables[kCurveCount] = {};
  ColorWheel wheel;
  std::vector<HSLColor> hsl;  // the entries that change something, at most 16
  std::optional<HSLColor> test;
  BlendColor blend;
  float blendOpacity = 0.0f;

  bool TemperatureActive() const { return baseEnabled && (values[kTemperature] != 0.0f || values[kTint] != 0.0f); }
  bool LightsActive() const {
    if (!baseEnabled) return false;
    for (int i = kExposure; i <= kBlacks; ++i) {
      if (values[i] != 0.0f) return true;
    }
    return false;
  }
  bool RGBCurvesActive() const {
    return curveActive[0] || curveActive[1] || curveActive[2] || curveActive[3];
  }
  bool HSYCurvesActive() const {
    for (int i = 4; i < kCurveCount; ++i) {
      if (curveActive[i]) return true;
    }
    return false;
  }
  bool WheelActive() const { return !(wheel == ColorWheel()); }
  bool HSLActive() const { return !hsl.empty() || test.has_value(); }
  bool AdvancedActive() const { return RGBCurvesActive() || HSYCurvesActive() || WheelActive() || HSLActive(); }
  bool Changes() const {
    return enabled && (TemperatureActive() || LightsActive() || AdvancedActive() || blend.enabled);
  }
};

ColorEditor::ColorEditor(const BlockEffectTimes& times, std::shared_ptr<ColorEditorResource> resource,
                         MediaAttribute* owner)
    : VideoEffect(std::move(resource), owner), times_(times) {
  ColorEditorFixedCurves::Shared().EnsureLoaded(ColorEditorFixedCurves::BundleFolder());

  const SettingTimeFrame frame = SettingTimeFrameOf(times_);
  const auto reference = frame.reference;
  const TimeKey duration = frame.duration;

  auto enabled = std::make_shared<EffectSetting<bool>>(reference, duration, true, nullptr, nullptr, nullptr, this);
  enabledIndex_ = static_cast<uint8_t>(AddSetting(enabled));
  enabled->SetBaseInfo("color_enabled", "", "");
  enabled->SetEffectEnableSetting(true);

  auto baseEnabled = std::make_shared<EffectSetting<bool>>(reference, duration, false, nullptr, nullptr, nullptr, this);
  baseEnabledIndex_ = static_cast<uint8_t>(AddSetting(baseEnabled));
  baseEnabled->SetBaseInfo("color_base_enabled", "", "");

  for (int i = 0; i < 9; ++i) {
    auto value = std::make_shared<LinearDynamicSetting<ValueKey>>(reference, duration, ValueKey(0.0), ValueKey(-100.0),
                                                                 ValueKey(100.0), ValueKey(kValues[i].precision), this);
    valueIndex_[i] = static_cast<uint8_t>(AddSetting(value));
    value->SetBaseInfo(kValues[i].id, "", "");
  }

  for (int i = 0; i < kCurveCount; ++i) {
    auto curve = std::make_shared<SimpleDynamicSetting<CSplineCurve>>(reference, duration, CSplineCurve(), this);
    curveIndex_[i] = static_cast<uint8_t>(AddSetting(curve));
    curve->SetBaseInfo(kCurves[i].id, "", "");
  }

  auto wheel = std::make_shared<SimpleDynamicSetting<ColorWheel>>(reference, duration, ColorWheel(), this);
  wheelIndex_ = static_cast<uint8_t>(AddSetting(wheel));
  wheel->SetBaseInfo("colorwheel", "", "");

  auto hsl = std::make_shared<SimpleDynamicSetting<HSLColors>>(reference, duration, HSLColors(), this);
  hslIndex_ = static_cast<uint8_t>(AddSetting(hsl));
  hsl->SetBaseInfo("hsl", "", "");

  auto blendColor = std::make_shared<SimpleDynamicSetting<BlendColor>>(reference, duration, BlendColor(), this);
  blendColorIndex_ = static_cast<uint8_t>(AddSetting(blendColor));
  blendColor->SetBaseInfo("BlendColor", "", "");
  blendColor->SetVisible(false);

  auto blendColorOpacity = std::make_shared<LinearDynamicSetting<ValueKey>>(
      reference, duration, ValueKey(0.5), ValueKey(0.0), ValueKey(1.0), ValueKey(0.01), this);
  blendColorOpacityIndex_ = static_cast<uint8_t>(AddSetting(blendColorOpacity));
  blendColorOpacity->SetBaseInfo("BlendColorOpacity", "", "");
  blendColorOpacity->SetVisible(false);

  auto blendMode = std::make_shared<SimpleDynamicSetting<int>>(reference, duration, 0, this);
  blendModeIndex_ = static_cast<uint8_t>(AddSetting(blendMode));
  blendMode->SetBaseInfo("BlendMode", "", "");
  blendMode->SetVisible(false);

  auto blendOpacity = std::make_shared<LinearDynamicSetting<ValueKey>>(reference, duration, ValueKey(1.0), ValueKey(0.0),
                                                                      ValueKey(1.0), ValueKey(0.01), this);
  blendOpacityIndex_ = static_cast<uint8_t>(AddSetting(blendOpacity));
  blendOpacity->SetBaseInfo("BlendOpacity", "", "");
  blendOpacity->SetVisible(false);
}

ColorEditor::~ColorEditor() = default;

std::shared_ptr<Effect> ColorEditor::Clone(MediaAttribute* parent) {
  return CloneBlockEffect<ColorEditor, ColorEditorResource>(*this, parent);
}

ColorEditor::Frame ColorEditor::ReadFrame(const UniversalInfo& info) {
  Frame frame;
  const auto timeOf = [&info](const std::shared_ptr<EffectSettingBase>& setting) {
    return TimeKey(info.FilterTime(setting));
  };
  auto enabled = GetEnabledSetting();
  frame.enabled = enabled->GetValue(timeOf(enabled));
  auto baseEnabled = GetBaseEnabledSetting();
  frame.baseEnabled = baseEnabled->GetValue(timeOf(baseEnabled));
  for (int i = 0; i < 9; ++i) {
    auto setting = GetSetting<ValueKey>(valueIndex_[i]);
    frame.values[i] = static_cast<float>(setting->GetValue(timeOf(setting)).Value());
  }
  for (int i = 0; i < kCurveCount; ++i) {
    auto setting = GetCurveSetting(i);
    const CSplineCurve curve = setting->GetValue(timeOf(setting));
    frame.curveActive[i] = !(curve == setting->GetDefaultValue());
    frame.curveTables[i] = curve.Table();
  }
  auto wheel = GetColorWheelSetting();
  frame.wheel = wheel->GetValue(timeOf(wheel));
  auto hsl = GetHSLSetting();
  for (const HSLColor& color : hsl->GetValue(timeOf(hsl)).colors) {
    if (!color.HasOffset()) continue;
    if (frame.hsl.size() == static_cast<size_t>(kColorEditorMaxHSLColors)) break;
    frame.hsl.push_back(color);
  }
  {
    std::lock_guard<std::mutex> lock(testMutex_);
    frame.test = hslTest_;
  }
  auto blend = GetBlendColorSetting();
  frame.blend = blend->GetValue(timeOf(blend));
  auto blendOpacity = GetBlendColorOpacitySetting();
  frame.blendOpacity = static_cast<float>(blendOpacity->GetValue(timeOf(blendOpacity)).Value());
  return frame;
}

bool ColorEditor::IsValid(std::shared_ptr<UniversalInfo> info) {
  if (!info) return false;
  return ReadFrame(*info).Changes();
}

bool ColorEditor::IsActive(std::shared_ptr<UniversalInfo> info, const TimeKey& time) {
  return VideoEffect::IsActive(info, time) && IsValid(info);
}

std::shared_ptr<VideoFrame> ColorEditor::Render(std::shared_ptr<UniversalInfo> info,
                                                std::vector<std::shared_ptr<MediaFrame>> frames) {
  if (!info || !info->device) return nullptr;
  std::shared_ptr<VideoFrame> source = ResolveFrames(frames, nullptr);
  if (!source) return nullptr;
  const Frame frame = ReadFrame(*info);
  if (!frame.Changes()) return source;
  Texture2D* texture = source->Texture();
  if (!texture || !texture->IsPackedRGBFormat()) {
    throw BVException("the colour editor needs a packed RGB texture frame", "ColorEditor::Render", __FILE__, __LINE__);
  }
  GLDevice* device = info->device;
  std::shared_ptr<VideoFrame> current = source;
  if (frame.TemperatureActive()) current = RunTemperature(device, frame, current);
  if (frame.LightsActive()) current = RunLights(device, frame, current);
  if (frame.AdvancedActive()) current = RunAdvanced(device, frame, current);
  if (frame.blend.enabled) current = RunBlendColor(device, frame, current);

  if (GetMaskEffect()) {
    std::shared_ptr<VideoFrame> mask = RenderMaskFrame(info, texture->SizeF());
    if (mask && mask->Texture()) {
      std::shared_ptr<VideoFrame> masked = device->GetTempFrame(texture->SizeF(), texture->PixelFormat());
      GLPainter* painter = device->Painter();
      if (masked && painter->FBO()->Bind(masked)) {
        painter->BlendMask1(texture->TextureId(0), current->Texture()->TextureId(0), mask->Texture()->TextureId(0));
        painter->FBO()->Unbind(true);
        current = masked;
      }
    }
  }
  return current;
}

std::shared_ptr<VideoFrame> ColorEditor::RunTemperature(GLDevice* device, const Frame& frame,
                                                        std::shared_ptr<VideoFrame> source) {
  return DrawPass(device, kColorEditorTempProgram, kColorEditorTempLabel, ColorEditorTempSource(), source,
                  [&](unsigned int program) {
                    SetFloat(program, "temperature", 0.3f * frame.values[kTemperature]);
                    SetFloat(program, "tint", 0.3f * frame.values[kTint]);
                    BindFixedTables(device, program, kTempTables, std::size(kTempTables));
                  });
}

std::shared_ptr<VideoFrame> ColorEditor::RunLights(GLDevice* device, const Frame& frame,
                                                   std::shared_ptr<VideoFrame> source) {
  return DrawPass(device, kColorEditorLightsProgram, kColorEditorLightsLabel, ColorEditorLightsSource(), source,
                  [&](unsigned int program) {
                    for (int i = kExposure; i <= kBlacks; ++i) SetFloat(program, kValues[i].id, frame.values[i]);
                    BindFixedTables(device, program, kLightsTables, std::size(kLightsTables));
                  });
}

std::shared_ptr<VideoFrame> ColorEditor::RunAdvanced(GLDevice* device, const Frame& frame,
                                                     std::shared_ptr<VideoFrame> source) {
  return DrawPass(
      device, kColorEditorAdvancedProgram, kColorEditorAdvancedLabel, ColorEditorAdvancedSource(), source,
      [&](unsigned int program) {
        SetInt(program, "iRGBCurveEnabled", frame.RGBCurvesActive() ? 1 : 0);
        SetInt(program, "iHSYCurveEnabled", frame.HSYCurvesActive() ? 1 : 0);
        SetInt(program, "iWheelEnabled", frame.WheelActive() ? 1 : 0);
        SetInt(program, "iHSLEnabled", frame.HSLActive() ? 1 : 0);
        for (int i = 0; i < kCurveCount; ++i) {
          ColorCurveFilter(this, true, device, program, &frame.curveTables[i], kCurves[i].sampler, kCurves[i].texture,
                           i + 1, frame.curveActive[i]);
        }
        BindFixedTables(device, program, kWheelTables, std::size(kWheelTables));
        const char* const wheelNames[4] = {"Shadows", "Halftone", "Highlights", "Shift"};
        for (int w = 0; w < 4; ++w) {
          const ColorWheelItem& item = frame.wheel.wheels[static_cast<size_t>(w)];
          const std::string prefix = std::string("i") + wheelNames[w];
          SetInt(program, (prefix + "Enabled").c_str(), item.IsDefault() ? 0 : 1);
          SetFloat(program, (prefix + "R").c_str(), item.R);
          SetFloat(program, (prefix + "G").c_str(), item.G);
          SetFloat(program, (prefix + "B").c_str(), item.B);
        }
        if (frame.test) {
          const HSLColor& t = *frame.test;
          SetInt(program, "HslColorCount", 0);
          SetInt(program, "bEnableTest", 1);
          const std::pair<const char*, int> test[12] = {
              {"iTestHue", t.hue},           {"iTestHueRange", t.hueRange},
              {"iTestHueLeft", t.hueLeftGradientRange}, {"iTestHueRight", t.hueRightGradientRange},
              {"iTestSat", t.sat},           {"iTestSatRange", t.satRange},
              {"iTestSatLeft", t.satLeftGradientRange}, {"iTestSatRight", t.satRightGradientRange},
              {"iTestLum", t.lum},           {"iTestLumRange", t.lumRange},
              {"iTestLumLeft", t.lumLeftGradientRange}, {"iTestLumRight", t.lumRightGradientRange},
          };
          for (const auto& [name, value] : test) SetInt(program, name, value);
          return;
        }
        const std::pair<const char*, int32_t HSLColor::*> arrays[16] = {
            {"iHue", &HSLColor::hue},
            {"iHueRange", &HSLColor::hueRange},
            {"iHueLeft", &HSLColor::hueLeftGradientRange},
            {"iHueRight", &HSLColor::hueRightGradientRange},
            {"iHueOffset", &HSLColor::hueOffset},
            {"iSat", &HSLColor::sat},
            {"iSatRange", &HSLColor::satRange},
            {"iSatLeft", &HSLColor::satLeftGradientRange},
            {"iSatRight", &HSLColor::satRightGradientRange},
            {"iSatOffset", &HSLColor::satOffset},
            {"iLum", &HSLColor::lum},
            {"iLumRange", &HSLColor::lumRange},
            {"iLumLeft", &HSLColor::lumLeftGradientRange},
            {"iLumRight", &HSLColor::lumRightGradientRange},
            {"iLumOffset", &HSLColor::lumOffset},
            {"iAlphaOffset", &HSLColor::alphaOffset},
        };
        for (const auto& [name, member] : arrays) {
          std::vector<GLint> values;
          for (const HSLColor& color : frame.hsl) values.push_back(color.*member);
          SetIntArray(program, name, values);
        }
        SetInt(program, "HslColorCount", static_cast<int>(frame.hsl.size()));
        SetInt(program, "bEnableTest", 0);
      });
}

std::shared_ptr<VideoFrame> ColorEditor::RunBlendColor(GLDevice* device, const Frame& frame,
                                                       std::shared_ptr<VideoFrame> source) {
  Texture2D* picture = source->Texture();
  GLPainter* painter = device->Painter();
  std::shared_ptr<VideoFrame> colour = device->GetTempFrame(picture->SizeF(), picture->PixelFormat());
  const PlayerColorF fill(frame.blend.r / 255.0f, frame.blend.g / 255.0f, frame.blend.b / 255.0f,
                          frame.blend.a / 255.0f);
  if (!colour || !painter->FBO()->AttachSharedAndClear(colour, fill)) {
    throw BVException("no frame for the blend colour", "ColorEditor::Render", __FILE__, __LINE__);
  }
  painter->FBO()->Unbind(true);
  std::shared_ptr<VideoFrame> target = device->GetTempFrame(picture->SizeF(), picture->PixelFormat());
  if (!target || !painter->FBO()->Bind(target)) {
    throw BVException("no target frame for the blend colour", "ColorEditor::Render", __FILE__, __LINE__);
  }
  // "upper": the colour is the blend layer over the picture; otherwise the picture over the colour.
  Texture2D* base = frame.blend.upper ? picture : colour->Texture();
  Texture2D* layer = frame.blend.upper ? colour->Texture() : picture;
  painter->Blend(base, layer, frame.blend.mode, ValueKey(frame.blendOpacity));
  painter->FBO()->Unbind(true);
  return target;
}

void ColorEditor::SetHSLTestQualifier(const std::optional<HSLColor>& qualifier) {
  std::lock_guard<std::mutex> lock(testMutex_);
  hslTest_ = qualifier;
}

std::shared_ptr<EffectSetting<bool>> ColorEditor::GetColorBaseEnabled() { return GetSetting<bool>(baseEnabledIndex_); }
std::shared_ptr<EffectSetting<bool>> ColorEditor::GetEnabledSetting() { return GetSetting<bool>(enabledIndex_); }
std::shared_ptr<EffectSetting<bool>> ColorEditor::GetBaseEnabledSetting() { return GetColorBaseEnabled(); }
std::shared_ptr<EffectSetting<ValueKey>> ColorEditor::GetTemperatureSetting() {
  return GetSetting<ValueKey>(valueIndex_[kTemperature]);
}
std::shared_ptr<EffectSetting<ValueKey>> ColorEditor::GetTintSetting() { return GetSetting<ValueKey>(valueIndex_[kTint]); }
std::shared_ptr<EffectSetting<ValueKey>> ColorEditor::GetExposureSetting() {
  return GetSetting<ValueKey>(valueIndex_[kExposure]);
}
std::shared_ptr<EffectSetting<ValueKey>> ColorEditor::GetContrastSetting() {
  return GetSetting<ValueKey>(valueIndex_[kContrast]);
}
std::shared_ptr<EffectSetting<ValueKey>> ColorEditor::GetSaturationSetting() {
  return GetSetting<ValueKey>(valueIndex_[kSaturation]);
}
std::shared_ptr<EffectSetting<ValueKey>> ColorEditor::GetHighlightsSetting() {
  return GetSetting<ValueKey>(valueIndex_[kHighlights]);
}
std::shared_ptr<EffectSetting<ValueKey>> ColorEditor::GetShadowsSetting() {
  return GetSetting<ValueKey>(valueIndex_[kShadows]);
}
std::shared_ptr<EffectSetting<ValueKey>> ColorEditor::GetWhitesSetting() {
  return GetSetting<ValueKey>(valueIndex_[kWhites]);
}
std::shared_ptr<EffectSetting<ValueKey>> ColorEditor::GetBlacksSetting() {
  return GetSetting<ValueKey>(valueIndex_[kBlacks]);
}
std::shared_ptr<EffectSetting<CSplineCurve>> ColorEditor::GetCurveSetting(int index) {
  if (index < 0 || index >= kCurveCount) return nullptr;
  return GetSetting<CSplineCurve>(curveIndex_[index]);
}
std::shared_ptr<EffectSetting<ColorWheel>> ColorEditor::GetColorWheelSetting() {
  return GetSetting<ColorWheel>(wheelIndex_);
}
std::shared_ptr<EffectSetting<HSLColors>> ColorEditor::GetHSLSetting() { return GetSetting<HSLColors>(hslIndex_); }
std::shared_ptr<EffectSetting<BlendColor>> ColorEditor::GetBlendColorSetting() {
  return GetSetting<BlendColor>(blendColorIndex_);
}
std::shared_ptr<EffectSetting<ValueKey>> ColorEditor::GetBlendColorOpacitySetting() {
  return GetSetting<ValueKey>(blendColorOpacityIndex_);
}
std::shared_ptr<EffectSetting<int>> ColorEditor::GetBlendModeSetting() { return GetSetting<int>(blendModeIndex_); }
std::shared_ptr<EffectSetting<ValueKey>> ColorEditor::GetBlendOpacitySetting() {
  return GetSetting<ValueKey>(blendOpacityIndex_);
}

SmoothBezierCurve ColorEditor::GetFixedCurve(int index) { return ColorEditorFixedCurves::Shared().Get(index); }
void ColorEditor::SetFixedCurve(int index, const SmoothBezierCurve& curve) {
  ColorEditorFixedCurves::Shared().Set(index, curve);
}
