// The painter's transforms and scaling: blocks placed through the canvas camera with a
// resampling kernel chosen by the display ratio, quarter turns and flips, crops and affine
// texture-coordinate maps.

#include <epoxy/gl.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <string>
#include <utility>

#include "Base/LogSink.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLController/GLMatrix.h"
#include "OpenGL/GLPainter/CanvasInfo.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GLPainter/GLShaderSources.h"
#include "OpenGL/GLPainter/GLPainterShared.h"
#include "OpenGL/Texture2D.h"

using namespace painter;

namespace {

constexpr const char* kGLPainterTransformTag = "OpenGL/GLPainter/GLPainter";
constexpr double kGLPainterTransformPi = 3.14159265358979323846;

// The matrix is the forward placement of the crop block: texuv (0.5, 0.5) becomes 0 and lands on
// the block's centre. Positions outside 0..1 are not cut off here; they get what the texture's
// wrap mode gives.
const char* const kCropSource = R"(#version 330
in vec2 texuv;
out vec4 fragColor;
uniform sampler2D TexSrc;
uniform mat4 iMatrix;
void main() {
  vec2 v = (iMatrix * vec4(2.0 * texuv - 1.0, 0.0, 1.0)).xy / 2.0 + 0.5;
  fragColor = texture(TexSrc, v);
}
)";

// The quad stays in place and only its texture coordinates move, so uTransform leads from output
// to texture: a factor of 2 in it shows the picture at half size. The matrix's third row has no
// effect.
const char* const kAffineVertex = R"(#version 330
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aTexCoord;
uniform mat3 uTransform;
out vec2 vTexCoord;
void main() {
  vTexCoord = (uTransform * vec3(aTexCoord, 1.0)).xy;
  gl_Position = vec4(aPosition, 0.0, 1.0);
}
)";

// main must set T, the texture size, before any Fetch. r counts output pixels per texel by area:
// at half width and half height it is 0.25, so a negative uInterType picks Average with 1 / r = 4,
// giving num = 2 and 5 by 5 taps. Kernel skips tiny weights and divides by the sum of the rest to
// keep brightness steady. Alpha then fades in over uEdgeWidth output pixels from the nearest edge,
// unless uv changes by less than 0.001 per pixel across that edge.
const char* const kAffineFragment = R"(#version 330
in vec2 vTexCoord;
out vec4 fragColor;
uniform sampler2D uTexture;
uniform float uEdgeWidth = 1.5;
uniform float uAlphaThreshold = 0.01;
uniform int uInterType = -1;
const float PI = 3.14159265358979;
vec2 T;
vec4 Fetch(vec2 texel) { return texelFetch(uTexture, clamp(ivec2(floor(texel)), ivec2(0), ivec2(T) - 1), 0); }
vec4 Nearest(vec2 uv) { return Fetch(uv * T); }
vec4 Bilinear(vec2 uv) {
  vec2 c = uv * T - 0.5;
  vec2 f = floor(c);
  vec2 t = fract(c);
  return mix(mix(Fetch(f), Fetch(f + vec2(1.0, 0.0)), t.x), mix(Fetch(f + vec2(0.0, 1.0)), Fetch(f + vec2(1.0, 1.0)), t.x), t.y);
}
float CatmullRom(float x) {
  float f = abs(x);
  if (f < 1.0) return (9.0 * f * f * f - 15.0 * f * f + 6.0) / 6.0;
  if (f < 2.0) return (-3.0 * f * f * f + 15.0 * f * f - 24.0 * f + 12.0) / 6.0;
  return 0.0;
}
float Lanczos(float x) {
  const float a = 3.0;
  if (abs(x) < 0.001) return 1.0;
  if (abs(x) >= a) return 0.0;
  float px = PI * x;
  return a * sin(px) * sin(px / a) / (px * px) * cos(px / (2.0 * a));
}
vec4 Kernel(vec2 uv, bool lanczos) {
  vec2 c = uv * T - 0.5;
  vec2 f = floor(c);
  vec2 t = c - f;
  int lo = lanczos ? -2 : -1;
  int hi = lanczos ? 3 : 2;
  vec4 sum = vec4(0.0);
  float weights = 0.0;
  for (int j = lo; j <= hi; ++j) {
    for (int i = lo; i <= hi; ++i) {
      float w = lanczos ? Lanczos(float(i) - t.x) * Lanczos(float(j) - t.y)
                        : CatmullRom(float(i) - t.x) * CatmullRom(float(j) - t.y);
      if (abs(w) <= 0.001) continue;
      sum += w * Fetch(f + vec2(i, j));
      weights += w;
    }
  }
  if (abs(weights) < 0.001) return Nearest(uv);
  return sum / weights;
}
vec4 Average(vec2 uv, float r) {
  if (r <= 1.0) return Nearest(uv);
  int num = int(max(2.0, floor(r) + 1.0) / 2.0);
  vec2 stepSize = 1.0 / T;
  if (num > 10) {
    stepSize *= float(num) / 10.0;
    num = 10;
  }
  vec4 sum = vec4(0.0);
  float count = 0.0;
  for (int j = -num; j <= num; ++j) {
    for (int i = -num; i <= num; ++i) {
      vec2 p = uv + vec2(i, j) * stepSize;
      if (any(lessThan(p, vec2(0.0))) || any(greaterThan(p, vec2(1.0)))) continue;
      sum += Nearest(p);
      count += 1.0;
    }
  }
  return count > 0.0 ? sum / count : Nearest(uv);
}
void main() {
  vec2 uv = vTexCoord;
  if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) discard;
  T = vec2(textureSize(uTexture, 0));
  vec2 dx = dFdx(uv);
  vec2 dy = dFdy(uv);
  float r = 1.0 / max(abs(dx.x * dy.y - dx.y * dy.x) * T.x * T.y, 1e-6);
  int type = uInterType;
  if (type < 0) {
    if (r > 0.95 && r < 1.05) type = 0;
    else if (r > 4.0) type = 3;
    else if (r > 2.0) type = 2;
    else if (r > 0.5) type = 1;
    else type = 4;
  }
  vec4 c;
  if (type == 0) c = Nearest(uv);
  else if (type == 1) c = Bilinear(uv);
  else if (type == 2) c = Kernel(uv, false);
  else if (type == 3) c = Kernel(uv, true);
  else c = Average(uv, 1.0 / r);
  if (c.a < uAlphaThreshold) {
    fragColor = vec4(0.0);
    return;
  }
  float d = min(min(uv.x, 1.0 - uv.x), min(uv.y, 1.0 - uv.y));
  bool vertical = min(uv.x, 1.0 - uv.x) <= min(uv.y, 1.0 - uv.y);
  float rateX = length(vec2(dx.x, dy.x));
  float rateY = length(vec2(dx.y, dy.y));
  float rate = max(rateX, rateY);
  float factor;
  if ((rateX < 0.001 && vertical) || (rateY < 0.001 && !vertical) || rate < 0.0001) factor = 1.0;
  else factor = smoothstep(0.0, uEdgeWidth, d / rate);
  c.a *= factor;
  if (c.a < uAlphaThreshold) c = vec4(0.0);
  fragColor = c;
}
)";


