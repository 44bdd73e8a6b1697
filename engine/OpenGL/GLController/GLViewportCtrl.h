#pragma once
// GLViewportCtrl: pan and zoom of a preview screen. Dragging pans, the wheel zooms about the
// cursor, a left double click zooms to the clicked point, the space bar shows the hand. It draws
// nothing and edits no effect: it turns input into the controller's PanView, ZoomView (a change
// added to the current zoom, about a canvas point) and ResetView (zoom to a point) requests and
// asks for a redraw after each. The preview's viewport limits scale and offset, not this control.
//
// In pixel-zoom mode the wheel steps in whole numbers above zoom 1 (and the preview samples the
// nearest pixel).
// Threads: events from the view's event thread under the controller's lock; SetPixelZoom,
// IsPixelZoom, SetLeftButtonGrab and SetShown from the player, IsPixelZoom also from drawing
// threads. Every operation but IsPixelZoom holds the control's lock; SetPixelZoom keeps it
// while it asks for the zoom change.

#include <atomic>
#include <memory>

#include "OpenGL/GLController/GLCtrlBase.h"

class GLViewportCtrl : public GLExtraCtrl {
 public:
  struct PressedBtn {
    PairF pos;  // as delivered
    MouseButton button = 0;
    int modifiers = 0;
  };

  GLViewportCtrl();
  ~GLViewportCtrl() override;

  void SetPixelZoom(bool on);
  bool IsPixelZoom();
  // A left press starts the pan at once (closed hand at the press).
  void SetLeftButtonGrab(bool on);
  void SetShown(bool shown);
  bool IsShown();

  std::string GetName() const override { return "GLViewportCtrl"; }
  void AttachEffect(std::shared_ptr<Effect>) override {}
  // Taken with any button while usable.
  bool mousePress(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  bool mouseMove(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  // Ends the pan; never taken.
  bool mouseRelease(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  bool mouseDoubleClick(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  bool wheel(const PairF& point, int delta, int modifiers) override;
  bool keyPress(const PairF& point, KeyValue key, int modifiers, MouseShape& shape) override;
  bool keyRelease(const PairF& point, KeyValue key, int modifiers, MouseShape& shape) override;
  bool IsEditing() const override;
  // The mouse status: press, offset and pan.
  void CommitEditing(bool flag) override;
  // The key status: the space bar.
  void AfterEditing(bool flag) override;

 private:
  // A position in canvas pixels.
  PairF CanvasPoint(const PairF& point);

  // Guarded by mutex_ (the GLCtrlBase lock).
  std::shared_ptr<PressedBtn> pressed_;
  bool dragging_ = false;
  std::shared_ptr<PairF> pressOffset_;  // viewport offset at the press
  PairF pressPos_;                      // canvas pixels
  bool spaceDown_ = false;
  bool leftButtonGrab_ = true;
  // Read without the lock: the viewport asks for it under its own lock, which this controller
  // takes under mutex_ when it maps a point, so waiting here could deadlock the two.
  std::atomic<bool> pixelZoom_{false};
  bool shown_ = true;
};
