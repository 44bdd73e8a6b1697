/*
 * Turns a shader body into a GL program and feeds that program its inputs for a draw. Building
 * runs from ReadShaderFile through BuildShaderFragmentSource, which joins fixed GLSL text,
 * generated accessors and the body, to the painter, which keeps programs by name. For a draw,
 * FillShaderInputs computes the timing values, and the Set and Bind functions look up each uniform
 * by name and skip those the program lacks. The program must already be in use by then, because
 * glUniform calls write to the current program, not to the one passed for the look-up.
 */
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/ShaderEffectRuntime.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Attribute/UniversalInfo.h"
#include "Base/FileOperations.h"
#include "Base/LogSink.h"
#include "Decoder/MediaFrame.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/Texture2D.h"
#include "PluginManager/PluginOptions.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/EffectSettingUniversalTypes.h"
#include "plugin_base/Segments.h"

namespace {

constexpr const char* kShaderEffectRuntimeLogSource = "VideoBlockBaseEffect/effects/BuildInVideoEffect/ShaderEffectRuntime";

// GLSL wants #version before anything but comments and white space, so the raw string opens with
// it directly and this piece must stay first in the joined source.
const char* const kPreludeA = R"(#version 330
// constants and inputs of every shader effect
const float M_E        = 2.71828182845904523536028747135266250;
const float M_LOG2E    = 1.44269504088896340735992468100189214;
const float M_LOG10E   = 0.434294481903251827651128918916605082;
const float M_LN2      = 0.693147180559945309417232121458176568;
const float M_LN10     = 2.30258509299404568401799145468436421;
const float M_PI       = 3.14159265358979323846264338327950288;
const float M_PI_2     = 1.57079632679489661923132169163975144;
const float M_PI_4     = 0.785398163397448309615660845819875721;
const float M_1_PI     = 0.318309886183790671537767526745028724;
const float M_2_PI     = 0.636619772367581343075535053490057448;
const float M_2_SQRTPI = 1.12837916709551257389615890312154517;
const float M_SQRT2    = 1.41421356237309504880168872420969808;
const float M_SQRT1_2  = 0.707106781186547524400844362104849039;

uniform vec2  iResolution;
uniform float iProgress;
uniform float iTime;
uniform float iTimeDelta;
uniform float iTimeDur;
uniform int   iFrame;
uniform float iFrameRate;
uniform float iChannelTime[8];
uniform vec3  iChannelResolution[8];
uniform vec4  iDate;
uniform float iSampleRate;
uniform vec4  iMouse;
)";

// Colour conversions. GLSL matrices are written column by column, so the last four numbers of each
// mat4 are the offset that the 1.0 in vec4(c, 1.0) adds. linearPQ gives scRGB scale, where 1.0 is
// 80 nits: a PQ value of 1.0 becomes 10000 / 80 = 125, and delinearPQ takes 125 back to 1.0. The
// max calls keep negative values out of pow, whose result would be undefined.
const char* const kPreludeB = R"(
uniform bool IsHDR = false;

const float PQ_M1 = 2610.0 / 4096.0 / 4.0;
const float PQ_M2 = 2523.0 / 4096.0 * 128.0;
const float PQ_C1 = 3424.0 / 4096.0;
const float PQ_C2 = 2413.0 / 4096.0 * 32.0;
const float PQ_C3 = 2392.0 / 4096.0 * 32.0;

const mat4 YUV2RGBConvMatrix_BT709 = mat4(1.0, 1.0, 1.0, 0.0, 0.0, -0.18732, 1.8556, 0.0, 1.5748, -0.4681, 0.0, 0.0,
                                          -0.7905, 0.3290, -0.9314, 1.0);
const mat4 RGB2YUVConvMatrix_BT709 = mat4(0.2126, -0.1146, 0.5, 0.0, 0.7152, -0.3854, -0.4542, 0.0, 0.0722, 0.5,
                                          -0.0458, 0.0, 0.0, 0.5020, 0.5020, 1.0);
