/*
 * Draws two input frames into one temporary frame, either divided at a vertical line or with one
 * of them shown whole. Render first turns the inputs into texture frames, then binds a target
 * taken from the device, reads the settings and draws with the device's shared painter. Until the
 * target is bound, each early return hands back the converted first frame; after that, the
 * framebuffer has to be unbound on each way out. The remaining code builds the resource and the
 * plug-in object through which a host obtains the effect.
 */
#include "OpenGL/GLController/SplitEffect.h"

#include <epoxy/gl.h>

#include <utility>

#include "Attribute/UniversalInfo.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLController/GLSplitCtrl.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GLPainter/GLProgramScope.h"
#include "OpenGL/Texture2D.h"
#include "plugin_base/EffectSetting.h"

namespace {

// Texture selector of the main picture's name (0 while the texture holds nothing).
constexpr int kMainPicture = 4;

// Both textures are sampled before the choice, because a lookup with implicit derivatives inside a
// branch that differs between pixels is undefined. The comparison runs at pixel centres: with
// iSplitX 0.25 and texuv.x going from 0 to 1 over 1920 columns, column 479 (479.5 / 1920 = 0.2497)
// shows the first picture and column 480 (0.2503) the second. At 0 the second fills the frame, at
// 1 the first.
const char* const kFragmentSplitSource =
    "#version 330\n"
    "in vec2 texuv;\n"
    "uniform sampler2D iTexFst;\n"
    "uniform sampler2D iTexSec;\n"
    "uniform float iSplitX;\n"
    "out vec4 out_color;\n"
    "void main() {\n"
    "  vec4 first = texture(iTexFst, texuv);\n"
    "  vec4 second = texture(iTexSec, texuv);\n"
    "  out_color = texuv.x >= iSplitX ? second : first;\n"
    "}\n";

// Puts the value into a shared immutable object, the form in which the setting's constructor takes
// these arguments; the switch and the mode pass null in the same places.
template <typename T>
std::shared_ptr<const T> SplitBound(T value) {
  return std::make_shared<const T>(value);
}

}  // namespace

SplitResource::SplitResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("Split");
  SetTitle("Split");
  SetDuration(TimeKey(0.0));
  SetPath("");
  SetRelativePath("");
}

SplitResource::~SplitResource() = default;

std::shared_ptr<Effect> SplitResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  return std::make_shared<SplitEffect>(std::static_pointer_cast<SplitResource>(shared_from_this()));
}

// The settings hold a raw pointer to this effect. The index that AddSetting returns is the key the
// getters use later, so each one must be stored from its own call; the cast to uint8_t keeps it
// intact only up to 255.
SplitEffect::SplitEffect(std::shared_ptr<SplitResource> resource)
    : VideoEffect(std::move(resource), static_cast<MediaAttribute*>(nullptr)) {
  const auto reference = REFERENCE_SOURCE_BLOCK_TIME;
  const TimeKey duration(5000.0);
  auto enable = std::make_shared<EffectSetting<bool>>(reference, duration, true, nullptr, nullptr, nullptr, this);
  enableIndex_ = static_cast<uint8_t>(AddSetting(enable));
  enable->SetBaseInfo("SplitEffectEnable", "", "");
  enable->SetVisible(false);
  enable->SetEffectEnableSetting(true);

  auto mode = std::make_shared<EffectSetting<int>>(reference, duration, 0, nullptr, nullptr, nullptr, this);
  modeIndex_ = static_cast<uint8_t>(AddSetting(mode));
  mode->SetBaseInfo("SplitEffectMode", "", "");
  mode->SetVisible(false);

  auto splitX = std::make_shared<EffectSetting<ValueKey>>(reference, duration, ValueKey(0.5), SplitBound(ValueKey(0.0)),
                                                          SplitBound(ValueKey(1.0)), SplitBound(ValueKey(0.0001)), this);
  splitXIndex_ = static_cast<uint8_t>(AddSetting(splitX));
  splitX->SetBaseInfo("SplitEffectSplitX", "", "");
  splitX->SetVisible(false);
}

SplitEffect::~SplitEffect() = default;

std::shared_ptr<EffectSetting<bool>> SplitEffect::GetEnableSetting() { return GetSetting<bool>(enableIndex_); }
std::shared_ptr<EffectSetting<int>> SplitEffect::GetModeSetting() { return GetSetting<int>(modeIndex_); }
std::shared_ptr<EffectSetting<ValueKey>> SplitEffect::GetSplitXSetting() {
  return GetSetting<ValueKey>(splitXIndex_);
}

