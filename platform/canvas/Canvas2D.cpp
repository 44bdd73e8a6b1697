/*
 * Draws paths, text and images with Cairo into a 32-bit image surface and tracks the device-space
 * box that the drawing touched. A public drawing or state call either runs at once on cr_ or,
 * while deferred_ is set, mixes its arguments into hash_ and stores a lambda that repeats the
 * call. EndDeferred switches deferred_ off and runs those lambdas, so the same methods then take
 * their drawing branch. An immediate draw puts geometry on cr_ as the current path, widens
 * dirtyBox_ and paints, and ClearDirty later wipes just that box. DrawPath chooses between a
 * blurred mask, a cached coverage mask and direct drawing.
 */
#include "canvas/Canvas2D.h"

#include "canvas/Image.h"
#include "canvas/Typeface.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace canvas {

namespace {
// Reads the matrix straight from a context, whatever deferred_ says, and gives the default Matrix
// for a null one. The fields pair up as a=xx, b=yx, c=xy, d=yy, so x' = a*x + c*y + tx and y' =
// b*x + d*y + ty.
Matrix GetMatrixOf(cairo_t* cr) {
  if (!cr) return Matrix();
  cairo_matrix_t cm;
  cairo_get_matrix(cr, &cm);
  return Matrix{cm.xx, cm.yx, cm.xy, cm.yy, cm.x0, cm.y0};
}
}  // namespace

// The corners run clockwise on screen (y grows downwards), the same direction as ovals and rounded
// rectangles. Under the winding fill rule, overlapping shapes therefore merge instead of cutting
// holes in each other.
void Path::AddRect(double left, double top, double right, double bottom) {
  MoveTo(left, top);
  LineTo(right, top);
  LineTo(right, bottom);
  LineTo(left, bottom);
  Close();
}

// Kept as one op holding the box corners, not points on the curve. ReplayOn draws it as a true
// arc, and Transform has to turn it into cubics, because a rotated ellipse can no longer be
// described by an upright box.
void Path::AddOval(double left, double top, double right, double bottom) {
  ops_.push_back({kOval, {left, top, right, bottom}});
}

void Path::AddCircle(double cx, double cy, double radius) { AddOval(cx - radius, cy - radius, cx + radius, cy + radius); }

namespace {

// Cubic approximation of a quarter ellipse arc.
constexpr double kArc = 0.5522847498307936;

// Starts at the rightmost point and goes through bottom, left and top back to the start. For the
// box (0, 0, 200, 100), rx is 100 and kx about 55.2, so the first arc leaves (200, 50) with
// controls near (200, 77.6) and (155.2, 100) and ends at (100, 100).
void AppendOvalCubics(std::vector<Path::Op>& out, double l, double t, double r, double b) {
  const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
  const double kx = rx * kArc, ky = ry * kArc;
  out.push_back({Path::kMove, {r, cy}});
  out.push_back({Path::kCubic, {r, cy + ky, cx + kx, b, cx, b}});
  out.push_back({Path::kCubic, {cx - kx, b, l, cy + ky, l, cy}});
  out.push_back({Path::kCubic, {l, cy - ky, cx - kx, t, cx, t}});
  out.push_back({Path::kCubic, {cx + kx, t, r, cy - ky, r, cy}});
  out.push_back({Path::kClose, {}});
}

}  // namespace

void Path::AddRoundRect(const RectF& rect, double rx, double ry) {
  const double w = rect.Width(), h = rect.Height();
  // An empty or inverted rectangle adds no ops at all, so a fresh path stays empty.
  if (w <= 0 || h <= 0) return;
  // Each radius is limited on its own: a 100 x 20 rectangle with radii 30, 30 gets rx = 30 and ry
  // = 10. If either one ends at zero there is no curve to draw, and a plain rectangle is added.
  rx = std::clamp(rx, 0.0, w / 2);
  ry = std::clamp(ry, 0.0, h / 2);
  if (rx <= 0 || ry <= 0) {
    AddRect(rect.left, rect.top, rect.right, rect.bottom);
    return;
  }
  const double l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
  const double kx = rx * kArc, ky = ry * kArc;
  MoveTo(l + rx, t);
  LineTo(r - rx, t);
  CubicTo(r - rx + kx, t, r, t + ry - ky, r, t + ry);
  LineTo(r, b - ry);
  CubicTo(r, b - ry + ky, r - rx + kx, b, r - rx, b);
  LineTo(l + rx, b);
  CubicTo(l + rx - kx, b, l, b - ry + ky, l, b - ry);
  LineTo(l, t + ry);
  CubicTo(l, t + ry - ky, l + rx - kx, t, l + rx, t);
  Close();
}

// Works in two passes: first every oval is expanded to cubics, then every coordinate pair is
// mapped. Mapping an oval's two corners directly would lose rotation and skew. Other ops are moved
// out of ops_, which is replaced at the end.
void Path::Transform(const Matrix& m) {
  std::vector<Op> out;
  out.reserve(ops_.size());
  for (Op& op : ops_) {
    if (op.kind == kOval) {
      AppendOvalCubics(out, op.v[0], op.v[1], op.v[2], op.v[3]);
    } else {
      out.push_back(std::move(op));
    }
  }
  for (Op& op : out) {
    // Writing the test as i + 1 < size keeps it correct for the empty list of a close op, where
    // size - 1 would wrap around.
    for (size_t i = 0; i + 1 < op.v.size(); i += 2) m.Map(op.v[i], op.v[i + 1]);
  }
  ops_ = std::move(out);
}