const mat4 YUV2RGBConvMatrix_BT2020 = mat4(1.1643, 1.1643, 1.1643, 0.0, 0.0, -0.18732, 2.1417, 0.0, 1.6786, -0.6504,
                                           0.0, 0.0, -0.9156, 0.3474, -1.1481, 1.0);
const mat4 RGB2YUVConvMatrix_BT2020 = mat4(0.2256, -0.1226, 0.4392, 0.0, 0.5822, -0.3165, -0.4038, 0.0, 0.0509,
                                           0.4392, -0.0353, 0.0, 0.0627, 0.5019, 0.5019, 1.0);

vec3 linearPQ(vec3 c) {
  vec3 p = pow(max(c, vec3(0.0)), vec3(1.0 / PQ_M2));
  vec3 l = pow(max(p - PQ_C1, vec3(0.0)) / (PQ_C2 - PQ_C3 * p), vec3(1.0 / PQ_M1));
  return l * 10000.0 / 80.0;
}

vec3 delinearPQ(vec3 c) {
  vec3 y = pow(max(c * 80.0 / 10000.0, vec3(0.0)), vec3(PQ_M1));
  return pow((PQ_C1 + PQ_C2 * y) / (1.0 + PQ_C3 * y), vec3(PQ_M2));
}

const mat3 BT709ToBT2020Matrix = mat3(0.6274, 0.0690, 0.0163, 0.3292, 0.9195, 0.0880, 0.0433, 0.0113, 0.8955);
const mat3 BT2020ToBT709Matrix = mat3(1.6605, -0.1245, -0.0181, -0.5876, 1.1329, -0.1005, -0.0728, -0.0083, 1.1187);
const vec3 BT709ToBT2020SrcLumaCoeff = vec3(0.2126, 0.7151, 0.0721);
const vec3 BT2020ToBT709DstLumaCoeff = vec3(0.2126, 0.7151, 0.0721);
const vec3 BT709ToBT2020DstLumaCoeff = vec3(0.2626, 0.6780, 0.0592);
const vec3 BT2020ToBT709SrcLumaCoeff = vec3(0.2626, 0.6780, 0.0592);

vec3 ColorMapBt709ToBt2020(vec3 c) { return BT709ToBT2020Matrix * c; }
vec3 ColorMapBt2020ToBt709(vec3 c) { return BT2020ToBT709Matrix * c; }
vec3 scRGBToBt2020(vec3 c) { return delinearPQ(ColorMapBt709ToBt2020(c)); }
vec3 Bt2020ToscRGB(vec3 c) { return ColorMapBt2020ToBt709(linearPQ(c)); }
vec3 RGB2YUV2020(vec3 c) { return (RGB2YUVConvMatrix_BT2020 * vec4(c, 1.0)).rgb; }
vec3 YUV2RGB2020(vec3 c) { return (YUV2RGBConvMatrix_BT2020 * vec4(c, 1.0)).rgb; }
vec3 RGB2YUV709(vec3 c) { return (RGB2YUVConvMatrix_BT709 * vec4(c, 1.0)).rgb; }
vec3 YUV2RGB709(vec3 c) { return (YUV2RGBConvMatrix_BT709 * vec4(c, 1.0)).rgb; }
)";

// Noise without state: the same arguments give the same value. iPerlin hashes the four corners of
// a cell and blends them with cosine weights, which are 0 at f = 0, 0.5 at f = 0.5 and 1 at f = 1,
// then stretches 0..1 to -1..1. It uses M_PI, so it must follow the first prelude.
const char* const kPreludeC = R"(
float iHash(float n) { return fract(sin(n) * 54671.57391); }
float iNoise(vec2 p) { return iHash(p.x + p.y * 57.1235); }
float iRand(float x) { return fract(sin(x) * 43758.5453); }
float iRand(vec2 co) { return fract(sin(dot(co, vec2(12.9898, 78.233))) * 43758.5453); }
float iRand(vec2 co, float l) { return iRand(vec2(iRand(co), l)); }
float iRand(vec2 co, float l, float t) { return iRand(vec2(iRand(co, l), t)); }
float iPerlin(vec2 p, float dim, float time) {
  vec2 cell = floor(p * dim);
  vec2 f = fract(p * dim);
  float c00 = iRand(cell, dim, time);
  float c10 = iRand(cell + vec2(1.0, 0.0), dim, time);
  float c01 = iRand(cell + vec2(0.0, 1.0), dim, time);
  float c11 = iRand(cell + vec2(1.0, 1.0), dim, time);
  vec2 w = -0.5 * cos(f * M_PI) + 0.5;
  float bottom = mix(c00, c10, w.x);
  float top = mix(c01, c11, w.x);
  return mix(bottom, top, w.y) * 2.0 - 1.0;
}
float iPerlin(vec2 p, float dim) { return iPerlin(p, dim, 0.0); }
)";

