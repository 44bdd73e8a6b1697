/*
 * A press on the line or handle stores the split position and the mapped mouse point, and each
 * move works out the new position from those two, so snapping and clamping never add up over a
 * drag. IsReadyLocked gates presses, moves and drawing; a press or move that finds it false drops
 * the drag. The helpers ending in Locked expect mutex_ to be held, and SplitXLocked and HitsLocked
 * also need an attached effect. The lock is recursive because handlers call CommitEditing, which
 * takes it again.
 */
#include "OpenGL/GLController/GLSplitCtrl.h"

#include <utility>

#include "OpenGL/GLController/GLCtrlPainter.h"
#include "OpenGL/GLController/SplitEffect.h"
#include "OpenGL/PlayerColorF.h"
#include "plugin_base/EffectSetting.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Canvas pixels at view scale 1.
constexpr double kLineTolerance = 5.0;
constexpr double kHandleHalfSize = 11.5;
const PlayerColorF kShadow(0, 0, 0, 0.5f);
const PlayerColorF kLine(1.0f, 0.8588f, 0.0f, 1.0f);

}  // namespace

GLSplitCtrl::GLSplitCtrl() = default;

GLSplitCtrl::~GLSplitCtrl() = default;

void GLSplitCtrl::SetSplitChangedCallback(SplitChangedCallback onSplitChanged) {
  Lock lock(mutex_);
  onSplitChanged_ = std::move(onSplitChanged);
}

void GLSplitCtrl::AttachEffect(std::shared_ptr<Effect> effect) {
  {
    Lock lock(mutex_);
    splitEffect_ = std::dynamic_pointer_cast<SplitEffect>(effect);
  }
  // Called after the inner scope has released this function's hold on the lock.
  NotifyEditEnded();
}

void GLSplitCtrl::ResetSplitPosition() {
  Lock lock(mutex_);
  if (!splitEffect_) return;
  splitEffect_->GetSplitXSetting()->SetValue(kTimeZero, ValueKey(0.5));
  if (onSplitChanged_) onSplitChanged_(SplitXLocked());
}

// A true result also guarantees that splitEffect_ is not null, which callers rely on before they
// read the position. Draw passes false, so the line shows even while the control is not active.
bool GLSplitCtrl::IsReadyLocked(bool needActive) {
  if (needActive && (!IsActive())) return false;
  if (!splitEffect_ || !splitEffect_->GetEnableSetting()->GetValue(kTimeZero)) return false;
  return splitEffect_->GetModeSetting()->GetValue(kTimeZero) == kSplitCompare;
}

ValueKey GLSplitCtrl::SplitXLocked() { return splitEffect_->GetSplitXSetting()->GetValue(kTimeZero); }

bool GLSplitCtrl::HitsLocked(const PairF& p, bool line, bool handle) {
  const PairF size = GetCanvasSize();
  const ValueKey s = GetViewScale();
  const ValueKey x = SplitXLocked();
  // On a canvas 1000 wide at scale 1, with the split at 0.5, a point at 0.504 is 4 pixels away and
  // hits; at 0.506 it is 6 away and hits only through the handle, near mid-height.
  if (line && ((p.x - x) * size.x).Abs() <= s * kLineTolerance) return true;
  if (!handle) return false;
  const PairF distance = ((p - PairF(x, 0.5)) * size).abs();
  return distance.x <= s * kHandleHalfSize && distance.y <= s * kHandleHalfSize;
}

bool GLSplitCtrl::mousePress(const PairF& point, MouseButton, int, MouseShape& shape) {
  Lock lock(mutex_);
  if (!IsReadyLocked(true)) {
    CommitEditing(false);
    return false;
  }
  const PairF p = MapPoint(point);
  if (!HitsLocked(p, true, true)) return false;
  // Being non-null is also the flag that a drag runs.
  dragStartX_ = std::make_shared<ValueKey>(SplitXLocked());
  pressPos_ = p;
  shape = MOUSE_SHAPE_SPLIT_HOR;
  return true;
}

bool GLSplitCtrl::mouseMove(const PairF& point, MouseButton, int, MouseShape& shape) {
  Lock lock(mutex_);
  if (!IsReadyLocked(true)) {
    CommitEditing(false);
    return false;
  }
  const PairF p = MapPoint(point);
  if (!dragStartX_) {
    if (!HitsLocked(p, true, true)) return false;
    shape = MOUSE_SHAPE_SPLIT_HOR;
    return true;
  }
  shape = MOUSE_SHAPE_SPLIT_HOR;
  const ValueKey width = GetCanvasSize().x;
  // Moving by the mouse's travel keeps the grab offset, so the line does not jump to the mouse:
  // start 0.3, pressed at 0.302, now at 0.402 gives 0.4, or 400 of 1000 pixels.
  ValueKey px = (*dragStartX_ + (p.x - pressPos_.x)) * width;
  if ((px - width / 2.0).Abs() <= GetViewScale() * kLineTolerance) px = width / 2.0;
  // The last column, so the line stays visible at the right edge.
  if (px >= width) px = width - 1.0;
  // Back to a fraction: a drag to the right edge of 1000 pixels ends at 999, stored as 0.999. A
  // drag past the left edge is negative here and becomes 0.
  ValueKey v = px / width;
  if (v < 0.0) v = 0.0;
  if (v > 1.0) v = 1.0;
  splitEffect_->GetSplitXSetting()->SetValue(kTimeZero, v);
  if (onSplitChanged_) onSplitChanged_(SplitXLocked());
  NotifyEditEnded();
  return true;
}

bool GLSplitCtrl::mouseRelease(const PairF&, MouseButton, int, MouseShape&) {
  Lock lock(mutex_);
  // Dropped before the readiness check, so the drag ends even if the effect was switched off
  // meanwhile. The last position written stays.
  dragStartX_.reset();
  const bool ready = IsReadyLocked(true);
  CommitEditing(false);
  return ready;
}

bool GLSplitCtrl::focusOut() {
  Lock lock(mutex_);
  dragStartX_.reset();
  return true;
}

bool GLSplitCtrl::IsEditing() const {
  Lock lock(const_cast<std::recursive_mutex&>(mutex_));
  return dragStartX_ != nullptr;
}

void GLSplitCtrl::CommitEditing(bool) {
  Lock lock(mutex_);
  dragStartX_.reset();
}

void GLSplitCtrl::Draw(ValueKey) {
  Lock lock(mutex_);
  if (!IsReadyLocked(false)) return;
  const PairF size = GetCanvasSize();
  const ValueKey x = SplitXLocked();
  GLCtrlPainter* painter = GetPainter();
  painter->Begin(GetViewScale());
  // One pixel right of the split column.
  const PairF shift(1, 0);
  const PairF top = PairF(x, 0).materialize(size) + shift;
  const PairF bottom = PairF(x, 1).materialize(size) + shift;
  // The wider shadow goes first, so a dark rim remains on both sides of the coloured line.
  painter->DrawLineWidth(top, bottom, 3, kShadow);
  painter->DrawLineWidth(top, bottom, 1, kLine);
  painter->DrawSplitHandle(PairF(x, 0.5).materialize(size) + shift);
  painter->End();
}