RectF Path::Bounds() const {
  bool any = false;
  RectF box;
  // The first point replaces the box instead of widening it; otherwise the zero-initialised box
  // would pull the origin into every result.
  auto add = [&](double x, double y) {
    if (!any) {
      box = {x, y, x, y};
      any = true;
      return;
    }
    box.left = std::min(box.left, x);
    box.top = std::min(box.top, y);
    box.right = std::max(box.right, x);
    box.bottom = std::max(box.bottom, y);
  };
  for (const Op& op : ops_) {
    // The two stored corners are already the exact extent of an oval. For curves the control
    // points are added too, so the box may be larger than the curve but never smaller.
    if (op.kind == kOval) {
      add(op.v[0], op.v[1]);
      add(op.v[2], op.v[3]);
      continue;
    }
    for (size_t i = 0; i + 1 < op.v.size(); i += 2) add(op.v[i], op.v[i + 1]);
  }
  return box;
}

// Example: 0x80FF0000 gives r = 1, g = 0, b = 0 and a = 128/255, about 0.502.
Colour ColourFromArgb(uint32_t argb) {
  return Colour{((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                ((argb >> 24) & 0xFF) / 255.0};
}

// On a bad size or a failed surface both surface_ and cr_ stay null, which is what the null checks
// in the other methods rely on. width_ and height_ keep the requested values even then.
Canvas2D::Canvas2D(int width, int height) : width_(width), height_(height) {
  if (width <= 0 || height <= 0) return;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // Cairo reports failure through an error surface rather than a null pointer, so the status must
  // be tested, and the error surface is released like any other.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return;
  }
  surface_ = surface;
  cr_ = cairo_create(surface);
}

Canvas2D::~Canvas2D() {
  DropMasks();
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
}

void Canvas2D::Save() {
  // While recording, the matrix is saved on shadowStack_ so that GetMatrix stays right before
  // anything reaches Cairo. The number given to MixAll identifies the kind of call; each recorded
  // method needs its own, or two different calls with equal arguments would hash alike.
  if (deferred_) {
    MixAll(int{1});
    shadowStack_.push_back(shadow_);
    recorded_.push_back([this] { Save(); });
    return;
  }
  if (cr_) cairo_save(cr_);
}

void Canvas2D::Restore() {
  if (deferred_) {
    MixAll(int{2});
    // Popping an empty std::vector is undefined, so a Restore without a Save in this recording
    // leaves shadow_ as it is.
    if (!shadowStack_.empty()) {
      shadow_ = shadowStack_.back();
      shadowStack_.pop_back();
    }
    recorded_.push_back([this] { Restore(); });
    return;
  }
  if (cr_) cairo_restore(cr_);
}

void Canvas2D::Rotate(double degrees, double cx, double cy) {
  if (deferred_) {
    MixAll(int{3}, degrees, cx, cy);
    // Must compose the matrix in the same order as the Cairo calls below, or GetMatrix would
    // answer differently during recording and drawing.
    shadow_ = shadow_ * Matrix::Translate(cx, cy) * Matrix::RotateDegrees(degrees) * Matrix::Translate(-cx, -cy);
    recorded_.push_back([=, this] { Rotate(degrees, cx, cy); });
    return;
  }
  if (!cr_) return;
  // Cairo applies the last transform to points first: move the centre to the origin, turn, move
  // back. Turning by 90 degrees about (10, 10) takes (20, 10) to (10, 20).
  cairo_translate(cr_, cx, cy);
  cairo_rotate(cr_, degrees / 180.0 * M_PI);
  cairo_translate(cr_, -cx, -cy);
}

// Leaves the path as the current path of cr_ for the caller to fill, stroke or clip. cr_ must not
// be null.
void Canvas2D::Replay(const Path& path) { ReplayOn(cr_, path, 0, 0); }

void Canvas2D::ReplayOn(_cairo* cr_, const Path& path, double dx, double dy) {
  cairo_new_path(cr_);
  // Cairo keeps the path in device space: the shift only has to hold while it is built.
  cairo_matrix_t saved;
  cairo_get_matrix(cr_, &saved);
  // A point p is placed at p - (dx, dy). The old matrix is put back at the end, so a later stroke
  // has its width measured in the caller's user space.
  if (dx != 0 || dy != 0) cairo_translate(cr_, -dx, -dy);
  for (const Path::Op& op : path.Ops()) {
    const std::vector<double>& v = op.v;
    switch (op.kind) {
      case Path::kMove:
        cairo_move_to(cr_, v[0], v[1]);
        break;
      case Path::kLine:
        cairo_line_to(cr_, v[0], v[1]);
        break;
      case Path::kQuad: {
        // Cairo knows cubics only: raise the degree.
        double x0 = v[0], y0 = v[1];
        // Without a current point the control point stands in for the start. Example of the
        // conversion: from (0, 0) with control (3, 3) to (6, 0), the cubic controls become (2, 2)
        // and (4, 2).
        if (cairo_has_current_point(cr_)) cairo_get_current_point(cr_, &x0, &y0);
        cairo_curve_to(cr_, x0 + 2.0 / 3.0 * (v[0] - x0), y0 + 2.0 / 3.0 * (v[1] - y0),
                       v[2] + 2.0 / 3.0 * (v[0] - v[2]), v[3] + 2.0 / 3.0 * (v[1] - v[3]), v[2], v[3]);
        break;
      }
      case Path::kCubic:
        cairo_curve_to(cr_, v[0], v[1], v[2], v[3], v[4], v[5]);
        break;
      case Path::kClose:
        cairo_close_path(cr_);
        break;
      case Path::kOval: {
        const double w = v[2] - v[0], h = v[3] - v[1];
        // A zero side would make the scale below singular, which puts the whole Cairo context into
        // a lasting error state, so flat ovals are skipped.
        if (w == 0 || h == 0) break;
        // Keeps cairo_arc from drawing a line from the previous current point to the start of the
        // arc.
        cairo_new_sub_path(cr_);
        cairo_save(cr_);
        cairo_translate(cr_, v[0] + w / 2, v[1] + h / 2);
        cairo_scale(cr_, w / 2, h / 2);
        cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
        // Save and restore cover the matrix but not the path, so the unit circle stays in the path
        // as an ellipse while the scale is undone. A stroke applied later therefore has an even
        // width around the oval.
        cairo_restore(cr_);
        cairo_close_path(cr_);
        break;
      }
    }
  }
  cairo_set_matrix(cr_, &saved);
}

// Widens dirtyBox_ by a box given in the user space that cr_ has at this moment, so it must be
// called before the matrix changes. The first corner after a clear seeds the box, so old bounds
// don't leak in.
void Canvas2D::AddDirty(double x1, double y1, double x2, double y2) {
  // Extents are in user space; a rotation needs all four corners in device space.
  double xs[4] = {x1, x2, x2, x1}, ys[4] = {y1, y1, y2, y2};
  for (int i = 0; i < 4; ++i) {
    cairo_user_to_device(cr_, &xs[i], &ys[i]);
    if (!dirty_) {
      dirtyBox_[0] = dirtyBox_[2] = xs[i];
      dirtyBox_[1] = dirtyBox_[3] = ys[i];
      dirty_ = true;
    }
    dirtyBox_[0] = std::min(dirtyBox_[0], xs[i]);
    dirtyBox_[1] = std::min(dirtyBox_[1], ys[i]);
    dirtyBox_[2] = std::max(dirtyBox_[2], xs[i]);
    dirtyBox_[3] = std::max(dirtyBox_[3], ys[i]);
  }
}

void Canvas2D::StrokePath(const Path& path, const Colour& colour, const Stroke& stroke, bool antialias) {
  if (deferred_) {
    MixAll(int{4}, colour.r, colour.g, colour.b, colour.a, stroke.width, stroke.cap, stroke.join, stroke.dashPhase,
           antialias);
    for (double d : stroke.dashes) MixAll(d);
    MixPath(path);
    // The lambda holds copies of the path, colour and stroke, so the caller may change its own
    // objects right after the call. It also holds this, so the canvas must outlive the recording.
    recorded_.push_back([=, this] { StrokePath(path, colour, stroke, antialias); });
    return;
  }
  if (!cr_ || path.Empty()) return;
  Replay(path);
  cairo_set_source_rgba(cr_, colour.r, colour.g, colour.b, colour.a);
  cairo_set_antialias(cr_, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_set_line_cap(cr_, stroke.cap == Cap::kRound ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr_, stroke.join == Join::kRound ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
  if (stroke.dashes.empty()) {
    cairo_set_dash(cr_, nullptr, 0, 0);
  } else {
    cairo_set_dash(cr_, stroke.dashes.data(), static_cast<int>(stroke.dashes.size()), stroke.dashPhase);
  }
  double width = stroke.width;
  if (width <= 0) {
    // One device pixel whatever the transform.
    double dx = 1, dy = 0;
    // Turns a device step of (1, 0) into user units: under a scale of 2 it becomes 0.5, and a
    // stroke 0.5 wide then covers one pixel.
    cairo_device_to_user_distance(cr_, &dx, &dy);
    width = std::hypot(dx, dy);
  }
  cairo_set_line_width(cr_, width);
  double x1, y1, x2, y2;
  // The extents depend on width, caps, joins and dashes, so all are set before this. It must also
  // precede cairo_stroke, which consumes the path.
  cairo_stroke_extents(cr_, &x1, &y1, &x2, &y2);
  AddDirty(x1, y1, x2, y2);
  cairo_stroke(cr_);
  // The dash pattern stays on the context after the stroke, so it is reset here to keep it from
  // carrying over to later strokes.
  cairo_set_dash(cr_, nullptr, 0, 0);
}

void Canvas2D::FillPath(const Path& path, const Colour& colour, bool antialias) {
  if (deferred_) {
    MixAll(int{5}, colour.r, colour.g, colour.b, colour.a, antialias);
    MixPath(path);
    recorded_.push_back([=, this] { FillPath(path, colour, antialias); });
    return;
  }
  if (!cr_ || path.Empty()) return;
  Replay(path);
  cairo_set_source_rgba(cr_, colour.r, colour.g, colour.b, colour.a);
  cairo_set_antialias(cr_, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  double x1, y1, x2, y2;
  // Measured before cairo_fill, which clears the current path.
  cairo_fill_extents(cr_, &x1, &y1, &x2, &y2);
  AddDirty(x1, y1, x2, y2);
  cairo_fill(cr_);
}

void Canvas2D::ClipRect(double left, double top, double right, double bottom) {
  if (deferred_) {
    MixAll(int{6}, left, top, right, bottom);
    recorded_.push_back([=, this] { ClipRect(left, top, right, bottom); });
    return;
  }
  if (!cr_) return;
  cairo_new_path(cr_);
  cairo_rectangle(cr_, left, top, right - left, bottom - top);
  // The clip takes the antialias mode in force when it is made, hence the switch around
  // cairo_clip. Clips only ever intersect, so a larger rectangle can't widen an earlier one; only
  // Restore can.
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  cairo_clip(cr_);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
}

// Draws nothing itself: on true the glyph outlines are the current path and the caller fills or
// strokes them. FillText and StrokeText call it only after their deferred branch, because it
// changes the font state of cr_ directly.
bool Canvas2D::TextPath(const std::string& utf8, double size, const Typeface* typeface, double x, double baseline) {
  if (!cr_ || utf8.empty()) return false;
  if (typeface == nullptr) typeface = Typeface::Default().get();
  if (typeface == nullptr) return false;
  cairo_set_font_face(cr_, typeface->Face());
  cairo_set_font_size(cr_, size);
  cairo_font_options_t* options = cairo_font_options_create();
  // With hinting of shapes and metrics off, outlines and advances aren't snapped to the pixel
  // grid, so text keeps its proportions at any size or matrix.
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr_, options);
  cairo_font_options_destroy(options);
  cairo_scaled_font_t* font = cairo_get_scaled_font(cr_);
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  if (cairo_scaled_font_text_to_glyphs(font, x, baseline, utf8.data(), static_cast<int>(utf8.size()), &glyphs, &count,
                                       nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS)
    return false;
  cairo_new_path(cr_);
  cairo_glyph_path(cr_, glyphs, count);
  cairo_glyph_free(glyphs);
  return count > 0;
}

void Canvas2D::FillText(const std::string& utf8, double size, const Typeface* typeface, double x, double baseline,
                        const Colour& colour) {
  if (deferred_) {
    // The typeface enters the hash by address and the lambda keeps only the raw pointer, so the
    // object must stay alive until EndDeferred. The text itself is hashed and copied.
    MixAll(int{7}, size, typeface, x, baseline, colour.r, colour.g, colour.b, colour.a);
    Mix(utf8.data(), utf8.size());
    recorded_.push_back([=, this] { FillText(utf8, size, typeface, x, baseline, colour); });
    return;
  }
  if (!TextPath(utf8, size, typeface, x, baseline)) return;
  cairo_set_source_rgba(cr_, colour.r, colour.g, colour.b, colour.a);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  double x1, y1, x2, y2;
  cairo_fill_extents(cr_, &x1, &y1, &x2, &y2);
  AddDirty(x1, y1, x2, y2);
  cairo_fill(cr_);
}

void Canvas2D::StrokeText(const std::string& utf8, double size, const Typeface* typeface, double x, double baseline,
                          double width, const Colour& colour) {
  if (deferred_) {
    MixAll(int{8}, size, typeface, x, baseline, width, colour.r, colour.g, colour.b, colour.a);
    Mix(utf8.data(), utf8.size());
    recorded_.push_back([=, this] { StrokeText(utf8, size, typeface, x, baseline, width, colour); });
    return;
  }
  if (!TextPath(utf8, size, typeface, x, baseline)) return;
  cairo_set_source_rgba(cr_, colour.r, colour.g, colour.b, colour.a);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
  // Sets the dash and join explicitly, because the context may still hold values from an earlier
  // stroke.
  cairo_set_dash(cr_, nullptr, 0, 0);
  cairo_set_line_width(cr_, width);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
  double x1, y1, x2, y2;
  cairo_stroke_extents(cr_, &x1, &y1, &x2, &y2);
  AddDirty(x1, y1, x2, y2);
  cairo_stroke(cr_);
}

void Canvas2D::SetMatrix(const Matrix& m) {
  if (deferred_) {
    MixAll(int{9}, m.a, m.b, m.c, m.d, m.tx, m.ty);
    // Replaces the recorded matrix outright; the Save levels in shadowStack_ are untouched.
    shadow_ = m;
    recorded_.push_back([=, this] { SetMatrix(m); });
    return;
  }
  if (!cr_) return;
  cairo_matrix_t cm;
  cairo_matrix_init(&cm, m.a, m.b, m.c, m.d, m.tx, m.ty);
  cairo_set_matrix(cr_, &cm);
}

// Goes through GetMatrix and SetMatrix, so it needs no deferred branch of its own: a recording
// stores and hashes the finished matrix, not m.
void Canvas2D::Concat(const Matrix& m) { SetMatrix(GetMatrix() * m); }

Matrix Canvas2D::GetMatrix() const {
  if (deferred_) return shadow_;
  if (!cr_) return Matrix();
  cairo_matrix_t cm;
  cairo_get_matrix(cr_, &cm);
  return Matrix{cm.xx, cm.yx, cm.xy, cm.yy, cm.x0, cm.y0};
}

void Canvas2D::Clear(uint32_t argb) {
  if (deferred_) {
    MixAll(int{10}, argb);
    recorded_.push_back([=, this] { Clear(argb); });
    return;
  }
  if (!cr_) return;
  cairo_save(cr_);
  cairo_reset_clip(cr_);
  // The save above and the restore below confine the dropped clip, identity matrix, source and
  // operator to this one paint.
  cairo_identity_matrix(cr_);
  const Colour c = ColourFromArgb(argb);
  cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a);
  // SOURCE replaces pixels instead of blending. With the default operator, clearing to a fully
  // transparent colour would change nothing.
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr_);
  cairo_restore(cr_);
  dirty_ = true;
  dirtyBox_[0] = 0;
  dirtyBox_[1] = 0;
  dirtyBox_[2] = width_;
  dirtyBox_[3] = height_;
}

// Cairo ties a pattern to the matrix in force when it is set, so this must run before a caller
// switches to the identity matrix; otherwise gradient points would be read as device pixels.
void Canvas2D::SetSource(const Paint& paint) {
  const Colour c = ColourFromArgb(paint.colour);
  const LinearGradient* g = paint.gradient.get();
  if (g == nullptr || g->colours.empty()) {
    cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a);
    return;
  }
  cairo_pattern_t* pattern = cairo_pattern_create_linear(g->x0, g->y0, g->x1, g->y1);
  const size_t n = g->colours.size();
  for (size_t i = 0; i < n; ++i) {
    // Without positions, three colours land at 0, 0.5 and 1. A lone colour gets 0, which also
    // avoids dividing by zero. If positions is shorter than colours, the remaining stops keep
    // their even spacing.
    double at = n == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(n - 1);
    if (i < g->positions.size()) at = g->positions[i];
    const Colour stop = ColourFromArgb(g->colours[i]);
    // The paint's alpha scales every stop: a paint alpha of 0x80 makes an opaque stop about 0.502
    // opaque.
    cairo_pattern_add_color_stop_rgba(pattern, std::clamp(at, 0.0, 1.0), stop.r, stop.g, stop.b, stop.a * c.a);
  }
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_set_source(cr_, pattern);
  // The context holds its own reference to the pattern, so only this function's reference is
  // dropped.
  cairo_pattern_destroy(pattern);
}

namespace {

// Source-over is the fallback after the switch. Cairo limits SOURCE and CLEAR to the area under
// the shape or mask, so pixels outside it are kept.
cairo_operator_t OperatorOf(BlendMode mode) {
  switch (mode) {
    case BlendMode::kDstOver:
      return CAIRO_OPERATOR_DEST_OVER;
    case BlendMode::kSrc:
      return CAIRO_OPERATOR_SOURCE;
    case BlendMode::kClear:
      return CAIRO_OPERATOR_CLEAR;
    case BlendMode::kSrcOver:
      break;
  }
  return CAIRO_OPERATOR_OVER;
}

cairo_line_cap_t CapOf(Cap cap) {
  switch (cap) {
    case Cap::kRound:
      return CAIRO_LINE_CAP_ROUND;
    case Cap::kSquare:
      return CAIRO_LINE_CAP_SQUARE;
    case Cap::kButt:
      break;
  }
  return CAIRO_LINE_CAP_BUTT;
}

// Sets the complete stroke state on either the canvas or a mask context. The matrix of cr must
// already be final, because a hairline's width is derived from it.
void SetStrokeState(cairo_t* cr, const Paint& paint) {
  cairo_set_line_cap(cr, CapOf(paint.cap));
  cairo_set_line_join(cr, paint.join == Join::kRound ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
  cairo_set_dash(cr, nullptr, 0, 0);
  double width = paint.strokeWidth;
  if (width <= 0) {
    double dx = 1, dy = 0;
    cairo_device_to_user_distance(cr, &dx, &dy);
    width = std::hypot(dx, dy);
  }
  cairo_set_line_width(cr, width);
}

// One pass of a box-free separable Gaussian over an 8-bit coverage plane.
void GaussianBlurA8(uint8_t* data, int width, int height, int stride, double sigma) {
  // Three sigmas to each side: a sigma of 2 gives radius 6 and 13 weights. The weights are then
  // scaled to add up to 1, so a fully covered area stays at 255.
  const int radius = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
  std::vector<double> kernel(2 * radius + 1);
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) sum += kernel[i + radius] = std::exp(-(i * i) / (2.0 * sigma * sigma));
  for (double& k : kernel) k /= sum;
  // Working in double means values are rounded once, at the end, not between the two passes. The
  // working planes are packed by width, while data steps by stride because Cairo may pad its rows.
  std::vector<double> plane(static_cast<size_t>(width) * height), tmp(plane.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) plane[y * width + x] = data[y * stride + x];
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double acc = 0;
      for (int i = -radius; i <= radius; ++i) {
        const int sx = x + i;
        if (sx >= 0 && sx < width) acc += kernel[i + radius] * plane[y * width + sx];
      }
      tmp[y * width + x] = acc;
    }
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double acc = 0;
      for (int i = -radius; i <= radius; ++i) {
        const int sy = y + i;
        if (sy >= 0 && sy < height) acc += kernel[i + radius] * tmp[sy * width + x];
      }
      data[y * stride + x] = static_cast<uint8_t>(std::clamp(std::lround(acc), 0L, 255L));
    }
  }
}

}  // namespace

