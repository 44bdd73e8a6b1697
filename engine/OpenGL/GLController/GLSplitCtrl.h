#pragma once
// GLSplitCtrl: the split line of the split compare effect. It draws the line with its handle at
// the effect's "SplitEffectSplitX" and lets the user drag it sideways: every move writes the
// setting (snapping to the view's centre), reports the new value to the split callback and asks
// for a redraw. No undo command: the position is a view setting. The control is live only while
// its effect is enabled and in split mode; otherwise it neither draws nor takes input.
//
// Positions are mapped with MapPoint into fractions of the canvas (the screen's view), the
// coordinates of the setting; distances are canvas pixels scaled by the view scale.
// Threads: events from the view's event thread, Draw from the screen renderer, both under the
// controller's lock; every operation also holds the control's lock. The split callback and the
// redraw request run with it held.

#include <functional>
#include <memory>

#include "OpenGL/GLController/GLCtrlBase.h"

class SplitEffect;

class GLSplitCtrl : public GLExtraCtrl {
 public:
  using SplitChangedCallback = std::function<void(ValueKey)>;

  GLSplitCtrl();
  ~GLSplitCtrl() override;

  // The line back to the centre; the callback is told, no redraw is asked.
  void ResetSplitPosition();
  void SetSplitChangedCallback(SplitChangedCallback onSplitChanged);

  std::string GetName() const override { return "SplitCtrl"; }
  // Keeps the effect when it is a SplitEffect (empty otherwise) and asks for a redraw.
  void AttachEffect(std::shared_ptr<Effect> effect) override;
  // Any button on the line or the handle starts a drag.
  bool mousePress(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  bool mouseMove(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  // Ends the drag; taken while the control is live.
  bool mouseRelease(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  bool focusOut() override;
  bool IsEditing() const override;
  // Drops the drag.
  void CommitEditing(bool flag) override;
  void Draw(ValueKey value) override;

 private:
  // Active, an effect attached, enabled and in split mode.
  bool IsReadyLocked(bool needActive);
  ValueKey SplitXLocked();
  bool HitsLocked(const PairF& p, bool line, bool handle);

  // Guarded by mutex_ (the GLCtrlBase lock).
  std::shared_ptr<SplitEffect> splitEffect_;
  std::shared_ptr<ValueKey> dragStartX_;  // set while a drag runs
  PairF pressPos_;                        // mapped press position
  SplitChangedCallback onSplitChanged_;
};
