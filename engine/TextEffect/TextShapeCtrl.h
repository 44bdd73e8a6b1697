#pragma once
// TextShapeCtrl: the on-screen control that edits a shape item's points in the preview. It draws
// a disc per point, the centre marker joined to a rotation handle and the guide lines of a snap.
// A left drag moves one point (with Command: scales every point about the centre from the
// pressed point's distance), moves all points (from an edge or the centre) or turns them about
// the centre (from the handle); Shift locks the drag to one axis. Every step is written at the
// current time; the whole drag is one continuous edit, one undo command at the release.
//
// Spaces: event points over the preview (0..1); local space is the block's unrotated rectangle
// from (0, 0) to (aspect, 1); stored space divides x by the aspect again (what the effect keeps).
// Threads: the controller's lock covers events and drawing; IsBlockHit takes the control's lock.

#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "Base/TimeKey.h"
#include "OpenGL/GLController/GLCtrlBase.h"
#include "OpenGL/GLController/GLPlayerAvailableSControl.h"
#include "TextEffect/TextTransformCtrlHelper.h"

class TextShapeEffect;

class TextShapeCtrl : public GLCtrlBase, public CanChooseBlock {
 public:
  enum Mode : int { kMoveAll = 0, kRotate = 1, kDragPoint = 2, kNone = 100 };
  struct Control {
    glm::vec2 center{0, 0};
    glm::vec2 handle{0, 0};
    std::vector<glm::vec2> points;
  };
  struct Line {
    glm::vec2 a;
    glm::vec2 b;
  };
  struct BlockFrame {
    glm::vec2 pixelSize{0, 0};
    glm::vec2 scale{0, 0};
    glm::mat4 rotation{1.0f};
    glm::mat4 inverseRotation{1.0f};
    glm::vec2 xScale{0, 0};
    glm::vec2 aspect{0, 0};
    glm::vec2 rectMin{0, 0};
    glm::vec2 rectMax{0, 0};
  };
  struct DragState {
    bool pressed = false;
    bool lockModifier = false;
    bool commandModifier = false;
    int mode = kNone;
    int pointIndex = -1;
    glm::vec2 pressPoint{0, 0};
    glm::vec2 lastPoint{0, 0};
    glm::vec2 lockOrigin{0, 0};
  };

  TextShapeCtrl();
  ~TextShapeCtrl() override;

  std::string GetName() const override { return "TextShapeCtrl"; }
  void AttachEffect(std::shared_ptr<Effect> effect) override;
  bool mousePress(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  bool mouseMove(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  bool mouseRelease(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  bool mouseDoubleClick(const PairF&, MouseButton, int, MouseShape&) override { return false; }
  bool keyPress(const PairF&, KeyValue, int, MouseShape&) override { return false; }
  bool keyRelease(const PairF&, KeyValue, int, MouseShape&) override { return false; }
  bool focusOut() override { return false; }
  void CommitEditing(bool) override { ResetInteraction(); }
  void Draw(ValueKey value) override;
  // Inside the item's outline (even-odd) in stored space; a two-point shape counts its segment.
  bool IsBlockHit(std::shared_ptr<Block> block, std::shared_ptr<VideoEffect> effect, const PairF& point) override;

  // The radius of a point's disc, in view pixels.
  static float HandleRadius(float viewScale);
  // Whether cursor lies within the disc of point p, both in units of a canvas of that size.
  static bool HitsPoint(glm::vec2 p, glm::vec2 cursor, const ValueKey& width, const ValueKey& height,
                        float viewScale);

  // The edits of the bound shape effect; without one (none bound, or another kind) they do
  // nothing and leave the list given alone.
  TimeKey CurrentTime();
  void ReadPoints(std::vector<glm::vec2>& out, const TimeKey& time);
  void WritePoints(const std::vector<glm::vec2>& points, const TimeKey& time);
  void BeginEdit(const TimeKey& time);
  // Hands the drag's undo command to the controller; when the edit gives none, the points the
  // drag began with are written back, so nothing changes outside the undo history.
  void EndEdit(const TimeKey& time);
  // The drag state as before any press (the axis lock's origin stays).
  void ResetInteraction();

  void UpdateGeometry();
  glm::vec2 ViewToLocal(const PairF& point);
  PairF LocalToView(const glm::vec2& point);
  // The working points from the effect at the current time; the drag's start points with them.
  void ReloadPoints();
  void UpdateControls();
  int HitTest(const glm::vec2& point);
  glm::vec2 AxisLock(const glm::vec2& point);
  glm::vec2 Snap(const glm::vec2& point, bool makeGuideLines);
  void ApplyDrag(const glm::vec2& point);

  static glm::vec2 Centroid(const std::vector<glm::vec2>& points);
  static bool PointInPolygon(const std::vector<glm::vec2>& points, const glm::vec2& point);

  const Control& LocalControl() const { return control_; }
  const std::vector<glm::vec2>& Points() const { return points_; }
  const DragState& Drag() const { return drag_; }
  const std::vector<Line>& GuideLines() const { return guideLines_; }
  float RotationAngle() const { return angle_; }
  unsigned LockAxis() const { return lockAxis_; }

 private:
  std::shared_ptr<TextShapeEffect> ShapeEffect();
  bool IsBlockShown();
  static int HitEdges(const std::vector<glm::vec2>& points, const glm::vec2& p, double lineSize, bool closed,
                      const glm::vec2& size, float viewScale);
  std::vector<glm::vec2> CollectGuides(bool withPoints);
  void BuildGuideLines(const std::vector<glm::vec2>& guides, const std::vector<int>& hits);
  void BeginDrag();

  BlockFrame frame_;
  DragState drag_;
  unsigned lockAxis_ = 0;
  float angle_ = 0;
  float snapThreshold_ = 0;
  std::vector<glm::vec2> startPoints_;
  std::vector<glm::vec2> points_;
  Control startControl_;
  Control control_;
  Control viewControl_;
  std::vector<Line> guideLines_;
  int popupMode_ = kNone;
};
