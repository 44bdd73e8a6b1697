/*
 * Filters the first input frame with one fragment-shader draw and returns the result as a new
 * frame. The constructor creates the five settings and keeps the index AddSetting returns for
 * each; the getters and Render find them again through those indices. Render first resolves the
 * input, then tests each reason to hand it on unchanged, and only then sets the uniforms and draws
 * a quad into the new frame. The shader chooses one of three sampling paths from the two radius
 * uniforms, so the radii decide the cost as well as the look.
 */
#include "VideoBlockBaseEffect/effects/DenoiseAI/DenoiseAI.h"

#include <epoxy/gl.h>

#include <string>

#include "Attribute/UniversalInfo.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/Texture2D.h"
#include "VideoBlockBaseEffect/SinglePassDraw.h"
#include "VideoBlockBaseEffect/VideoBlockShaderSources.h"
#include "VideoBlockBaseEffect/effects/DenoiseAI/DenoiseAIResource.h"
#include "plugin_base/EffectSetting.h"

namespace {


// T is deduced from the literal and has to match the setting's value type: 0.0f gives a bound for
// a float setting, while a plain 0 would give a shared_ptr<const int>, which does not convert.
template <typename T>
std::shared_ptr<const T> DenoiseAIBound(T value) {
  return std::make_shared<const T>(value);
}

// The body uses IsHDR, scRGBToBt2020 and Bt2020ToscRGB, which neither string declares, so
// ComposeHDRFragmentSource has to supply them ahead of the body. Render sets the three NLMeans
// uniforms before it draws, so the initial values here give way to the settings; strength, for
// one, starts at 10 there and not at 4.
const char* const kDenoiseShaderHeader = R"(#version 330
in vec2 texuv;
out vec4 out_color;
uniform sampler2D TexSrc;
uniform vec2 textureSize;
uniform int NLMeans_ds = 1;
uniform int NLMeans_Ds = 3;
uniform float NLMeans_h = 4.0;
const vec3 luminanceWeighting = vec3(0.2125, 0.7154, 0.0721);
)";

// Every search position's patch lies inside the window of reach Ds + ds around the pixel, so the
// window's luminances are read once and the patch distances taken from them: at the defaults
// (reach 4, with constant loop bounds the compiler keeps the 9 x 9 window in registers) about 130
// reads a pixel instead of about 900; up to reach 6 from an array; beyond it each patch is read
// directly, the centre patch cached.
const char* const kDenoiseShaderBody = R"(
vec4 GetTexColor(vec2 uv) {
  vec4 c = texture(TexSrc, uv);
  if (IsHDR) c.rgb = scRGBToBt2020(c.rgb);
  return c;
}

float Luminance(vec2 uv) { return dot(GetTexColor(uv).rgb, luminanceWeighting); }

const int kMaxReach = 6;
float window[(2 * kMaxReach + 1) * (2 * kMaxReach + 1)];
float centrePatch[25];

float Weight(float distanceSum, int terms) {
  return exp(-(distanceSum / float(terms)) / (NLMeans_h * NLMeans_h));
}

// Patch weight of the search position p, its patch read from the texture.
float patchWeight(vec2 p, vec2 pixel) {
  float sum = 0.0;
  int i = 0;
  for (int dy = -NLMeans_ds; dy <= NLMeans_ds; ++dy) {
    for (int dx = -NLMeans_ds; dx <= NLMeans_ds; ++dx) {
      float d = (Luminance(p + vec2(dx, dy) * pixel) - centrePatch[i]) * 255.0;
      sum += d * d;
      ++i;
    }
  }
  return Weight(sum, i);
}

// Patch weight of the search offset (sx, sy), its patch taken from the window.
float windowPatchWeight(int sx, int sy, int reach, int side) {
  float sum = 0.0;
  int terms = 0;
  for (int dy = -NLMeans_ds; dy <= NLMeans_ds; ++dy) {
    int centreRow = (reach + dy) * side + reach;
    int searchRow = (reach + sy + dy) * side + reach + sx;
    for (int dx = -NLMeans_ds; dx <= NLMeans_ds; ++dx) {
      float d = (window[searchRow + dx] - window[centreRow + dx]) * 255.0;
      sum += d * d;
      ++terms;
    }
  }
  return Weight(sum, terms);
}

