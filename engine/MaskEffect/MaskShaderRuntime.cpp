/*
 * Turns a shape's shader body into a GL program and feeds that program for one draw.
 * CompileShaderEffect asks the painter for the program by name and, on a miss, has ReadShaderFile
 * load the body and BuildShaderFragmentSource wrap it. A draw then fills a ShaderInputs with
 * FillShaderInputs and hands it, the settings and the input textures to the uniform and bind
 * functions. glUniform calls act on the program in use, so the program must be made current before
 * any of those. Uniforms the program lacks are skipped, so a body may use as few inputs as it
 * likes.
 */
#include "MaskEffect/MaskShaderRuntime.h"

#include <epoxy/gl.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Attribute/UniversalInfo.h"
#include "Base/LogSink.h"
#include "Decoder/MediaFrame.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/Texture2D.h"
#include "VideoBlockBaseEffect/VideoBlockShaderSources.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/EffectSettingUniversalTypes.h"

namespace maskshader {

namespace {

// iTexCoord must keep the same name and type in kMainWrapper, or the two stages do not link.
constexpr const char* kVertexSource =
    "#version 330\nlayout (location = 0) in vec4 vertexIn;\nlayout (location = 1) in vec2 textureIn;\n"
    "out vec2 iTexCoord;\n\nvoid main(void)\n{\n   gl_Position = vertexIn;\n   iTexCoord = textureIn;\n}";

// texture01 is the accessor generated for the first sampler, so this body needs a sampler list
// that is not empty.
constexpr const char* kDefaultBody =
    "\nvoid mainImage( out vec4 fragColor, in vec2 fragCoord )\n{\n    fragColor = texture01(iTexCoord);\n}\n";

// GLSL wants #version ahead of every other statement, so this text comes first and a body must not
// bring its own. The size 8 of iChannelResolution is matched by the unit test in
// BindShaderTexture.
constexpr const char* kInputUniforms =
    "#version 330\n"
    "uniform vec2 iResolution;\nuniform float iProgress;\nuniform float iTime;\nuniform float iTimeDelta;\n"
    "uniform float iTimeDur;\nuniform int iFrame;\nuniform float iFrameRate;\nuniform float iChannelTime[8];\n"
    "uniform vec3 iChannelResolution[8];\nuniform vec4 iDate;\nuniform float iSampleRate;\nuniform vec4 iMouse;\n"
    "const float M_PI = 3.14159265358979323846264338327950288;\n";

// mainImage is declared ahead of main so that the body, appended last, can define it.
constexpr const char* kMainWrapper =
    "\n\nin  vec2 iTexCoord;\nout vec4 dx_outcolor;\n\nvoid mainImage( out vec4 fragColor, in vec2 fragCoord );\n"
    "void main()\n{\n    mainImage(dx_outcolor, gl_FragCoord.xy);\n}\n";

const char* SamplerName(SamplerType type) {
  switch (type) {
    case kSampler1D: return "sampler1D";
    case kSampler2D: return "sampler2D";
    case kSampler2DRect: return "sampler2DRect";
    default: return "";
  }
}

std::string TwoFigures(size_t n) {
  char text[8];
  std::snprintf(text, sizeof(text), "%02zu", n);
  return text;
}

// -1 stands for a missing program as well as for a uniform the linker dropped as unused; the
// callers skip both.
GLint Location(unsigned int program, const char* name) {
  return program == 0 ? -1 : glGetUniformLocation(program, name);
}

}  // namespace

const char* GetShaderVertexSource() { return kVertexSource; }
const char* GetDefaultShaderBody() { return kDefaultBody; }

std::string BuildShaderFragmentSource(const std::string& body, const std::vector<SamplerType>& samplers) {
  std::string source = kInputUniforms;
  source += kHDRPreludeSource;
  source += "\n\n";
  for (size_t i = 0; i < samplers.size(); ++i) {
    // Numbering starts at 1: the first sampler gives iTexture01 and texture01(uv), the tenth
    // iTexture10.
    const std::string n = TwoFigures(i + 1);
    // texture() takes a single float as the coordinate of a sampler1D.
    const char* coordinate = samplers[i] == kSampler1D ? "uv.x" : "uv";
    source += "\nuniform " + std::string(SamplerName(samplers[i])) + " iTexture" + n + ";\nvec4 texture" + n +
              "(vec2 uv)\n{\n    return texture(iTexture" + n + ", " + coordinate + ");\n}\n";
  }
  source += kMainWrapper;
  source += body;
  return source;
}

std::string ReadShaderFile(const std::string& path, const std::vector<SamplerType>& samplers) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return BuildShaderFragmentSource(kDefaultBody, samplers);
  std::string body((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A body of exactly 262144 bytes still passes.
  if (body.size() > kMaxShaderBodyBytes) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "shader body too large (%zu bytes): %s", body.size(), path.c_str());
    return BuildShaderFragmentSource(kDefaultBody, samplers);
  }
  // The mark sits in bytes 2 to 4. The size is tested first because compare throws when its start
  // lies past the end.
  if (body.size() > 5 && body.compare(2, 3, "DFS") == 0) {
    // The scrambled form's substitution table does not ship: refuse it rather than compile noise.
    LogPrint(LOG_ERR, __FILE__, __LINE__, "scrambled shader files are not supported: %s", path.c_str());
    return BuildShaderFragmentSource(kDefaultBody, samplers);
  }
  return BuildShaderFragmentSource(body, samplers);
}

