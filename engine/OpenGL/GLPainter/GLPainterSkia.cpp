// 2D drawing of the painter on the canvas layer. The canvas draws into memory; each operation
// ends by blending the area it touched over the target framebuffer object (premultiplied
// pixels, rows flipped to GL's bottom-left origin) and clearing that area, so the next
// operation starts from a transparent surface and the engine's own GL drawing between two
// operations stays underneath the later one. Inside a layer the operations are only recorded;
// the layer draws them together, uploads the area once and keeps it for the next identical
// layer of its owner. On a software GL every upload into a texture still in use waits for the
// drawing before it, so per-operation blending costs a full wait per shape.

#include <epoxy/gl.h>

#include <cmath>
#include <map>
#include <memory>

#include "Base/LogSink.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GLPainter/GLProgramScope.h"
#include "OpenGL/PlayerColorF.h"
#include "canvas/Canvas2D.h"
#include "canvas/Typeface.h"

namespace {

constexpr const char* kGLPainterSkiaTag = "OpenGL/GLPainter/GLPainterSkia";
constexpr double kGLPainterSkiaPi = 3.141592653589793;
constexpr double kSecondDashPhase = 7.5;

// Canvas rows run top first; the target's run bottom first.
const char* const kFragmentOverSource =
    "#version 330\n"
    "in vec2 texuv;\n"
    "uniform sampler2D TexSrc;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  fragColor = texture(TexSrc, vec2(texuv.x, 1.0 - texuv.y));\n"
    "}\n";

double Degrees(const ValueKey& radians) { return radians.Value() / kGLPainterSkiaPi * 180.0; }

// The 8-bit value the colour becomes (channels x 255, truncated), back in 0..1; channels
// outside 0..1 are clamped first.
canvas::Colour ToCanvasColour(const PlayerColorF& colour) {
  const PlayerColorF c = colour.Clamp();
  auto channel = [](float v) { return static_cast<double>(static_cast<int>(v * 255.0f)) / 255.0; };
  return canvas::Colour{channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

PlayerColorF MainColour(const PlayerColorF& colour) {
  return colour.IsValid() ? colour : PlayerColorF(1.0f, 1.0f, 1.0f, 1.0f);
}

// Solid in the main colour, or two dashed passes: main at phase 0, second at phase 7.5.
void StrokeTwoColour(canvas::Canvas2D& c, const canvas::Path& path, canvas::Stroke stroke, bool antialias,
                     const PlayerColorF& main, const PlayerColorF& second, double on, double off) {
  if (!second.IsValid()) {
    c.StrokePath(path, ToCanvasColour(main), stroke, antialias);
    return;
  }
  stroke.dashes = {on, off};
  stroke.dashPhase = 0;
  c.StrokePath(path, ToCanvasColour(main), stroke, antialias);
  stroke.dashPhase = kSecondDashPhase;
  c.StrokePath(path, ToCanvasColour(second), stroke, antialias);
}

// Fill in the main colour, then a hairline outline in the second when it is valid.
void FillAndOutline(canvas::Canvas2D& c, const canvas::Path& path, bool antialias, const PlayerColorF& main,
                    const PlayerColorF& second) {
  c.FillPath(path, ToCanvasColour(main), antialias);
  if (second.IsValid()) {
    canvas::Stroke hairline;
    hairline.width = 0;
    c.StrokePath(path, ToCanvasColour(second), hairline, antialias);
  }
}

canvas::Stroke MakeStroke(double width, canvas::Cap cap, canvas::Join join) {
  canvas::Stroke stroke;
  stroke.width = width;
  stroke.cap = cap;
  stroke.join = join;
  return stroke;
}

}  // namespace

// A layer's picture as last uploaded, and what it was drawn from.
struct SkiaLayer {
  GLuint texture = 0;
  uint64_t hash = 0;
  canvas::Box box;
  int width = -1;
  int height = -1;
  bool valid = false;
};

struct SkiaDirectContext {
  GLuint uploadTexture = 0;
  std::map<const void*, SkiaLayer> layers;
  ~SkiaDirectContext() {
    if (uploadTexture) glDeleteTextures(1, &uploadTexture);
    for (auto& [owner, layer] : layers) {
      if (layer.texture) glDeleteTextures(1, &layer.texture);
    }
  }
};

struct SkiaInfo {
  // The surface goes before the context.
  ~SkiaInfo() {
    surface.reset();
    spare.reset();
    context.reset();
  }
  std::unique_ptr<SkiaDirectContext> context;
  std::unique_ptr<canvas::Canvas2D> surface;
  // A released surface's canvas, kept for the next surface of its size: a screen makes one per
  // drawn frame, and a view-sized canvas is megabytes to allocate and clear each time.
  std::unique_ptr<canvas::Canvas2D> spare;
  int width = -1;
  int height = -1;
  int framebuffer = -1;
  const void* texture = nullptr;
  // The owner of the layer being recorded; null outside a layer.
  const void* layerOwner = nullptr;
  bool inLayer = false;
};

void GLPainter::DestroySkia() {
  delete skia_;
  skia_ = nullptr;
}

bool GLPainter::InitSkia(FrameBufferObject* fbo) {
  EndSkiaLayer();
  if (!fbo) fbo = fbo_;
  if (!fbo) return false;
  const int width = fbo->Width();
  const int height = fbo->Height();
  const int name = static_cast<int>(fbo->DrawFramebuffer());
  const void* texture = fbo->BoundTexture();
  if (!skia_ || !skia_->context) {
    auto context = std::make_unique<SkiaDirectContext>();
    glGenTextures(1, &context->uploadTexture);
    if (context->uploadTexture == 0) return false;
    if (!skia_) skia_ = new SkiaInfo();
    skia_->context = std::move(context);
  }
  if (skia_->surface && skia_->width == width && skia_->height == height && skia_->framebuffer == name &&
      skia_->texture == texture) {
    return true;
  }
  std::unique_ptr<canvas::Canvas2D> surface = std::move(skia_->surface);
  if (!surface || surface->Width() != width || surface->Height() != height) surface = std::move(skia_->spare);
  if (surface && (surface->Width() != width || surface->Height() != height)) surface.reset();
  if (surface) {
    // Every operation clears what it drew; this only guards against one that did not finish.
    surface->ClearDirty();
  } else {
    surface = std::make_unique<canvas::Canvas2D>(width, height);
  }
  if (surface->Valid()) skia_->surface = std::move(surface);
  skia_->width = width;
  skia_->height = height;
  skia_->framebuffer = name;
  skia_->texture = texture;
  return skia_->surface != nullptr;
}

void GLPainter::ReleaseSurface() {
  EndSkiaLayer();
  if (skia_ && skia_->surface) skia_->spare = std::move(skia_->surface);
}

namespace {

// Layers of owners that are gone are never asked for again; past this many the kept pictures
// are dropped and made again on demand.
constexpr size_t kMaxSkiaLayers = 32;

// The surface's pixels in box into texture, left bound on unit 0.
void UploadBox(canvas::Canvas2D& surface, const canvas::Box& box, GLuint texture) {
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, surface.Stride() / 4);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, box.x);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, box.y);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, box.width, box.height, 0, GL_BGRA, GL_UNSIGNED_BYTE, surface.Pixels());
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
}

}  // namespace

