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

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "Base/PairF.h"
#include "OpenGL/GLController/GLCtrlBase.h"
#include "OpenGL/GLController/GLPlayerAvailableSControl.h"

class MaskChildEffect;
class GLMaskCtrl;
class GLPainter;
class PlayerColorF;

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
// The odd pixel size of v: (floor(v) / 2) * 2 + 1.
int HandleOuterPixels(float viewScale);
int HandleInnerPixels(float viewScale);
int LineWidthPixels(float viewScale);
// translate(centre) x rotate(360 - angle degrees about z) x translate(-centre).
glm::mat4 RotationAboutCenter(const glm::vec3& centre, float angle);
glm::vec2 RotateAroundCenter(const glm::vec3& centre, const glm::vec2& point, float angle);
glm::vec2 TransformPoint(const glm::mat4& matrix, float x, float y);
// The two points where the line through point at angle (0: vertical) crosses the border of the
// rectangle (0, 0)-(size); a crossing through a corner counts once. Missing ones stay (0, 0).
void GetContactPoint(const glm::vec2& point, const glm::vec2& size, glm::vec2& first, glm::vec2& second, float angle);

// A guide line to draw, in drawing coordinates.
struct MaskLine {
  glm::vec2 a;
  glm::vec2 b;
};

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
  GLPainter* GetGLPainter();

  // Snapping to the block's edges and centre lines (guide lines recorded when show is set).
  float SnapDistance();
  std::vector<glm::vec2> GetReferenceLines();
  void BuildGuideLines(const std::vector<glm::vec2>& lines, const std::vector<int>& indices);
  glm::vec2 SnapPointFree(const glm::vec2& point, bool show);
  glm::vec2 SnapAlongLine(const glm::vec2& pointer, const glm::vec2& dragged, const glm::vec2& fixed, bool show);
  glm::vec2 SnapOutline(const glm::vec2& pointer, const std::vector<glm::vec2>& outline, bool show);

  // Drawing through the controller's painter (nothing without one); points in drawing coordinates.
  void DrawGuideLines(const PairF& canvasSize, float width);
  void DrawPoints(const glm::vec2* points, int n, float size, const PairF& canvasSize, const PlayerColorF& colour);
  void DrawLine(const glm::vec2& a, const glm::vec2& b, float width, float antiWidth, const PairF& canvasSize,
                const PlayerColorF& colour);
  void DrawLines(const glm::vec2* points, int n, float width, float antiWidth, const PairF& canvasSize,
                 const PlayerColorF& colour);
  void DrawDotLine(const glm::vec2& a, const glm::vec2& b, float dash, float gap, const PairF& canvasSize,
                   const PlayerColorF& dashColour, const PlayerColorF& gapColour);

 public:
  const std::vector<MaskLine>& GuideLines() const { return guideLines_; }

 protected:
  std::vector<MaskLine> guideLines_;
  GLMaskCtrl* owner_;  // not owned; the control holds its handlers
  int hoverCode_ = 0;
};

// The shared press-drag-release protocol of the shape handlers: the press takes a snapshot of the
// points and opens the edit, each drag rewrites the settings from the snapshot and the pointer,
// the release closes the edit (one undo step; none when it ends at the press point). A child
// whose settings do not have the shape's form is neither hit nor edited.
class MaskShapeHandler : public GLMaskCtrlDispatch {
 public:
  using GLMaskCtrlDispatch::GLMaskCtrlDispatch;
  bool OnPress(const PairF& point, MouseButton button, int modifiers, MouseShape& cursor) override;
  bool OnDrag(const PairF& point, MouseButton button, int modifiers, MouseShape& cursor) override;
  bool OnRelease(const PairF& point, MouseButton button, int modifiers, MouseShape& cursor) override;
  void OnAttach() override { ReloadShape(); }

 protected:
  virtual const char* EditName() const = 0;
  virtual bool LoadShape() = 0;
  virtual void WriteShape() = 0;
  virtual void UpdatePoints() = 0;
  virtual void TakeSnapshot() = 0;
  virtual glm::vec2 SnapDrag(const glm::vec2& m, bool show) = 0;
  virtual void ApplyDrag(const glm::vec2& s) = 0;
  void ReloadShape() {
    LoadShape();
    UpdatePoints();
  }
  // The edit's move since the press, and the block aspect ratio.
  glm::vec2 Moved(const glm::vec2& s) const;
  float Aspect() const;