void DrawQuad(unsigned int vao) {
  glBindVertexArray(vao);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glBindVertexArray(0);
}

}  // namespace

// ratio is displayed size over texture size; the result indexes the scale shader table. 0.25 gives
// 2 (box average), 0.4 gives 4 (triangular), 1.5 gives 3 (bilinear) and 3 gives 6 (B-spline). A
// ratio of 1 without exact is bilinear too, since texels may not line up with pixels.
int ChooseScaleFilter(bool exact, float ratio) {
  if (exact && ratio == 1.0f) return 0;
  if (ratio <= 1.0f / 3.0f) return 2;
  if (ratio <= 0.5f) return 4;
  if (ratio < 2.0f) return 3;
  return 6;
}

// The product applies from right to left: offset moves to the origin, scales and turn follow, and
// centre brings the origin to 0.5. With offset 0.5, first 0.5, second 1 and angle 0, the
// coordinate 0.75 becomes 0.25, then 0.5, then 1.0. The angle is in radians, and no component of
// first or second may be zero because both are divisors.
void AffineTextureMatrix(const PairF& offset, const PairF& first, const PairF& second, float angle, float out[9]) {
  const glm::mat3 translate(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, -static_cast<float>(offset.x.Value()),
                            -static_cast<float>(offset.y.Value()), 1.0f);
  auto scale = [](double x, double y) {
    return glm::mat3(static_cast<float>(x), 0.0f, 0.0f, 0.0f, static_cast<float>(y), 0.0f, 0.0f, 0.0f, 1.0f);
  };
  const float c = std::cos(angle), s = std::sin(angle);
  const glm::mat3 rotate(c, s, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 1.0f);  // columns
  const glm::mat3 centre(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f, 1.0f);
  // Multiplying by second before the turn and dividing by it afterwards lets the rotation work in
  // the picture's proportions; turning plain 0..1 coordinates of a non-square picture would shear
  // it.
  const glm::mat3 m = centre * scale(1.0 / second.x.Value(), 1.0 / second.y.Value()) * rotate *
                      scale(1.0 / first.x.Value(), 1.0 / first.y.Value()) *
                      scale(second.x.Value(), second.y.Value()) * translate;
  for (int row = 0; row < 3; ++row) {
    // glm indexes by column first; swapping the indices writes out row by row.
    for (int column = 0; column < 3; ++column) out[3 * row + column] = m[column][row];
  }
}

