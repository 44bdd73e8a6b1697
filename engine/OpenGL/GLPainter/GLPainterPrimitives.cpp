// The painter's primitives: fills, gradients, discs, rings, lines, dashed lines, rectangles,
// arcs, anti-aliased texture edges and two one-texture passes. Each shape is the unit quad
// placed by a model matrix; its fragment stage draws its own soft edges.

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <utility>

#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GLPainter/GLPainterShared.h"
#include "OpenGL/GLPainter/GLProgramScope.h"
#include "OpenGL/PlayerColorF.h"

using namespace painter;

namespace {

// Draws simple shapes and texture passes, each with its own fragment program from the strings
// below. A draw method gets its program from SlotProgram, gives up silently when that is 0, makes
// the program current, sets matrices and uniforms, and draws the four vertices of rectVAO_ as a
// fan. Positions arrive normalised to the target and go through ToCamera, while most sizes are in
// pixels and are divided by the target height for the model matrix. The same pixel sizes go to the
// shader as iResolution, so the quad and its soft edges must be changed together.
constexpr double kGLPainterPrimitivesPi = 3.14159265358979323846;

#define FRAGMENT_HEAD "#version 330\nin vec2 texuv;\nout vec4 fragColor;\n"

const char* const kPureColor = FRAGMENT_HEAD R"(uniform vec4 color;
void main() { fragColor = color; }
)";

// The colour varies along texuv.x alone; the direction on screen comes from the rotation in the
// model matrix. From 0.2 to 1.0, the middle of the quad gets 0.6.
const char* const kGradiant = FRAGMENT_HEAD R"(uniform vec4 iBeginColor;
uniform vec4 iEndColor;
void main() { fragColor = clamp((iEndColor - iBeginColor) * texuv.x + iBeginColor, 0.0, 1.0); }
)";

// Works in fractions of the quad, so antialias is a fraction of the diameter and not a pixel
// count. With 0.05 the disc is solid up to 0.45 from the centre and gone at 0.5.
const char* const kPoint = FRAGMENT_HEAD R"(uniform vec3 color;
uniform float antialias = 0.2;
void main() {
  float len = distance(texuv, vec2(0.5));
  float t = smoothstep(0.5 - antialias, 0.5, len);
  fragColor = vec4(color, 1.0 - t);
}
)";

// Works in pixels and fades inwards from both rims, so the ring never exceeds its width. With
// radius 50, width 10 and fAntiWidth 2 it is solid from 47 to 53 and reaches zero at 45 and 55.
const char* const kRing = FRAGMENT_HEAD R"(uniform vec4 color;
uniform float radius;
uniform float width;
uniform float fAntiWidth;
uniform vec2 iResolution;
void main() {
  vec2 pos = texuv * iResolution;
  float len = length(pos - iResolution / 2.0);
  float a;
  if (len > radius) a = 1.0 - smoothstep(radius + width / 2.0 - fAntiWidth, radius + width / 2.0, len);
  else a = smoothstep(radius - width / 2.0, radius - width / 2.0 + fAntiWidth, len);
  fragColor = vec4(color.rgb, color.a * a);
}
)";

// Fades across the thickness only; the two ends are cut by the quad. With a thickness of 4 and
// antialias 1, alpha is full up to 1 pixel from the middle line and zero at 2.
const char* const kLine = FRAGMENT_HEAD R"(uniform vec4 color;
uniform float antialias;
uniform vec2 iResolution;
void main() {
  vec2 pos = texuv * iResolution;
  float len = abs(pos.y - iResolution.y / 2.0);
  fragColor = vec4(color.rgb, color.a * (1.0 - smoothstep(iResolution.y / 2.0 - antialias, iResolution.y / 2.0, len)));
}
)";

// Picks the colour by whole pixel columns counted from the start of the line. With base_len 4 and
// foil_len 2, columns 0 to 3 are base_color, 4 and 5 foil_color, and 6 begins the next period.
// Unlike in kLine, antialias is a fraction of the thickness.
const char* const kDotLine = FRAGMENT_HEAD R"(uniform vec4 base_color;
uniform vec4 foil_color;
uniform float base_len;
uniform float foil_len;
uniform float antialias;
uniform vec2 iResolution;
void main() {
  float posX = floor(texuv.x * iResolution.x);
  float d = mod(posX, floor(base_len + foil_len));
  vec4 colour = d < base_len ? base_color : foil_color;
  float t = smoothstep(0.5 - antialias, 0.5, abs(texuv.y - 0.5));
  fragColor = vec4(colour.rgb, colour.a * (1.0 - t));
}
)";