// The prototype of mainImage lets main() stand before the body that defines it. iTexCoord is
// declared here too, so a body can use it without declaring it. fragCoord is in pixels, iTexCoord
// in texture coordinates.
const char* const kMainWrapper =
    "\n\nin  vec2 iTexCoord;\nout vec4 dx_outcolor;\n\nvoid mainImage( out vec4 fragColor, in vec2 fragCoord );\n"
    "void main()\n{\n    mainImage(dx_outcolor, gl_FragCoord.xy);\n}\n";

// Calls scRGBToBt2020 and Bt2020ToscRGB, so it has to come after the colour prelude.
const char* const kHDRBlock =
    "\n\nvec4 convertToHDR(vec4 curr)\n{\n    vec3 temp = scRGBToBt2020(curr.rgb);\n    return vec4(temp, curr.a);\n}\n"
    "vec4 convertFromHDR(vec4 hdr_color)\n{\n    vec3 temp = Bt2020ToscRGB(hdr_color.rgb);\n    return vec4(temp, "
    "hdr_color.a);\n}\nvec4 textureColor(sampler2D tex, vec2 uv)\n{\n    return texture(tex, uv);\n}\n\n";

// Positions pass through with no matrix, so vertices must already be in clip space. The output
// name iTexCoord must match the input in kMainWrapper, since the two stages are linked by name.
const char* const kVertexSource =
    "#version 330\nlayout (location = 0) in vec4 vertexIn;\nlayout (location = 1) in vec2 textureIn;\nout vec2 "
    "iTexCoord;\n\nvoid main(void)\n{\n   gl_Position = vertexIn;\n   iTexCoord = textureIn;\n}";

// Calls texture01, which exists only when the sampler list has at least one entry.
const char* const kDefaultBody =
    "\nvoid mainImage( out vec4 fragColor, in vec2 fragCoord )\n{\n    fragColor = texture01(iTexCoord);\n}\n";

// Two leading bytes plus the three letters of the "DFS" mark that ReadShaderFile looks for at
// offset 2.
constexpr size_t kScrambledShaderHeaderSize = 5;

// Pads to two digits: 3 gives "03" and 10 gives "10". The accessor builder and the texture binding
// both form sampler names with it, so the names agree.
std::string TwoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof(text), "%02d", n);
  return text;
}

// Gives -1 for program 0 without asking GL, which would raise an error. GL also answers -1 for a
// uniform that is absent or was optimised away, so callers need just one test.
GLint Uniform(unsigned int program, const char* name) {
  return program == 0 ? -1 : glGetUniformLocation(program, name);
}

// GL's log length counts the closing zero byte, so the buffer has room for it and the trailing
// zeros are cut off afterwards.
std::string ShaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<size_t>(std::max(length, 0)), '\0');
  if (length > 0) glGetShaderInfoLog(shader, length, nullptr, log.data());
  while (!log.empty() && log.back() == '\0') log.pop_back();
  return log;
}