// The copy shares this effect's resource and takes its state through Copy. shared_from_this
// requires that this effect is already held by a shared pointer.
std::shared_ptr<Effect> SplitEffect::Clone(MediaAttribute*) {
  auto clone = std::make_shared<SplitEffect>(std::static_pointer_cast<SplitResource>(GetResource()));
  clone->Copy(shared_from_this());
  return clone;
}

std::string SplitEffect::GetGLCtrlName() { return "SplitCtrl"; }

GLCtrlBase* SplitEffect::CreateGLCtrl(std::string) { return new GLSplitCtrl(); }

std::shared_ptr<VideoFrame> SplitEffect::Render(std::shared_ptr<UniversalInfo> info,
                                                std::vector<std::shared_ptr<MediaFrame>> frames) {
  GLDevice* device = info ? info->device : nullptr;
  std::vector<std::shared_ptr<VideoFrame>> converted;
  std::shared_ptr<VideoFrame> first = PassThroughFrame(device, frames, false, &converted);
  // Exactly two converted frames are needed: with one or three the first is passed on and no
  // target is requested.
  if (converted.size() != 2) return first;
  std::shared_ptr<VideoFrame> second = converted.back();
  if (!first || !second || !first->Texture() || !second->Texture() || !device) return first;
  GLPainter* painter = device->Painter();
  FrameBufferObject* fbo = painter ? painter->FBO() : nullptr;
  if (!fbo) return first;
  // The target follows the second frame: a 1280x720 first and a 1920x1080 second give a 1920x1080
  // result. Both are sampled at the same relative position, so their sizes may differ.
  std::shared_ptr<VideoFrame> target = device->GetTempFrame(second->Size(), second->Texture()->PixelFormat());
  if (!target || !fbo->Bind(target)) return first;

  int mode = kSplitSecond;
  const bool enabled = GetEnableSetting()->GetValue(kTimeZero);
  if (enabled) mode = GetModeSetting()->GetValue(kTimeZero);
  if (!enabled || mode != kSplitCompare) {
    const std::shared_ptr<VideoFrame>& chosen =
        GetModeSetting()->GetValue(kTimeZero) == kSplitFirst ? first : second;
    // No mirroring and no turn: the chosen picture is drawn upright as it is.
    painter->RenderTransform(chosen->Texture(), false, false, 0);
    fbo->Unbind(true);
    return target;
  }

  const GLuint program = painter->GetProgram("SplitEffect", "vsrc_tex", GLPainter::kVertexTexSource, "fsrc_split",
                                             kFragmentSplitSource);
  // The target is already bound here, so it must be released before falling back to the first
  // frame.
  if (program == 0) {
    fbo->Unbind(true);
    return first;
  }
  {
    // glUniform calls act on the program in use, so the scope has to be opened before them; its
    // block closes before the framebuffer is unbound.
    GLProgramScope scope(program);
    glUniform1f(glGetUniformLocation(program, "iSplitX"), GetSplitXSetting()->GetValue(kTimeZero).ToFloat());
    // A sampler uniform holds a texture unit number, not a texture name: 0 and 1 here must match
    // the units activated below.
    glUniform1i(glGetUniformLocation(program, "iTexFst"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, first->Texture()->TextureId(kMainPicture));
    glUniform1i(glGetUniformLocation(program, "iTexSec"), 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, second->Texture()->TextureId(kMainPicture));
    glBindVertexArray(painter->VAO());
    // Four vertices as a fan make the two triangles of one rectangle.
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glBindVertexArray(0);
    // Unit 1 is still active, so it is cleared first; ending on unit 0 leaves that one active for
    // later code that binds without selecting a unit.
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  fbo->Unbind(true);
  return target;
}

std::shared_ptr<Resource> CreateSplitResource() { return std::make_shared<SplitResource>(); }

void* CreateSplitPlugin(const PluginObjectParams*) {
  // The cast to IEffectPlugin* comes before the conversion to void*, since a void* can only be
  // turned back into the exact pointer type it was made from.
  return static_cast<IEffectPlugin*>(new VideoBlockBaseEffectPlugin(&CreateSplitResource));
}

void RegisterSplitPlugin(const PluginPlatformServices* services, PluginDestroyFunction destroy) {
  RegisterBlockEffectPlugin(services, "Split", &CreateSplitPlugin, destroy);
}
