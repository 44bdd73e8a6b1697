/*
 * Holds one shape of a mask: its settings, its saved form and copies, and its drawing.
 * Construction fills the settings list with the shape's own settings followed by two hidden ones,
 * skip and enable range, and later code finds those two by counting from the end, so that order
 * must hold. Drawing has two routes, each with its own program: Render draws the shape alone into
 * a temporary frame, while DrawMultiplePass draws it as one step over the texture of a previous
 * step. Both read the same settings at the time they are given.
 */
#include "MaskEffect/MaskChildEffect.h"

#include <epoxy/gl.h>

#include <rapidjson/document.h>

#include "Attribute/EffectEnableRangeSetting.h"
#include "Attribute/EffectSettingHelper.h"
#include "Attribute/UniversalInfo.h"
#include "Base/FileOperations.h"
#include "Decoder/VideoFrame.h"
#include "MaskEffect/GLMaskCtrl.h"
#include "MaskEffect/MaskMainEffect.h"
#include "MaskEffect/MaskResource.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/EffectResItemLoader.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "PluginManager/PluginLoad.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/LinearDynamicSetting.h"

namespace {

// The methods below find these two settings by position, not by id.
constexpr const char* kSkipId = "mask-skip-rendering-setting-uuid";
constexpr const char* kRangeId = "mask-visible-range-setting-uuid";

}  // namespace

// The resource is copied into the base, not moved, because MaskResourceIndex reads the parameter
// again afterwards. BuildSettings runs in the body because it needs the resource and fileTime_ in
// place.
MaskChildEffect::MaskChildEffect(std::shared_ptr<EffectResource> resource, Effect* parentEffect,
                                 const TimeKey& duration, bool fileTime, bool elliptical)
    : MaskBlockEffect(resource, parentEffect, false),
      fileTime_(fileTime),
      shapeKind_(MaskResourceIndex(resource)),
      elliptical_(elliptical) {
  BuildSettings(duration);
}

MaskChildEffect::MaskChildEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute,
                                 const TimeKey& duration, bool fileTime, bool elliptical)
    : MaskBlockEffect(resource, parentAttribute, false),
      fileTime_(fileTime),
      shapeKind_(MaskResourceIndex(resource)),
      elliptical_(elliptical) {
  BuildSettings(duration);
}

MaskChildEffect::~MaskChildEffect() = default;

TIME_REFERENCE MaskChildEffect::TimeReference() const {
  return fileTime_ ? REFERENCE_FILE_TIME : REFERENCE_SOURCE_BLOCK_TIME;
}

// A resource that is not a MaskChildRes gives an empty name, so BuildSettings searches for an
// empty name and the program names shrink to their suffix.
std::string MaskChildEffect::MaskName() const {
  auto child = std::dynamic_pointer_cast<MaskChildRes>(resource);
  return child ? child->maskName : std::string();
}

void MaskChildEffect::BuildSettings(const TimeKey& duration) {
  samplerTypes_.assign(4, kSampler2D);
  std::vector<std::shared_ptr<EffectSettingBase>> list;
  auto* item = dynamic_cast<EffectResItem*>(PluginFindItemByName(GetMaskItemRoot(), MaskName()));
  // An unknown shape or a duration of zero yields no shape settings; the list then holds just the
  // two hidden ones.
  if (item != nullptr && duration > TimeKey(0.0)) {
    list = CreateSettingsFromOptions(item->mOptions, this, duration, !fileTime_);
    for (auto& setting : list) setting->SetAffectGLCtrlGraph(true);
  }
  // Skip stays in block time even for a shape in file time, unlike the range below. It is one
  // on/off value, read and written at time 0.
  auto skip = std::make_shared<EffectSetting<bool>>(REFERENCE_SOURCE_BLOCK_TIME, duration, false, nullptr, nullptr,
                                                    nullptr, this);
  skip->SetBaseInfo(kSkipId, "Skip", "");
  skip->SetVisible(false);
  list.push_back(skip);
  auto range = std::make_shared<EffectEnableRangeSetting>(TimeReference(), duration, this);
  range->SetBaseInfo(kRangeId, "EnableRange", "");
  range->SetVisible(false);
  // Range must be pushed last and skip just before it: with three shape settings, skip is at index
  // 3 and range at index 4. Anything appended after them would break IsNotSkipped, SetShown and
  // IsActiveAt.
  list.push_back(range);
  settings = std::move(list);
}

