#pragma once
// GLMaskCtrl: the on-screen control that edits a mask over the preview. It finds the shape under
// the cursor and forwards every shape-specific step (hit test, cursor, press, drag, release,
// drawing, the operations available at a handle) to the handler of the current shape's kind.
// One press-drag-release is one continuous edit of the shape, so one undo step; a click that
// ends where it began records nothing.
//
// Spaces: view points (0..1 across the view); block coordinates (0..1 across the unrotated
// block); mask space (block coordinates with x times the block's aspect ratio, so distances look
// equal on screen), where handlers compute; drawing coordinates (MapPoint of a view point).
//
// Threads: every operation runs on the controller's thread inside its lock; no lock of its own.

#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "Base/PairF.h"
#include "OpenGL/GLController/GLCtrlBase.h"
#include "OpenGL/GLController/GLPlayerAvailableSControl.h"

class MaskChildEffect;
class GLMaskCtrl;

struct MaskGeometry {
  float width = 0.0f;
  float height = 0.0f;
  float aspect = 0.0f;
  float rotation = 0.0f;
  bool flipX = false;
  bool flipY = false;
};

struct MaskPressState {
  bool pressed = false;
  PairF point{-1.0, -1.0};
  glm::vec2 maskPoint{-1.0f, -1.0f};
  int hitCode = 0;
};

// Geometry shared by the handlers (angles in degrees; see DirectionAngle for the convention).
float PointDistance(const glm::vec2& a, const glm::vec2& b);
int HitPixels(float viewScale);
bool IsNearPoint(const glm::vec2& handle, const glm::vec2& point, const PairF& canvasSize, float viewScale);
float ClampValue(float value, float lo, float hi);
bool IsNearlyEqual(float a, float b);
float HandleGap(const glm::vec2& extent);
// Signed length of a - b along c - b; 0 for degenerate vectors.
float ProjectedLength(const glm::vec2& a, const glm::vec2& b, const glm::vec2& c);
// The direction of point seen from centre: (-1, 0) is 0, (0, 1) 90, (1, 0) 180, (0, -1) 270.
float DirectionAngle(const glm::vec2& point, const glm::vec2& centre);
float NormalizeAngle(float angle);
// newAngle expressed so that it continues oldAngle across the 0/360 seam.
float ContinueAngle(float oldAngle, float newAngle);

// The interface of the shape handlers. Handlers reach the control only through these services.
class GLMaskCtrlDispatch {
 public:
  explicit GLMaskCtrlDispatch(GLMaskCtrl* owner) : owner_(owner) {}
  virtual ~GLMaskCtrlDispatch() = default;
  GLMaskCtrlDispatch(const GLMaskCtrlDispatch&) = delete;
  GLMaskCtrlDispatch& operator=(const GLMaskCtrlDispatch&) = delete;

  virtual bool OnPress(const PairF& point, MouseButton button, int modifiers, MouseShape& cursor);
  virtual bool OnDrag(const PairF& point, MouseButton button, int modifiers, MouseShape& cursor);
  virtual bool OnRelease(const PairF& point, MouseButton button, int modifiers, MouseShape& cursor);
  virtual void OnAttach() {}
  virtual MouseShapeType GetMouseShape(int hitCode);
  virtual int HitTest(const glm::vec2& maskPoint) = 0;
  virtual void Draw() = 0;
  virtual const std::vector<GLPlayerAvailableSControl>& GetAvailableControls(int hitCode) = 0;

  // Sends the available controls once per change of the handle under the cursor.
  void SetHoverCode(int hitCode);

 protected:
  bool IsPressed() const;
  PairF GetCanvasSize();
  float GetViewScale();
  ValueKey GetChildTime();
  glm::vec2 GetExtent() const;
  const MaskGeometry& GetGeometry() const;
  const MaskPressState& GetPressState() const;
  glm::vec2 ScreenToMask(const PairF& point);
  PairF MaskToScreen(const glm::vec2& point);
  std::shared_ptr<MaskChildEffect> GetCurrentChild();
  void BeginEdit(const std::string& name);
  void EndEdit(bool changed);
  void RequestRender();
  GLCtrlPainter* GetCtrlPainter();