unsigned int CompileShaderEffect(GLPainter* painter, const std::string& path, const std::vector<SamplerType>& samplers,
                                 const std::string& programName) {
  if (painter == nullptr) return 0;
  // A known name is returned without comparing path or samplers, so two different shaders must not
  // share a programName. The early return also spares later draws the file read.
  if (unsigned int known = painter->GetProgram(programName, nullptr, nullptr, nullptr, nullptr)) return known;
  const std::string fragment = ReadShaderFile(path, samplers);
  const std::string vertexKey = programName + "__vert";
  const std::string fragmentKey = programName + "__frag";
  return painter->GetProgram(programName, vertexKey.c_str(), kVertexSource, fragmentKey.c_str(), fragment.c_str());
}

void FillShaderInputs(ShaderInputs& inputs, const UniversalInfo& info, const TimeKey& effectTime,
                      const TimeKey& effectDuration) {
  // A size filled in here stays in the struct: reusing it for a canvas of another size needs width
  // and height set back to 0.
  if (inputs.width <= 0.0f) inputs.width = static_cast<float>(info.canvasWidth);
  if (inputs.height <= 0.0f) inputs.height = static_cast<float>(info.canvasHeight);
  inputs.time = static_cast<float>(effectTime.Value() / 1000.0);
  inputs.duration = static_cast<float>(effectDuration.Value() / 1000.0);
  // With 500 ms of 2000 ms at 25 frames a second: time 0.5, timeDelta 0.04, frame ceil(12.5) = 13,
  // progress 0.25. frame and progress are worked out from the fields set before them, so the order
  // matters; progress is not clamped.
  const double rate = info.rate.Value();
  inputs.frameRate = static_cast<float>(rate);
  inputs.timeDelta = rate > 0.0 ? static_cast<float>(1.0 / rate) : 0.0f;
  inputs.frame = inputs.timeDelta > 0.0f ? static_cast<int32_t>(std::ceil(inputs.time / inputs.timeDelta)) : 0;
  inputs.progress = inputs.duration > 0.0f ? inputs.time / inputs.duration : 0.0f;
}

void SetShaderInputUniforms(unsigned int program, const ShaderInputs& inputs) {
  auto set1f = [program](const char* name, float v) {
    if (GLint at = Location(program, name); at >= 0) glUniform1f(at, v);
  };
  if (GLint at = Location(program, "iResolution"); at >= 0) glUniform2f(at, inputs.width, inputs.height);
  set1f("iProgress", inputs.progress);
  set1f("iTime", inputs.time);
  set1f("iTimeDelta", inputs.timeDelta);
  set1f("iTimeDur", inputs.duration);
  if (GLint at = Location(program, "iFrame"); at >= 0) glUniform1i(at, inputs.frame);
  set1f("iFrameRate", inputs.frameRate);
  // Constants, so a body that reads iDate or iMouse draws the same at any hour and pointer
  // position.
  if (GLint at = Location(program, "iDate"); at >= 0) glUniform4f(at, 2022.0f, 6.0f, 1.0f, 10000.0f);
  if (GLint at = Location(program, "iMouse"); at >= 0) glUniform4f(at, 0.5f, 0.5f, 0.0f, 0.0f);
}

