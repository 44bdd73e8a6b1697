/*
 * Holds the scale and offset of one preview picture and derives from them its placement, its
 * visible part and the mapping of points. Setters store the new size or scale first, then limit
 * the scale, then compute the offset, because each step reads the results of the one before.
 * Changes of source, frame size, view size or crop also run the changed callback, while the pure
 * zoom and pan calls do not. Public methods call each other under the same recursive lock, so a
 * compound operation is seen as one step by other threads.
 */
#include "Player/VideoPlayer/Viewport.h"

#include <algorithm>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <glm/gtc/matrix_inverse.hpp>

#include "Base/CConfigurations.h"
#include "Base/HostServices.h"
#include "OpenGL/GLController/GLMatrix.h"
#include "OpenGL/GLController/GLViewportCtrl.h"
#include "OpenGL/GLPainter/CanvasInfo.h"

namespace {

// Both sides must be strictly positive, so the initial frame size of (-1, -1) counts as no
// picture.
bool HasArea(const PairF& size) { return size.x.Value() > 0.0 && size.y.Value() > 0.0; }

// The zoom control's smallest preset (50%).
constexpr double kSmallestPresetScale = 0.5;

void Call(const Viewport::ChangedCallback& callback) {
  if (callback) callback();
}

// Limits one offset component: the lower bound first, then the upper.
ValueKey ViewportBound(const ValueKey& value, const ValueKey& low, const ValueKey& high) {
  // If low exceeds high, high wins, because it is applied last.
  ValueKey result = ValueKey::MaxOf(value, low);
  return ValueKey::MinOf(result, high);
}

}  // namespace

Viewport::Viewport(int clampMode) : clampMode_(clampMode) {}

void Viewport::SetChangedCallback(ChangedCallback callback) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  changed_ = std::move(callback);
}

ValueKey Viewport::GetViewScale() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return viewScale_;
}

// Only stored for callers: no calculation of this class reads it.
void Viewport::SetViewScale(const ValueKey& scale) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  viewScale_ = scale;
}

std::shared_ptr<Block> Viewport::GetSourceKey() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sourceKey_;
}

// Replaces the key without touching the zoom, so a following SetSource with this key sees the same
// source and keeps scale and offset.
void Viewport::SetSourceKey(std::shared_ptr<Block> key) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  sourceKey_ = std::move(key);
}

PairF Viewport::GetFrameSize() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return frameSize_;
}

PairF Viewport::GetViewSize() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return viewSize_;
}

bool Viewport::IsCropEditing() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return cropEditing_;
}

void Viewport::GetScale(ValueKey& scale, PairF& offset) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  scale = scale_;
  offset = offset_;
}

// Reads all three under one lock, so they belong to the same moment; separate getter calls could
// straddle a change.
void Viewport::GetGeometry(PairF& scaledSize, PairF& offset, PairF& viewSize) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  scaledSize = ScaledSize();
  offset = offset_;
  viewSize = viewSize_;
}

PairF Viewport::ScaledSize() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return frameSize_ * scale_;
}

ValueKey Viewport::GetPlacement(PairF& centre, PairF& size) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const PairF scaled = ScaledSize();
  // The offset runs from the picture's corner to the view's corner, so subtracting it turns
  // picture positions into view positions. A picture scaled to 1000 wide, in a 400 wide view with
  // offset 300, has its centre at (500 - 300) / 400 = 0.5 and size 2.5.
  centre = (scaled / 2.0 - offset_) / viewSize_;
  size = scaled / viewSize_;
  return scale_;
}

ValueKey Viewport::FitScaleLocked() {
  // Without a picture area the fit is undefined; 1 keeps every derived value finite.
  if (!HasArea(frameSize_)) return ValueKey(1.0);
  PairF fitted = frameSize_;
  fitted.FitInside(viewSize_);
  return fitted.x / frameSize_.x;
}

ValueKey Viewport::GetFitRelativeScale() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return scale_ / FitScaleLocked();
}