// Returns a shader the caller must delete, or 0 with nothing left to delete. The driver's message
// is appended to log, so text already there is kept.
GLuint CompileOne(GLenum type, const char* source, std::string* log) {
  GLuint shader = glCreateShader(type);
  if (shader == 0) return 0;
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    if (log) *log += ShaderLog(shader);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

int GPUVendorFromText(const std::string& vendor) {
  std::string lower(vendor);
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char above 127 can be.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // The order decides when a text names two vendors: "Google Inc. (NVIDIA)", as ANGLE reports it,
  // gives 1, not 5.
  if (lower.find("intel") != std::string::npos) return 3;
  if (lower.find("nvidia") != std::string::npos) return 1;
  if (lower.find("amd") != std::string::npos) return 2;
  if (lower.find("google") != std::string::npos) return 5;
  return 6;
}

int DetectGPUVendor() {
  // A null vendor string is read as empty text and so gives 6.
  const GLubyte* vendor = glGetString(GL_VENDOR);
  return GPUVendorFromText(vendor ? reinterpret_cast<const char*>(vendor) : "");
}

// The first result is kept for the rest of the process, so the first call needs a current GL
// context.
int GetGPUVendor() {
  static std::once_flag once;
  static int vendor = 6;
  std::call_once(once, [] { vendor = DetectGPUVendor(); });
  return vendor;
}

const char* GPUVendorDefine(int vendor) {
  // Indexed by vendor kind. Each define carries its own line breaks, because a preprocessor
  // directive must stand alone on its line.
  static const char* const kDefines[8] = {"",
                                          "\n#define GPUVenderNvidia\n",
                                          "\n#define GPUVenderAMD\n",
                                          "\n#define GPUVenderIntel\n",
                                          "\n#define GPUVenderApple\n",
                                          "\n#define GPUVenderAngle\n",
                                          "",
                                          ""};
  return vendor >= 0 && vendor < 8 ? kDefines[vendor] : "";
}

const char* GetShaderVertexSource() { return kVertexSource; }
const char* GetDefaultShaderBody() { return kDefaultBody; }

// Writes one uniform and one accessor per input, numbered from 1 in list order. For {kSampler2D,
// kSampler1D} it declares iTexture01, read with uv, and iTexture02, read with uv.x. Entries past
// kMaxShaderInputs are dropped, so a body that calls their accessors will not compile.
std::string BuildTextureAccessors(const std::vector<SamplerType>& samplers) {
  std::string text = "\n\n";
  const size_t count = std::min<size_t>(samplers.size(), kMaxShaderInputs);
  for (size_t i = 0; i < count; ++i) {
    const char* sampler = "";
    const char* coordinate = "uv";
    switch (samplers[i]) {
      // texture() on a sampler1D takes a single float. The accessor still accepts a vec2, so
      // bodies call every input the same way.
      case kSampler1D: sampler = "sampler1D", coordinate = "uv.x"; break;
      case kSampler2D: sampler = "sampler2D"; break;
      case kSampler2DRect: sampler = "sampler2DRect"; break;
      default: break;
    }
    const std::string n = TwoDigits(static_cast<int>(i) + 1);
    text += std::string("\nuniform ") + sampler + " iTexture" + n + ";\nvec4 texture" + n +
            "(vec2 uv)\n{\n    return texture(iTexture" + n + ", " + coordinate + ");\n}\n";
  }
  text += kHDRBlock;
  text += "\n\n";
  return text;
}

std::string BuildShaderFragmentSource(const char* body, size_t length, const std::vector<SamplerType>& samplers) {
  std::string source;
  const std::string accessors = BuildTextureAccessors(samplers);
  // On its first use this asks GL for the vendor, so even building the text needs the context
  // current.
  const char* define = GPUVendorDefine(GetGPUVendor());
  source.reserve(std::char_traits<char>::length(kPreludeA) + std::char_traits<char>::length(define) +
                 std::char_traits<char>::length(kPreludeB) + std::char_traits<char>::length(kPreludeC) +
                 accessors.size() + std::char_traits<char>::length(kMainWrapper) + length);
  // The order matters: #version first, then the vendor define so that all later text can test it,
  // then the libraries, then the accessors that use them, then the prototype and main(), and the
  // body last so that it sees everything before it.
  source += kPreludeA;
  source += define;
  source += kPreludeB;
  source += kPreludeC;
  source += accessors;
  source += kMainWrapper;
  // A body is text: a zero byte inside it ends it, as it would end the source GL reads.
  if (body != nullptr) source.append(body, strnlen(body, length));
  return source;
}

std::string ReadShaderFile(const std::string& path, const std::vector<SamplerType>& samplers) {
  std::string bytes;
  // An exception from opening, sizing or reading all end in the default body, so a missing file
  // still gives a working effect. The refusals return an empty string instead, which
  // CompileShaderEffect takes as a sign to build nothing.
  try {
    FileOperations::File file;
    file.Open(path, "rb");
    const int64_t size = file.Size();
    // Checked before reading: the file is outside input and may be anything.
    if (size > static_cast<int64_t>(kMaxShaderBodyBytes)) {
      LogPrint(LOG_ERR, kShaderEffectRuntimeLogSource, __LINE__, "shader body too large (%lld bytes, at most %zu): %s",
               static_cast<long long>(size), kMaxShaderBodyBytes, path.c_str());
      return std::string();
    }
    std::unique_ptr<char[]> data = file.ReadAll();
    if (data) bytes.assign(data.get(), static_cast<size_t>(std::max<int64_t>(size, 0)));
  } catch (const std::exception&) {
    return BuildShaderFragmentSource(kDefaultBody, std::char_traits<char>::length(kDefaultBody), samplers);
  }
  // The size test must come first: compare throws std::out_of_range when its start lies past the
  // end, and this line is outside the try block.
  if (bytes.size() > kScrambledShaderHeaderSize && bytes.compare(2, 3, "DFS") == 0) {
    // The substitution table of scrambled bodies does not ship; compiling the bytes as they are
    // would only give a compile error.
    LogPrint(LOG_ERR, kShaderEffectRuntimeLogSource, __LINE__, "scrambled shader files are not supported: %s", path.c_str());
    return std::string();
  }
  return BuildShaderFragmentSource(bytes.data(), bytes.size(), samplers);
}

// The caller owns the program returned. If the vertex shader fails, the fragment shader is not
// compiled, so log then holds the vertex messages alone.
unsigned int CompileShaderProgram(const char* vertexSource, const char* fragmentSource, std::string* log) {
  if (vertexSource == nullptr || fragmentSource == nullptr) return 0;
  GLuint vertex = CompileOne(GL_VERTEX_SHADER, vertexSource, log);
  GLuint fragment = vertex != 0 ? CompileOne(GL_FRAGMENT_SHADER, fragmentSource, log) : 0;
  GLuint program = 0;
  if (vertex != 0 && fragment != 0) {
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
      GLint length = 0;
      glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
      if (log && length > 0) {
        // Like the shader log, length includes the closing zero byte, which is trimmed before the
        // text is appended.
        std::string text(static_cast<size_t>(length), '\0');
        glGetProgramInfoLog(program, length, nullptr, text.data());
        while (!text.empty() && text.back() == '\0') text.pop_back();
        *log += text;
      }
      glDeleteProgram(program);
      program = 0;
    }
  }
  // Deleting is right after success as well: GL only marks an attached shader and frees it once
  // the program goes. Without this, each build would leak two shaders.
  if (vertex != 0) glDeleteShader(vertex);
  if (fragment != 0) glDeleteShader(fragment);
  // glGetError returns one recorded error per call, so the loop runs until none is left. Errors
  // raised before this function was called are discarded too.
  while (glGetError() != GL_NO_ERROR) {
  }
  return program;
}

