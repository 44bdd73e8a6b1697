#include "canvas/Canvas2D.h"

#include "canvas/Typeface.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace canvas {

void Path::AddRect(double left, double top, double right, double bottom) {
  MoveTo(left, top);
  LineTo(right, top);
  LineTo(right, bottom);
  LineTo(left, bottom);
  Close();
}

void Path::AddOval(double left, double top, double right, double bottom) {
  ops_.push_back({kOval, {left, top, right, bottom}});
}

void Path::AddCircle(double cx, double cy, double radius) { AddOval(cx - radius, cy - radius, cx + radius, cy + radius); }

Canvas2D::Canvas2D(int width, int height) : width_(width), height_(height) {
  if (width <= 0 || height <= 0) return;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return;
  }
  surface_ = surface;
  cr_ = cairo_create(surface);
}

Canvas2D::~Canvas2D() {
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
}

void Canvas2D::Save() {
  if (cr_) cairo_save(cr_);
}

void Canvas2D::Restore() {
  if (cr_) cairo_restore(cr_);
}

void Canvas2D::Rotate(double degrees, double cx, double cy) {
  if (!cr_) return;
  cairo_translate(cr_, cx, cy);
  cairo_rotate(cr_, degrees / 180.0 * M_PI);
  cairo_translate(cr_, -cx, -cy);
}

void Canvas2D::Replay(const Path& path) {
  cairo_new_path(cr_);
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
        if (w == 0 || h == 0) break;
        cairo_new_sub_path(cr_);
        cairo_save(cr_);
        cairo_translate(cr_, v[0] + w / 2, v[1] + h / 2);
        cairo_scale(cr_, w / 2, h / 2);
        cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr_);
        cairo_close_path(cr_);
        break;
      }
    }
  }
}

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
    cairo_device_to_user_distance(cr_, &dx, &dy);
    width = std::hypot(dx, dy);
  }
  cairo_set_line_width(cr_, width);
  double x1, y1, x2, y2;
  cairo_stroke_extents(cr_, &x1, &y1, &x2, &y2);
  AddDirty(x1, y1, x2, y2);
  cairo_stroke(cr_);
  cairo_set_dash(cr_, nullptr, 0, 0);
}

void Canvas2D::FillPath(const Path& path, const Colour& colour, bool antialias) {
  if (!cr_ || path.Empty()) return;
  Replay(path);
  cairo_set_source_rgba(cr_, colour.r, colour.g, colour.b, colour.a);
  cairo_set_antialias(cr_, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  double x1, y1, x2, y2;
  cairo_fill_extents(cr_, &x1, &y1, &x2, &y2);
  AddDirty(x1, y1, x2, y2);
  cairo_fill(cr_);
}

void Canvas2D::ClipRect(double left, double top, double right, double bottom) {
  if (!cr_) return;
  cairo_new_path(cr_);
  cairo_rectangle(cr_, left, top, right - left, bottom - top);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  cairo_clip(cr_);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
}

bool Canvas2D::TextPath(const std::string& utf8, double size, const Typeface* typeface, double x, double baseline) {
  if (!cr_ || utf8.empty()) return false;
  if (typeface == nullptr) typeface = Typeface::Default().get();
  if (typeface == nullptr) return false;
  cairo_set_font_face(cr_, typeface->Face());
  cairo_set_font_size(cr_, size);
  cairo_font_options_t* options = cairo_font_options_create();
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
  if (!TextPath(utf8, size, typeface, x, baseline)) return;
  cairo_set_source_rgba(cr_, colour.r, colour.g, colour.b, colour.a);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_dash(cr_, nullptr, 0, 0);
  cairo_set_line_width(cr_, width);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
  double x1, y1, x2, y2;
  cairo_stroke_extents(cr_, &x1, &y1, &x2, &y2);
  AddDirty(x1, y1, x2, y2);
  cairo_stroke(cr_);
}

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
  const Box box = Dirty();
  dirty_ = false;
  if (box.Empty()) return;
  cairo_surface_flush(surface_);
  uint8_t* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  for (int y = box.y; y < box.y + box.height; ++y) {
    std::fill_n(data + y * stride + box.x * 4, box.width * 4, uint8_t{0});
  }
  cairo_surface_mark_dirty(surface_);
}

const uint8_t* Canvas2D::Pixels() {
  if (!surface_) return nullptr;
  cairo_surface_flush(surface_);
  return cairo_image_surface_get_data(surface_);
}

int Canvas2D::Stride() const { return surface_ ? cairo_image_surface_get_stride(surface_) : 0; }

}  // namespace canvas
