/*
 * Fills a path once into an 8-bit cairo surface and composites that surface wherever the shape is
 * drawn. FromPath replays the path twice, first to measure it and then to fill a surface of just
 * that size, and keeps the offset that FillMask adds back when it draws. The cache and a recording
 * canvas share ownership of masks, and a null mask stands for a shape with nothing to draw.
 */
#include "canvas/AlphaMask.h"

#include <cairo.h>

#include <cmath>

#include "canvas/Canvas2D.h"

namespace canvas {
namespace {

// As Canvas2D draws paths: quadratics raised to cubics, ovals as scaled arcs.
void Replay(cairo_t* cr, const Path& path) {
  cairo_new_path(cr);
  for (const Path::Op& op : path.Ops()) {
    const std::vector<double>& v = op.v;
    switch (op.kind) {
      case Path::kMove:
        cairo_move_to(cr, v[0], v[1]);
        break;
      case Path::kLine:
        cairo_line_to(cr, v[0], v[1]);
        break;
      case Path::kQuad: {
        double x0 = v[0], y0 = v[1];
        // A curve with no current point starts at its own control point. The cubic's controls lie
        // two thirds of the way from each end to the quadratic's: from 0 to 6 with control 3 they
        // are 2 and 4.
        if (cairo_has_current_point(cr)) cairo_get_current_point(cr, &x0, &y0);
        cairo_curve_to(cr, x0 + 2.0 / 3.0 * (v[0] - x0), y0 + 2.0 / 3.0 * (v[1] - y0),
                       v[2] + 2.0 / 3.0 * (v[0] - v[2]), v[3] + 2.0 / 3.0 * (v[1] - v[3]), v[2], v[3]);
        break;
      }
      case Path::kCubic:
        cairo_curve_to(cr, v[0], v[1], v[2], v[3], v[4], v[5]);
        break;
      case Path::kClose:
        cairo_close_path(cr);
        break;
      case Path::kOval: {
        const double w = v[2] - v[0], h = v[3] - v[1];
        // A zero scale would put the cairo context into an error state and lose the rest of the
        // path.
        if (w == 0 || h == 0) break;
        cairo_new_sub_path(cr);
        cairo_save(cr);
        cairo_translate(cr, v[0] + w / 2, v[1] + h / 2);
        cairo_scale(cr, w / 2, h / 2);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        cairo_close_path(cr);
        break;
      }
    }
  }
}

}  // namespace

std::shared_ptr<AlphaMask> AlphaMask::FromPath(const Path& path) {
  if (path.Empty()) return nullptr;
  // The path's box, from its points (control points included: a little wider is harmless).
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  // Path extents do not depend on the surface's size, so one pixel is enough to measure on.
  cairo_t* measure = cairo_create(scratch);
  Replay(measure, path);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_path_extents(measure, &x1, &y1, &x2, &y2);
  cairo_destroy(measure);
  cairo_surface_destroy(scratch);
  // One pixel more each way for the anti-aliased rim.
  const int left = static_cast<int>(std::floor(x1)) - 1, top = static_cast<int>(std::floor(y1)) - 1;
  // For x from 2.3 to 5.6, left is 1 and width 6, so the mask spans pixels 1 to 6.
  const int width = static_cast<int>(std::ceil(x2)) + 1 - left, height = static_cast<int>(std::ceil(y2)) + 1 - top;
  if (!(x2 > x1) || !(y2 > y1) || width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;

  std::shared_ptr<AlphaMask> mask(new AlphaMask());
  mask->surface_ = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  // The mask already owns the surface, so its destructor releases it on this return.
  if (cairo_surface_status(mask->surface_) != CAIRO_STATUS_SUCCESS) return nullptr;
  mask->left_ = left;
  mask->top_ = top;
  mask->width_ = width;
  mask->height_ = height;
  cairo_t* cr = cairo_create(mask->surface_);
  cairo_translate(cr, -left, -top);
  Replay(cr, path);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  // With non-zero winding, overlapping contours of the same direction stay solid where they cross.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(mask->surface_);
  return mask;
}

AlphaMask::~AlphaMask() {
  if (surface_) cairo_surface_destroy(surface_);
}

int AlphaMask::CoverageAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  // Rows may be padded, so the offset uses cairo's stride, not the width.
  return cairo_image_surface_get_data(surface_)[y * cairo_image_surface_get_stride(surface_) + x];
}

std::shared_ptr<AlphaMask> AlphaMaskCache::Get(uint64_t key, const std::function<Path()>& make) {
  auto found = masks_.find(key);
  if (found != masks_.end()) return found->second;
  // Masks that callers still hold survive this, as ownership is shared.
  if (masks_.size() >= capacity_) masks_.clear();
  // A null result is stored too, so later requests for that key return null without calling make.
  std::shared_ptr<AlphaMask> mask = make ? AlphaMask::FromPath(make()) : nullptr;
  masks_.emplace(key, mask);
  return mask;
}

// Canvas2D's own operation, kept beside the masks it draws.
void Canvas2D::FillMask(const std::shared_ptr<AlphaMask>& held, int x, int y, const Colour& colour) {
  if (!held) return;
  if (deferred_) {
    // The recording keeps the mask: a cache may drop it before the replay.
    MixAll(int{40}, static_cast<const void*>(held.get()), x, y, colour.r, colour.g, colour.b, colour.a);
    // The lambda holds this canvas by plain pointer, so the canvas must still exist at replay.
    recorded_.push_back([this, held, x, y, colour] { FillMask(held, x, y, colour); });
    return;
  }
  const AlphaMask& mask = *held;
  if (!cr_ || mask.Surface() == nullptr) return;
  const double left = x + mask.Left(), top = y + mask.Top();
  cairo_set_source_rgba(cr_, colour.r, colour.g, colour.b, colour.a);
  cairo_mask_surface(cr_, mask.Surface(), left, top);
  AddDirty(left, top, left + mask.Width(), top + mask.Height());
}

}  // namespace canvas