// The name alone identifies a program. When the painter already has one under programName, path
// and samplers are ignored, so effects with different bodies or inputs need different names.
unsigned int CompileShaderEffect(GLPainter* painter, const std::string& path, const std::vector<SamplerType>& samplers,
                                 const std::string& programName) {
  if (painter == nullptr) return 0;
  // With no sources given this is just a look-up, which spares reading the file for a program that
  // is already built.
  const unsigned int existing = painter->GetProgram(programName, nullptr, nullptr, nullptr, nullptr);
  if (existing != 0) return existing;
  const std::string fragment = ReadShaderFile(path, samplers);
  // A refused body stops here, before the painter is asked to build anything.
  if (fragment.empty()) return 0;
  // The suffixes give the two shaders names distinct from each other and tied to their program.
  const std::string vertexName = programName + "__vert";
  const std::string fragmentName = programName + "__frag";
  const unsigned int program = painter->GetProgram(programName, vertexName.c_str(), GetShaderVertexSource(),
                                                   fragmentName.c_str(), fragment.c_str());
  while (glGetError() != GL_NO_ERROR) {
  }
  return program;
}

// Example: times[3] = 500, times[4] = 2000 and a rate of 25 give time 0.5, duration 2, progress
// 0.25, timeDelta 0.04 and frame 13, as 0.5 / 0.04 = 12.5 is rounded up.
void FillShaderInputs(ShaderInputs& inputs, const UniversalInfo& info) {
  // Written as a negated test so that a NaN width, for which every comparison is false, is
  // replaced as well.
  if (!(inputs.width > 0.0f)) inputs.width = static_cast<float>(info.canvasWidth);
  if (!(inputs.height > 0.0f)) inputs.height = static_cast<float>(info.canvasHeight);
  inputs.time = static_cast<float>(info.times[3].Value() / 1000.0);
  inputs.duration = static_cast<float>(info.times[4].Value() / 1000.0);
  inputs.frameRate = static_cast<float>(info.rate.Value());
  // Guards both timeDelta and frame. Without it a rate of 0 would make timeDelta infinite, and
  // converting a non-finite quotient to an integer is undefined.
  const bool rateUsable = std::isfinite(inputs.frameRate) && inputs.frameRate != 0.0f;
  inputs.timeDelta = rateUsable ? 1.0f / inputs.frameRate : 0.0f;
  inputs.frame = rateUsable ? static_cast<int32_t>(std::ceil(inputs.time / inputs.timeDelta)) : 0;
  const bool durationUsable = std::isfinite(inputs.duration) && inputs.duration != 0.0f;
  // Not clamped: a time past the duration gives a progress above 1, and a negative time gives one
  // below 0.
  inputs.progress = durationUsable ? inputs.time / inputs.duration : 0.0f;
}