// Reads texuv, fAntiWidth and iResolution, so it must be pasted after their declarations. Each
// axis fades over the last fAntiWidth pixels before the quad's edge, and the smaller of the two
// alphas wins, which keeps the corners soft on both sides.
#define RECT_ALPHA                                                                         \
  "float RectAlpha() {\n"                                                                  \
  "  vec2 len = vec2(abs(texuv.x - 0.5) * iResolution.x, abs(texuv.y - 0.5) * iResolution.y);\n" \
  "  vec2 a = 1.0 - smoothstep(iResolution / 2.0 - fAntiWidth, iResolution / 2.0, len);\n" \
  "  return min(a.x, a.y);\n"                                                              \
  "}\n"

const char* const kRect = FRAGMENT_HEAD "uniform vec4 color;\nuniform float fAntiWidth;\nuniform vec2 iResolution;\n" RECT_ALPHA
    "void main() { fragColor = vec4(color.rgb, color.a * RectAlpha()); }\n";

// The two colours meet on the quad's diagonal where texuv.x equals texuv.y, with an even mix
// there. It is color1 alone once y exceeds x by 0.3, and color2 alone once x exceeds y by 0.3.
const char* const kRectSeparation =
    FRAGMENT_HEAD "uniform vec4 color1;\nuniform vec4 color2;\nuniform float fAntiWidth;\nuniform vec2 iResolution;\n" RECT_ALPHA
    "void main() {\n"
    "  vec4 colour = mix(color1, color2, smoothstep(-0.3, 0.3, texuv.x - texuv.y));\n"
    "  fragColor = vec4(colour.rgb, colour.a * RectAlpha());\n"
    "}\n";

const char* const kArc = FRAGMENT_HEAD R"(uniform vec4 color;
uniform vec2 center;
uniform float radius;
uniform vec2 iResolution;
void main() {
  vec2 pos = texuv * iResolution;
  float a = 1.0 - smoothstep(0.0, 1.5, abs(length(pos - center) - radius));
  fragColor = vec4(color.rgb, color.a * a);
}
)";

// Smears the texture's border colour over a thin strip and fades it out. A border component
// between 0.1 and 0.9 means "run along the edge"; any other value is a fixed coordinate, so (0.5,
// 0.99) walks along x at height 0.99. The sign of outter picks the long side towards which alpha
// falls, and len is where the fade at the short ends begins.
const char* const kAnti = FRAGMENT_HEAD R"(uniform sampler2D TexSrc;
uniform vec2 border;
uniform float len;
uniform float outter;
void main() {
  float width = max(outter >= 0.0 ? texuv.y : 1.0 - texuv.y, 0.0);
  float t = smoothstep(0.0, 1.0, width);
  float s = smoothstep(len, 0.5, abs(texuv.x - 0.5));
  t = max(t, s);
  vec2 at = vec2((border.x > 0.1 && border.x < 0.9) ? texuv.x : border.x,
                 (border.y > 0.1 && border.y < 0.9) ? 1.0 - texuv.x : border.y);
  vec4 sample = texture(TexSrc, at);
  fragColor = vec4(sample.rgb, (1.0 - t) * sample.a);
}
)";

const char* const kTransparent = FRAGMENT_HEAD R"(uniform sampler2D TexSrc;
uniform float iAlpha = 1.0;
void main() {
  vec4 c = texture(TexSrc, texuv);
  fragColor = vec4(c.rgb, c.a * iAlpha);
}
)";

// The result is black with the brightness as its alpha; the source alpha is ignored. The weights
// add up to 1, so white becomes fully opaque and black fully transparent.
const char* const kGrayToAlpha = FRAGMENT_HEAD R"(uniform sampler2D TexSrc;
void main() {
  vec4 c = texture(TexSrc, texuv);
  fragColor = vec4(0.0, 0.0, 0.0, dot(c.rgb, vec3(0.2126, 0.7152, 0.0722)));
}
)";