// ---- JSON and copies ----

rapidjson::Value MaskChildEffect::Serialize(rapidjson::Document& doc) {
  rapidjson::Value object = Effect::Serialize(doc);
  if (!object.IsObject()) return object;
  auto& allocator = doc.GetAllocator();
  rapidjson::Value color(rapidjson::kObjectType);
  color.AddMember("r", Color().v0, allocator);
  color.AddMember("g", Color().v1, allocator);
  color.AddMember("b", Color().v2, allocator);
  // AddMember moves the colour into the object and leaves the local value null, so its components
  // have to be added first.
  object.AddMember("child_color", color, allocator);
  if (!GetNameRef().empty()) {
    // Passing the allocator copies the text into the document, which therefore stays valid if the
    // name changes later.
    object.AddMember("effect_name", rapidjson::Value(GetNameRef().c_str(), allocator), allocator);
  }
  return object;
}

void MaskChildEffect::Unserialize(const rapidjson::Value& value) {
  Effect::Unserialize(value);
  if (!value.IsObject()) return;
  auto color = value.FindMember("child_color");
  if (color != value.MemberEnd() && color->value.IsObject()) {
    // Members that are missing or not numbers keep their component.
    ColorF next = Color();
    // With a current colour of (10, 20, 30), a saved {"r": "5", "g": 128} gives (10, 128, 30): the
    // text is ignored and b is absent.
    float* parts[3] = {&next.v0, &next.v1, &next.v2};
    const char* keys[3] = {"r", "g", "b"};
    for (int i = 0; i < 3; ++i) {
      auto member = color->value.FindMember(keys[i]);
      if (member != color->value.MemberEnd() && member->value.IsNumber()) {
        *parts[i] = static_cast<float>(member->value.GetDouble());
      }
    }
    SetColor(next);
  }
  // An empty name is not saved, so loading such an object leaves the present name as it is.
  auto name = value.FindMember("effect_name");
  if (name != value.MemberEnd() && name->value.IsString()) SetName(name->value.GetString());
}

// The constructor first builds a fresh settings list with this shape's duration, then Copy brings
// over the contents. SharedFromThis requires this effect to be held by a shared_ptr already.
std::shared_ptr<Effect> MaskChildEffect::Clone(MediaAttribute* parent) {
  const TimeKey duration = settings.empty() ? TimeKey(0.0) : settings.front()->GetDuration();
  auto copy = std::make_shared<MaskChildEffect>(resource, parent, duration, fileTime_, elliptical_);
  copy->Copy(SharedFromThis());
  return copy;
}

// A source of another class still goes through the base copy, but colour and name then stay. For a
// shape they are taken over before the base copy, whatever that returns.
bool MaskChildEffect::Copy(std::shared_ptr<Effect> source) {
  if (auto shape = std::dynamic_pointer_cast<MaskChildEffect>(source)) {
    SetColor(shape->Color());
    SetName(shape->GetNameRef());
  }
  return Effect::Copy(source);
}

bool MaskChildEffect::ValueCopy(std::shared_ptr<Effect> source, std::shared_ptr<IBlockDuration> sourceDuration) {
  if (auto shape = std::dynamic_pointer_cast<MaskChildEffect>(source)) {
    SetColor(shape->Color());
    SetName(shape->GetNameRef());
  }
  return Effect::ValueCopy(source, sourceDuration);
}

std::string MaskChildEffect::GetGLCtrlName() { return "MaskControl"; }

// Each call makes a new control and keeps no pointer to it, so ownership goes to the caller.
GLCtrlBase* MaskChildEffect::CreateGLCtrl(std::string) { return new GLMaskCtrl(); }

// ---- shape state ----