void Canvas2D::DrawBlurred(const Path& path, const Paint& paint) {
  // The shape's coverage is drawn into a device-space mask, blurred there and used to paint the
  // source, so the sigma counts device pixels whatever the matrix.
  Replay(path);
  double x1, y1, x2, y2;
  if (paint.style == PaintStyle::kFill) {
    cairo_fill_extents(cr_, &x1, &y1, &x2, &y2);
  } else {
    SetStrokeState(cr_, paint);
    cairo_stroke_extents(cr_, &x1, &y1, &x2, &y2);
    if (paint.style == PaintStyle::kStrokeAndFill) {
      double f1, g1, f2, g2;
      // The fill can reach beyond the stroke's extents, for example where there is little to
      // stroke, so both boxes are joined.
      cairo_fill_extents(cr_, &f1, &g1, &f2, &g2);
      x1 = std::min(x1, f1), y1 = std::min(y1, g1), x2 = std::max(x2, f2), y2 = std::max(y2, g2);
    }
  }
  double xs[4] = {x1, x2, x2, x1}, ys[4] = {y1, y1, y2, y2};
  double dl = 1e18, dt = 1e18, dr = -1e18, db = -1e18;
  for (int i = 0; i < 4; ++i) {
    cairo_user_to_device(cr_, &xs[i], &ys[i]);
    dl = std::min(dl, xs[i]), dt = std::min(dt, ys[i]), dr = std::max(dr, xs[i]), db = std::max(db, ys[i]);
  }
  // The blur spreads coverage by its kernel radius, so the mask needs that much room plus two
  // pixels. For a sigma of 2 the margin is 8.
  const double margin = std::ceil(3.0 * paint.blurSigma) + 2;
  const int left = std::max(0, static_cast<int>(std::floor(dl - margin)));
  const int top = std::max(0, static_cast<int>(std::floor(dt - margin)));
  const int right = std::min(width_, static_cast<int>(std::ceil(dr + margin)));
  const int bottom = std::min(height_, static_cast<int>(std::ceil(db + margin)));
  // The box was cut to the canvas, so an empty result means that nothing would be visible; no mask
  // is made and the dirty box stays as it was.
  if (right <= left || bottom <= top) return;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, right - left, bottom - top);
  cairo_t* mc = cairo_create(mask);
  cairo_matrix_t cm;
  cairo_get_matrix(cr_, &cm);
  // Points go through the canvas matrix first and are then shifted by the mask's corner, so mask
  // pixel (0, 0) is canvas pixel (left, top).
  cairo_translate(mc, -left, -top);
  cairo_transform(mc, &cm);
  cairo_set_antialias(mc, paint.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  // The copied path comes out in the user space of cr_, and mc now has the same matrix apart from
  // the shift, so it lands on the same device pixels.
  cairo_path_t* shape = cairo_copy_path(cr_);
  cairo_append_path(mc, shape);
  cairo_path_destroy(shape);
  cairo_set_source_rgba(mc, 0, 0, 0, 1);
  if (paint.style != PaintStyle::kStroke) {
    cairo_set_fill_rule(mc, CAIRO_FILL_RULE_WINDING);
    cairo_fill_preserve(mc);
  }
  if (paint.style != PaintStyle::kFill) {
    SetStrokeState(mc, paint);
    cairo_stroke_preserve(mc);
  }
  cairo_destroy(mc);
  // Cairo requires a flush before its pixels are touched directly, and mark_dirty afterwards so
  // that it doesn't go on using older cached contents.
  cairo_surface_flush(mask);
  GaussianBlurA8(cairo_image_surface_get_data(mask), right - left, bottom - top,
                 cairo_image_surface_get_stride(mask), paint.blurSigma);
  cairo_surface_mark_dirty(mask);
  cairo_new_path(cr_);
  SetSource(paint);  // locked to the user space of the draw
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  cairo_set_operator(cr_, OperatorOf(paint.blend));
  cairo_mask_surface(cr_, mask, left, top);
  cairo_restore(cr_);
  cairo_surface_destroy(mask);
  // These four lines test dirty_ to decide between seeding and widening, so the flag may only be
  // set after them.
  dirtyBox_[0] = dirty_ ? std::min(dirtyBox_[0], double(left)) : left;
  dirtyBox_[1] = dirty_ ? std::min(dirtyBox_[1], double(top)) : top;
  dirtyBox_[2] = dirty_ ? std::max(dirtyBox_[2], double(right)) : right;
  dirtyBox_[3] = dirty_ ? std::max(dirtyBox_[3], double(bottom)) : bottom;
  dirty_ = true;
}

