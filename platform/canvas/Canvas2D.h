#pragma once
// Canvas2D: a small 2D drawing surface (Cairo underneath) for the on-screen controls, which
// draw paths in pixels with a top-left origin and hand the result to GL themselves. The surface
// holds premultiplied 8-bit BGRA pixels (byte order B, G, R, A), rows top first.
//
// Each drawing call records the device-space box it may have touched; TakeDirty hands that
// box over and ClearDirty makes it transparent again, so one operation's pixels can be blended
// over a framebuffer and the surface starts the next operation empty.
// Threads: one thread at a time. Errors: a canvas that could not be made answers Valid false
// and draws nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/Matrix.h"

struct _cairo;
struct _cairo_surface;

namespace canvas {

class Typeface;
class AlphaMask;

struct Colour {
  double r = 0, g = 0, b = 0, a = 1;  // 0..1, not premultiplied
};

// A shape in canvas pixels, recorded so one shape can be drawn several times.
class Path {
 public:
  void MoveTo(double x, double y) { ops_.push_back({kMove, {x, y}}); }
  void LineTo(double x, double y) { ops_.push_back({kLine, {x, y}}); }
  void QuadTo(double cx, double cy, double x, double y) { ops_.push_back({kQuad, {cx, cy, x, y}}); }
  void CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    ops_.push_back({kCubic, {c1x, c1y, c2x, c2y, x, y}});
  }
  void Close() { ops_.push_back({kClose, {}}); }
  // Closed subpaths of their own.
  void AddRect(double left, double top, double right, double bottom);
  void AddOval(double left, double top, double right, double bottom);
  void AddCircle(double cx, double cy, double radius);
  // A closed rectangle with elliptic corners; radii are clamped to half the sides.
  void AddRoundRect(const RectF& rect, double rx, double ry);
  bool Empty() const { return ops_.empty(); }
  // Maps every point through m in place (ovals become their four cubic arcs first).
  void Transform(const Matrix& m);
  // The box of every point, control points included; empty (all 0) for an empty path.
  RectF Bounds() const;

  enum Kind { kMove, kLine, kQuad, kCubic, kClose, kOval };
  struct Op {
    Kind kind;
    std::vector<double> v;
  };
  const std::vector<Op>& Ops() const { return ops_; }

 private:
  std::vector<Op> ops_;
};

enum class Cap { kButt, kRound, kSquare };
enum class Join { kMiter, kRound };

struct Stroke {
  double width = 1;  // 0: a hairline, one device pixel wide
  Cap cap = Cap::kButt;
  Join join = Join::kMiter;
  std::vector<double> dashes;  // on, off, ...; empty: solid
  double dashPhase = 0;
};

// Colours as 32-bit ARGB words (alpha in the top byte), not premultiplied.
Colour ColourFromArgb(uint32_t argb);

// A linear gradient between two points in the user space of the draw, clamped past its ends.
// Stops are ARGB colours at positions 0..1; no positions: spread evenly.
struct LinearGradient {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::vector<uint32_t> colours;
  std::vector<float> positions;
};

enum class PaintStyle { kFill, kStroke, kStrokeAndFill };  // stroke and fill: fill, then stroke
enum class BlendMode { kSrcOver, kDstOver, kSrc, kClear };

// How one shape is drawn.
struct Paint {
  uint32_t colour = 0xFF000000u;  // ARGB; the gradient replaces its RGB, its alpha still scales
  PaintStyle style = PaintStyle::kFill;
  double strokeWidth = 0;  // 0: a hairline
  Cap cap = Cap::kButt;
  Join join = Join::kMiter;
  bool antialias = true;
  BlendMode blend = BlendMode::kSrcOver;
  std::shared_ptr<LinearGradient> gradient;
  // A normal blur of the shape's coverage, sigma in device pixels under the current matrix; 0: none.
  double blurSigma = 0;
};

class Image;

struct Box {
  int x = 0, y = 0, width = 0, height = 0;  // device pixels, top-left origin
  bool Empty() const { return width <= 0 || height <= 0; }
};

class Canvas2D {
 public:
  Canvas2D(int width, int height);
  ~Canvas2D();
  Canvas2D(const Canvas2D&) = delete;
  Canvas2D& operator=(const Canvas2D&) = delete;

