/*
 * Turns a plug-in item's options into effect settings and gives derived effects the shared steps
 * for drawing a shader into a temporary frame. The constructor finds the item by effect name,
 * records its texture inputs and adds its settings in option order. GetEffectArea later relies on
 * that order, because it looks for the four area insets at the very end of the list. For a draw, a
 * derived class takes a frame from NewTarget, makes its program current, sets the uniforms and
 * then calls DrawShaderQuad.
 */
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/VideoEffectHandle.h"

#include <epoxy/gl.h>

#include "Attribute/EffectSettingHelper.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/Texture2D.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "PluginManager/PluginLoad.h"
#include "PluginManager/PluginResItem.h"
#include "VideoBlockBaseEffect/SinglePassDraw.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/BuildInVideoEffectState.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/ShaderVideoEffectResource.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/EffectSettingUniversalTypes.h"
#include "plugin_base/LinearDynamicSetting.h"

namespace {

// Both arrays share the index order left, right, top, bottom, which GetEffectArea also uses for
// its edges. Reordering one alone would mislabel the insets or swap edges.
const char* const kAreaIds[4] = {"effect.area.lft", "effect.area.rit", "effect.area.top", "effect.area.btm"};
const char* const kAreaTitles[4] = {"Left", "Right", "Top", "Bottom"};

}  // namespace

VideoEffectHandle::VideoEffectHandle(std::shared_ptr<ShaderVideoEffectResource> resource, MediaAttribute* owner,
                                     bool createSettings)
    : VideoEffect(resource, owner) {
  // Clones pass false and get their settings from TakeSettingClones instead. A null resource or an
  // unknown effect name also leaves the effect without settings rather than failing.
  if (!createSettings || !resource) return;
  PluginItemRoot* tree = BuiltinEffectItemTree();
  auto* item = dynamic_cast<PluginResItem*>(PluginFindItemByName(tree, resource->EffectName()));
  if (item == nullptr) return;
  samplerTypes_ = GetSamplerTypesFromOptions(item->mOptions);
  const TimeKey duration = resource->GetDefaultDuration();
  std::vector<std::shared_ptr<EffectSettingBase>> made = CreateSettingsFromOptions(item->mOptions, this, duration);
  // Only the last setting is tested, and both its type and its uniform name must match; a
  // rectangle elsewhere in the options stays an ordinary setting.
  if (!made.empty() && made.back()->GetValueType() == SETTING_VALUE_PIXRECT &&
      made.back()->GetUniformName() == "vEffectArea") {
    // Read before pop_back, which drops the vector's hold on the rectangle setting.
    const TimeKey areaDuration = made.back()->GetDuration();
    made.pop_back();
    for (int i = 0; i < 4; ++i) {
      auto inset = std::make_shared<LinearDynamicSetting<ValueKey>>(REFERENCE_SOURCE_BLOCK_TIME, areaDuration,
                                                                    ValueKey(0.0), ValueKey(0.0), ValueKey(1.0),
                                                                    ValueKey(0.01), this);
      inset->SetBaseInfo(kAreaIds[i], PluginTranslate(tree, kAreaTitles[i]), "");
      made.push_back(inset);
    }
  }
  for (auto& setting : made) AddSetting(setting);
}

VideoEffectHandle::~VideoEffectHandle() = default;

std::shared_ptr<ShaderVideoEffectResource> VideoEffectHandle::ShaderResource() const {
  return std::dynamic_pointer_cast<ShaderVideoEffectResource>(GetResource());
}

std::array<float, 4> VideoEffectHandle::GetEffectArea(const TimeKey& time) {
  std::vector<std::shared_ptr<EffectSettingBase>> list = GetSettings();
  if (list.size() >= 4) {
    float edges[4] = {0, 0, 0, 0};
    bool all = true;
    for (size_t i = 0; i < 4 && all; ++i) {
      // Counts from the end: with 7 settings the insets are expected at indexes 3 to 6. One wrong
      // type or id ends the loop and the whole frame is returned.
      auto setting = std::dynamic_pointer_cast<EffectSetting<ValueKey>>(list[list.size() - 4 + i]);
      all = setting && setting->GetId() == kAreaIds[i];
      if (all) edges[i] = static_cast<float>(setting->GetValue(time).Value());
    }
    if (all) {
      const float l = edges[0], r = edges[1], t = edges[2], b = edges[3];
      // Insets of 0.1 left, 0.2 right, 0.3 top and 0.2 bottom give (0.1, 0.2, 0.7, 0.5). Where
      // opposite insets cross, as with 0.6 and 0.6, the negative extent becomes 0.
      const float width = (1.0f - r) - l, height = (1.0f - t) - b;
      return {l, b, width > 0.0f ? width : 0.0f, height > 0.0f ? height : 0.0f};
    }
  }
  return {0.0f, 0.0f, 1.0f, 1.0f};
}

// The caller must have made its program current. Both exits leave no program in use, so a caller
// need not clean up after a failure.
bool VideoEffectHandle::DrawShaderQuad(GLPainter& painter, FrameBufferObject& fbo, VideoFrame& target) {
  if (!fbo.AttachAndClear(target.Texture())) {
    glUseProgram(0);
    return false;
  }
  DrawPainterQuad(painter);
  glUseProgram(0);
  fbo.Unbind(true);
  return true;
}

std::shared_ptr<VideoFrame> VideoEffectHandle::NewTarget(GLDevice* device, const PairF& size, int pixelFormat) {
  if (device == nullptr) return nullptr;
  std::shared_ptr<VideoFrame> target = device->GetTempFrame(size, pixelFormat);
  if (!target || !target->HasTexture()) return nullptr;
  // The casts drop fractions, so a width of 1920.7 makes a canvas 1920 wide.
  if (!target->Texture()->CreateCanvas(static_cast<int>(size.x.Value()), static_cast<int>(size.y.Value()), 0)) return nullptr;
  return target;
}

// Clearing first keeps the clones at the same indexes as in source, which lookups by position
// depend on. The program isn't shared: program_ is left alone and the clone compiles its own, for
// which it needs the same samplerTypes_.
void VideoEffectHandle::TakeSettingClones(VideoEffectHandle& source) {
  settings.clear();
  for (auto& clone : CloneSettings(source.GetSettings(), this)) AddSetting(clone);
  samplerTypes_ = source.samplerTypes_;
}