// The program must be current. Uniforms it does not use have no location and are skipped one by
// one, so a body may use any subset.
void SetShaderInputUniforms(unsigned int program, const ShaderInputs& inputs) {
  GLint at = Uniform(program, "iResolution");
  if (at >= 0) glUniform2f(at, inputs.width, inputs.height);
  if ((at = Uniform(program, "iProgress")) >= 0) glUniform1f(at, inputs.progress);
  if ((at = Uniform(program, "iTime")) >= 0) glUniform1f(at, inputs.time);
  if ((at = Uniform(program, "iTimeDelta")) >= 0) glUniform1f(at, inputs.timeDelta);
  if ((at = Uniform(program, "iTimeDur")) >= 0) glUniform1f(at, inputs.duration);
  if ((at = Uniform(program, "iFrame")) >= 0) glUniform1i(at, inputs.frame);
  if ((at = Uniform(program, "iFrameRate")) >= 0) glUniform1f(at, inputs.frameRate);
  // iDate and iMouse are constants, so a body that reads them gets the same values in every draw.
  if ((at = Uniform(program, "iDate")) >= 0) glUniform4f(at, 2022.0f, 6.0f, 1.0f, 10000.0f);
  if ((at = Uniform(program, "iMouse")) >= 0) glUniform4f(at, 0.5f, 0.5f, 0.0f, 0.0f);
}

// Numbering differs by one: unit 2 feeds sampler iTexture03 but sets iChannelResolution[2]. When
// the program does not sample the unit, the function returns before touching any binding.
void BindShaderTextureUnit(unsigned int program, unsigned int texture, unsigned int target, int width, int height,
                           int unit) {
  if (unit < 0 || unit >= kMaxShaderInputs) return;
  const std::string sampler = "iTexture" + TwoDigits(unit + 1);
  const GLint location = Uniform(program, sampler.c_str());
  if (location < 0) return;
  // A sampler uniform holds the unit's index, not the texture's name.
  glUniform1i(location, unit);
  glActiveTexture(GL_TEXTURE0 + unit);
  // Clears the unit's 2D binding, whatever target was passed, so that no texture from an earlier
  // draw shows through. iChannelResolution keeps its former value. Both paths end with unit 0
  // active again.
  if (texture == 0) {
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    return;
  }
  glBindTexture(target, texture);
  glActiveTexture(GL_TEXTURE0);
  if (unit <= 8) {
    const std::string resolution = "iChannelResolution[" + std::to_string(unit) + "]";
    const GLint at = Uniform(program, resolution.c_str());
    if (at >= 0) glUniform3f(at, static_cast<float>(width), static_cast<float>(height), 0.0f);
  }
}