float F(const ValueKey& value) { return static_cast<float>(value.Value()); }

// Normalised target point to camera units.
glm::vec2 ToCamera(const PairF& p, float aspect) {
  // Camera space runs from -aspect to aspect in x and from -1 to 1 in y. With aspect 2, the point
  // (0.75, 0.5) becomes (1, 0).
  return glm::vec2((F(p.x) - 0.5f) * 2.0f * aspect, (F(p.y) - 0.5f) * 2.0f);
}

// The matrix applies scale first, then rotation, then translation. Rotating before scaling would
// shear the quad, and translating earlier would swing it around the origin.
void SetModel(unsigned int program, glm::vec2 translate, float radians, glm::vec2 scale) {
  glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(translate, 0.0f));
  model = glm::rotate(model, radians, glm::vec3(0.0f, 0.0f, 1.0f));
  model = glm::scale(model, glm::vec3(scale, 1.0f));
  SetMat4(program, "model", glm::value_ptr(model));
}

void SetColour(unsigned int program, const char* name, const PlayerColorF& colour) {
  const float values[4] = {colour.r, colour.g, colour.b, colour.a};
  SetVec4(program, name, values);
}

// The program and its uniforms must already be set. Blending is switched off at the end whatever
// it was before, and the blend function stays changed.
void DrawWithBlend(unsigned int vao, GLenum source) {
  glBlendFunc(source, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_BLEND);
  glBindVertexArray(vao);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glBindVertexArray(0);
  glDisable(GL_BLEND);
}

// Leaves the blend state as the caller had it, unlike DrawWithBlend.
void PrimitivesDraw(unsigned int vao) {
  glBindVertexArray(vao);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glBindVertexArray(0);
}

bool IsAxisAligned(double radians) {
  const double rest = std::fmod(radians, kGLPainterPrimitivesPi / 2.0);
  // An angle a hair below a multiple of a quarter turn leaves a remainder close to pi / 2 instead
  // of 0, hence the second test.
  return std::fabs(rest) < ValueKey::kEpsilon || std::fabs(rest - kGLPainterPrimitivesPi / 2.0) < ValueKey::kEpsilon;
}

// Geometry of a line between two normalised points: camera midpoint, angle in [0, 2 pi) and
// length in target heights, with x scaled by the aspect.
struct LineGeometry {
  glm::vec2 middle;
  double angle;
  float length;
};

LineGeometry LineOf(const PairF& start, const PairF& end, float aspect) {
  LineGeometry line;
  line.middle = ToCamera(PairF((start.x.Value() + end.x.Value()) / 2.0, (start.y.Value() + end.y.Value()) / 2.0),
                         aspect);
  // Scaling x by the aspect makes both axes count in target heights. On a 200 x 100 target a line
  // from (0, 0) to (1, 0) has length 2, and 2 times H gives its 200 pixels.
  const double dx = (end.x.Value() - start.x.Value()) * aspect;
  const double dy = end.y.Value() - start.y.Value();
  line.angle = std::atan2(dy, dx);
  if (line.angle < 0.0) line.angle += 2.0 * kGLPainterPrimitivesPi;
  line.length = static_cast<float>(std::sqrt(dx * dx + dy * dy));
  return line;
}

}  // namespace

