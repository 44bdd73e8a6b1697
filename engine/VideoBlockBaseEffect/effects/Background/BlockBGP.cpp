/*
 * Puts a background behind a video block: a colour gradient, a blurred picture or an image, chosen
 * by the selected item of a setting group. Render sorts out the input frames and calls one Draw
 * method, which fills a layer of the block texture's size; BlendOverLayer then combines layer and
 * block in a new frame. The passes share the painter's single framebuffer, so the layer pass
 * unbinds it before the blend attaches its own target. When a step cannot be done, the block or
 * the first input goes on without a background.
 */
#include "VideoBlockBaseEffect/effects/Background/BlockBGP.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "Attribute/MediaAttribute.h"
#include "Attribute/SettingGroup.h"
#include "Attribute/UniversalInfo.h"
#include "Base/LogSink.h"
#include "Base/Math2D.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/CanvasInfo.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GLPainter/GLPainterShared.h"
#include "OpenGL/ImagePixelFormat.h"
#include "OpenGL/Texture2D.h"
#include "VideoBlockBaseEffect/SinglePassDraw.h"
#include "VideoBlockBaseEffect/effects/Background/BlockBGPResource.h"
#include "VideoBlockBaseEffect/effects/Transformer/ITransformer.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/EffectSettingUniversalTypes.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "plugin_base/SettingResource.h"

namespace {

const char* const kBlockBGPTag = "BlockBGP";

// The gradient runs along the quad's own x axis only; its direction on screen comes from rotating
// the quad in SetMatrices. With begin 0.2 and end 0.8 the middle of the quad gets 0.5.
const char* const kColorFragment = R"(#version 330
in vec2 texuv;
out vec4 out_color;
uniform vec4 iBeginColor;
uniform vec4 iEndColor;
void main() {
  out_color = clamp((iEndColor - iBeginColor) * texuv.x + iBeginColor, 0.0, 1.0);
}
)";

const char* const kBlurFragment = R"(#version 330
#define PI 3.1415926
in vec2 texuv;
out vec4 out_color;
uniform sampler2D iTexSrc;
uniform int iLevel;
uniform vec2 iResolution;
void main() {
  vec2 r = smoothstep(0.0, 5.0, float(iLevel)) * 100.0 / iResolution;
  vec4 sum = texture(iTexSrc, texuv);
  float count = 1.0;
  for (float d = 0.0; d < 2.0 * PI; d += 2.0 * PI / 32.0) {
    for (float l = 1.0 / 16.0; l <= 1.0; l += 1.0 / 16.0) {
      sum += texture(iTexSrc, texuv + vec2(cos(d), sin(d)) * r * l);
      count += 1.0;
    }
  }
  out_color = sum / count;
}
)";

// Places the quad so that scale 1 fills the target. The camera stands 1 away from the quad with a
// 90 degree view, so it sees y from -1 to 1 and x from -w/h to w/h; on a 1920x1080 canvas the
// quad's x is therefore stretched by 1.78. The canvas height must not be 0.
void SetMatrices(unsigned int program, const PairF& canvas, const PairF& scale, double angleDegrees) {
  const float w = static_cast<float>(canvas.x.Value()), h = static_cast<float>(canvas.y.Value());
  // The quad at z = 0 lies exactly on the near plane at distance 1. Turning about z keeps it
  // there, but moving it towards the camera would clip it.
  const glm::mat4 projection = glm::perspective(glm::radians(90.0f), w / h, 1.0f, 100.0f);
  const glm::mat4 view = glm::lookAt(glm::vec3(0, 0, 1), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
  glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f));
  // Scaling is applied to the vertices first and rotation second, in a space with equal x and y
  // units, so a turned quad keeps its right angles.
  model = glm::rotate(model, static_cast<float>(angleDegrees * Math2D::kPi / 180.0), glm::vec3(0, 0, 1));
  model = glm::scale(model, glm::vec3(static_cast<float>(scale.x.Value()) * w / h, static_cast<float>(scale.y.Value()), 1.0f));
  painter::SetMat4(program, "projection", glm::value_ptr(projection));
  painter::SetMat4(program, "view", glm::value_ptr(view));
  painter::SetMat4(program, "model", glm::value_ptr(model));
}