  GLMaskCtrl* owner_;  // not owned; the control holds its handlers
  int hoverCode_ = 0;
};

// Serves when there is no current shape: hits and draws nothing.
class GLMaskCtrlEmpty : public GLMaskCtrlDispatch {
 public:
  using GLMaskCtrlDispatch::GLMaskCtrlDispatch;
  int HitTest(const glm::vec2&) override { return 0; }
  void Draw() override {}
  const std::vector<GLPlayerAvailableSControl>& GetAvailableControls(int) override;
};

// The circle (shape kind 3): moved by its inside, resized by edge and corner handles about a
// fixed centre; the diameter setting is a percentage of the block height, 0 to 100.
class MaskCycle : public GLMaskCtrlDispatch {
 public:
  struct Shape {
    float x = 0.5f;
    float y = 0.5f;
    glm::vec2 size{0.0f, 0.0f};
  };
  // [0] left, [1] right, [2] +y, [3] -y, [4]..[7] corners (left +y, right +y, left -y, right -y), [8] centre.
  struct Points {
    glm::vec2 p[9];
  };

  using GLMaskCtrlDispatch::GLMaskCtrlDispatch;
  bool OnPress(const PairF& point, MouseButton button, int modifiers, MouseShape& cursor) override;
  bool OnDrag(const PairF& point, MouseButton button, int modifiers, MouseShape& cursor) override;
  bool OnRelease(const PairF& point, MouseButton button, int modifiers, MouseShape& cursor) override;
  void OnAttach() override { ReloadShape(); }
  int HitTest(const glm::vec2& maskPoint) override;
  void Draw() override;
  const std::vector<GLPlayerAvailableSControl>& GetAvailableControls(int hitCode) override;

  // False (and the shape untouched) when the child's settings are not those of a circle.
  static bool ReadShape(const std::shared_ptr<MaskChildEffect>& child, const ValueKey& time, Shape& shape);
  static Points ComputePoints(const Shape& shape, const glm::vec2& extent);
  static int HitTestPoints(const Points& points, const glm::vec2& m, const PairF& canvasSize, float viewScale);
  static int HitTestChild(const glm::vec2& m, const std::shared_ptr<MaskChildEffect>& child, const glm::vec2& extent,
                          const PairF& canvasSize, const ValueKey& time, float viewScale);

 private:
  bool LoadShape();
  void WriteShape();
  void UpdatePoints();
  void ReloadShape();
  void ApplyDrag(const glm::vec2& s);

  Shape shape_;
  bool valid_ = false;  // the child's settings have the circle's form
  Points snapshot_{};
  Points points_{};
};

class GLMaskCtrl : public GLCtrlBase {
 public:
  GLMaskCtrl();
  ~GLMaskCtrl() override;

  std::string GetName() const override { return "GLMaskCtrl"; }
  void AttachEffect(std::shared_ptr<Effect> effect) override;
  bool IsUsable(const PairF& point) const override;
  bool mousePress(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  bool mouseMove(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  bool mouseRelease(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  bool mouseDoubleClick(const PairF&, MouseButton, int, MouseShape&) override { return false; }
  bool keyPress(const PairF&, KeyValue, int, MouseShape&) override { return false; }
  bool keyRelease(const PairF&, KeyValue, int, MouseShape&) override { return false; }
  bool focusOut() override { return false; }
  void Draw(ValueKey value) override;

  std::shared_ptr<MaskChildEffect> GetCurrentChild();
  ValueKey GetChildTime();
  glm::vec2 ScreenToMask(const PairF& point);
  PairF MaskToScreen(const glm::vec2& point);
  void BeginEdit(const std::string& name);
  void EndEdit(bool changed);
  GLMaskCtrlDispatch* GetDispatch();
  const MaskGeometry& Geometry() const { return geometry_; }
  const MaskPressState& PressState() const { return press_; }

 private:
  void ResetPress();
  void UpdateGeometry();
  bool IsChildVisibleNow();
  bool IsBlockShown();
  void PickChildAt(const glm::vec2& m);

  MaskGeometry geometry_;
  MaskPressState press_;
  GLMaskCtrlEmpty empty_{this};
  MaskCycle cycle_{this};
};