// The default radii with constant loop bounds, so the compiler can keep the 9 x 9 window in
// registers.
const int kDefaultDs = 1;
const int kDefaultSearch = 3;
const int kDefaultReach = kDefaultDs + kDefaultSearch;
const int kDefaultSide = 2 * kDefaultReach + 1;

vec4 DefaultRadii(vec2 pixel, vec4 c) {
  float near[kDefaultSide * kDefaultSide];
  for (int y = 0; y < kDefaultSide; ++y) {
    for (int x = 0; x < kDefaultSide; ++x) {
      near[y * kDefaultSide + x] = Luminance(texuv + vec2(x - kDefaultReach, y - kDefaultReach) * pixel);
    }
  }
  float weightSum = 0.0;
  float maxWeight = 0.0;
  vec3 colourSum = vec3(0.0);
  for (int sy = -kDefaultSearch; sy <= kDefaultSearch; ++sy) {
    for (int sx = -kDefaultSearch; sx <= kDefaultSearch; ++sx) {
      if (sx == 0 && sy == 0) continue;
      float sum = 0.0;
      for (int dy = -kDefaultDs; dy <= kDefaultDs; ++dy) {
        for (int dx = -kDefaultDs; dx <= kDefaultDs; ++dx) {
          float d = (near[(kDefaultReach + sy + dy) * kDefaultSide + kDefaultReach + sx + dx] -
                     near[(kDefaultReach + dy) * kDefaultSide + kDefaultReach + dx]) * 255.0;
          sum += d * d;
        }
      }
      float q = Weight(sum, (2 * kDefaultDs + 1) * (2 * kDefaultDs + 1));
      maxWeight = max(maxWeight, q);
      weightSum += q;
      colourSum += GetTexColor(texuv + vec2(sx, sy) * pixel).rgb * q;
    }
  }
  weightSum += maxWeight;
  colourSum += c.rgb * maxWeight;
  return maxWeight > 0.0 && weightSum > 0.0 ? vec4(colourSum / weightSum, c.a) : c;
}

void main() {
  vec2 pixel = 1.0 / textureSize;
  if (NLMeans_ds == kDefaultDs && NLMeans_Ds == kDefaultSearch) {
    vec4 result = DefaultRadii(pixel, GetTexColor(texuv));
    if (IsHDR) result.rgb = Bt2020ToscRGB(result.rgb);
    out_color = result;
    return;
  }
  int reach = NLMeans_Ds + NLMeans_ds;
  bool windowed = reach <= kMaxReach;
  int side = 2 * reach + 1;
  if (windowed) {
    for (int y = -reach; y <= reach; ++y) {
      for (int x = -reach; x <= reach; ++x) window[(y + reach) * side + x + reach] = Luminance(texuv + vec2(x, y) * pixel);
    }
  } else {
    int i = 0;
    for (int dy = -NLMeans_ds; dy <= NLMeans_ds; ++dy) {
      for (int dx = -NLMeans_ds; dx <= NLMeans_ds; ++dx) {
        centrePatch[i] = Luminance(texuv + vec2(dx, dy) * pixel);
        ++i;
      }
    }
  }
  vec4 c = GetTexColor(texuv);
  float weightSum = 0.0;
  float maxWeight = 0.0;
  vec3 colourSum = vec3(0.0);
  for (int dy = -NLMeans_Ds; dy <= NLMeans_Ds; ++dy) {
    for (int dx = -NLMeans_Ds; dx <= NLMeans_Ds; ++dx) {
      if (dx == 0 && dy == 0) continue;
      vec2 p = texuv + vec2(dx, dy) * pixel;
      float q = windowed ? windowPatchWeight(dx, dy, reach, side) : patchWeight(p, pixel);
      maxWeight = max(maxWeight, q);
      weightSum += q;
      colourSum += GetTexColor(p).rgb * q;
    }
  }
  weightSum += maxWeight;
  colourSum += c.rgb * maxWeight;
  vec4 result = c;
  if (maxWeight > 0.0 && weightSum > 0.0) result = vec4(colourSum / weightSum, c.a);
  if (IsHDR) result.rgb = Bt2020ToscRGB(result.rgb);
  out_color = result;
}
)";