void SetColor(unsigned int program, const char* name, const ColorValue& c) {
  const GLint location = glGetUniformLocation(program, name);
  if (location < 0) return;
  // A colour without its own alpha counts as opaque; the components are brought from 0..255 to
  // 0..1, so 51 becomes 0.2.
  glUniform4f(location, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, (c.ha ? c.a : 255) / 255.0f);
}

// The layer the background is drawn into: a pooled frame re-made as a canvas of the size.
std::shared_ptr<VideoFrame> LayerFrame(GLDevice* device, int width, int height) {
  // The size given here does not decide the layer's; CreateCanvas below sets it.
  std::shared_ptr<VideoFrame> layer = device->GetTempFrame(PairF(0.0, 0.0), PIXEL_FORMAT_RGBA);
  if (!layer || layer->Texture() == nullptr || !layer->Texture()->CreateCanvas(width, height, 0)) return nullptr;
  return layer;
}

PairF CanvasOf(const UniversalInfo& info) { return PairF(info.canvasWidth, info.canvasHeight); }

}  // namespace

BlockBGP::BlockBGP(const BlockEffectTimes& times, std::shared_ptr<BlockBGPResource> resource, MediaAttribute* owner)
    : IBlockBGP(std::move(resource), owner), times_(times) {
  // The three settings get the same reference and duration, so their values are looked up on one
  // common clock.
  const SettingTimeFrame frame = SettingTimeFrameOf(times_);
  auto color = std::make_shared<LinearDynamicSetting<ColorValuePair>>(frame.reference, frame.duration, ColorValuePair(),
                                                                      nullptr, nullptr, nullptr, this);
  // The indices are kept because the typed getters find their settings by them.
  colorIndex_ = static_cast<uint8_t>(AddSetting(color));
  auto blur = std::make_shared<LinearDynamicSetting<int>>(frame.reference, frame.duration, 1, 1, 5, 1, this);
  blurIndex_ = static_cast<uint8_t>(AddSetting(blur));
  auto image = std::make_shared<EffectSetting<SettingResource>>(frame.reference, frame.duration, SettingResource(),
                                                                nullptr, nullptr, nullptr, this);
  imageIndex_ = static_cast<uint8_t>(AddSetting(image));
  color->SetBaseInfo("BackgroundColor", "", "");
  blur->SetBaseInfo("BackgroundBlurLevel", "", "");
  image->SetBaseInfo("BackgroundColorImage", "", "");
  image->SetAffectDataOrgnization(true);

  // Render compares the selected item's index with kNone, kColor and kBlur, so a change to the
  // items or their order here has to be checked against those constants.
  std::shared_ptr<SettingGroup> group = CreateSettingGroup(SettingGroup::kExclusive, "Pattern");
  AddNoneItem(group);
  AddSettingToGroup(group, color);
  AddSettingToGroup(group, blur);
  AddSettingToGroup(group, image);
  SetSettingGroup(group);
}

BlockBGP::~BlockBGP() = default;

std::shared_ptr<Effect> BlockBGP::Clone(MediaAttribute* owner) {
  return CloneBlockEffect<BlockBGP, BlockBGPResource>(*this, owner);
}

std::shared_ptr<VideoFrame> BlockBGP::Render(std::shared_ptr<UniversalInfo> info,
                                             std::vector<std::shared_ptr<MediaFrame>> frames) {
  // Gives null when there is no input or the first one is no VideoFrame.
  auto passThrough = [&]() -> std::shared_ptr<VideoFrame> {
    return frames.empty() ? nullptr : std::dynamic_pointer_cast<VideoFrame>(frames.front());
  };
  if (frames.empty() || !info || !info->background) return passThrough();
  GLDevice* device = info->device;
  std::shared_ptr<VideoFrame> block = PassThroughSingleFrame(device, frames.front(), false);
  if (!block || device == nullptr) return passThrough();
  std::shared_ptr<SettingGroup> group = GetSettingGroup();
  std::shared_ptr<SettingItem> selected = group ? group->GetSelectedItem() : nullptr;
  if (!selected) return passThrough();
  const int pattern = selected->GetIndex();
  if (pattern == kNone) return passThrough();
  // The colour pattern needs no picture besides the block, so it is handled before the test for a
  // second input.
  if (pattern == kColor) return DrawColorPattern(*info, block);
  if (frames.size() < 2) return passThrough();
  // The image pattern draws the second input and the blur the last one. With two inputs these are
  // the same frame; with three the blur uses frames[2] and the image frames[1]. Both must be
  // usable, whichever pattern is selected.
  std::shared_ptr<VideoFrame> second = PassThroughSingleFrame(device, frames[1], false);
  std::shared_ptr<VideoFrame> last = PassThroughSingleFrame(device, frames.back(), false);
  if (!second || !last) return passThrough();
  if (pattern == kBlur) return DrawBlurPattern(*info, block, last);
  return DrawImagePattern(*info, block, second);
}