void Canvas2D::DrawPath(const Path& path, const Paint& paint) {
  if (deferred_) {
    MixAll(int{11});
    MixPaint(paint);
    MixPath(path);
    // The copied paint shares its gradient object with the caller, so the gradient must not be
    // modified until EndDeferred has run.
    recorded_.push_back([=, this] { DrawPath(path, paint); });
    return;
  }
  if (!cr_ || path.Empty()) return;
  // Antialias mode, operator, source and, in DrawMasked, the matrix are all changed below. Each
  // way out after this point needs its matching cairo_restore.
  cairo_save(cr_);
  cairo_set_antialias(cr_, paint.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  if (paint.blurSigma > 0) {
    DrawBlurred(path, paint);
    cairo_restore(cr_);
    return;
  }
  // Relies on DrawMasked leaving cr_ unchanged when it answers false, since the direct drawing
  // below goes on with the same context.
  if (DrawMasked(path, paint)) {
    cairo_restore(cr_);
    return;
  }
  cairo_set_operator(cr_, OperatorOf(paint.blend));
  SetSource(paint);
  Replay(path);
  // The control-point box, grown by the stroke, bounds what the draw touches; Cairo's own
  // extents would tessellate the path a second time.
  RectF box = path.Bounds();
  double grow = 0;
  if (paint.style != PaintStyle::kFill) {
    SetStrokeState(cr_, paint);
    // Read back from the context because SetStrokeState may have replaced a zero width by the
    // hairline width. Cairo's default mitre limit of 10 lets a tip reach 5 widths from the line,
    // and a square cap's corner lies about 0.71 widths away, within 0.75.
    const double width = cairo_get_line_width(cr_);
    // Square caps and mitred joins reach past half the width.
    grow = width * (paint.join == Join::kMiter ? 5.0 : (paint.cap == Cap::kSquare ? 0.75 : 0.5));
  }
  AddDirty(box.left - grow, box.top - grow, box.right + grow, box.bottom + grow);
  if (paint.style != PaintStyle::kStroke) {
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    if (paint.style == PaintStyle::kFill) {
      cairo_fill(cr_);
    } else {
      // Keeps the path for the stroke that follows; cairo_fill would have consumed it.
      cairo_fill_preserve(cr_);
    }
  }
  if (paint.style != PaintStyle::kFill) cairo_stroke(cr_);
  cairo_new_path(cr_);
  cairo_restore(cr_);
}

// Each entry in masks_ owns one surface reference, released here. Pointers to entries are invalid
// afterwards.
void Canvas2D::DropMasks() {
  for (auto& entry : masks_) cairo_surface_destroy(entry.second.surface);
  masks_.clear();
}

// Reuses one coverage image for equal shapes that differ in position by whole pixels. The shape is
// described relative to its box corner, and the corner's device position is split into whole
// pixels, used for placing, and a rounded fraction, which is part of the key.
bool Canvas2D::DrawMasked(const Path& path, const Paint& paint) {
  constexpr size_t kMaxMasks = 1024;
  constexpr int kMaxSide = 512;  // larger shapes are drawn directly
  if (!paint.antialias) return false;
  const Matrix m = GetMatrixOf(cr_);
  const RectF box = path.Bounds();
  double grow = 0;
  if (paint.style != PaintStyle::kFill) {
    if (paint.strokeWidth <= 0) return false;  // hairlines depend on the device scale
    grow = paint.strokeWidth * (paint.join == Join::kMiter ? 5.0 : (paint.cap == Cap::kSquare ? 0.75 : 0.5));
  }
  // Device origin of the shape's box corner, split into whole pixels and a quarter-pixel phase.
  double ox = box.left, oy = box.top;
  m.Map(ox, oy);
  double fx = std::floor(ox), fy = std::floor(oy);
  // Example: a corner at 10.3 gives fx = 10 and qx = 0.25, so the drawing is at most an eighth of
  // a pixel off. A corner at 10.9 rounds up to qx = 1, which is why the extents below allow for
  // one extra pixel.
  double qx = std::round((ox - fx) * 4) / 4, qy = std::round((oy - fy) * 4) / 4;
  // Extent of the shape relative to its origin under the linear part of the matrix.
  const Matrix linear{m.a, m.b, m.c, m.d, 0, 0};
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  const double w = box.Width(), h = box.Height();
  // All four corners are needed, since rotation or skew can make any of them the extreme.
  for (auto [cx, cy] : {std::pair{-grow, -grow}, {w + grow, -grow}, {w + grow, h + grow}, {-grow, h + grow}}) {
    linear.Map(cx, cy);
    minX = std::min(minX, cx), minY = std::min(minY, cy), maxX = std::max(maxX, cx), maxY = std::max(maxY, cy);
  }
  // Adds a margin for the phase and soft edges. An unscaled 10 x 10 fill has minX = 0 and maxX =
  // 10, giving left = -1 and width = 11 + 2 + 1 = 14.
  const int left = static_cast<int>(std::floor(minX)) - 1, top = static_cast<int>(std::floor(minY)) - 1;
  const int width = static_cast<int>(std::ceil(maxX + 1)) + 2 - left;
  const int height = static_cast<int>(std::ceil(maxY + 1)) + 2 - top;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;

  uint64_t key = 14695981039346656037ull;
  auto mix = [&key](const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
      key ^= bytes[i];
      key *= 1099511628211ull;
    }
  };
  // Whatever changes the coverage must be in the key. Colour, gradient and blend mode are left out
  // because they are applied when the mask is painted, so one mask serves them all.
  const double header[] = {m.a, m.b, m.c, m.d, qx, qy, paint.strokeWidth, double(paint.style), double(paint.cap),
                           double(paint.join)};
  mix(header, sizeof(header));
  for (const Path::Op& op : path.Ops()) {
    mix(&op.kind, sizeof(op.kind));
    for (size_t i = 0; i + 1 < op.v.size(); i += 2) {
      // Taking off the box corner makes the same shape at two places produce the same key.
      const double xy[2] = {op.v[i] - box.left, op.v[i + 1] - box.top};
      mix(xy, sizeof(xy));
    }
  }
  Mask* mask = nullptr;
  for (auto& entry : masks_) {
    if (entry.first == key) {
      mask = &entry.second;
      break;
    }
  }
  if (mask == nullptr) {
    // A full cache is emptied as a whole. This must happen before mask is pointed at an entry.
    if (masks_.size() >= kMaxMasks) DropMasks();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      return false;
    }
    cairo_t* mc = cairo_create(surface);
    cairo_matrix_t cm;
    // Puts the shape's box corner at (qx - left, qy - top) in the mask. With qx = 0.25 and left =
    // -1 that is 1.25, leaving room for the margin.
    cairo_matrix_init(&cm, m.a, m.b, m.c, m.d, qx - left, qy - top);
    cairo_set_matrix(mc, &cm);
    ReplayOn(mc, path, box.left, box.top);
    cairo_set_source_rgba(mc, 0, 0, 0, 1);
    if (paint.style != PaintStyle::kStroke) {
      cairo_set_fill_rule(mc, CAIRO_FILL_RULE_WINDING);
      cairo_fill_preserve(mc);
    }
    if (paint.style != PaintStyle::kFill) {
      SetStrokeState(mc, paint);
      cairo_stroke_preserve(mc);
    }
    cairo_destroy(mc);
    cairo_surface_flush(surface);
    masks_.push_back({key, Mask{surface, left, top}});
    // Taken after push_back, which may move the entries in memory.
    mask = &masks_.back().second;
  }
  // Whole-pixel placement: with fx = 10 and a mask x of -1 the mask goes to 9, and the shape
  // inside it starts at 9 + 1.25 = 10.25.
  const double x = fx + mask->x, y = fy + mask->y;
  cairo_set_operator(cr_, OperatorOf(paint.blend));
  SetSource(paint);  // locked to the user space of the draw
  // x and y are device pixels, so both AddDirty and the mask call need the identity matrix. The
  // cairo_restore in DrawPath brings the old matrix back.
  cairo_identity_matrix(cr_);
  AddDirty(x, y, x + cairo_image_surface_get_width(mask->surface), y + cairo_image_surface_get_height(mask->surface));
  cairo_mask_surface(cr_, mask->surface, x, y);
  return true;
}