// Composed on the first call and kept until the program ends, so the c_str() pointer Render passes
// on stays valid. Initialisation of a function-local static is thread-safe.
const std::string& FragmentSource() {
  static const std::string source = ComposeHDRFragmentSource(kDenoiseShaderHeader, kDenoiseShaderBody);
  return source;
}

}  // namespace

DenoiseAI::DenoiseAI(const BlockEffectTimes& times, std::shared_ptr<DenoiseAIResource> resource, MediaAttribute* owner)
    : IDenoiseAI(std::move(resource), owner), times_(times) {
  // All five settings share this time reference and the block's duration, taken from times_, which
  // the initialiser list has already filled.
  const TIME_REFERENCE reference = REFERENCE_SOURCE_BLOCK_TIME;
  const TimeKey duration = times_.second;
  auto enabled = std::make_shared<EffectSetting<bool>>(reference, duration, false, nullptr, nullptr, nullptr, this);
  auto type = std::make_shared<EffectSetting<int>>(reference, duration, static_cast<int>(DENOISE_TYPE_NLMEANS),
                                                   nullptr, nullptr, nullptr, this);
  // Render does not read the type, so a visible control for it would change nothing in the
  // picture.
  type->SetVisible(false);
  // The upper bound 2 fits the shader's centrePatch, which holds 25 values, the 5 x 5 patch of
  // radius 2. A larger radius needs a larger array there.
  auto templateRadius =
      std::make_shared<EffectSetting<int>>(reference, duration, 1, DenoiseAIBound(1), DenoiseAIBound(2), DenoiseAIBound(1), this);
  // Cost grows with the square of this radius. At 15 with template radius 2 there are 31 * 31 - 1
  // = 960 search positions, each needing 25 patch reads and one colour read, so about 25,000 reads
  // a pixel.
  auto searchRadius = std::make_shared<EffectSetting<int>>(reference, duration, 3, DenoiseAIBound(1), DenoiseAIBound(15), DenoiseAIBound(1), this);
  auto strength =
      std::make_shared<EffectSetting<float>>(reference, duration, 10.0f, DenoiseAIBound(0.0f), DenoiseAIBound(24.0f), DenoiseAIBound(0.1f), this);
  // The indices are narrowed to uint8_t, so they must stay below 256, counting whatever settings
  // the base classes may have added before these.
  enabledIndex_ = static_cast<uint8_t>(AddSetting(enabled));
  typeIndex_ = static_cast<uint8_t>(AddSetting(type));
  templateRadiusIndex_ = static_cast<uint8_t>(AddSetting(templateRadius));
  searchRadiusIndex_ = static_cast<uint8_t>(AddSetting(searchRadius));
  strengthIndex_ = static_cast<uint8_t>(AddSetting(strength));
  enabled->SetBaseInfo("DenoiseAIEnabled", "Enabled", "");
  type->SetBaseInfo("DenoiseAIType", "Type", "");
  templateRadius->SetBaseInfo("DenoiseAITemplateRadius", "TemplateRadius", "");
  searchRadius->SetBaseInfo("DenoiseAISearchRadius", "SearchRadius", "");
  strength->SetBaseInfo("DenoiseAIStrength", "Strength", "");
  enabled->SetEffectEnableSetting(true);
}

DenoiseAI::~DenoiseAI() = default;

std::shared_ptr<Effect> DenoiseAI::Clone(MediaAttribute* owner) {
  return CloneBlockEffect<DenoiseAI, DenoiseAIResource>(*this, owner);
}