void GLPainter::BeginSkiaLayer(const void* owner) {
  EndSkiaLayer();
  if (!skia_ || !skia_->surface || !skia_->context) return;
  canvas::Canvas2D& surface = *skia_->surface;
  // Whatever an unfinished operation left must not become part of the layer.
  surface.ClearDirty();
  surface.BeginDeferred();
  skia_->layerOwner = owner;
  skia_->inLayer = true;
}

bool GLPainter::InSkiaLayer() const { return skia_ && skia_->inLayer; }

void GLPainter::EndSkiaLayer() {
  if (!skia_ || !skia_->inLayer) return;
  skia_->inLayer = false;
  canvas::Canvas2D& surface = *skia_->surface;
  std::map<const void*, SkiaLayer>& layers = skia_->context->layers;
  if (layers.size() >= kMaxSkiaLayers && layers.find(skia_->layerOwner) == layers.end()) {
    for (auto& [owner, kept] : layers) {
      if (kept.texture) glDeleteTextures(1, &kept.texture);
    }
    layers.clear();
  }
  SkiaLayer& layer = layers[skia_->layerOwner];
  const uint64_t hash = surface.DeferredHash();
  const bool same = layer.valid && surface.Cacheable() && layer.hash == hash && layer.width == surface.Width() &&
                    layer.height == surface.Height();
  surface.EndDeferred(!same);
  if (!same) {
    canvas::Box box = surface.Dirty();
    if (!box.Empty() && layer.texture == 0) glGenTextures(1, &layer.texture);
    const bool lost = !box.Empty() && layer.texture == 0;  // tried again next time
    if (lost) box = canvas::Box();
    if (!box.Empty()) {
      UploadBox(surface, box, layer.texture);
      glBindTexture(GL_TEXTURE_2D, 0);
      ++skiaLayerUploads_;
    }
    surface.ClearDirty();
    layer.hash = hash;
    layer.box = box;
    layer.width = surface.Width();
    layer.height = surface.Height();
    layer.valid = surface.Cacheable() && !lost;
  }
  if (!layer.box.Empty()) BlendSkiaBox(layer.texture, layer.box.x, layer.box.y, layer.box.width, layer.box.height);
  for (GLuint unit = 0; unit < 16; ++unit) glBindSampler(unit, 0);
  glDisable(GL_BLEND);
}