// Needs no deferred branch, as DrawPath records the finished path.
void Canvas2D::DrawRoundRect(const RectF& rect, double rx, double ry, const Paint& paint) {
  Path path;
  path.AddRoundRect(rect, rx, ry);
  DrawPath(path, paint);
}

void Canvas2D::ClipRoundRect(const RectF& rect, double rx, double ry) {
  if (deferred_) {
    MixAll(int{12}, rect.left, rect.top, rect.right, rect.bottom, rx, ry);
    recorded_.push_back([=, this] { ClipRoundRect(rect, rx, ry); });
    return;
  }
  if (!cr_) return;
  Path path;
  path.AddRoundRect(rect, rx, ry);
  // For an empty rect the path has no ops, and clipping to an empty path hides all later drawing
  // until Restore.
  Replay(path);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  cairo_clip(cr_);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
}

void Canvas2D::DrawImageRect(const Image& image, const RectF& dst, bool nearest, double opacity) {
  if (deferred_) {
    // Pictures change without their objects telling (a sticker's frame): such a pass is never
    // reused, and the recording keeps its own copy of the pixels.
    cacheable_ = false;
    std::shared_ptr<Image> copy = Image::FromPixels(image.Width(), image.Height(), image.Pixels(), image.Stride());
    // A failed copy records nothing, but the pass already counts as not cacheable. That flag stays
    // off until the next BeginDeferred.
    if (!copy) return;
    recorded_.push_back([=, this] { DrawImageRect(*copy, dst, nearest, opacity); });
    return;
  }
  if (!cr_ || dst.IsEmpty()) return;
  cairo_surface_t* source = image.Surface();
  if (source == nullptr) return;
  const double sw = image.Width(), sh = image.Height();
  cairo_save(cr_);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, dst.left, dst.top, dst.Width(), dst.Height());
  double x1, y1, x2, y2;
  cairo_fill_extents(cr_, &x1, &y1, &x2, &y2);
  AddDirty(x1, y1, x2, y2);
  // Confines the paint below to dst. The clip consumes the path, so the extents are taken first.
  cairo_clip(cr_);
  cairo_translate(cr_, dst.left, dst.top);
  // Maps image pixels onto dst: an image 100 pixels wide drawn into a width of 50 gets a scale of
  // 0.5.
  cairo_scale(cr_, dst.Width() / sw, dst.Height() / sh);
  cairo_set_source_surface(cr_, source, 0, 0);
  // The filter and extend mode belong to the pattern that the call above has just created, so they
  // can only be set afterwards. PAD repeats the border pixels, so bilinear sampling doesn't blend
  // the edges with transparency.
  cairo_pattern_t* pattern = cairo_get_source(cr_);
  cairo_pattern_set_filter(pattern, nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_paint_with_alpha(cr_, opacity);
  cairo_restore(cr_);
}

