#pragma once
// Viewport: the zoom and pan state of one preview screen. It keeps the picture's size, the
// view's size, a scale (view pixels per picture pixel) and an offset (where the view's top-left
// corner lies in the scaled picture, in view pixels), places the picture for the render pass and
// maps points between view and picture through the same matrix that places it.
//
// A frame size with a side of 0 or less is never taken as the picture's size: it would make the
// fit scale and the scale limits infinite or NaN, and one such scale poisons every later offset.
//
// Threads: the screen's render thread (placement, source, crop), the player's threads and the
// UI thread (zoom and pan). lock_ serialises them; it is recursive so operations can call each
// other. SetViewportControl takes no lock: the screen calls it from its constructor. The changed
// callback runs after lock_ is released.

#include <functional>
#include <memory>
#include <mutex>

#include "Base/PairF.h"
#include "Base/ValueKey.h"

class Block;
class GLViewportCtrl;

class Viewport {
 public:
  using ChangedCallback = std::function<void()>;

  // clampMode: how far the picture may be panned (see ClampOffset); the screens pass 2.
  explicit Viewport(int clampMode);
  virtual ~Viewport() = default;
  Viewport(const Viewport&) = delete;
  Viewport& operator=(const Viewport&) = delete;

  void SetViewportControl(GLViewportCtrl* control) { viewportControl_ = control; }
  void SetChangedCallback(ChangedCallback callback);
  ValueKey GetViewScale();
  void SetViewScale(const ValueKey& scale);
  std::shared_ptr<Block> GetSourceKey();
  void SetSourceKey(std::shared_ptr<Block> key);
  PairF GetFrameSize();
  PairF GetViewSize();
  bool IsCropEditing();
  void GetScale(ValueKey& scale, PairF& offset);
  void GetGeometry(PairF& scaledSize, PairF& offset, PairF& viewSize);
  PairF ScaledSize();
  // The picture's centre and size in units of the view size; returns the scale.
  ValueKey GetPlacement(PairF& centre, PairF& size);
  // 1 when the picture exactly fits the view.
  ValueKey GetFitRelativeScale();
  // The scale a new source starts with: 1, or the fit scale when the configuration's
  // "DEFAULT_PREVIEW_KEEP_SCALE" is false.
  virtual ValueKey DefaultScale();
  // 30 with the viewport control's pixel zoom, else 4.
  ValueKey MaxScale();
  // Half the fit scale, at most 0.5: every zoom preset down to 50% reaches a small picture.
  ValueKey MinScale();

  // A new source resets the zoom and centres; entering crop editing, or a size change while
  // editing, fits the picture. force applies the size even when nothing changed.
  void SetSource(std::shared_ptr<Block> key, bool cropEditing, const PairF& frameSize, bool force);
  void SetFrameSize(const PairF& frameSize, bool force);
  // Keeps the picture point at the view's centre; the first size is only stored.
  void SetViewSize(const PairF& viewSize);
  // anchor in view pixels, negative for the view's centre; scale 0 fits the picture.
  void SetScale(const ValueKey& scale, const PairF& anchor);
  // Adds the step to the scale about the anchor.
  void ZoomBy(const ValueKey& step, const PairF& anchor);
  void SetOffset(const PairF& offset);
  void MoveBy(const PairF& delta);
  // Toggles between fitted-and-centred and scale 1 about the point (view pixels); a point whose
  // x is not finite sets its y as the scale and centres.
  void ZoomToPoint(const PairF& point);
  // fraction is limited to [0.5, 1] in the caller's value too.
  void FitToView(ValueKey& fraction);
  void ResetZoom();
  // After a crop was accepted: the cropped picture, of the new size, starts at the default
  // scale and centred, as a new picture does (crop editing had fitted the whole one).
  void ApplyCrop(const PairF& newFrameSize);

  // Normalised view point (0 to 1 across the view) to normalised picture point, and back.
  PairF ViewToPicture(const PairF& viewPoint);
  PairF PictureToView(const PairF& picturePoint);
  // The visible part of the picture in picture pixels.
  void GetVisibleRect(int& x, int& y, int& width, int& height, ValueKey& scale, PairF& offset);

 private:
  ValueKey FitScaleLocked();
  void ClampScaleLocked();
  void ClampOffsetLocked();
  void RecenterLocked();
  // The callback to run once lock_ is released.
  ChangedCallback ChangedLocked() { return changed_; }

  GLViewportCtrl* viewportControl_ = nullptr;  // not owned; set before the screen's thread starts

  // Guards every field below.
  std::recursive_mutex lock_;
  ValueKey viewScale_{1.0};
  const int clampMode_;
  std::shared_ptr<Block> sourceKey_;  // compared by address only
  bool cropEditing_ = false;
  PairF frameSize_{-1.0, -1.0};
  PairF viewSize_{0.0, 0.0};
  ValueKey scale_{1.0};
  PairF offset_{0.0, 0.0};
  ChangedCallback changed_;
};