// Null is not skipped but passed on as texture 0, which clears the unit.
void BindShaderTexture(unsigned int program, Texture2D* texture, int unit) {
  if (texture == nullptr) {
    BindShaderTextureUnit(program, 0, GL_TEXTURE_2D, 0, 0, unit);
    return;
  }
  BindShaderTextureUnit(program, texture->TextureId(4), GL_TEXTURE_2D, texture->Width(), texture->Height(), unit);
}

void BindShaderFrameTexture(unsigned int program, const std::weak_ptr<MediaFrame>& frame, int unit) {
  // Holding the locked frame in video keeps it, and the texture it hands out, alive until the
  // binding is done. An expired frame or one that is not a video frame ends as a null texture,
  // which clears the unit.
  std::shared_ptr<VideoFrame> video = std::dynamic_pointer_cast<VideoFrame>(frame.lock());
  BindShaderTexture(program, video ? video->Texture() : nullptr, unit);
}

void BindShaderTextures(unsigned int program, const std::vector<std::shared_ptr<MediaFrame>>& frames, int firstUnit) {
  BindShaderTexturesFrom(program, frames, 0, firstUnit);
}

// With three frames, start 1 and firstUnit 0, frames[1] goes to unit 0 (iTexture01) and frames[2]
// to unit 1 (iTexture02). An empty or non-video frame still takes up its unit, so the inputs after
// it keep their numbers. Frames that would land past the last unit are left out.
void BindShaderTexturesFrom(unsigned int program, const std::vector<std::shared_ptr<MediaFrame>>& frames,
                            size_t start, int firstUnit) {
  int unit = firstUnit;
  for (size_t i = start; i < frames.size() && unit < kMaxShaderInputs; ++i, ++unit) {
    BindShaderFrameTexture(program, frames[i], unit);
  }
}

namespace {

// Succeeds only if the setting really holds a T. On false, out is unchanged and the callers write
// no uniform, so the program keeps the value it had.
template <typename T>
bool ReadSetting(const std::shared_ptr<EffectSettingBase>& setting, const TimeKey& time, T& out) {
  auto typed = std::dynamic_pointer_cast<EffectSetting<T>>(setting);
  if (!typed) return false;
  out = typed->GetValue(time);
  return true;
}

}  // namespace