unsigned int GLPainter::ScaleProgram(int filterIndex) {
  return GetProgram(ScaleProgramName(filterIndex), "vsrc_tex", kVertexTexSource, ScaleShaderKey(filterIndex),
                    ScaleShaderSource(filterIndex).c_str());
}

unsigned int GLPainter::ScaleProgramFor(bool exact, float ratio) {
  return ScaleProgram(ChooseScaleFilter(exact, ratio));
}

// Works backwards from the output: the shader takes each pixel through the inverse placement to
// find its texel. Every false return comes before the program and texture are bound, so a failed
// call leaves nothing to undo.
bool GLPainter::RenderTextureMatrix(Texture2D* texture, const PairF& centre, const PairF& size,
                                    const ValueKey& rotation, const CanvasInfo& canvas, const ValueKey& extraAlpha,
                                    bool smooth) {
  if (!texture || texture->Width() <= 0 || texture->Height() <= 0) return false;
  const double rx = std::fabs(size.x.Value() * canvas.width / texture->Width());
  const double ry = std::fabs(size.y.Value() * canvas.height / texture->Height());
  // When both axes shrink, the milder reduction decides: 0.25 and 0.5 give 0.5. Otherwise the
  // smaller factor does: 2 and 3 give 2, and 0.5 and 3 give 0.5.
  const float ratio = static_cast<float>((rx < 1.0 && ry < 1.0) ? std::max(rx, ry) : std::min(rx, ry));

  const GLMatrix matrices = CalcBlockMVP(canvas, centre, size, rotation.Value() * kGLPainterTransformPi / 180.0, false);
  if (!matrices.valid) return false;
  const glm::mat4 inverse = glm::inverse(matrices.matrix());

  const double turns = rotation.Value() / 90.0;
  // Quarter turns keep the edges on the pixel grid. 45 degrees is 0.5 turns, which is not whole,
  // so its slanted edges are faded.
  const bool smoothBorder = std::fabs(turns - std::round(turns)) > ValueKey::kEpsilon;
  // The casts drop fractions, so a block 100.9 pixels wide matches a texture of 100;
  // ChooseScaleFilter therefore tests the ratio as well.
  const bool exact = !smoothBorder &&
                     static_cast<int>(canvas.width * size.x.Value()) == texture->Width() &&
                     static_cast<int>(canvas.height * size.y.Value()) == texture->Height();
  const int index = smooth ? ChooseScaleFilter(exact, ratio) : 0;
  const GLuint program = ScaleProgram(index);
  if (program == 0) return false;

  glUseProgram(program);
  SetVec2(program, "iTexRes", static_cast<float>(texture->Width()), static_cast<float>(texture->Height()));
  SetFloat(program, "iRatio", ratio);
  SetInt(program, "iUseMatrix", 1);
  SetMat4(program, "iMatrix", glm::value_ptr(inverse));
  SetInt(program, "iSmoothBorder", smoothBorder ? 1 : 0);
  SetVec2(program, "iSize", static_cast<float>(size.x.Value()), static_cast<float>(size.y.Value()));
  SetVec2(program, "iResolution", static_cast<float>(canvas.width), static_cast<float>(canvas.height));
  SetFloat(program, "iExtraAlpha", static_cast<float>(extraAlpha.Value()));
  SetInt(program, "TexSrc", 0);
  glActiveTexture(GL_TEXTURE0);
  texture->BindTarget(0, GL_TEXTURE_2D);
  // The box average's taps fall on texel borders at even reductions: nearest filtering would
  // round them all one way and move the picture by half a texel.
  if (index == 2) {
    SetLinearSampling(GL_TEXTURE_2D);
  } else {
    SetNearestSampling(GL_TEXTURE_2D);
  }
  DrawQuad(rectVAO_);
  // Filtering is stored in the texture itself, so the linear setting is undone while it is still
  // bound.
  if (index == 2) SetNearestSampling(GL_TEXTURE_2D);
  texture->UnbindSampler(false);
  glUseProgram(0);
  return true;
}

