#pragma once
// The part of the shader-effect runtime the mask shapes draw with: a shape body file made into a
// complete fragment program (uniform declarations, the HDR colour prelude, one sampler and
// accessor per input, the mainImage wrapper), the fixed vertex shader, and the per-draw inputs,
// setting uniforms and textures. Kept in its own namespace so that it can give way to the shared
// shader runtime without clashing with it.
//
// Threads: every function that touches GL runs on the thread with the device's context current.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Base/TimeKey.h"

class EffectSettingBase;
class GLPainter;
class MediaFrame;
class Texture2D;
class UniversalInfo;

namespace maskshader {

enum SamplerType : int32_t { kSampler1D = 0, kSampler2D = 1, kSampler2DRect = 2, kSamplerNone = 3 };

// Built-in inputs of one draw; a width or height of 0 or less is taken from the frame information.
struct ShaderInputs {
  float width = 0.0f;
  float height = 0.0f;
  float progress = 0.0f;
  float time = 0.0f;       // seconds
  float timeDelta = 0.0f;  // seconds a frame
  float duration = 0.0f;   // seconds
  int32_t frame = 0;
  float frameRate = 0.0f;
};

// Bodies above this size are refused (the default body is used): shader text comes from files
// we do not control.
inline constexpr size_t kMaxShaderBodyBytes = 256 * 1024;

const char* GetShaderVertexSource();
// Copies its first input unchanged.
const char* GetDefaultShaderBody();
std::string BuildShaderFragmentSource(const std::string& body, const std::vector<SamplerType>& samplers);
// The complete fragment source for the body in path; the default body when the file cannot be
// read or is larger than kMaxShaderBodyBytes (logged).
std::string ReadShaderFile(const std::string& path, const std::vector<SamplerType>& samplers);
// The painter's program of that name, compiled from path on first request; 0 when it cannot be
// built (the painter remembers the failure, so it is not retried every frame).
unsigned int CompileShaderEffect(GLPainter* painter, const std::string& path, const std::vector<SamplerType>& samplers,
                                 const std::string& programName);

// Time fields from the frame information; a frame rate or duration of 0 gives 0, never inf/NaN.
void FillShaderInputs(ShaderInputs& inputs, const UniversalInfo& info, const TimeKey& effectTime,
                      const TimeKey& effectDuration);
void SetShaderInputUniforms(unsigned int program, const ShaderInputs& inputs);
void SetSettingUniforms(unsigned int program, const std::vector<std::shared_ptr<EffectSettingBase>>& settings,
                        const TimeKey& time);
void SetUniformBool(unsigned int program, const char* name, bool value);
void SetIsHDRUniform(unsigned int program, bool hdr);
// Binds the texture (none: texture 0) to the unit and points sampler iTextureNN (NN = unit + 1) at it.
void BindShaderTexture(unsigned int program, Texture2D* texture, int unit);
void BindShaderTextures(unsigned int program, const std::vector<std::shared_ptr<MediaFrame>>& frames, int firstUnit);
bool ShaderInputsHaveHDR(const std::vector<std::shared_ptr<MediaFrame>>& frames);

}  // namespace maskshader
