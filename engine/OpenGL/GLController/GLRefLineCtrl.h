#pragma once
// GLRefLineCtrl: the guide lines over the preview. It answers the snapping targets every other
// control asks the controller for (edges, centre, thirds, the user's lines, each as far as its
// switch allows), lets the user move, place and remove coloured lines of their own (snapping to
// the picture centre and to the corners and centres of the shown blocks), records each finished
// change as one RefLineChangeCmd, and draws the user's lines and the dashed thirds.
//
// Threads: events from the view's event thread, Draw from the screen renderer, target queries
// from any control's handler; every operation holds the control's recursive lock for its whole
// run. The change callback, render requests and PushCommand are called with that lock held.
// Ownership: the controller owns the control; commands reach it through a link that the
// destructor cuts, so a command that outlives it undoes and redoes nothing.

#include <functional>
#include <memory>
#include <vector>

#include "OpenGL/GLController/GLCtrlBase.h"
#include "OpenGL/GLController/GLCtrlParam.h"
#include "OpenGL/GLController/RefLine.h"

struct CanvasInfo;
class RefLineChangeCmd;
class RefLineCtrlLink;

// A request to place new guide lines, in one colour: one line of the given direction, or a
// horizontal and a vertical line together.
class GLCreateRefLine : public GLCreateInfo {
 public:
  GLCreateRefLine(int32_t red, int32_t green, int32_t blue, LineF::DIRECTION direction, bool bothDirections)
      : red(red), green(green), blue(blue), direction(direction), bothDirections(bothDirections) {}

  int32_t red = 0;
  int32_t green = 0;
  int32_t blue = 0;
  LineF::DIRECTION direction = LineF::HORIZONTAL;
  bool bothDirections = false;
};

class GLRefLineCtrl : public GLExtraCtrl {
 public:
  using ChangeCallback = std::function<void(const ReferenceLineSet&)>;

  explicit GLRefLineCtrl(ChangeCallback onChanged = nullptr);
  ~GLRefLineCtrl() override;

  // Told the whole set after every committed, undone or redone change.
  void SetChangedCallback(ChangeCallback onChanged);
  // Takes the host's set; tells nobody and requests no render.
  void ReplaceLines(const ReferenceLineSet& lines);
  ReferenceLineSet GetReferenceLineSet();
  // Takes the set, tells the change callback and requests a render.
  void SetReferenceLineSet(const ReferenceLineSet& lines);

  std::string GetName() const override { return "GLRefLineCtrl"; }
  void AttachEffect(std::shared_ptr<Effect>) override {}
  // One sorted list without duplicates.
  void GetRefLines(std::vector<RefLine>& out) override;
  // Horizontal lines in first, vertical in second; neither sorted nor free of duplicates.
  void GetRefLinesByAxis(std::vector<RefLine>& first, std::vector<RefLine>& second) override;
  bool mousePress(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  bool mouseMove(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  bool mouseRelease(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  bool dragEnter(MouseShape& shape) override;
  bool dragMove(const PairF& point, MouseShape& shape) override;
  bool dragLeave(MouseShape& shape) override;
  bool drop(MouseShape& shape) override;
  bool keyPress(const PairF& point, KeyValue key, int modifiers, MouseShape& shape) override;
  bool keyRelease(const PairF& point, KeyValue key, int modifiers, MouseShape& shape) override;
  // Cancels the change in progress.
  bool focusOut() override;
  // Takes a GLCreateRefLine; the lines appear at the next move or drag enter.
  bool StartCreate(std::shared_ptr<GLCreateInfo> info) override;
  // Commits while a drag and drop is over the view, else cancels.
  void EndCreate() override;
  bool IsEditing() const override;
  void Draw(ValueKey value) override;

 private:
  // Enabled, shown, and the user's lines on and editable.
  bool GateLocked();
  void BeginChangeLocked();
  bool HitTestLocked(const PairF& point, bool grab, MouseShape& shape);
  void MoveLineLocked(const PairF& point, const std::shared_ptr<RefLine>& line);
  // The picture centre first, then the corners and centres of the shown blocks.
  std::vector<ValueKey> SnapCandidatesLocked(bool vertical, const CanvasInfo& canvas);
  bool FinishChangeLocked(bool commit);
  void MakeNewLinesLocked();
  void SetPlacingShapeLocked(MouseShape& shape) const;
  void DrawLineLocked(const RefLine& line, const PairF& resolution);

  std::shared_ptr<RefLineCtrlLink> link_;
  // All below guarded by mutex_ (the GLCtrlBase lock).
  ReferenceLineSet lineSet_;
  std::shared_ptr<RefLine> dragLine_;    // taken out of lineSet_ while it moves
  std::shared_ptr<RefLine> secondLine_;  // the vertical partner of a new pair
  bool changed_ = false;
  std::shared_ptr<GLCreateRefLine> createInfo_;
  bool dndActive_ = false;
  ChangeCallback onChanged_;
  std::shared_ptr<RefLineChangeCmd> pendingCmd_;

  friend class RefLineChangeCmd;
};