  bool Valid() const { return surface_ != nullptr; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Transform state: Save/Restore nest; Rotate turns later drawing by the angle (degrees,
  // clockwise on screen as y grows downwards) about the point.
  void Save();
  void Restore();
  void Rotate(double degrees, double cx, double cy);

  // The current matrix (user to device) replaced, extended (m applied first) or read.
  void SetMatrix(const Matrix& m);
  void Concat(const Matrix& m);
  Matrix GetMatrix() const;
  // Every pixel set to the colour, whatever the matrix and clip; the whole surface is dirty.
  void Clear(uint32_t argb);

  void DrawPath(const Path& path, const Paint& paint);
  void DrawRoundRect(const RectF& rect, double rx, double ry, const Paint& paint);
  // Limits later drawing to the rounded rectangle, without anti-aliasing, until Restore.
  void ClipRoundRect(const RectF& rect, double rx, double ry);
  // The image stretched over dst (user space), nearest or bilinear sampling, with the opacity.
  void DrawImageRect(const Image& image, const RectF& dst, bool nearest, double opacity = 1.0);
  // The surface's pixels as an image, at its size or scaled (bilinear) to width x height.
  std::shared_ptr<Image> Snapshot();
  std::shared_ptr<Image> ScaledSnapshot(int width, int height);

  void StrokePath(const Path& path, const Colour& colour, const Stroke& stroke, bool antialias);
  void FillPath(const Path& path, const Colour& colour, bool antialias);

  // Limits later drawing to the rectangle (pixel edges, no anti-aliasing) until Restore.
  void ClipRect(double left, double top, double right, double bottom);
  // A UTF-8 text run with its origin at (x, baseline), anti-aliased; see Typeface.h for how it
  // is set. A null typeface is the default one. StrokeText outlines the glyphs with the width.
  void FillText(const std::string& utf8, double size, const Typeface* typeface, double x, double baseline,
                const Colour& colour);
  void StrokeText(const std::string& utf8, double size, const Typeface* typeface, double x, double baseline,
                  double width, const Colour& colour);

  // The box touched since the last ClearDirty, clipped to the surface.
  Box Dirty() const;
  // Makes the dirty box transparent and forgets it.
  void ClearDirty();
  // Row-major premultiplied BGRA pixels, Stride bytes per row.
  const uint8_t* Pixels();
  int Stride() const;

  // Deferred drawing: between BeginDeferred and EndDeferred every call is recorded with a hash
  // of its arguments instead of drawn (GetMatrix answers from the recorded state), so a caller
  // can tell a pass that would draw exactly what the previous one drew and skip the raster
  // work. EndDeferred(true) draws the recording, EndDeferred(false) drops it. A pass that draws
  // an image is never the same as another (Cacheable false).
  void BeginDeferred();
  uint64_t DeferredHash() const { return hash_; }
  bool Cacheable() const { return cacheable_; }
  void EndDeferred(bool draw);

 private:
  void Replay(const Path& path);
  // The path on another context, every point moved by (-dx, -dy).
  static void ReplayOn(_cairo* cr, const Path& path, double dx, double dy);
  void SetSource(const Paint& paint);
  void DrawBlurred(const Path& path, const Paint& paint);
  // Draws through a cached coverage mask of the path's shape (glyphs repeat); false when the
  // draw does not qualify and must be drawn directly.
  bool DrawMasked(const Path& path, const Paint& paint);
  // Sets the text's glyph outlines as the current path; false when there is nothing to draw.
  bool TextPath(const std::string& utf8, double size, const Typeface* typeface, double x, double baseline);
  void AddDirty(double x1, double y1, double x2, double y2);
  void Mix(const void* data, size_t size);
  void MixPath(const Path& path);
  void MixPaint(const Paint& paint);
  template <typename... T>
  void MixAll(const T&... values) {
    (Mix(&values, sizeof(values)), ...);
  }

  int width_;
  int height_;
  _cairo_surface* surface_ = nullptr;
  _cairo* cr_ = nullptr;
  bool dirty_ = false;
  double dirtyBox_[4] = {0, 0, 0, 0};  // x1, y1, x2, y2

  // Coverage masks by shape, linear transform and quarter-pixel offset; cleared when full.
  struct Mask {
    _cairo_surface* surface = nullptr;
    int x = 0;  // mask origin relative to the shape's device origin
    int y = 0;
  };
  std::vector<std::pair<uint64_t, Mask>> masks_;
  void DropMasks();

  // Deferred drawing.
  bool deferred_ = false;
  bool cacheable_ = true;
  uint64_t hash_ = 0;
  std::vector<std::function<void()>> recorded_;
  Matrix shadow_;
  std::vector<Matrix> shadowStack_;

 public:
  // The colour painted through the mask, its pixel (0, 0) at (x + mask.Left, y + mask.Top).
  void FillMask(const std::shared_ptr<AlphaMask>& mask, int x, int y, const Colour& colour);
};

}  // namespace canvas
