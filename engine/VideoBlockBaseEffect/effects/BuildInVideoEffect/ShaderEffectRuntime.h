#pragma once
// The runtime of shader-file effects: a GLSL body written as mainImage(out vec4 fragColor, in
// vec2 fragCoord) is wrapped in a fixed prelude (math constants, input uniforms, a GPU-vendor
// define, colour and noise libraries), one sampler and accessor textureNN(uv) per input, and a
// main() that calls it; paired with one fixed vertex shader (iTexCoord from attribute 1).
//
// Inputs: input i (from 0) is sampler "iTexture" + two digits of i + 1 at texture unit i; at most
// kMaxShaderInputs. Uniforms a program lacks are skipped without a message.
//
// Bodies are untrusted text: longer than kMaxShaderBodyBytes, or in the scrambled "DFS" form we
// cannot read, they are refused (logged) and the caller gets no program, so the effect passes
// its input through.
//
// Threads: everything touching GL runs on the render thread with the context current.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class EffectSettingBase;
class GLPainter;
class MediaFrame;
class PluginOptions;
class Texture2D;
class TimeKey;
class UniversalInfo;

enum SamplerType : int32_t {
  kSampler1D = 0,
  kSampler2D = 1,
  kSampler2DRect = 2,
  kSamplerNone = 3,
};

constexpr int kMaxShaderInputs = 10;
constexpr size_t kMaxShaderBodyBytes = 256 * 1024;

// The built-in values of one draw. Times in seconds.
struct ShaderInputs {
  float width = 0.0f;   // 0 or less: the info's canvas width
  float height = 0.0f;  // likewise
  float progress = 0.0f;
  float time = 0.0f;
  float timeDelta = 0.0f;
  float duration = 0.0f;
  int32_t frame = 0;
  float frameRate = 0.0f;
};

// 1 NVIDIA, 2 AMD, 3 Intel, 5 Google (ANGLE), 6 other; detected once, on first call.
int GetGPUVendor();
// The kind GL_VENDOR names: "intel", "nvidia", "amd", "google" searched in that order, ignoring case.
int DetectGPUVendor();
int GPUVendorFromText(const std::string& vendor);
// The preprocessor line for a vendor kind; empty for 0, 6, 7 and anything outside 0..7.
const char* GPUVendorDefine(int vendor);

const char* GetShaderVertexSource();
// The body that copies input 1 unchanged.
const char* GetDefaultShaderBody();
std::string BuildTextureAccessors(const std::vector<SamplerType>& samplers);
// The complete fragment source; the body is copied unchanged.
std::string BuildShaderFragmentSource(const char* body, size_t length, const std::vector<SamplerType>& samplers);
// The fragment source for the body in the file; the default body when the file cannot be opened.
// Empty (refused, logged) when the body is longer than kMaxShaderBodyBytes or scrambled.
std::string ReadShaderFile(const std::string& path, const std::vector<SamplerType>& samplers);

// The painter's program of that name, built from the file on first request (the painter keeps
// the result, 0 included); 0 when it cannot be built.
unsigned int CompileShaderEffect(GLPainter* painter, const std::string& path, const std::vector<SamplerType>& samplers,
                                 const std::string& programName);
// Compiles and links the two sources; 0 on failure with the driver's messages in log (when
// given). Leaves no GL error behind.
unsigned int CompileShaderProgram(const char* vertexSource, const char* fragmentSource, std::string* log);

// Completes inputs from the info: canvas size where unset, effect time and duration (times[3]
// and times[4], ms), frame rate (rate). A frame rate or duration of 0 (or not finite) gives 0
// for what would divide by it.
void FillShaderInputs(ShaderInputs& inputs, const UniversalInfo& info);
void SetShaderInputUniforms(unsigned int program, const ShaderInputs& inputs);

// Binds a texture name (0: none) to the unit when the program samples that unit; sets the unit's
// iChannelResolution element for a real texture.
void BindShaderTextureUnit(unsigned int program, unsigned int texture, unsigned int target, int width, int height,
                           int unit);
void BindShaderTexture(unsigned int program, Texture2D* texture, int unit);
void BindShaderFrameTexture(unsigned int program, const std::weak_ptr<MediaFrame>& frame, int unit);
void BindShaderTextures(unsigned int program, const std::vector<std::shared_ptr<MediaFrame>>& frames, int firstUnit);
void BindShaderTexturesFrom(unsigned int program, const std::vector<std::shared_ptr<MediaFrame>>& frames,
                            size_t start, int firstUnit);

void SetSettingUniform(unsigned int program, const std::shared_ptr<EffectSettingBase>& setting, const TimeKey& time);
void SetSettingUniforms(unsigned int program, const std::vector<std::shared_ptr<EffectSettingBase>>& settings,
                        const TimeKey& time);
void SetSettingUniformsInRange(unsigned int program, const std::vector<std::shared_ptr<EffectSettingBase>>& settings,
                               size_t first, size_t count, const TimeKey& time);
void SetUniformBool(unsigned int program, const char* name, bool value);
void SetIsHDRUniform(unsigned int program, bool hdr);
bool ShaderInputsHaveHDR(const std::vector<std::weak_ptr<MediaFrame>>& frames);
// "farray", "iarray" and "audio" options give sampler1D inputs, "picture" ones sampler2D.
std::vector<SamplerType> GetSamplerTypesFromOptions(const std::vector<PluginOptions*>& options);