  bool valid_ = false;
  float pressAngle_ = 0.0f;
};

// One straight line through a centre at an angle (shape kind 0). Hit codes: 2 rotate, 1 move.
class MaskOneLine : public MaskShapeHandler {
 public:
  struct Shape {
    float x = 0.5f;
    float y = 0.5f;
    float angle = 0.0f;
  };
  // handles: [0] rotation, [1] centre; lines: rotation, centre, the two ends; frame: block corners.
  struct Points {
    glm::vec2 handles[2];
    glm::vec2 lines[4];
    glm::vec2 frame[4];
  };
  using MaskShapeHandler::MaskShapeHandler;
  int HitTest(const glm::vec2& maskPoint) override;
  void Draw() override;
  const std::vector<GLPlayerAvailableSControl>& GetAvailableControls(int hitCode) override;
  static bool ReadShape(const std::shared_ptr<MaskChildEffect>& child, const ValueKey& time, Shape& shape);
  static Points ComputePoints(const Shape& shape, const glm::vec2& extent);
  static int HitTestPoints(const Points& points, const glm::vec2& m, const PairF& canvasSize, float viewScale);
  static int HitTestChild(const glm::vec2& m, const std::shared_ptr<MaskChildEffect>& child, const glm::vec2& extent,
                          const PairF& canvasSize, const ValueKey& time, float viewScale);

 protected:
  const char* EditName() const override { return "mask_one_line"; }
  bool LoadShape() override;
  void WriteShape() override;
  void UpdatePoints() override;
  void TakeSnapshot() override { snapshot_ = points_; }
  glm::vec2 SnapDrag(const glm::vec2& m, bool show) override;
  void ApplyDrag(const glm::vec2& s) override;

 private:
  Shape shape_;
  Points snapshot_{};
  Points points_{};
  Points drawing_{};
};

// The band between two parallel lines (shape kind 1). Hit codes: 2 rotate, 5 left side,
// 3 right side, 1 move (inside the band).
class MaskDoubleLine : public MaskShapeHandler {
 public:
  struct Shape {
    float x = 0.5f;
    float y = 0.5f;
    float angle = 0.0f;
    float width = 0.0f;  // fraction of the block width
  };
  // handles: rotation, left, right, centre; lines: left, rotation, first line ends, second line ends.
  struct Points {
    glm::vec2 handles[4];
    glm::vec2 lines[6];
    glm::vec2 frame[4];
  };
  using MaskShapeHandler::MaskShapeHandler;
  int HitTest(const glm::vec2& maskPoint) override;
  void Draw() override;
  const std::vector<GLPlayerAvailableSControl>& GetAvailableControls(int hitCode) override;
  static bool ReadShape(const std::shared_ptr<MaskChildEffect>& child, const ValueKey& time, Shape& shape);
  static Points ComputePoints(const Shape& shape, const glm::vec2& extent);
  static int HitTestPoints(const Shape& shape, const Points& points, const glm::vec2& extent, const glm::vec2& m,
                           const PairF& canvasSize, float viewScale);
  static int HitTestChild(const glm::vec2& m, const std::shared_ptr<MaskChildEffect>& child, const glm::vec2& extent,
                          const PairF& canvasSize, const ValueKey& time, float viewScale);

 protected:
  const char* EditName() const override { return "mask_double_line"; }
  bool LoadShape() override;
  void WriteShape() override;
  void UpdatePoints() override;
  void TakeSnapshot() override { snapshot_ = points_; }
  glm::vec2 SnapDrag(const glm::vec2& m, bool show) override;
  void ApplyDrag(const glm::vec2& s) override;

 private:
  Shape shape_;
  Points snapshot_{};
  Points points_{};
  Points drawing_{};
};

