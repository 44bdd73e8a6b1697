/*
 * Mouse, wheel and space key events become PanView, ZoomView and ResetView calls, with points and
 * offsets in canvas pixels. A press stores the mouse point and the view offset, and moves pan
 * relative to that pair until CommitEditing clears it. The space state lives apart from the drag
 * and ends with the key release or AfterEditing; either one makes IsEditing true.
 */
#include "OpenGL/GLController/GLViewportCtrl.h"

#include <cmath>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr KeyValue kSpaceKey = 32;
// The inverse of the step down, so one notch up and one down return to the same zoom.
constexpr double kStepUp = 1.1111111111111112;  // 1 / 0.9
constexpr double kStepDown = 0.9;
constexpr double kMaxPlainZoom = 4.0;

}  // namespace

GLViewportCtrl::GLViewportCtrl() = default;

GLViewportCtrl::~GLViewportCtrl() = default;

PairF GLViewportCtrl::CanvasPoint(const PairF& point) { return MapPoint(point) * GetCanvasSize(); }

void GLViewportCtrl::SetPixelZoom(bool on) {
  Lock lock(mutex_);
  if (on == pixelZoom_) return;
  pixelZoom_ = on;
  const ValueKey scale = GetZoom();
  const PairF centre = PairF(0.5, 0.5) * GetCanvasSize();
  // ZoomView takes a difference, not a target. Switching on rounds 2.5 to 3 and 2.4 to 2 but
  // leaves zooms below 1 alone; switching off at 6 passes -2 to come back to 4.
  if (on) {
    if (scale < 1.0) return;
    // Halves go up.
    const double whole = std::floor(scale.Value());
    const ValueKey target = (scale - whole) >= 0.5 ? whole + 1.0 : whole;
    if (target != scale) ZoomView(target - scale, centre);
  } else if (scale > kMaxPlainZoom) {
    ZoomView(ValueKey(kMaxPlainZoom) - scale, centre);
  }
}

// Reads the atomic flag without waiting for the lock.
bool GLViewportCtrl::IsPixelZoom() { return pixelZoom_.load(); }

void GLViewportCtrl::SetLeftButtonGrab(bool on) {
  Lock lock(mutex_);
  leftButtonGrab_ = on;
}

void GLViewportCtrl::SetShown(bool shown) {
  Lock lock(mutex_);
  shown_ = shown;
}

bool GLViewportCtrl::IsShown() {
  Lock lock(mutex_);
  return shown_;
}

bool GLViewportCtrl::mousePress(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) {
  Lock lock(mutex_);
  if (!UpdateUsable()) return false;
  // Clears what an earlier press left; it must run before the new press is stored, or it would
  // wipe that one.
  mouseRelease(point, button, modifiers, shape);
  pressed_ = std::make_shared<PressedBtn>(PressedBtn{point, button, modifiers});
  pressPos_ = CanvasPoint(point);
  // The canvas origin expressed in the displayed picture's pixels, which is the offset PanView
  // continues from.
  pressOffset_ = std::make_shared<PairF>(GetScaleFactor() * UnmapPoint(PairF(0, 0)));
  // With the grab mode on, the primary button counts as dragging at once; otherwise dragging
  // starts with the first move.
  if (leftButtonGrab_ && button == 1) {
    dragging_ = true;
    shape = MOUSE_SHAPE_CLOSED_HAND;
  }
  return true;
}

bool GLViewportCtrl::mouseMove(const PairF& point, MouseButton, int, MouseShape& shape) {
  Lock lock(mutex_);
  if (!UpdateUsable()) return false;
  if (!pressed_) {
    shape = MOUSE_SHAPE_OPEN_HAND;
    return true;
  }
  if (!pressOffset_) return false;
  // The target is worked out from the press: offset 100, pressed at 500 and now at 530 pans to 70.
  dragging_ = true;
  shape = MOUSE_SHAPE_CLOSED_HAND;
  // Against the mouse travel, so that the picture follows the mouse.
  PanView(*pressOffset_ + (pressPos_ - CanvasPoint(point)));
  NotifyEditEnded();
  return true;
}

bool GLViewportCtrl::mouseRelease(const PairF&, MouseButton, int, MouseShape&) {
  CommitEditing(false);
  return false;
}

bool GLViewportCtrl::mouseDoubleClick(const PairF& point, MouseButton button, int, MouseShape&) {
  Lock lock(mutex_);
  if (!UpdateUsable() || button != 1) return false;
  ResetView(CanvasPoint(point));
  NotifyEditEnded();
  return true;
}

bool GLViewportCtrl::wheel(const PairF& point, int delta, int) {
  Lock lock(mutex_);
  if (!UpdateUsable() || delta == 0) return false;
  const PairF p = CanvasPoint(point);
  const ValueKey scale = GetZoom();
  const bool up = delta > 0;
  ValueKey change = up ? scale * kStepUp - scale : scale * kStepDown - scale;
  // From 1 upwards the zoom goes in whole steps, 1 to 2 to 3, and back down as far as 1. Below
  // that the plain factor applies, except that 0.95 going up changes by 0.05 instead of about
  // 0.106.
  if (pixelZoom_) {
    if (scale >= 1.0 && up) change = 1.0;
    if (scale >= 2.0 && !up) change = -1.0;
    // Zooming in from below 1 stops exactly at 1.
    if (scale < 1.0 && scale + change >= 1.0) change = ValueKey(1.0) - scale;
  }
  ZoomView(change, p);
  NotifyEditEnded();
  return true;
}

bool GLViewportCtrl::keyPress(const PairF&, KeyValue key, int, MouseShape& shape) {
  Lock lock(mutex_);
  if (key != kSpaceKey) return false;
  spaceDown_ = true;
  shape = MOUSE_SHAPE_OPEN_HAND;
  return true;
}

bool GLViewportCtrl::keyRelease(const PairF&, KeyValue key, int, MouseShape&) {
  Lock lock(mutex_);
  if (key == kSpaceKey) spaceDown_ = false;
  // Not taken, so other controls hear the release too.
  return false;
}

bool GLViewportCtrl::IsEditing() const {
  Lock lock(const_cast<std::recursive_mutex&>(mutex_));
  return dragging_ || spaceDown_;
}

// spaceDown_ is left alone because each mouse release comes through here, and a held space bar has
// to outlast several drags.
void GLViewportCtrl::CommitEditing(bool) {
  Lock lock(mutex_);
  pressed_.reset();
  pressOffset_.reset();
  dragging_ = false;
}

void GLViewportCtrl::AfterEditing(bool) {
  Lock lock(mutex_);
  spaceDown_ = false;
}