namespace {

// Tries one value type: false, with out untouched, when the setting holds another.
template <typename T>
bool Read(const std::shared_ptr<EffectSettingBase>& setting, const TimeKey& time, T& out) {
  auto typed = std::dynamic_pointer_cast<EffectSetting<T>>(setting);
  if (!typed) return false;
  out = typed->GetValue(time);
  return true;
}

void SetSettingUniform(unsigned int program, const std::shared_ptr<EffectSettingBase>& setting, const TimeKey& time) {
  const std::string name = setting->GetUniformName();
  if (name.empty()) return;
  // The location is looked up before the setting is evaluated, so a setting the shader does not
  // use costs no GetValue.
  const GLint at = Location(program, name.c_str());
  if (at < 0) return;
  bool b;
  int i;
  float f;
  ValueKey k;
  ColorValue c;
  PixPos p;
  PixSize s;
  Angle a;
  if (Read(setting, time, b)) {
    glUniform1i(at, b ? 1 : 0);
  } else if (Read(setting, time, i)) {
    glUniform1i(at, i);
  } else if (Read(setting, time, f)) {
    glUniform1f(at, f);
  } else if (Read(setting, time, k)) {
    glUniform1f(at, static_cast<float>(k.Value()));
  } else if (Read(setting, time, c)) {
    // ha decides between vec4 and vec3, and the shader's declaration has to match, as GL rejects a
    // call of the wrong size. Channels go from 0..255 to 0..1: 51 becomes 0.2.
    if (c.ha) {
      glUniform4f(at, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    } else {
      glUniform3f(at, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f);
    }
  } else if (Read(setting, time, p)) {
    glUniform2f(at, p.x, p.y);
  } else if (Read(setting, time, s)) {
    glUniform2f(at, s.w, s.h);
  } else if (Read(setting, time, a)) {
    glUniform1f(at, a.angle);
  }
}

}  // namespace

void SetSettingUniforms(unsigned int program, const std::vector<std::shared_ptr<EffectSettingBase>>& settings,
                        const TimeKey& time) {
  for (const auto& setting : settings) {
    if (setting) SetSettingUniform(program, setting, time);
  }
}

void SetUniformBool(unsigned int program, const char* name, bool value) {
  if (GLint at = Location(program, name); at >= 0) glUniform1i(at, value ? 1 : 0);
}

void SetIsHDRUniform(unsigned int program, bool hdr) { SetUniformBool(program, "IsHDR", hdr); }

void BindShaderTexture(unsigned int program, Texture2D* texture, int unit) {
  const std::string sampler = "iTexture" + TwoFigures(static_cast<size_t>(unit) + 1);
  const GLint at = Location(program, sampler.c_str());
  // Without the sampler nothing is bound, and the unit keeps what it had.
  if (at < 0) return;
  glUniform1i(at, unit);
  glActiveTexture(GL_TEXTURE0 + unit);
  const unsigned int name = texture ? texture->TextureId(4) : 0;
  glBindTexture(GL_TEXTURE_2D, name);
  // iChannelResolution has 8 elements; a non-zero name also implies that texture is not null.
  if (name != 0 && unit < 8) {
    const std::string resolution = "iChannelResolution[" + std::to_string(unit) + "]";
    if (GLint r = Location(program, resolution.c_str()); r >= 0) {
      glUniform3f(r, static_cast<float>(texture->Width()), static_cast<float>(texture->Height()), 0.0f);
    }
  }
  // Leaves unit 0 active, so a later bind that names no unit lands there.
  glActiveTexture(GL_TEXTURE0);
}

void BindShaderTextures(unsigned int program, const std::vector<std::shared_ptr<MediaFrame>>& frames, int firstUnit) {
  for (size_t i = 0; i < frames.size(); ++i) {
    auto video = std::dynamic_pointer_cast<VideoFrame>(frames[i]);
    // A frame that is not video still uses up its unit, bound to texture 0, so the numbering
    // follows the list: with firstUnit 1, index 2 goes to unit 3, iTexture04.
    BindShaderTexture(program, video ? video->Texture() : nullptr, firstUnit + static_cast<int>(i));
  }
}

bool ShaderInputsHaveHDR(const std::vector<std::shared_ptr<MediaFrame>>& frames) {
  for (const auto& frame : frames) {
    auto video = std::dynamic_pointer_cast<VideoFrame>(frame);
    if (video && video->Texture() && video->Texture()->IsHDR()) return true;
  }
  return false;
}

}  // namespace maskshader