namespace {

// Draws the block over the finished layer into a new frame of the block's size; the block on
// failure.
std::shared_ptr<VideoFrame> BlendOverLayer(GLDevice* device, const std::shared_ptr<VideoFrame>& block,
                                           const std::shared_ptr<VideoFrame>& layer) {
  // The callers have already checked the painter, its framebuffer and the block's texture, and
  // have unbound the framebuffer from the layer.
  GLPainter* painter = device->Painter();
  std::shared_ptr<VideoFrame> output = NewCanvasFrame(device, *block);
  // On failure the block is returned alone, so the picture survives and only the background is
  // lost.
  if (!output || !painter->FBO()->AttachAndClear(output->Texture())) return block;
  painter->Blend(layer->Texture(), block->Texture(), 0, ValueKey(1.0));
  painter->FBO()->Unbind(true);
  return output;
}

}  // namespace

std::shared_ptr<VideoFrame> BlockBGP::DrawColorPattern(const UniversalInfo& info, std::shared_ptr<VideoFrame> block) {
  GLDevice* device = info.device;
  GLPainter* painter = device->Painter();
  if (painter == nullptr || painter->FBO() == nullptr || block->Texture() == nullptr) return block;
  const GLuint program = painter->GetProgram("BlockBGP_Color", "vsrc_transform", painter::kVertexTransformSource,
                                             "fsrc_bgp_color", kColorFragment);
  if (program == 0) return block;
  // The layer has the block texture's pixel size, while the matrices below work with the canvas
  // size.
  std::shared_ptr<VideoFrame> layer = LayerFrame(device, block->Texture()->Width(), block->Texture()->Height());
  if (!layer || !painter->FBO()->AttachAndClear(layer->Texture())) return block;

  std::shared_ptr<EffectSetting<ColorValuePair>> setting = GetBackgroundColorSetting();
  const ColorValuePair value = setting->GetValue(info.FilterTime(std::static_pointer_cast<EffectSettingBase>(setting)));
  const PairF canvas = CanvasOf(info);
  glUseProgram(program);
  // The rectangle to be turned is the canvas itself, enlarged so that its turned corners leave no
  // part of the canvas bare. At 90 degrees on 1920x1080 both scales are 1.78.
  SetMatrices(program, canvas, CoverScale(canvas, canvas, value.rotate), value.rotate.Value());
  SetColor(program, "iBeginColor", value.start);
  // Equal begin and end colours make the shader's difference 0, which gives a flat colour.
  SetColor(program, "iEndColor", value.changingGradual ? value.end : value.start);
  DrawPainterQuad(*painter);
  glUseProgram(0);
  painter->FBO()->Unbind(true);
  return BlendOverLayer(device, block, layer);
}