// The name and location are checked before the value is read, so a setting the shader does not use
// costs no evaluation. The value type picks both the C++ type to read and the glUniform call, and
// the shader's declaration must match that call.
void SetSettingUniform(unsigned int program, const std::shared_ptr<EffectSettingBase>& setting, const TimeKey& time) {
  if (!setting) return;
  const std::string name = setting->GetUniformName();
  if (name.empty()) return;
  const GLint at = Uniform(program, name.c_str());
  if (at < 0) return;
  switch (setting->GetValueType()) {
    case SETTING_VALUE_BOOL: {
      bool v = false;
      // GL accepts glUniform1i for a bool uniform as well as for an int.
      if (ReadSetting(setting, time, v)) glUniform1i(at, v ? 1 : 0);
      break;
    }
    case SETTING_VALUE_INT: {
      int v = 0;
      if (ReadSetting(setting, time, v)) glUniform1i(at, v);
      break;
    }
    case SETTING_VALUE_FLOAT: {
      float v = 0.0f;
      if (ReadSetting(setting, time, v)) glUniform1f(at, v);
      break;
    }
    case SETTING_VALUE_VALUEKEY: {
      ValueKey v(0.0);
      if (ReadSetting(setting, time, v)) glUniform1f(at, static_cast<float>(v.Value()));
      break;
    }
    case SETTING_VALUE_COLOR: {
      ColorValue c;
      if (!ReadSetting(setting, time, c)) break;
      // Channels go from 0..255 to 0..1, so 51 becomes 0.2. A colour with ha set needs a vec4 in
      // the shader and one without it a vec3; GL rejects a call whose size differs from the
      // declaration.
      if (c.ha) {
        glUniform4f(at, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
      } else {
        glUniform3f(at, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f);
      }
      break;
    }
    case SETTING_VALUE_PIXPOS: {
      PixPos p;
      if (ReadSetting(setting, time, p)) glUniform2f(at, p.x, p.y);
      break;
    }
    case SETTING_VALUE_PIXSIZE: {
      PixSize s;
      if (ReadSetting(setting, time, s)) glUniform2f(at, s.w, s.h);
      break;
    }
    case SETTING_VALUE_PIXRECT: {
      PixRect r;
      if (ReadSetting(setting, time, r)) glUniform4f(at, r.x, r.y, r.w, r.h);
      break;
    }
    case SETTING_VALUE_HHMMSS: {
      HHMMSS t;
      // Sent as three integers, so the shader must declare an ivec3: 1 h 2 min 3 s arrives as (1,
      // 2, 3).
      if (ReadSetting(setting, time, t)) glUniform3i(at, t.hh, t.mm, t.ss);
      break;
    }
    case SETTING_VALUE_SEGMENTS: {
      Segments s;
      // Only the selected index reaches the shader, as an int.
      if (ReadSetting(setting, time, s)) glUniform1i(at, s.select);
      break;
    }
    case SETTING_VALUE_ANGLE: {
      Angle a;
      if (ReadSetting(setting, time, a)) glUniform1f(at, a.angle);
      break;
    }
    default:
      // Other value types have no uniform form here and are passed over without a message.
      break;
  }
}

// Null entries are allowed; SetSettingUniform skips them.
void SetSettingUniforms(unsigned int program, const std::vector<std::shared_ptr<EffectSettingBase>>& settings,
                        const TimeKey& time) {
  for (const auto& setting : settings) SetSettingUniform(program, setting, time);
}

void SetSettingUniformsInRange(unsigned int program, const std::vector<std::shared_ptr<EffectSettingBase>>& settings,
                               size_t first, size_t count, const TimeKey& time) {
  // count is cut to the list size before the addition, so a huge count meaning "the rest" does not
  // wrap around: with 5 settings, first 2 and the largest size_t, end is min(5, 2 + 5) = 5. A
  // first at or past the size sets nothing.
  const size_t end = std::min(settings.size(), first + std::min(count, settings.size()));
  for (size_t i = first; i < end; ++i) SetSettingUniform(program, settings[i], time);
}

void SetUniformBool(unsigned int program, const char* name, bool value) {
  const GLint at = Uniform(program, name);
  if (at >= 0) glUniform1i(at, value ? 1 : 0);
}

// Uniform values stay in a program between draws, so false has to be written too; the default in
// the prelude holds only until the first write.
void SetIsHDRUniform(unsigned int program, bool hdr) { SetUniformBool(program, "IsHDR", hdr); }

// One HDR input is enough. Expired frames, frames that are not video and frames without a texture
// do not count, and an empty list gives false.
bool ShaderInputsHaveHDR(const std::vector<std::weak_ptr<MediaFrame>>& frames) {
  for (const auto& weak : frames) {
    auto frame = std::dynamic_pointer_cast<VideoFrame>(weak.lock());
    if (frame && frame->Texture() && frame->Texture()->IsHDR()) return true;
  }
  return false;
}

// The order of the options fixes the input numbers, and options of other types take none: {audio,
// null, picture} gives {kSampler1D, kSampler2D}, so the picture is read as iTexture02. Textures
// must be bound in this same order.
std::vector<SamplerType> GetSamplerTypesFromOptions(const std::vector<PluginOptions*>& options) {
  std::vector<SamplerType> samplers;
  for (const PluginOptions* option : options) {
    if (!option) continue;
    switch (option->mType) {
      case kOptionFArray:
      case kOptionIArray:
      case kOptionAudio: samplers.push_back(kSampler1D); break;
      case kOptionPicture: samplers.push_back(kSampler2D); break;
      default: break;
    }
  }
  return samplers;
}