// rotation may be negative or beyond 360 if it is a multiple of 90. The scale stands right of the
// rotation in the product, so flips act on the picture's own axes before the turn.
bool GLPainter::RenderTransform(Texture2D* texture, bool flipX, bool flipY, int rotation) {
  // The rotation may come from a file's metadata: refuse it rather than stop the process.
  if (rotation % 90 != 0) {
    LogPrint(LOG_ERR, kGLPainterTransformTag, __LINE__, "RenderTransform2: invalid params");
    return false;
  }
  if (!texture) return false;
  const GLuint program = GetProgram("transform2", "vsrc_transform", kVertexTransformSource, "fsrc_tex",
                                    kFragmentTexSource);
  if (program == 0) return false;
  glUseProgram(program);
  float w = static_cast<float>(texture->Width()), h = static_cast<float>(texture->Height());
  float scaleX = 1.0f, scaleY = 1.0f;
  // An odd quarter turn swaps the output's sides. A 400 by 300 texture gets w = 300, h = 400,
  // scaleX = 4/3, scaleY = 3/4 and aspect = 0.75; the model scale is then 1 by 0.75, which is
  // still 4:3 before the turn.
  if (rotation % 180 != 0) {
    std::swap(w, h);
    scaleX = h / w;
    scaleY = w / h;
  }
  const float aspect = w / h;
  GLMatrix matrices;
  SetCameraMatrices(matrices, aspect);
  glm::mat4 model = glm::rotate(glm::mat4(1.0f), glm::radians(-static_cast<float>(rotation)), glm::vec3(0, 0, 1));
  model = glm::scale(model, glm::vec3(scaleX * aspect * (flipX ? -1.0f : 1.0f), scaleY * (flipY ? -1.0f : 1.0f), 1.0f));
  matrices.model = model;
  ApplyMVPUniforms(matrices, program);
  SetInt(program, "TexSrc", 0);
  glActiveTexture(GL_TEXTURE0);
  texture->BindTarget(0, GL_TEXTURE_2D);
  SetNearestSampling(GL_TEXTURE_2D);
  DrawQuad(rectVAO_);
  texture->UnbindSampler(false);
  glUseProgram(0);
  return true;
}

namespace {

// The texture itself acts as the canvas here, and the forward matrix, not the inverse, spreads the
// block over the output. Success also unbinds the painter's frame buffer, which the other draws in
// this file do not do, so bind it again before drawing more into it.
bool DrawCrop(GLPainter& painter, Texture2D* texture, const PairF& centre, const PairF& size, double radians,
              bool linear) {
  const GLuint program = painter.CropperProgram();
  if (program == 0 || !texture) return false;
  const CanvasInfo canvas(texture->Width(), texture->Height(), 1.0);
  const GLMatrix matrices = CalcBlockMVP(canvas, centre, size, radians, false);
  if (!matrices.valid) return false;
  const glm::mat4 matrix = matrices.matrix();
  glUseProgram(program);
  SetMat4(program, "iMatrix", glm::value_ptr(matrix));
  SetInt(program, "TexSrc", 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture->HasContent() ? texture->TextureId(0) : 0);
  const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  DrawQuad(painter.VAO());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  painter.FBO()->Unbind(true);
  return true;
}

}  // namespace

unsigned int GLPainter::CropperProgram() {
  return GetProgram("Cropper", "vsrc_tex", kVertexTexSource, "fsrc_crop", kCropSource);
}

// Turns pixels into fractions of the texture: x = 100 and width = 200 on a texture 800 wide give
// centre 0.25 and size 0.25. Dividing by 2.0 keeps the half pixel of an odd width.
bool GLPainter::RenderCropper(Texture2D* texture, int x, int y, int width, int height, bool linear) {
  if (!texture || texture->Width() <= 0 || texture->Height() <= 0) return false;
  const double tw = texture->Width(), th = texture->Height();
  return DrawCrop(*this, texture, PairF((x + width / 2.0) / tw, (y + height / 2.0) / th),
                  PairF(width / tw, height / th), 0.0, linear);
}

bool GLPainter::RenderCropperRect(Texture2D* texture, const PairF& centre, const PairF& size,
                                  const ValueKey& rotation, bool linear) {
  return DrawCrop(*this, texture, centre, size, rotation.Value() * kGLPainterTransformPi / 180.0, linear);
}

// A negative interpolationType lets the shader choose by scale; 0 is nearest, 1 bilinear, 2
// Catmull-Rom, 3 Lanczos, and larger values average. The shader reads with texelFetch, which
// ignores the texture's filter, so all smoothing is its own.
bool GLPainter::RenderAffineTransform(Texture2D* texture, const float matrix[9], int interpolationType) {
  if (!texture) return false;
  const GLuint program =
      GetProgram("AffineTransform", "vertex_source_affine", kAffineVertex, "fragment_source_affine", kAffineFragment);
  if (program == 0) return false;
  glUseProgram(program);
  texture->BindToSampler(program, "uTexture", 0, 0, GL_TEXTURE_2D);
  SetNearestSampling(GL_TEXTURE_2D);
  SetMat3(program, "uTransform", matrix, true);
  SetFloat(program, "uEdgeWidth", 1.5f);
  SetFloat(program, "uAlphaThreshold", 0.01f);
  SetInt(program, "uInterType", interpolationType);
  DrawQuad(rectVAO_);
  texture->UnbindSampler(false);
  glUseProgram(0);
  return true;
}