ValueKey Viewport::DefaultScale() {
  CConfigurations* configuration = GetConfiguration();
  if (!configuration) return ValueKey(1.0);
  if (configuration->GetBool("DEFAULT_PREVIEW_KEEP_SCALE", true)) return ValueKey(1.0);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return FitScaleLocked();
}

ValueKey Viewport::MaxScale() {
  if (viewportControl_ && viewportControl_->IsPixelZoom()) return ValueKey(30.0);
  return ValueKey(4.0);
}

// A 3840 x 2160 picture in a 960 x 540 view has ratios of 0.25, so its minimum is 0.125. Without a
// picture area the minimum is 0.
ValueKey Viewport::MinScale() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ValueKey m(0.0);
  if (HasArea(frameSize_)) m = ValueKey::MinOf(viewSize_.x / frameSize_.x, viewSize_.y / frameSize_.y);
  // Not 1: the minimum of a picture smaller than the view was then above 50%, and the
  // zoom control's 50% showed a 320 x 180 clip in a 600 x 450 view at 93%.
  return ValueKey::MinOf(m / 2.0, ValueKey(kSmallestPresetScale));
}

void Viewport::ClampScaleLocked() {
  const ValueKey high = MaxScale();
  const ValueKey low = ValueKey::MinOf(MinScale(), high);
  scale_ = ValueKey::MinOf(ValueKey::MaxOf(scale_, low), high);
}

void Viewport::ClampOffsetLocked() {
  const PairF s = ScaledSize();
  const PairF& v = viewSize_;
  auto clampAxis = [&](ValueKey& offset, const ValueKey& scaled, const ValueKey& view) {
    switch (clampMode_) {
      // Mode 1 leaves no gap beside a picture that covers the view: 1000 in 600 allows offsets 0
      // to 400. A smaller picture is centred by the last line, which overrides the two before it:
      // 400 in 600 gives -100, a margin of 100 on both sides.
      case 1:
        offset = ValueKey::MaxOf(offset, ValueKey(0.0));
        offset = ValueKey::MinOf(scaled - view, offset);
        if (scaled < view) offset = scaled / 2.0 - view / 2.0;
        break;
      // Mode 2 keeps a centre in reach. A smaller picture keeps its own centre inside the view:
      // 400 in 600 allows -400 to 200. A larger one keeps the view's centre on the picture: 1000
      // in 600 allows -300 to 700.
      case 2:
        if (scaled < view) {
          offset = ViewportBound(offset, scaled / 2.0 - view, scaled / 2.0);
        } else {
          offset = ViewportBound(offset, -view / 2.0, scaled - view / 2.0);
        }
        break;
      // Mode 3 lets the picture leave the view until a strip of 5 view pixels remains.
      case 3:
        offset = ViewportBound(offset, 5.0 - view, scaled - 5.0);
        break;
      default:
        break;
    }
  };
  clampAxis(offset_.x, s.x, v.x);
  clampAxis(offset_.y, s.y, v.y);
}

// Negative when the picture is smaller than the view. The result already lies within the limits of
// modes 1 and 2, so callers need no offset clamp after it.
void Viewport::RecenterLocked() { offset_ = ScaledSize() / 2.0 - viewSize_ / 2.0; }

void Viewport::SetSource(std::shared_ptr<Block> key, bool cropEditing, const PairF& frameSize, bool force) {
  ChangedCallback changed;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // A size without area says nothing about the picture (see the class comment).
    const bool usable = HasArea(frameSize);
    const bool sameKey = key.get() == sourceKey_.get();
    // With the same key and no crop editing, only a usable, different size or force gets past this
    // point, so repeated frames do not disturb the user's zoom.
    if (!force && sameKey && !cropEditing && (!usable || frameSize == frameSize_)) return;

    const bool startingCrop = !cropEditing_ && cropEditing;
    // Compared before frameSize_ is overwritten below; the new size must then be in place before
    // DefaultScale and the limits read it.
    bool resized = usable && frameSize != frameSize_;
    cropEditing_ = cropEditing;
    if (usable) frameSize_ = frameSize;
    if (!sameKey) {
      scale_ = DefaultScale();
      ClampScaleLocked();
      sourceKey_ = std::move(key);
      resized = true;
    }
    // Replaces the default scale a new source was just given: crop editing needs the whole picture
    // in view. The fit scale is not clamped here.
    if (cropEditing_ && (startingCrop || resized)) {
      scale_ = FitScaleLocked();
      resized = true;
    }
    if (resized) RecenterLocked();
    changed = ChangedLocked();
  }
  // The copy was taken under the lock, so replacing the callback meanwhile does not affect this
  // call.
  Call(changed);
}