std::shared_ptr<VideoFrame> BlockBGP::DrawBlurPattern(const UniversalInfo& info, std::shared_ptr<VideoFrame> block,
                                                      std::shared_ptr<VideoFrame> source) {
  GLDevice* device = info.device;
  GLPainter* painter = device->Painter();
  Texture2D* sourceTexture = source->Texture();
  if (painter == nullptr || painter->FBO() == nullptr || block->Texture() == nullptr || sourceTexture == nullptr) {
    return block;
  }
  const GLuint program = painter->GetProgram("BlockBGP_Blur", "vsrc_transform", painter::kVertexTransformSource,
                                             "fsrc_bgp_blur", kBlurFragment);
  if (program == 0) return block;
  std::shared_ptr<VideoFrame> layer = LayerFrame(device, block->Texture()->Width(), block->Texture()->Height());
  if (!layer || !painter->FBO()->AttachAndClear(layer->Texture())) return block;

  // The blurred picture turns with the block.
  ValueKey angle(0.0);
  // The angle stays 0 when the effect has no owner or the owner has no such transformer. Locking
  // keeps the owner alive while its effect is read.
  if (std::shared_ptr<MediaAttribute> owner = LockParentAttribute()) {
    if (auto transformer = std::dynamic_pointer_cast<ITransformer>(owner->FindEffect("Transformer", 1))) {
      auto rotation = std::static_pointer_cast<EffectSettingBase>(transformer->GetCenterRotationSetting());
      angle = transformer->GetCenterRotationAt(info.FilterTime(rotation));
    }
  }
  const PairF canvas = CanvasOf(info);
  // The source's own pixel size goes in, so its proportions are kept whatever the canvas's are.
  const PairF scale = CoverScale(PairF(sourceTexture->Width(), sourceTexture->Height()), canvas, angle);
  std::shared_ptr<EffectSetting<int>> level = GetBackgroundBlurLevelSetting();
  glUseProgram(program);
  SetMatrices(program, canvas, scale, angle.Value());
  SetProgramInt(program, "iLevel", level->GetValue(info.FilterTime(std::static_pointer_cast<EffectSettingBase>(level))));
  // The blur radius is thus a share of the canvas, not of the source: at level 5 on a canvas 1920
  // wide it reaches 100 / 1920, about 0.052 of the texture's width.
  SetProgramVec2(program, "iResolution", static_cast<float>(canvas.x.Value()), static_cast<float>(canvas.y.Value()));
  const GLint location = glGetUniformLocation(program, "iTexSrc");
  if (location < 0) {
    LogPrint(LOG_DEBUG, kBlockBGPTag, __LINE__, "Binding program texture failed: program %s, locname %s.", "colorProgram",
             "iTexSrc");
    DrawPainterQuad(*painter);
  } else {
    // Sampler value 0 matches the default unit of EdgeClampedInput below.
    glUniform1i(location, 0);
    // Lives to the end of this branch and so covers the draw. Clamping makes blur samples beyond
    // the border repeat the edge texel instead of bringing in the opposite side.
    EdgeClampedInput bound(*source, true);
    DrawPainterQuad(*painter);
  }
  glUseProgram(0);
  painter->FBO()->Unbind(true);
  return BlendOverLayer(device, block, layer);
}

std::shared_ptr<VideoFrame> BlockBGP::DrawImagePattern(const UniversalInfo& info, std::shared_ptr<VideoFrame> block,
                                                       std::shared_ptr<VideoFrame> picture) {
  GLDevice* device = info.device;
  GLPainter* painter = device->Painter();
  Texture2D* blockTexture = block->Texture();
  Texture2D* pictureTexture = picture->Texture();
  // The heights are tested because the two aspect ratios divide by them.
  if (painter == nullptr || painter->FBO() == nullptr || blockTexture == nullptr || pictureTexture == nullptr ||
      pictureTexture->Height() <= 0 || blockTexture->Height() <= 0) {
    return block;
  }
  const double pw = pictureTexture->Width(), ph = pictureTexture->Height();
  const double bw = blockTexture->Width(), bh = blockTexture->Height();
  const double ia = pw / ph, fa = bw / bh;
  double px = 0.5, py = 0.5, sx = 1.0, sy = 1.0;
  // Scales the picture to fill the frame and lets one axis overhang. A 2000x1000 picture on a
  // 1000x1000 block has ratios 2 and 1, so sx = 2 and px = 0.5 + 0.5 = 1.0. In general px equals
  // sx / 2 here.
  if (ia >= fa) {
    sx = ia / fa;
    px += (pw * bh / ph - bw) / 2.0 / bw;
  } else {
    // For a picture narrower than the frame the height overhangs, and half the overhang is taken
    // from py, which makes it 1 - sy / 2. A 1000x2000 picture on the same block gives sy = 2 and
    // py = 0.
    sy = fa / ia;
    py -= (ph * bw / pw - bh) / 2.0 / bh;
  }
  std::shared_ptr<VideoFrame> layer = LayerFrame(device, blockTexture->Width(), blockTexture->Height());
  if (!layer || !painter->FBO()->AttachAndClear(layer->Texture())) return block;
  painter->RenderTextureMatrix(pictureTexture, PairF(px, py), PairF(sx, sy), ValueKey(0.0),
                               CanvasInfo(info.canvasWidth, info.canvasHeight, ValueKey(1.0)), ValueKey(1.0), true);
  painter->FBO()->Unbind(true);
  return BlendOverLayer(device, block, layer);
}