// Reads what is on the surface now; calls still waiting in a recording are not in it.
std::shared_ptr<Image> Canvas2D::Snapshot() {
  if (!surface_) return nullptr;
  return Image::FromPixels(width_, height_, Pixels(), Stride());
}

std::shared_ptr<Image> Canvas2D::ScaledSnapshot(int width, int height) {
  if (!surface_ || width <= 0 || height <= 0) return nullptr;
  // A separate canvas that is not deferred, so its DrawImageRect draws at once and this canvas's
  // dirty box is untouched.
  Canvas2D scaled(width, height);
  if (!scaled.Valid()) return nullptr;
  std::shared_ptr<Image> own = Snapshot();
  if (!own) return nullptr;
  scaled.DrawImageRect(*own, RectF{0, 0, double(width), double(height)}, false);
  return scaled.Snapshot();
}

// Continues the running hash, so both the bytes and the order of calls matter. It compares
// representations, not values: 0.0 and -0.0 hash differently.
void Canvas2D::Mix(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) {
    hash_ ^= bytes[i];
    hash_ *= 1099511628211ull;
  }
}

void Canvas2D::MixPath(const Path& path) {
  for (const Path::Op& op : path.Ops()) {
    MixAll(op.kind);
    Mix(op.v.data(), op.v.size() * sizeof(double));
  }
}