bool MaskChildEffect::IsNotSkipped() {
  // A list that is too short, or another type in the next-to-last place, counts as not skipped, so
  // the shape is shown.
  if (settings.size() < 2) return true;
  auto skip = std::dynamic_pointer_cast<EffectSetting<bool>>(settings[settings.size() - 2]);
  return skip ? !skip->GetValue(TimeKey(0.0)) : true;
}

void MaskChildEffect::SetShown(bool shown) {
  if (settings.size() < 2) return;
  if (auto skip = std::dynamic_pointer_cast<EffectSetting<bool>>(settings[settings.size() - 2])) {
    skip->SetValue(TimeKey(0.0), !shown);
  }
}

bool MaskChildEffect::IsActiveAt(const TimeKey& time) {
  // Skip and range matter just for a shape inside a MaskMainEffect; under another parent the shape
  // is active at any time. Skip is tested first, so a skipped shape is inactive even within its
  // range.
  if (!std::dynamic_pointer_cast<MaskMainEffect>(GetParentEffect())) return true;
  if (!IsNotSkipped()) return false;
  if (settings.empty()) return true;
  auto range = std::dynamic_pointer_cast<EffectEnableRangeSetting>(settings.back());
  return range ? range->IsEnabledAt(time) : true;
}

// Chooses a starting size, in fractions of the frame, that keeps the shape's proportions on a
// frame that is not square, by shrinking the fraction along the longer side.
void MaskChildEffect::FitSizeToFrame(int width, int height) {
  if (width <= 0 || height <= 0) return;
  float sx = 0.5f;
  float sy = 0.5f;
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  if (shapeKind_ == 4) {
    if (w > h) {
      // For 1920 x 1080 this gives 0.6 * 1080 / 1920 = 0.3375, with sy left at 0.5: 648 by 540
      // pixels.
      sx = 0.6f * h / w;
    } else {
      sy = 0.4f * w / h;
    }
  } else if (shapeKind_ >= 1 && shapeKind_ <= 8) {
    if (w > h) {
      // For 1920 x 1080 this gives 0.28125, so the shape is 540 by 540 pixels. A square frame
      // takes the other branch and keeps 0.5 for both.
      sx = 0.5f * h / w;
    } else {
      sy = 0.5f * w / h;
    }
  } else {
    return;
  }
  // Replaces the first PixSize setting with a new one that starts at the fitted size. The old
  // current value is not carried over, and further PixSize settings are left alone.
  for (auto& slot : settings) {
    auto found = std::dynamic_pointer_cast<EffectSetting<PixSize>>(slot);
    if (!found) continue;
    std::shared_ptr<EffectSetting<PixSize>> replacement;
    // The derived type is tested because the cast above accepts it too; without this branch a
    // linear dynamic setting would turn into a plain one.
    if (std::dynamic_pointer_cast<LinearDynamicSetting<PixSize>>(found)) {
      replacement = std::make_shared<LinearDynamicSetting<PixSize>>(TimeReference(), found->GetDuration(),
                                                                    PixSize(sx, sy), found->MinValue(),
                                                                    found->MaxValue(), found->Precision(), this);
    } else {
      replacement = std::make_shared<EffectSetting<PixSize>>(TimeReference(), found->GetDuration(), PixSize(sx, sy),
                                                             found->MinValue(), found->MaxValue(),
                                                             found->Precision(), this);
    }
    replacement->SetBaseInfo(found->GetId(), found->GetName(), "");
    replacement->SetUniformName(found->GetUniformName());
    replacement->SetVisible(found->IsVisible());
    replacement->SetEffectEnableSetting(found->IsEffectEnableSetting());
    replacement->SetAffectDataOrgnization(found->IsAffectDataOrgnization());
    replacement->SetAffectTimelineBlock(found->IsAffectTimelineBlock());
    replacement->SetAffectGLCtrlGraph(found->IsAffectGLCtrlGraph());
    // The slot is a reference into the list, so the new setting keeps the old index and the two
    // hidden settings stay at the end.
    slot = replacement;
    return;
  }
}

// ---- rendering ----