// Returns the enlarged rectangle as a share of the canvas on each axis, the form SetMatrices
// expects, measured before the rotation. Both sides grow by one common factor, so the rectangle
// keeps its proportions. Rectangle and canvas sides must be positive, as they are divided by.
PairF BlockBGP::CoverScale(const PairF& rectangle, const PairF& canvas, const ValueKey& angle) {
  double ax = rectangle.x.Value(), ay = rectangle.y.Value();
  const double bx = canvas.x.Value(), by = canvas.y.Value();
  // Quarter turns need no trigonometry and are computed without its rounding. Negative angles work
  // too, since the remainders are only compared with 0.
  if (angle.IsInteger() && angle.ToInt() % 90 == 0) {
    const bool swapped = angle.ToInt() % 180 != 0;
    // At 90 or 270 degrees width and height trade places on screen, so the fit is made with
    // swapped sides and swapped back afterwards.
    if (swapped) std::swap(ax, ay);
    // Matches the side that just fits and lets the other overhang. A 1000x1000 source on 1920x1080
    // has ratio 1 against 1.78, becomes 1920x1920 and returns (1, 1.78).
    if (ax / ay >= bx / by) {
      ax = ax * (by / ay);
      ay = by;
    } else {
      ay = ay * (bx / ax);
      ax = bx;
    }
    if (swapped) std::swap(ax, ay);
    return PairF(ax / bx, ay / by);
  }
  const double radians = angle.Value() * Math2D::kPi / 180.0;
  const double cosA = std::cos(radians), sinA = std::sin(radians);
  // Starts at 1 and only grows, so this branch never shrinks the rectangle.
  double k = 1.0;
  const double corners[4][2] = {{-ax / 2, -ay / 2}, {-ax / 2, ay / 2}, {ax / 2, ay / 2}, {ax / 2, -ay / 2}};
  // Each turned corner is compared with the canvas edges. For a 1920x1080 rectangle on an equal
  // canvas at 45 degrees, one corner reaches y = 1060.7 against the edge at 540, so t = 0.509 and
  // k = 1.96.
  for (const auto& corner : corners) {
    const double cx = corner[0] * cosA - corner[1] * sinA, cy = corner[0] * sinA + corner[1] * cosA;
    const double length = std::hypot(cx, cy);
    // Edges x = +-bx/2 and y = +-by/2; the segment from the origin meets one at t * c.
    for (const auto& [component, edge] : {std::pair{cx, bx / 2}, std::pair{cx, -bx / 2}, std::pair{cy, by / 2},
                                          std::pair{cy, -by / 2}}) {
      // A component near 0 means the segment runs parallel to that edge and never meets it; the
      // test also prevents a division by 0.
      if (std::fabs(component) < 1e-12) continue;
      const double t = edge / component;
      // A positive t picks the edge on the corner's own side, and t up to 1 means the corner lies
      // on or beyond it. The factor is 1 / t, and the largest one wins.
      if (t > 0.0 && t <= 1.0 + 1e-12) k = std::max(k, length / (t * length));
    }
  }
  return PairF(ax * k / bx, ay * k / by);
}

// The type argument in each of these getters must be the one the constructor created the setting
// with, and the index the one stored for it there.
std::shared_ptr<EffectSetting<ColorValuePair>> BlockBGP::GetBackgroundColorSetting() {
  return GetSetting<ColorValuePair>(colorIndex_);
}
std::shared_ptr<EffectSetting<int>> BlockBGP::GetBackgroundBlurLevelSetting() { return GetSetting<int>(blurIndex_); }
std::shared_ptr<EffectSetting<SettingResource>> BlockBGP::GetBackgroundColorImageSetting() {
  return GetSetting<SettingResource>(imageIndex_);
}