// Returns the scale, relative to the target, at which the rectangle is drawn before it is turned
// by the angle. The proportions of the rectangle are kept in both branches.
PairF RotatedCoverScale(const PairF& rectangle, const PairF& target, float angleDegrees) {
  double w = rectangle.x.Value(), h = rectangle.y.Value();
  const double W = target.x.Value(), H = target.y.Value();
  // The floor test makes sure the cast to long loses nothing, so 90.5 goes to the general branch.
  // For odd quarter turns the sides are swapped for the comparison and swapped back after it. A
  // 200 x 100 rectangle at 90 degrees on a target of the same size becomes 400 x 200, that is (2,
  // 2).
  if (std::floor(angleDegrees) == angleDegrees && static_cast<long>(angleDegrees) % 90 == 0) {
    const bool quarter = (static_cast<long>(angleDegrees) / 90) % 2 != 0;
    if (quarter) std::swap(w, h);
    if (w / h >= W / H) {
      w = w * H / h;
      h = H;
    } else {
      h = h * W / w;
      w = W;
    }
    if (quarter) std::swap(w, h);
    return PairF(w / W, h / H);
  }
  const double radians = angleDegrees * kGLPainterPrimitivesPi / 180.0;
  const double c = std::cos(radians), s = std::sin(radians);
  // Starting at 1 means the rectangle is never shrunk. A 100 x 100 rectangle at 45 degrees on a
  // 100 x 100 target has a corner 70.7 from the centre along one axis, so k becomes 70.7 / 50,
  // about 1.414.
  double k = 1.0;
  for (int sx : {-1, 1}) {
    for (int sy : {-1, 1}) {
      const double x = sx * w / 2.0, y = sy * h / 2.0;
      const double rx = x * c - y * s, ry = x * s + y * c;
      // Where the ray through the corner meets the target's border: the larger edge ratio.
      k = std::max({k, std::fabs(rx) / (W / 2.0), std::fabs(ry) / (H / 2.0)});
    }
  }
  return PairF(w * k / W, h * k / H);
}

// Sets no matrices, so the vertex stage alone places the quad, and draws without touching the
// blend state.
void GLPainter::DrawPureColor(const PlayerColorF& colour) {
  const GLuint program =
      SlotProgram(kProPureColor, "mProPureColor", "vsrc_tex", kVertexTexSource, "fsrc_pure_color", kPureColor);
  if (program == 0) return;
  GLProgramScope scope(program);
  SetColour(program, "color", colour);
  PrimitivesDraw(rectVAO_);
}

void GLPainter::DrawGradiantColor(int angleDegrees, const PlayerColorF& begin, const PlayerColorF& end) {
  const GLuint program = SlotProgram(kProGradiantColor, "mProGradiantColor", "vsrc_transform", kVertexTransformSource,
                                     "fsrc_gradiant_color", kGradiant);
  if (program == 0) return;
  GLProgramScope scope(program);
  const float W = static_cast<float>(fbo_->Width()), H = static_cast<float>(fbo_->Height());
  const float aspect = W / H;
  // A rotated quad of the target's own size would leave corners uncovered, so it is enlarged
  // first. Here the size comes from fbo_, which must therefore be set.
  const PairF s = RotatedCoverScale(PairF(W, H), PairF(W, H), static_cast<float>(angleDegrees));
  SetProjectionView(program, aspect);
  SetModel(program, glm::vec2(0.0f), glm::radians(static_cast<float>(angleDegrees)),
           glm::vec2(F(s.x) * aspect, F(s.y)));
  SetColour(program, "iBeginColor", begin);
  SetColour(program, "iEndColor", end);
  PrimitivesDraw(rectVAO_);
}

void GLPainter::DrawPoint(const PairF& centre, const ValueKey& radius, const PairF& targetSize, float r, float g,
                          float b) {
  const GLuint program =
      SlotProgram(kProPoint, "mProPoint", "vsrc_transform", kVertexTransformSource, "fsrc_point", kPoint);
  if (program == 0) return;
  GLProgramScope scope(program);
  const float H = F(targetSize.y), aspect = F(targetSize.x) / H, diameter = 2.0f * F(radius);
  SetProjectionView(program, aspect);
  // The same scale on both axes gives a round disc, since the aspect is already handled by the
  // projection.
  SetModel(program, ToCamera(centre, aspect), 0.0f, glm::vec2(diameter / H));
  const float colour[3] = {r, g, b};
  SetVec3(program, "color", colour);
  // Turns 1.5 pixels into the fraction kPoint expects: for a diameter of 30 it is 0.05.
  SetFloat(program, "antialias", 1.5f / diameter);
  DrawWithBlend(rectVAO_, GL_SRC_ALPHA);
}