std::string MaskChildEffect::ProgramName(bool single) const {
  return MaskName() + (single ? "_single_shader" : "_multiple_shader");
}

std::string MaskChildEffect::ShaderFilePath(const std::string& fullPath, bool single) const {
  return FileOperations::GetParentFolder(fullPath) + (single ? "/single_shader/" : "/multiple_shader/") +
         FileOperations::GetFileName(fullPath);
}

bool MaskChildEffect::PrepareProgram(GLPainter* painter, bool single) {
  // One id per variant: a shape drawn alone and then inside its mask needs both programs.
  unsigned int& program = single ? singleProgram_ : multipleProgram_;
  // A compiled program is kept and reused; a result of 0 is not, so the next call tries again.
  if (program != 0) return true;
  if (painter == nullptr || !resource) return false;
  const std::string path = ShaderFilePath(resource->GetFullPath(), single);
  program = CompileShaderEffect(painter, path, samplerTypes_, ProgramName(single));
  return program != 0;
}

std::shared_ptr<VideoFrame> MaskChildEffect::Render(std::shared_ptr<UniversalInfo> info,
                                                    std::vector<std::shared_ptr<MediaFrame>> frames) {
  GLDevice* device = info ? info->device : nullptr;
  if (device == nullptr) return nullptr;
  GetGPUVendor();  // detected on this thread, which holds the context
  GLPainter* painter = device->Painter();
  FrameBufferObject* fbo = painter->FBO();
  std::vector<std::shared_ptr<VideoFrame>> resolved;
  // The source doubles as the fallback: it is returned unchanged when the program cannot be
  // prepared or the target cannot be bound.
  auto source = PassThroughFrame(device, frames, false, &resolved);
  if (!source) return nullptr;
  auto target = device->GetTempFrame(source->Size(), 2);
  const bool hdr = ShaderInputsHaveHDR(std::vector<std::weak_ptr<MediaFrame>>(frames.begin(), frames.end()));
  ShaderInputs inputs;
  inputs.width = static_cast<float>(target->Width());
  inputs.height = static_cast<float>(target->Height());
  FillShaderInputs(inputs, *info);
  const TimeKey time = info->FilterTime(TimeReference());
  if (!PrepareProgram(painter, true)) return source;
  glUseProgram(singleProgram_);
  SetShaderInputUniforms(singleProgram_, inputs);
  SetSettingUniforms(singleProgram_, GetSettings(), time);
  std::vector<std::shared_ptr<MediaFrame>> inputsFrames(resolved.begin(), resolved.end());
  // Gives the shader at least one texture when no frame was resolved.
  if (inputsFrames.empty()) inputsFrames.push_back(source);
  BindShaderTextures(singleProgram_, inputsFrames, 0);
  SetIsHDRUniform(singleProgram_, hdr);
  if (!fbo->Bind(target)) {
    glUseProgram(0);
    return source;
  }
  glBindVertexArray(painter->VAO());
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glBindVertexArray(0);
  glUseProgram(0);
  fbo->Unbind(true);
  return target;
}

// Expects PrepareProgram(painter, false) to have succeeded and the destination framebuffer to be
// bound, since it does neither itself.
bool MaskChildEffect::DrawMultiplePass(GLPainter* painter, const TimeKey& time, const ShaderInputs& inputs,
                                       Texture2D* previous, const std::vector<std::shared_ptr<MediaFrame>>& frames,
                                       bool hdr, bool first) {
  glUseProgram(multipleProgram_);
  SetShaderInputUniforms(multipleProgram_, inputs);
  SetSettingUniforms(multipleProgram_, GetSettings(), time);
  BindShaderTexture(multipleProgram_, previous, 0);
  // Frames start at unit 1 because unit 0 holds the previous step's texture.
  BindShaderTextures(multipleProgram_, frames, 1);
  SetUniformBool(multipleProgram_, "IsFirstTime", first);
  SetIsHDRUniform(multipleProgram_, hdr);
  glBindVertexArray(painter->VAO());
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glBindVertexArray(0);
  glUseProgram(0);
  return true;
}