// The program is made current after the last early return, so no exit that hands the input on
// leaves it bound.
std::shared_ptr<VideoFrame> DenoiseAI::Render(std::shared_ptr<UniversalInfo> info,
                                              std::vector<std::shared_ptr<MediaFrame>> frames) {
  // A null info is tolerated here and becomes a null device for PassThroughFrame to deal with.
  GLDevice* device = info ? info->device : nullptr;
  std::shared_ptr<VideoFrame> input = PassThroughFrame(device, frames, false, nullptr);
  if (!input) return nullptr;
  if (!GetEnabledSetting()->GetValue(kTimeZero)) return input;
  // The weight exp(-D / h^2) has no value at h = 0; the picture is handed on instead.
  const float strength = GetSetting<float>(strengthIndex_)->GetValue(kTimeZero);
  // The negated comparison also catches NaN, for which strength > 0 is false; a test for strength
  // <= 0 would let it through to the shader.
  if (!(strength > 0.0f)) return input;
  // Only output is tested, so painter and fbo are dereferenced below on the understanding that
  // they are valid whenever output is.
  auto [painter, fbo, output] = PrepareCanvasDraw(device, *input);
  if (!output) return input;
  Texture2D* source = input->Texture();
  const GLuint program =
      painter->GetProgram("Denoise", kVertexTexName, GLPainter::kVertexTexSource, "fsrc_denoise", FragmentSource().c_str());
  // GL never gives a real program the name 0, so it stands for failure here and the picture passes
  // unfiltered.
  if (program == 0) return input;
  if (!fbo->AttachAndClear(output->Texture())) return input;

  glUseProgram(program);
  // GLSL bool uniforms are set through integer values, hence 1 or 0.
  SetProgramInt(program, "IsHDR", source->IsHDR() ? 1 : 0);
  // The value is a texture unit, not a texture name: the input has to be bound to unit 0 while the
  // quad is drawn.
  SetProgramInt(program, "TexSrc", 0);
  // The shader takes 1 / textureSize as the step from one pixel to the next, so this has to be the
  // size of the sampled texture: a width of 1920 gives a step of 1/1920.
  SetProgramVec2(program, "textureSize", static_cast<float>(source->Width()), static_cast<float>(source->Height()));
  // Template radius 1 with search radius 3 selects the constant-bound path. Otherwise their sum
  // decides: 1 + 5 = 6 still fits the 13 x 13 window array, 1 + 6 = 7 reads every patch directly.
  SetProgramInt(program, "NLMeans_ds", GetSetting<int>(templateRadiusIndex_)->GetValue(kTimeZero));
  SetProgramInt(program, "NLMeans_Ds", GetSetting<int>(searchRadiusIndex_)->GetValue(kTimeZero));
  // Patches that differ by 10 levels throughout give D = 100: at strength 10 the weight is
  // exp(-1), about 0.37, at strength 5 exp(-4), about 0.02.
  SetProgramFloat(program, "NLMeans_h", strength);
  {
    // Near the border the shader samples outside the picture, up to 4 pixels at the default radii,
    // so the sampling state in force during the draw affects the result. The braces end this
    // object's life right after the draw, before the program and framebuffer are let go.
    EdgeClampedInput bound(*input, false);
    DrawPainterQuad(*painter);
  }
  glUseProgram(0);
  fbo->Unbind(true);
  return output;
}

// The type argument in each getter has to be the one the setting was created with in the
// constructor.
std::shared_ptr<EffectSetting<bool>> DenoiseAI::GetEnabledSetting() { return GetSetting<bool>(enabledIndex_); }
std::shared_ptr<EffectSetting<int>> DenoiseAI::GetTypeSetting() { return GetSetting<int>(typeIndex_); }
std::shared_ptr<EffectSetting<int>> DenoiseAI::GetTemplateRadiusSetting() {
  return GetSetting<int>(templateRadiusIndex_);
}
std::shared_ptr<EffectSetting<int>> DenoiseAI::GetSearchRadiusSetting() { return GetSetting<int>(searchRadiusIndex_); }
std::shared_ptr<EffectSetting<float>> DenoiseAI::GetStrengthSetting() { return GetSetting<float>(strengthIndex_); }
