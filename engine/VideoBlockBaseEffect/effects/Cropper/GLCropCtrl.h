#pragma once
// GLCropCtrl: the on-screen control of the Cropper. It draws the crop frame with its handles,
// a thirds grid and the block outline, and turns mouse drags into crop values: handle drags
// resize (keeping the Cropper's ratio when one is set), a press inside moves the frame, a press
// outside turns the image. A drag writes the settings live; its release records one undo
// command from the press values to the final ones. Escape or losing focus puts the press
// values back (insets and rotation) without a command.
//
// Threads: the handlers, AttachEffect and Draw take the control's recursive lock; CommitEditing
// runs under its caller's. editRect belongs to the handlers, drawRect to Draw, so drawing in
// the middle of a drag never disturbs it.

#include <memory>
#include <string>

#include "Base/TimeKey.h"
#include "Base/ValueKey.h"
#include "OpenGL/GLController/GLCtrlBase.h"
#include "VideoBlockBaseEffect/effects/Cropper/CropperRect.h"

class Cropper;
class Rect2DInfo;

class GLCropCtrl : public GLCtrlBase {
 public:
  GLCropCtrl();
  ~GLCropCtrl() override;

  std::string GetName() const override;
  void AttachEffect(std::shared_ptr<Effect> effect) override;
  bool mousePress(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  bool mouseMove(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  // Always false: every control sees the release.
  bool mouseRelease(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  bool mouseDoubleClick(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  bool keyPress(const PairF& point, KeyValue key, int modifiers, MouseShape& shape) override;
  bool focusOut() override;
  // Abandons a running drag: the press values come back, no command is made.
  void CommitEditing(bool flag) override;
  void Draw(ValueKey value) override;

  std::shared_ptr<Cropper> GetCropper();
  // "Crop_Enable" at time 0.
  bool IsCropEnabled();
  // Loads target (editRect when null) from the Cropper at time; false for a negative time or
  // without a Cropper.
  bool LoadRect(const ValueKey& time, CropperRect* target = nullptr);
  // Writes rect's insets and the rotation (degrees) at editRect's load time.
  void WriteRect(const Rect2DInfo& rect, const ValueKey& rotation);

  const CropperRect& GetEditRect() const { return editRect; }

 private:
  // Ends editRect's drag and writes its press values back; the press rectangle, if a drag ran.
  std::shared_ptr<Rect2DInfo> RestoreStart(const PairF& point, MouseShape& shape, bool& changed);

  CropperRect editRect;
  CropperRect drawRect;
};