void GLPainter::DrawRing(const PairF& centre, const ValueKey& radius, const ValueKey& ringWidth,
                         const ValueKey& antiWidth, const PairF& targetSize, const PlayerColorF& colour) {
  const GLuint program = SlotProgram(kProRing, "mProRing", "vsrc_transform", kVertexTransformSource, "fsrc_ring", kRing);
  if (program == 0) return;
  GLProgramScope scope(program);
  const float H = F(targetSize.y), aspect = F(targetSize.x) / H;
  // The outer rim lies at radius plus half the ring width, so this diameter makes it touch the
  // quad's edge: radius 50 and width 10 give 110. A smaller quad would cut the ring.
  const float D = 2.0f * F(radius) + F(ringWidth);
  SetProjectionView(program, aspect);
  SetModel(program, ToCamera(centre, aspect), 0.0f, glm::vec2(D / H));
  SetColour(program, "color", colour);
  SetFloat(program, "radius", F(radius));
  SetFloat(program, "width", F(ringWidth));
  SetFloat(program, "fAntiWidth", F(antiWidth));
  SetVec2(program, "iResolution", D, D);
  DrawWithBlend(rectVAO_, GL_SRC_ALPHA);
}

void GLPainter::DrawLine(const PairF& start, const PairF& end, const ValueKey& width, const ValueKey& antiWidth,
                         const PairF& targetSize, const PlayerColorF& colour) {
  const GLuint program = SlotProgram(kProLine, "mProLine", "vsrc_transform", kVertexTransformSource, "fsrc_line", kLine);
  if (program == 0) return;
  GLProgramScope scope(program);
  const float H = F(targetSize.y), aspect = F(targetSize.x) / H;
  const LineGeometry line = LineOf(start, end, aspect);
  const bool aligned = IsAxisAligned(line.angle);
  float thickness = F(width), anti = F(antiWidth);
  // The fade is added outside the requested width on both sides. Width 4 with anti 1 gives a quad
  // 6 thick, solid up to 2 pixels from the middle.
  if (anti > 0.0f) thickness += 2.0f * anti;
  // A slanted line would show steps, so it gets an extra pixel and a fade of exactly 1, whatever
  // the caller asked for. Width 4 with anti 0 becomes 5 thick.
  if (!aligned) {
    thickness += 1.0f;
    anti = 1.0f;
  }
  SetProjectionView(program, aspect);
  SetModel(program, line.middle, static_cast<float>(line.angle), glm::vec2(line.length, thickness / H));
  SetColour(program, "color", colour);
  SetFloat(program, "antialias", anti);
  SetVec2(program, "iResolution", H * line.length, thickness);
  // With GL_ONE the colour is not multiplied by its alpha; for an opaque pixel both factors give
  // the same result.
  DrawWithBlend(rectVAO_, aligned ? GL_ONE : GL_SRC_ALPHA);
}

void GLPainter::DrawDotLine(const PairF& start, const PairF& end, const ValueKey& dash, const ValueKey& gap,
                            const PairF& targetSize, const PlayerColorF& dashColour, const PlayerColorF& gapColour) {
  const GLuint program =
      SlotProgram(kProDotLine, "mProDotLine", "vsrc_transform", kVertexTransformSource, "fsrc_dot_line", kDotLine);
  if (program == 0) return;
  GLProgramScope scope(program);
  const float H = F(targetSize.y), aspect = F(targetSize.x) / H;
  const LineGeometry line = LineOf(start, end, aspect);
  const bool aligned = IsAxisAligned(line.angle);
  // A straight line fits one pixel row or column. A slanted one gets two pixels and, with
  // antialias 0.5, fades all the way from its middle line to its edges.
  const float thickness = aligned ? 1.0f : 2.0f;
  SetProjectionView(program, aspect);
  SetModel(program, line.middle, static_cast<float>(line.angle), glm::vec2(line.length, thickness / H));
  SetColour(program, "base_color", dashColour);
  SetColour(program, "foil_color", gapColour);
  SetFloat(program, "base_len", F(dash));
  SetFloat(program, "foil_len", F(gap));
  SetFloat(program, "antialias", aligned ? 0.0f : 0.5f);
  // The length in pixels is what makes dash and gap count in target pixels.
  SetVec2(program, "iResolution", H * line.length, thickness);
  DrawWithBlend(rectVAO_, aligned ? GL_ONE : GL_SRC_ALPHA);
}