// Mixes field by field, because the raw bytes of a whole struct would include padding with
// undefined contents. A gradient is hashed by its contents, not its address, so equal gradients in
// new objects still match. A new Paint field that affects drawing belongs here too.
void Canvas2D::MixPaint(const Paint& paint) {
  MixAll(paint.colour, paint.style, paint.strokeWidth, paint.cap, paint.join, paint.antialias, paint.blend,
         paint.blurSigma);
  if (const LinearGradient* g = paint.gradient.get()) {
    MixAll(g->x0, g->y0, g->x1, g->y1);
    Mix(g->colours.data(), g->colours.size() * sizeof(uint32_t));
    Mix(g->positions.data(), g->positions.size() * sizeof(float));
  }
}

void Canvas2D::BeginDeferred() {
  recorded_.clear();
  deferred_ = true;
  cacheable_ = true;
  hash_ = 14695981039346656037ull;
  // deferred_ is already set, so GetMatrix would answer from shadow_ itself; the context has to be
  // asked directly.
  shadow_ = GetMatrixOf(cr_);
  shadowStack_.clear();
}

// With draw false, recorded transforms and clips are dropped along with the drawing, so cr_ stays
// as it was at BeginDeferred. The hash stays readable until the next recording starts.
void Canvas2D::EndDeferred(bool draw) {
  // Must come before the replay, or each lambda would record its call again instead of drawing.
  deferred_ = false;
  std::vector<std::function<void()>> recorded = std::move(recorded_);
  recorded_.clear();
  if (draw) {
    for (auto& op : recorded) op();
  }
}

