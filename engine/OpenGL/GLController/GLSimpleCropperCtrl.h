#pragma once
// GLSimpleCropperCtrl: the on-screen control of the simple crop effect ("SimpleCropper"). Over
// the whole mirrored and turned picture (the effect renders it so while crop editing is on) it
// draws a veil outside the crop rectangle, a rule-of-thirds grid and a frame with corner and
// edge handles. A primary drag on the frame moves or resizes the rectangle and writes it into
// the effect live; the release hands one undo command (an EffectCopyCmd with reason
// "SimpleCropper") to the controller, unless the crop became narrower or shorter than 32
// source pixels or did not change: then the effect goes back to the rectangle of the press.
// Cancelling (focus out, another control taking the gesture, hiding, detaching) does the same.
// A secondary click offers "Restore Crop" (the rectangle the effect had when this control was
// attached to it) and "reset crop" (the whole picture), each applied as one undo command.
//
// Threads: events on the view's event thread, Draw on the screen renderer's; both hold the
// controller's lock and then the control's (in that order for any caller, as the controller
// switching effects does). ShowPopup runs outside them while the host shows the menu and takes
// them only to apply the chosen entry. IsEditing reads the drag flag without the lock.

#include <memory>

#include "OpenGL/GLController/GLCtrlBase.h"
#include "VideoBlockBaseEffect/effects/Cropper/CropperRect.h"
#include "plugin_base/Rect2DInfo.h"

class SimpleCropper;

class GLSimpleCropperCtrl : public GLCtrlBase {
 public:
  // Menu entries, in the menu's order.
  static constexpr int kRestoreCropEntry = 0;
  static constexpr int kResetCropEntry = 1;

  GLSimpleCropperCtrl();
  ~GLSimpleCropperCtrl() override;

  std::string GetName() const override;
  // Binds a SimpleCropper; anything else binds nothing and cancels a running drag.
  void AttachEffect(std::shared_ptr<Effect> effect) override;
  bool mousePress(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  bool mouseMove(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  // Always false: the controller sends the release to every control.
  bool mouseRelease(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  bool mouseDoubleClick(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  // Swallows the space bar during a drag.
  bool keyPress(const PairF& point, KeyValue key, int modifiers, MouseShape& shape) override;
  // A modifier key released refreshes the cursor as a hover at the same point would.
  bool keyRelease(const PairF& point, KeyValue key, int modifiers, MouseShape& shape) override;
  bool focusOut() override;
  bool IsEditing() const override;
  void CommitEditing(bool flag) override;
  void ShowPopup(PopupContent& content) override;
  void Draw(ValueKey value) override;

  std::shared_ptr<SimpleCropper> GetCropper();
  // Refreshes the frame from the effect (ignored by the frame while a drag runs); false
  // without a SimpleCropper.
  bool LoadRect();
  // Writes the rectangle into the effect at time 0; nothing without a SimpleCropper.
  void ApplyRect(const Rect2DInfo& rect);
  // The turned source picture's size in pixels; without a source, the displayed picture's
  // size at zoom 1.
  PairF GetSourceSize();

 private:
  // The menu entry as one undo command; nothing when it would change nothing.
  void ApplyMenuRect(const Rect2DInfo& rect);
  // Writes rect as one command with the effect's resource name as reason; false when no
  // command could be made (no effect, or an effect outside a block).
  bool CommitRect(const Rect2DInfo& rect);

  CropperRect editRect;
  bool popupPending = false;
  // The effect's rectangle when it was attached: what "Restore Crop" puts back. A reattach of
  // the same effect keeps it.
  Rect2DInfo restoreRect;
  std::weak_ptr<SimpleCropper> restoreFrom;
};