void Viewport::SetFrameSize(const PairF& frameSize, bool force) {
  ChangedCallback changed;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!HasArea(frameSize)) return;
    if (!force && frameSize == frameSize_) return;
    frameSize_ = frameSize;
    scale_ = DefaultScale();
    ClampScaleLocked();
    RecenterLocked();
    changed = ChangedLocked();
  }
  Call(changed);
}

void Viewport::SetViewSize(const PairF& viewSize) {
  ChangedCallback changed;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (viewSize == viewSize_) return;
    // There is no old view to keep a centre from, and mapping a point would divide by its zero
    // size. The callback is not run for this first size.
    if (viewSize_ == PairF(0.0, 0.0)) {
      viewSize_ = viewSize;
      return;
    }
    const PairF centre(0.5, 0.5);
    // Must be taken while viewSize_ still holds the old size, which the mapping uses.
    const PairF p = ViewToPicture(centre);
    viewSize_ = viewSize;
    ClampScaleLocked();
    // Puts the remembered point back at the centre. A picture 1000 wide at scale 1, in a 400 wide
    // view with offset 300, has p = 0.5; a 600 wide view then gets offset 500 - 300 = 200.
    offset_ = p * ScaledSize() - centre * viewSize_;
    ClampOffsetLocked();
    changed = ChangedLocked();
  }
  Call(changed);
}

void Viewport::SetScale(const ValueKey& scale, const PairF& anchor) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (scale == 0.0) {
    ValueKey whole(1.0);
    FitToView(whole);
    return;
  }
  PairF at = anchor;
  if (at.x < 0.0 || at.y < 0.0) at = viewSize_ * 0.5;
  const PairF r = at / viewSize_;
  // Found with the old scale, before it changes. Doubling scale 1 on a 1000 wide picture at offset
  // 0 with the anchor at 100 gives p = 0.1 and a new offset of 200 - 100 = 100. The offset uses
  // the clamped scale, so the anchor also holds at a limit, unless the offset clamp moves it.
  const PairF p = ViewToPicture(r);
  scale_ = scale;
  ClampScaleLocked();
  offset_ = p * ScaledSize() - r * viewSize_;
  ClampOffsetLocked();
}

void Viewport::ZoomBy(const ValueKey& step, const PairF& anchor) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // A sum of exactly 0 takes SetScale's fit branch.
  SetScale(scale_ + step, anchor);
}

void Viewport::SetOffset(const PairF& offset) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  offset_ = offset;
  ClampOffsetLocked();
}

void Viewport::MoveBy(const PairF& delta) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  SetOffset(offset_ + delta);
}

void Viewport::ZoomToPoint(const PairF& point) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (point.x.IsFinite()) {
    // Same expressions as FitToView with fraction 1 and RecenterLocked, so the exact comparison
    // recognises the state they leave. Any other zoom or pan makes the first call fit and only the
    // next one go to scale 1.
    const ValueKey fit = ValueKey::MinOf(FitScaleLocked(), MaxScale());
    const PairF centred = ScaledSize() / 2.0 - viewSize_ / 2.0;
    if (scale_ != fit || offset_ != centred) {
      ValueKey whole(1.0);
      FitToView(whole);
    } else {
      SetScale(ValueKey(1.0), point);
    }
    return;
  }
  scale_ = point.y;
  ClampScaleLocked();
  RecenterLocked();
}

