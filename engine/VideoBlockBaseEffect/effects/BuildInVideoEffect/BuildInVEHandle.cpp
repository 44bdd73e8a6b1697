/*
 * Runs one shader over the effect's input, or without input as a generator, and draws the result
 * into a new target. Render builds the program on first use through PrepareShaderProgram, then
 * sets textures, inputs, setting values and the effect area before it draws the quad. The mode
 * decides whether an input is needed and travels with Clone, Copy and ValueCopy; a clone starts
 * with its build flag unset.
 */
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/BuildInVEHandle.h"

#include <epoxy/gl.h>

#include "Attribute/UniversalInfo.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/ImagePixelFormat.h"
#include "OpenGL/Texture2D.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/ShaderVideoEffectResource.h"

BuildInVEHandle::BuildInVEHandle(std::shared_ptr<ShaderVideoEffectResource> resource, MediaAttribute* owner,
                                 bool createSettings)
    : VideoEffectHandle(std::move(resource), owner, createSettings) {
  // Slot 0 is for the effect's own input, which Render binds at index 0; samplers already in the
  // list move up by one, in step with the other textures bound from 1.
  samplerTypes_.insert(samplerTypes_.begin(), kSampler2D);
}

BuildInVEHandle::~BuildInVEHandle() = default;

std::shared_ptr<Effect> BuildInVEHandle::Clone(MediaAttribute* owner) {
  // Passes false so that the constructor makes no settings of its own; TakeSettingClones supplies
  // them from this effect.
  auto clone = std::make_shared<BuildInVEHandle>(ShaderResource(), owner, false);
  clone->SetVisible(IsVisible());
  clone->SetTitle(GetTitle());
  clone->TakeSettingClones(*this);
  clone->mode_ = mode_;
  return clone;
}

bool BuildInVEHandle::Copy(std::shared_ptr<Effect> source) {
  const bool result = VideoEffectHandle::Copy(source);
  // The mode is taken even when the base copy reports false; a source of another type leaves it
  // unchanged.
  if (auto other = std::dynamic_pointer_cast<BuildInVEHandle>(source)) mode_ = other->mode_;
  return result;
}

bool BuildInVEHandle::ValueCopy(std::shared_ptr<Effect> source, std::shared_ptr<IBlockDuration> sourceDuration) {
  const bool result = VideoEffectHandle::ValueCopy(source, sourceDuration);
  if (auto other = std::dynamic_pointer_cast<BuildInVEHandle>(source)) mode_ = other->mode_;
  return result;
}

bool BuildInVEHandle::PrepareShaderProgram(GLPainter* painter) {
  if (program_ == 0 && !buildTried_) {
    auto resource = ShaderResource();
    if (resource) program_ = CompileShaderEffect(painter, resource->GetFullPath(), samplerTypes_, resource->EffectName());
    // A body that did not build will not build on the next frame either.
    buildTried_ = true;
  }
  return program_ != 0;
}

std::shared_ptr<VideoFrame> BuildInVEHandle::Render(std::shared_ptr<UniversalInfo> info,
                                                    std::vector<std::shared_ptr<MediaFrame>> frames) {
  if (mode_ != 1 && mode_ != 2) return nullptr;
  GLDevice* device = info ? info->device : nullptr;
  if (device == nullptr) return nullptr;
  GetGPUVendor();
  const bool generator = mode_ == 2;
  GLPainter* painter = device->Painter();
  std::shared_ptr<VideoFrame> source;
  if (!generator) {
    source = PassThroughFrame(device, frames, false, nullptr);
    if (!source) return nullptr;
  }
  // For a generator, source is still null here, so this and the later fallbacks give no frame,
  // while a filter returns its input.
  if (painter == nullptr || painter->FBO() == nullptr || !PrepareShaderProgram(painter)) return source;
  const bool hdr = Texture2D::IsDefaultCanvasHDR();
  const TimeKey time = info->FilterTime(REFERENCE_SOURCE_BLOCK_TIME);
  // Made before any binding: creating its texture binds it on the active unit.
  std::shared_ptr<VideoFrame> target =
      NewTarget(device, info->CanvasSize(), hdr ? PIXEL_FORMAT_RGBA_HALF : PIXEL_FORMAT_RGBA);
  if (!target) return source;

  // glUniform calls write to the program in use, so this has to come before the uniforms are set.
  glUseProgram(program_);
  ShaderInputs inputs;
  FillShaderInputs(inputs, *info);
  BindShaderTexture(program_, source ? source->Texture() : nullptr, 0);
  SetShaderInputUniforms(program_, inputs);
  SetSettingUniforms(program_, GetSettings(), time);
  SetIsHDRUniform(program_, hdr);
  BindShaderTexturesFrom(program_, frames, 1, 1);
  const GLint area = glGetUniformLocation(program_, "vEffectArea");
  // A location of -1 means the program has no active uniform of that name, so the area is not
  // worked out.
  if (area >= 0) {
    const std::array<float, 4> rect = GetEffectArea(time);
    glUniform4f(area, rect[0], rect[1], rect[2], rect[3]);
  }
  if (!DrawShaderQuad(*painter, *painter->FBO(), *target)) {
    glUseProgram(0);
    return source;
  }
  return target;
}