// Example: a touched range of 10.3 to 20.2 becomes x1 = 9 and x2 = 22, a width of 13. If
// everything drawn lies off the surface, the width or height comes out zero or negative, which
// Box::Empty reports as empty.
Box Canvas2D::Dirty() const {
  if (!dirty_ || !surface_) return Box();
  // One pixel of margin for anti-aliasing fringes.
  const int x1 = std::max(0, static_cast<int>(std::floor(dirtyBox_[0])) - 1);
  const int y1 = std::max(0, static_cast<int>(std::floor(dirtyBox_[1])) - 1);
  const int x2 = std::min(width_, static_cast<int>(std::ceil(dirtyBox_[2])) + 1);
  const int y2 = std::min(height_, static_cast<int>(std::ceil(dirtyBox_[3])) + 1);
  return Box{x1, y1, x2 - x1, y2 - y1};
}

void Canvas2D::ClearDirty() {
  // Taken before the flag is reset, because Dirty answers an empty box once dirty_ is false.
  const Box box = Dirty();
  dirty_ = false;
  if (box.Empty()) return;
  cairo_surface_flush(surface_);
  uint8_t* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  for (int y = box.y; y < box.y + box.height; ++y) {
    // Four bytes per pixel; all zero is transparent in premultiplied form. Writing memory directly
    // ignores the current clip and matrix, so the whole box is wiped whatever state drawing left
    // behind.
    std::fill_n(data + y * stride + box.x * 4, box.width * 4, uint8_t{0});
  }
  cairo_surface_mark_dirty(surface_);
}

const uint8_t* Canvas2D::Pixels() {
  if (!surface_) return nullptr;
  // Makes Cairo finish pending drawing before the memory is read. The pointer belongs to the
  // surface and is valid no longer than the canvas; after further drawing, call this again before
  // reading.
  cairo_surface_flush(surface_);
  return cairo_image_surface_get_data(surface_);
}

// Rows must be stepped by this value; it is 0 for a canvas without a surface.
int Canvas2D::Stride() const { return surface_ ? cairo_image_surface_get_stride(surface_) : 0; }

}  // namespace canvas