// The centre is normalised, while width, height and antiWidth are pixels and the angle is in
// radians.
void GLPainter::DrawRect(const PairF& centre, float width, float height, const ValueKey& angle,
                         const ValueKey& antiWidth, const PairF& targetSize, const PlayerColorF& colour) {
  const GLuint program = SlotProgram(kProRect, "mProRect", "vsrc_transform", kVertexTransformSource, "fsrc_rect", kRect);
  if (program == 0) return;
  GLProgramScope scope(program);
  float anti = F(antiWidth);
  // Rotated edges need some softness, so a missing fade is replaced by one pixel; an aligned
  // rectangle keeps its hard edges.
  if (!IsAxisAligned(angle.Value()) && anti <= 0.0f) anti = 1.0f;
  // Growing by the fade on each side keeps the requested size solid: width 100 with anti 2 draws
  // 104, solid up to 50 from the centre.
  width += 2.0f * anti;
  height += 2.0f * anti;
  const float H = F(targetSize.y), aspect = F(targetSize.x) / H;
  SetProjectionView(program, aspect);
  SetModel(program, ToCamera(centre, aspect), F(angle), glm::vec2(width / H, height / H));
  SetColour(program, "color", colour);
  SetFloat(program, "fAntiWidth", anti);
  SetVec2(program, "iResolution", width, height);
  DrawWithBlend(rectVAO_, GL_SRC_ALPHA);
}

// Uses the same geometry as DrawRect, so a change to the padding there belongs here too. The
// colour split is computed in the quad's own coordinates and turns with the rectangle.
void GLPainter::DrawRectColorSeparation(const PairF& centre, float width, float height, const ValueKey& angle,
                                        const ValueKey& antiWidth, const PairF& targetSize,
                                        const PlayerColorF& colour1, const PlayerColorF& colour2) {
  const GLuint program = SlotProgram(kProRectColorSeparation, "mProRectColorSeparation", "vsrc_transform",
                                     kVertexTransformSource, "fsrc_rect_color_separation", kRectSeparation);
  if (program == 0) return;
  GLProgramScope scope(program);
  float anti = F(antiWidth);
  if (!IsAxisAligned(angle.Value()) && anti <= 0.0f) anti = 1.0f;
  width += 2.0f * anti;
  height += 2.0f * anti;
  const float H = F(targetSize.y), aspect = F(targetSize.x) / H;
  SetProjectionView(program, aspect);
  SetModel(program, ToCamera(centre, aspect), F(angle), glm::vec2(width / H, height / H));
  SetColour(program, "color1", colour1);
  SetColour(program, "color2", colour2);
  SetFloat(program, "fAntiWidth", anti);
  SetVec2(program, "iResolution", width, height);
  DrawWithBlend(rectVAO_, GL_SRC_ALPHA);
}

// The two centres use different units: quadCentre is normalised to the target, circleCentre is in
// pixels within the quad. A 20 x 20 quad with the circle at (0, 0) and radius 20 shows a quarter
// circle between two opposite corners.
void GLPainter::DrawArc(const PairF& quadCentre, float quadWidth, float quadHeight, const PairF& circleCentre,
                        float radius, const ValueKey& angle, const PairF& targetSize, const PlayerColorF& colour) {
  const GLuint program = SlotProgram(kProArc, "mProArc", "vsrc_transform", kVertexTransformSource, "fsrc_arc", kArc);
  if (program == 0) return;
  GLProgramScope scope(program);
  const float H = F(targetSize.y), aspect = F(targetSize.x) / H;
  SetProjectionView(program, aspect);
  SetModel(program, ToCamera(quadCentre, aspect), F(angle), glm::vec2(quadWidth / H, quadHeight / H));
  SetColour(program, "color", colour);
  SetVec2(program, "center", F(circleCentre.x), F(circleCentre.y));
  SetFloat(program, "radius", radius);
  SetVec2(program, "iResolution", quadWidth, quadHeight);
  DrawWithBlend(rectVAO_, GL_SRC_ALPHA);
}