// A turned rectangle, or the ellipse inscribed in it (shape kind 2 and kinds above 3). Hit codes:
// 2 rotate, 5/3 left/right edge, 6/4 the +y/-y edge, 7..10 corners, 1 inside, 11 inside the ellipse.
class MaskQuad : public MaskShapeHandler {
 public:
  struct Shape {
    float x = 0.5f;
    float y = 0.5f;
    glm::vec2 size{0.0f, 0.0f};
    float angle = 0.0f;
    float scale = 1.0f;
    bool elliptical = false;
  };
  // [0] rotation, [1] centre, [2] left, [3] right, [4] +y, [5] -y, [6]..[9] corners
  // (left +y, right +y, left -y, right -y).
  struct Points {
    glm::vec2 p[10];
  };
  using MaskShapeHandler::MaskShapeHandler;
  int HitTest(const glm::vec2& maskPoint) override;
  void Draw() override;
  const std::vector<GLPlayerAvailableSControl>& GetAvailableControls(int hitCode) override;
  static bool ReadShape(const std::shared_ptr<MaskChildEffect>& child, const ValueKey& time, Shape& shape);
  static Points ComputePoints(const Shape& shape, const glm::vec2& extent);
  static int HitTestChild(const glm::vec2& m, const std::shared_ptr<MaskChildEffect>& child, const glm::vec2& extent,
                          const PairF& canvasSize, const ValueKey& time, float viewScale);
  const Shape& CurrentShape() const { return shape_; }

 protected:
  const char* EditName() const override { return "mask_quad_ctrl"; }
  bool LoadShape() override;
  void WriteShape() override;
  void UpdatePoints() override;
  void TakeSnapshot() override { snapshot_ = points_; }
  glm::vec2 SnapDrag(const glm::vec2& m, bool show) override;
  void ApplyDrag(const glm::vec2& s) override;

 private:
  void ResizeAcross(const glm::vec2& s, const glm::vec2& fixed, const glm::vec2& dragged, float sign);
  void ResizeAlong(const glm::vec2& s, const glm::vec2& fixed, const glm::vec2& dragged, float sign);
  void ResizeCorner(const glm::vec2& s, const glm::vec2& fixed, const glm::vec2& dragged, float base, float sign);

  Shape shape_;
  Points snapshot_{};
  Points points_{};
  Points drawing_{};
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
class MaskCycle : public MaskShapeHandler {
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

  using MaskShapeHandler::MaskShapeHandler;
  int HitTest(const glm::vec2& maskPoint) override;
  void Draw() override;
  const std::vector<GLPlayerAvailableSControl>& GetAvailableControls(int hitCode) override;

  // False (and the shape untouched) when the child's settings are not those of a circle.
  static bool ReadShape(const std::shared_ptr<MaskChildEffect>& child, const ValueKey& time, Shape& shape);
  static Points ComputePoints(const Shape& shape, const glm::vec2& extent);
  static int HitTestPoints(const Points& points, const glm::vec2& m, const PairF& canvasSize, float viewScale);
  static int HitTestChild(const glm::vec2& m, const std::shared_ptr<MaskChildEffect>& child, const glm::vec2& extent,
                          const PairF& canvasSize, const ValueKey& time, float viewScale);

 protected:
  const char* EditName() const override { return "mask_cycle_ctrl"; }
  bool LoadShape() override;
  void WriteShape() override;
  void UpdatePoints() override;
  void TakeSnapshot() override { snapshot_ = points_; }
  glm::vec2 SnapDrag(const glm::vec2& m, bool show) override;
  void ApplyDrag(const glm::vec2& s) override;

 private:
  Shape shape_;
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
  // Selects the first other child under m. A single mask can be picked too (when none is
  // current); tested, the child the handler has just hit-tested, is not asked again, so a miss
  // outside an ellipse stays a miss.
  void PickChildAt(const glm::vec2& m, const std::shared_ptr<MaskChildEffect>& tested);

  MaskGeometry geometry_;
  MaskPressState press_;
  GLMaskCtrlEmpty empty_{this};
  MaskQuad quad_{this};
  MaskCycle cycle_{this};
  MaskOneLine oneLine_{this};
  MaskDoubleLine doubleLine_{this};
};
