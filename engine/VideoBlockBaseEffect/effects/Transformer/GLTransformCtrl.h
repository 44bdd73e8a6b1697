#pragma once
// GLTransformCtrl: the on-screen control of the transform effect ("GLTransformer"), and the
// controller's default control. It has no geometry of its own: the bound Transformer answers
// where the block and its handles lie and carries out every drag. A drag (handle, body, key
// pick, Bezier handle of the motion path) and each menu action is one continuous edit of the
// effect: one undo command when it changed something, restored when not or when cancelled
// (Escape, focus loss, CommitEditing). While the pointer hovers, the control publishes the
// gestures available there as hints.
//
// The motion path is a private copy of the anchor-position curve; the control edits the copy
// and writes it back into the setting after each change.
//
// Threads: every handler and Draw run under the base's recursive mutex (the controller's lock is
// taken first); ShowPopup takes it inside the operations it calls.

#include <memory>
#include <string>
#include <vector>

#include "Base/PairF.h"
#include "Base/ValueKey.h"
#include "OpenGL/GLController/GLCtrlBase.h"
#include "OpenGL/GLController/GLPlayerAvailableSControl.h"
#include "OpenGL/GLController/RectPoint.h"

class AttributeCurve;
class BezierCurve;
class BezierPoint;
class IBezierCurve;
class IBezierPoint;
class Transformer;
struct CanvasInfo;

class GLTransformCtrl : public GLCtrlBase, public CanChooseBlock {
 public:
  // Key codes (Qt's) and modifier bits the control reacts to.
  static constexpr int kKeyEscape = 0x01000000;
  static constexpr int kKeyShift = 0x01000020;
  static constexpr int kKeyControl = 0x01000021;
  static constexpr int kKeyAlt = 0x01000023;

  GLTransformCtrl();
  ~GLTransformCtrl() override;

  std::string GetName() const override { return "GLTransformer"; }
  // Binds a Transformer (anything else unbinds) and takes the motion-path copy.
  void AttachEffect(std::shared_ptr<Effect> effect) override;
  bool mousePress(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  bool mouseMove(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  bool mouseRelease(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  bool mouseDoubleClick(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  bool keyPress(const PairF& point, KeyValue key, int modifiers, MouseShape& shape) override;
  bool keyRelease(const PairF& point, KeyValue key, int modifiers, MouseShape& shape) override;
  // Cancels a left drag (true); otherwise clears the hints (false).
  bool focusOut() override;
  // Ends any drag as a cancel.
  void CommitEditing(bool flag) override;
  // Runs the menu this control posted and carries out the choice.
  void ShowPopup(PopupContent& content) override;
  void Draw(ValueKey value) override;
  // Whether the point lies inside the effect's transformed rectangle (a Transformer only).
  bool IsBlockHit(std::shared_ptr<Block> block, std::shared_ptr<VideoEffect> effect, const PairF& point) override;

  // The hint list of a mode (0 to 5; anything else: empty), built once.
  static const std::vector<GLPlayerAvailableSControl>& HintsOf(int mode);
  int GetHintMode() const { return hintMode_; }

 private:
  // The base binding plus the Transformer's point mappers (cleared on the one left).
  void BindTransformer(std::shared_ptr<Effect> effect);
  void BeginEdit();
  void FinishEdit();
  std::shared_ptr<Transformer> GetTransformer();
  // The parent rectangle of the shown block, when the host reports exactly one.
  bool GetParent(PairF& centre, PairF& size, ValueKey& rotation);
  PairF ToEditSpace(const PairF& point);
  PairF ToViewPixels(const PairF& point);
  PairF GetPixelCanvasSize();
  CanvasInfo GetHitCanvas();
  CanvasInfo GetDrawCanvas();
  ValueKey GetParentRotation();
  ValueKey GetTime();
  bool IsNear(const PairF& point, const PairF& target, const CanvasInfo& canvas) const;
  void RebuildPath();
  void RefreshPath();
  void WriteBackPath();
  std::vector<std::shared_ptr<BezierCurve>> GetKeySegments(const std::shared_ptr<BezierPoint>& key);
  std::vector<std::shared_ptr<const IBezierPoint>> GetKeyControls(const std::shared_ptr<BezierPoint>& key);
  std::shared_ptr<BezierPoint> FindPathKey(const ValueKey& time);
  void SetHintMode(int mode);
  MouseShape HandleShape(const RectPoint& handle, const CanvasInfo& canvas, const ValueKey& time, bool pressed);

  bool leftDown_ = false;
  bool rightDown_ = false;
  std::shared_ptr<RectPoint> hoverHandle_;
  std::shared_ptr<RectPoint> dragHandle_;  // kind 12: the body
  PairF pressPoint_{-1.0, -1.0};
  bool changed_ = false;
  bool pickPending_ = false;
  std::unique_ptr<AttributeCurve> pathCurve_;
  std::vector<std::shared_ptr<const IBezierPoint>> pathPoints_;
  std::vector<std::shared_ptr<const IBezierCurve>> pathSegments_;
  std::shared_ptr<BezierPoint> selectedKey_;
  std::shared_ptr<BezierPoint> draggedControl_;
  int hintMode_ = 6;
  std::weak_ptr<Transformer> mapped_;  // the effect holding this control's point mappers
};