void GLPainter::DrawAntiEdges(const PairF& p, const PairF& q, const PairF& r, const PairF& s, const PairF& quadSize,
                              unsigned int texture, const PairF& textureSize) {
  // A negative product means the quad is mirrored along one axis, which swaps its inner and outer
  // sides. Opposite edges take opposite signs of o.
  const float o = quadSize.x.Value() * quadSize.y.Value() < 0.0 ? -1.0f : 1.0f;
  const double T = textureSize.x.Value();
  // The fixed coordinate lies one texel inside the border: 0.99 or 0.01 for T = 100. kAnti takes
  // it as fixed only outside the range 0.1 to 0.9, so T has to be larger than 10; the 0.5 marks
  // the axis that runs along the edge.
  DrawAntiEdge(r, q, PairF(0.5, (T - 1.0) / T), texture, true, o, textureSize);
  DrawAntiEdge(s, p, PairF(0.5, 1.0 / T), texture, true, -o, textureSize);
  DrawAntiEdge(s, r, PairF((T - 1.0) / T, 0.5), texture, false, o, textureSize);
  DrawAntiEdge(p, q, PairF(1.0 / T, 0.5), texture, false, -o, textureSize);
}

void GLPainter::DrawAntiEdge(const PairF& start, const PairF& end, const PairF& border, unsigned int texture,
                             bool extend, float outer, const PairF& targetSize) {
  const GLuint program =
      SlotProgram(kProAnti, "mProAnti", "vsrc_transform", kVertexTransformSource, "fsrc_anti", kAnti);
  if (program == 0) return;
  const float H = F(targetSize.y), aspect = F(targetSize.x) / H;
  // The program must be current before the uniforms are set; it is reset by hand at the end, as no
  // GLProgramScope is used here.
  glUseProgram(program);
  SetProjectionView(program, aspect);
  const LineGeometry line = LineOf(start, end, aspect);
  const double dx = (start.x.Value() - end.x.Value()) * aspect;
  // Recomputes the angle from end to start, half a turn from the one in LineOf, because kAnti
  // treats the two sides of the strip differently. For start (0, 0) and end (1, 0) the arctangent
  // is 0, which becomes -180 and then 180.
  double degrees = std::atan((start.y.Value() - end.y.Value()) / dx) * 180.0 / kGLPainterPrimitivesPi;
  if (start.x.Value() - end.x.Value() < 0.0) degrees -= 180.0;
  if (degrees < 0.0) degrees += 360.0;
  // Adds 1.6 pixels in total, 0.8 at each end, so that neighbouring strips overlap at the corners.
  const float length = extend ? line.length + 1.6f / H : line.length;
  SetModel(program, line.middle, glm::radians(static_cast<float>(degrees)), glm::vec2(length, 3.0f / H));
  BindSampler(program, "mProAnti", "TexSrc", 0, texture);
  SetVec2(program, "border", F(border.x), F(border.y));
  // Tells the shader where the original line ends, measured from the middle of the longer quad. A
  // line of 80 pixels drawn as 81.6 gives 40 / 81.6, about 0.49, and the fade fills the rest up to
  // 0.5.
  SetFloat(program, "len", (line.length / 2.0f) / length);
  SetFloat(program, "outter", outer);
  // Blending is not enabled here, so the strip's fading alpha mixes with the target only if the
  // caller has turned blending on.
  PrimitivesDraw(rectVAO_);
  UnbindUnits(1);
  glUseProgram(0);
}

// Scales the texture's own alpha by the given one and writes the result without setting up
// blending, which remains the caller's choice.
void GLPainter::RenderTransparent(unsigned int texture, float alpha) {
  const GLuint program = SlotProgram(kProTransparent, "mProTransparent", "vsrc_tex", kVertexTexSource,
                                     "fsrc_transparent", kTransparent);
  if (program == 0) return;
  GLProgramScope scope(program);
  BindSampler(program, "mProTransparent", "TexSrc", 1, texture);
  SetFloat(program, "iAlpha", alpha);
  PrimitivesDraw(rectVAO_);
  UnbindUnits(2);
}

void GLPainter::RenderGrayToAlpha(unsigned int texture) {
  const GLuint program = SlotProgram(kProGrayToAlpha, "mProGrayToAlpha", "vsrc_tex", kVertexTexSource,
                                     "fsrc_gray_scale_to_alpha", kGrayToAlpha);
  if (program == 0) return;
  GLProgramScope scope(program);
  BindSampler(program, "mProGrayToAlpha", "TexSrc", 1, texture);
  PrimitivesDraw(rectVAO_);
  // The count is one more than the sampler's unit 1, just as DrawAntiEdge passes 1 for unit 0;
  // moving the sampler means changing both.
  UnbindUnits(2);
}