SkiaDirectContext* GLPainter::SkiaContext() const { return skia_ ? skia_->context.get() : nullptr; }

canvas::Canvas2D* GLPainter::SkiaCanvas() const { return skia_ ? skia_->surface.get() : nullptr; }

void GLPainter::BlendSkiaBox(unsigned int texture, int x, int y, int width, int height) {
  const GLuint program = GetProgram("canvas_over", "vsrc_tex", kVertexTexSource, "fsrc_canvas_over", kFragmentOverSource);
  if (program == 0) return;
  GLint previousFramebuffer = 0;
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFramebuffer);
  glGetIntegerv(GL_VIEWPORT, viewport);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(skia_->framebuffer));
  glViewport(x, skia_->height - y - height, width, height);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  {
    GLProgramScope scope(program);
    const GLint location = glGetUniformLocation(program, "TexSrc");
    if (location >= 0) glUniform1i(location, 0);
    glBindVertexArray(rectVAO_);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glBindVertexArray(0);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void GLPainter::EndSkiaDraw() {
  // Inside a layer the operation was only recorded; the layer draws it at its end.
  if (skia_->inLayer) return;
  canvas::Canvas2D& surface = *skia_->surface;
  const canvas::Box box = surface.Dirty();
  if (!box.Empty()) {
    UploadBox(surface, box, skia_->context->uploadTexture);
    BlendSkiaBox(skia_->context->uploadTexture, box.x, box.y, box.width, box.height);
  }
  surface.ClearDirty();
  for (GLuint unit = 0; unit < 16; ++unit) glBindSampler(unit, 0);
  glDisable(GL_BLEND);
}

// The frame every drawing operation shares: no surface, false; an invalid main colour is
// white; the canvas state is restored (dropping any rotation) before the hand-over.
#define SKIA_DRAW_BEGIN(mainColour)                         \
  if (!skia_ || !skia_->surface) return false;              \
  const PlayerColorF main = MainColour(mainColour);         \
  canvas::Canvas2D& c = *skia_->surface;                    \
  c.Save()
#define SKIA_DRAW_END() \
  c.Restore();          \
  EndSkiaDraw();        \
  return true

bool GLPainter::SkiaDrawLine(const PairF& start, const PairF& end, const ValueKey& width, const PlayerColorF& colour,
                             const PlayerColorF& second) {
  SKIA_DRAW_BEGIN(colour);
  canvas::Path path;
  path.MoveTo(start.x.Value(), start.y.Value());
  path.LineTo(end.x.Value(), end.y.Value());
  // Horizontal and vertical lines stay crisp.
  const bool antialias = start.x != end.x && start.y != end.y;
  StrokeTwoColour(c, path, MakeStroke(width.ToFloat(), canvas::Cap::kRound, canvas::Join::kRound), antialias, main,
                  second, 10, 5);
  SKIA_DRAW_END();
}

bool GLPainter::SkiaStrokePolyline(const std::vector<PairF>& points, const ValueKey& width,
                                   const PlayerColorF& colour, const PlayerColorF& second) {
  SKIA_DRAW_BEGIN(colour);
  canvas::Path path;
  for (size_t i = 0; i < points.size(); ++i) {
    if (i == 0) {
      path.MoveTo(points[i].x.Value(), points[i].y.Value());
    } else {
      path.LineTo(points[i].x.Value(), points[i].y.Value());
    }
  }
  StrokeTwoColour(c, path, MakeStroke(width.ToFloat(), canvas::Cap::kRound, canvas::Join::kRound), true, main,
                  second, 10, 5);
  SKIA_DRAW_END();
}

bool GLPainter::SkiaDrawPolylines(const std::vector<std::vector<PairF>>& lines, const ValueKey& width,
                                  const PlayerColorF& colour, const PlayerColorF& second) {
  SKIA_DRAW_BEGIN(colour);
  canvas::Path path;
  for (const std::vector<PairF>& line : lines) {
    for (size_t i = 0; i < line.size(); ++i) {
      if (i == 0) {
        path.MoveTo(line[i].x.Value(), line[i].y.Value());
      } else {
        path.LineTo(line[i].x.Value(), line[i].y.Value());
      }
    }
  }
  StrokeTwoColour(c, path, MakeStroke(width.ToFloat(), canvas::Cap::kButt, canvas::Join::kMiter), true, main, second,
                  10, 5);
  SKIA_DRAW_END();
}

bool GLPainter::SkiaDrawCircle(const PairF& centre, const ValueKey& radius, const PlayerColorF& colour,
                               const PlayerColorF& second) {
  SKIA_DRAW_BEGIN(colour);
  canvas::Path path;
  path.AddCircle(centre.x.Value(), centre.y.Value(), radius.ToFloat());
  StrokeTwoColour(c, path, MakeStroke(1, canvas::Cap::kButt, canvas::Join::kMiter), true, main, second, 10, 5);
  SKIA_DRAW_END();
}

bool GLPainter::SkiaDrawRotatedOval(const ValueKey& x, const ValueKey& y, const ValueKey& width,
                                    const ValueKey& height, const ValueKey& angle, const PlayerColorF& colour,
                                    const PlayerColorF& second) {
  SKIA_DRAW_BEGIN(colour);
  const double left = x.ToFloat(), top = y.ToFloat(), right = left + width.ToFloat(), bottom = top + height.ToFloat();
  c.Rotate(Degrees(angle), (left + right) / 2, (top + bottom) / 2);
  canvas::Path path;
  path.AddOval(left, top, right, bottom);
  StrokeTwoColour(c, path, MakeStroke(1, canvas::Cap::kButt, canvas::Join::kMiter), true, main, second, 10, 5);
  SKIA_DRAW_END();
}

bool GLPainter::SkiaDrawRect(ValueKey& x, const ValueKey& y, const ValueKey& width, const ValueKey& height,
                             const ValueKey& angle, const PlayerColorF& colour, const PlayerColorF& second,
                             int strokeWidth, int dashOn, int dashOff) {
  if (x == 0.0) x = 1.0;
  SKIA_DRAW_BEGIN(colour);
  const double left = x.ToFloat(), top = y.ToFloat();
  const double right = left + width.ToFloat() - 1, bottom = top + height.ToFloat() - 1;
  const bool turned = angle != 0.0;
  if (turned) c.Rotate(Degrees(angle), (left + right) / 2, (top + bottom) / 2);
  canvas::Path path;
  path.AddRect(left, top, right, bottom);
  StrokeTwoColour(c, path, MakeStroke(strokeWidth, canvas::Cap::kButt, canvas::Join::kMiter), turned, main, second,
                  static_cast<float>(dashOn), static_cast<float>(dashOff));
  SKIA_DRAW_END();
}

bool GLPainter::SkiaRenderBezier(const std::vector<std::vector<PairF>>& segments, const PlayerColorF& colour,
                                 const PlayerColorF& second) {
  SKIA_DRAW_BEGIN(colour);
  canvas::Path path;
  for (const std::vector<PairF>& s : segments) {
    if (s.size() < 2 || s.size() > 4) {
      // Skipped alone: the other segments are still worth drawing.
      LogPrint(LOG_ERR, kGLPainterSkiaTag, __LINE__, "SkiaRenderBezier: Wrong bezier points count.");
      continue;
    }
    path.MoveTo(s[0].x.Value(), s[0].y.Value());
    if (s.size() == 2) {
      path.LineTo(s[1].x.Value(), s[1].y.Value());
    } else if (s.size() == 3) {
      path.QuadTo(s[1].x.Value(), s[1].y.Value(), s[2].x.Value(), s[2].y.Value());
    } else {
      path.CubicTo(s[1].x.Value(), s[1].y.Value(), s[2].x.Value(), s[2].y.Value(), s[3].x.Value(), s[3].y.Value());
    }
  }
  StrokeTwoColour(c, path, MakeStroke(1, canvas::Cap::kButt, canvas::Join::kMiter), true, main, second, 10, 5);
  SKIA_DRAW_END();
}

bool GLPainter::SkiaFillRect(const ValueKey& x, const ValueKey& y, const ValueKey& width, const ValueKey& height,
                             const ValueKey& angle, const PlayerColorF& fill, const PlayerColorF& outline) {
  SKIA_DRAW_BEGIN(fill);
  const double left = x.ToFloat(), top = y.ToFloat(), right = left + width.ToFloat(), bottom = top + height.ToFloat();
  c.Rotate(Degrees(angle), (left + right) / 2, (top + bottom) / 2);
  canvas::Path path;
  path.AddRect(left, top, right, bottom);
  FillAndOutline(c, path, angle != 0.0, main, outline);
  SKIA_DRAW_END();
}

bool GLPainter::SkiaDrawOval(const ValueKey& x, const ValueKey& y, const ValueKey& width, const ValueKey& height,
                             const PlayerColorF& fill, const PlayerColorF& outline) {
  SKIA_DRAW_BEGIN(fill);
  canvas::Path path;
  const double left = x.ToFloat(), top = y.ToFloat();
  path.AddOval(left, top, left + width.ToFloat(), top + height.ToFloat());
  FillAndOutline(c, path, true, main, outline);
  SKIA_DRAW_END();
}

bool GLPainter::SkiaDrawPolyline(std::vector<PairF>& points, const PlayerColorF& fill, const PlayerColorF& outline) {
  if (points.size() < 3) return false;
  if (points.back() != points.front()) points.push_back(points.front());
  SKIA_DRAW_BEGIN(fill);
  canvas::Path path;
  path.MoveTo(points[0].x.Value(), points[0].y.Value());
  for (size_t i = 1; i < points.size(); ++i) path.LineTo(points[i].x.Value(), points[i].y.Value());
  FillAndOutline(c, path, true, main, outline);
  SKIA_DRAW_END();
}

bool GLPainter::SkiaDrawDisc(const PairF& centre, const ValueKey& radius, const PlayerColorF& fill,
                             const PlayerColorF& outline) {
  SKIA_DRAW_BEGIN(fill);
  canvas::Path path;
  path.AddCircle(centre.x.Value(), centre.y.Value(), radius.ToFloat());
  FillAndOutline(c, path, true, main, outline);
  SKIA_DRAW_END();
}

// ---- text ----

int GLPainter::SkiaTextWidth(const std::string& text, const ValueKey& size,
                             const std::shared_ptr<canvas::Typeface>& typeface) {
  return static_cast<int>(canvas::TextAdvance(text, size.Value(), typeface.get()));
}

int GLPainter::SkiaTextHeight(const std::string& text, const ValueKey& size,
                              const std::shared_ptr<canvas::Typeface>& typeface) {
  return static_cast<int>(canvas::MeasureTextBounds(text, size.Value(), typeface.get()).height);
}

int GLPainter::SkiaFitFontSize(const std::string& text, int targetWidth) {
  const std::shared_ptr<canvas::Typeface> tahoma = canvas::Typeface::FromFamily("Tahoma");
  double low = 0, high = 300, last = -1;
  // Each step either shrinks the range or stops; 64 steps bound a target no size meets.
  for (int step = 0; step < 64; ++step) {
    const double mid = low + (high - low) * 0.5;
    if (SkiaTextWidth(text, mid, tahoma) > targetWidth) {
      last = mid;
      high = mid;
      continue;
    }
    low = mid;
    if (std::fabs(last - mid) <= 1) return static_cast<int>(last);
    last = mid;
  }
  return static_cast<int>(last);
}

namespace {

// Drawing stops at the first zero byte.
std::string DrawnPart(const std::string& text) { return std::string(text.c_str()); }

}  // namespace

bool GLPainter::SkiaDrawText(const std::string& text, const ValueKey& size, const PairF& point, int alignment,
                             bool outline, const PlayerColorF& colour, const std::shared_ptr<canvas::Typeface>& typeface) {
  SKIA_DRAW_BEGIN(colour);
  const double width = canvas::TextAdvance(text, size.Value(), typeface.get());
  double x = point.x.Value();
  if (alignment == 2) x -= width;
  if (alignment == 4) x -= width * 0.5;
  const double y = point.y.Value();
  const canvas::Colour fill = ToCanvasColour(main);
  const std::string drawn = DrawnPart(text);
  c.FillText(drawn, size.Value(), typeface.get(), x, y, fill);
  if (outline && size > ValueKey(12)) c.StrokeText(drawn, size.Value(), typeface.get(), x, y, 1, {0, 0, 0, fill.a});
  SKIA_DRAW_END();
}

bool GLPainter::SkiaDrawTextInRect(const std::string& text, const ValueKey& size, const PairF& topLeft,
                                   const PairF& extent, int flags, const PlayerColorF& colour,
                                   const std::shared_ptr<canvas::Typeface>& typeface) {
  SKIA_DRAW_BEGIN(colour);
  const double width = canvas::TextAdvance(text, size.Value(), typeface.get());
  const double left = topLeft.x.Value(), top = topLeft.y.Value();
  const double w = extent.x.Value(), h = extent.y.Value();
  double x = left;
  if (flags & 4)
    x = left + w / 2 - width * 0.5;
  else if (flags & 2)
    x = left + w - width;
  double y = top + h / 2 + size.Value() / 2;
  if (flags & 8)
    y = top + size.Value();
  else if (flags & 16)
    y = top + h;
  c.ClipRect(left, top, left + w, top + h);
  c.FillText(DrawnPart(text), size.Value(), typeface.get(), x, y, ToCanvasColour(main));
  SKIA_DRAW_END();
}