void Viewport::FitToView(ValueKey& fraction) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  fraction = ValueKey::MinOf(ValueKey::MaxOf(fraction, ValueKey(0.5)), ValueKey(1.0));
  // Needs no lower clamp: fraction is at least 0.5, and MinScale is never above half the fit
  // scale.
  scale_ = ValueKey::MinOf(FitScaleLocked() * fraction, MaxScale());
  RecenterLocked();
}

void Viewport::ResetZoom() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Within the limits without clamping, as MinScale is at most 0.5 and MaxScale at least 4.
  scale_ = 1.0;
  RecenterLocked();
}

void Viewport::ApplyCrop(const PairF& newFrameSize) {
  ChangedCallback changed;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Keeping the crop's content where it was on the view left the cut-out in the corner the
    // whole picture had it in (beside the compare line, or off the view), and no later frame of
    // the same source and size moves it. So it starts as any new picture does.
    cropEditing_ = false;
    // A size without area keeps the old frame size, but the scale and offset are still reset.
    if (HasArea(newFrameSize)) frameSize_ = newFrameSize;
    scale_ = DefaultScale();
    ClampScaleLocked();
    RecenterLocked();
    changed = ChangedLocked();
  }
  Call(changed);
}

PairF Viewport::ViewToPicture(const PairF& viewPoint) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  PairF centre, size;
  GetPlacement(centre, size);
  const GLMatrix m = CalcBlockMVP(CanvasInfo(viewSize_, 1.0), centre, size, 0.0, false);
  const glm::mat4 inverse = glm::inverse(m.matrix());
  // The matrix works in -1 to 1 across the view, hence the conversion here and back on return.
  // Points beside the picture give results outside 0 to 1.
  const PairF n = viewPoint * 2.0 - 1.0;
  const glm::vec4 q = inverse * glm::vec4(n.x.ToFloat(), n.y.ToFloat(), -1.0f, 1.0f);
  return PairF((q.x + 1.0) / 2.0, (q.y + 1.0) / 2.0);
}

PairF Viewport::PictureToView(const PairF& picturePoint) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  PairF centre, size;
  GetPlacement(centre, size);
  const GLMatrix m = CalcBlockMVP(CanvasInfo(viewSize_, 1.0), centre, size, 0.0, false);
  const PairF p = picturePoint * 2.0 - 1.0;
  const glm::vec4 q = m.matrix() * glm::vec4(p.x.ToFloat(), p.y.ToFloat(), 0.0f, 1.0f);
  return PairF((q.x + 1.0) / 2.0, (q.y + 1.0) / 2.0);
}

void Viewport::GetVisibleRect(int& x, int& y, int& width, int& height, ValueKey& scale, PairF& offset) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  scale = scale_;
  offset = offset_;
  PairF c, s;
  GetPlacement(c, s);
  // A picture no larger than the view on both axes is reported whole, whatever the offset.
  if (s.x <= 1.0 && s.y <= 1.0) {
    x = 0;
    y = 0;
    width = frameSize_.x.ToInt();
    height = frameSize_.y.ToInt();
    return;
  }
  // The view's size in picture pixels. Along an axis where the picture is smaller than the view,
  // multiplying by s gives back the full frame side.
  const PairF vs = viewSize_ / scale_;
  const ValueKey w = vs.x * ValueKey::MinOf(s.x, ValueKey(1.0));
  const ValueKey h = vs.y * ValueKey::MinOf(s.y, ValueKey(1.0));
  // The first two terms give the picture position of the view's corner: frame 1000, scale 1, view
  // 400, c = 0.5 gives 500 - 200 = 300. The last term is 0 on a filled axis; on a narrower,
  // centred one it removes the margin: frame 300 gives 150 - 200 + 50 = 0.
  const PairF corner = frameSize_ / 2.0 - vs * c + (vs - PairF(w, h)) / 2.0;
  x = corner.x.ToInt();
  y = corner.y.ToInt();
  width = w.ToInt();
  height = h.ToInt();
}
