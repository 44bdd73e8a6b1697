#pragma once
// TextTransformCtrl: the on-screen control that places a text or sticker item in the preview.
// It draws the item's rotated frame with corner and rotation handles, and lets the user move
// the item, resize it about its centre (keeping its proportions), rotate it (snapping to right
// angles), snap it to the view's reference lines, and, for text items, pick the keys of its
// motion path (seeking to them), drag the path's handles, shift the whole path (Option) and
// choose a key's curve type from a menu. A right press offers "Remove Text" and "Clear All
// Text". Each drag is one continuous edit of the item, handed to the controller as one undo
// command at the release.
//
// Spaces: view points arrive normalised over the preview, y growing upwards; item space is the
// block's normalised space with x stretched by the block's aspect (so turns keep their shape) and
// y growing upwards too, as the item's stored position does. A positive angle turns the item
// clockwise on screen, as the text is drawn.
// Threads: the controller's lock covers events and drawing; HitBlock and the curve menu take
// the control's own lock as well.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "OpenGL/GLController/GLCtrlBase.h"
#include "OpenGL/GLController/GLPlayerAvailableSControl.h"
#include "OpenGL/GLController/PopupContent.h"
#include "TextEffect/TextRenderEffect.h"
#include "TextEffect/TextTransformCtrlHelper.h"

class AttributeCurve;
class BezierPoint;
class IBezierCurve;
class IBezierPoint;

class TextTransformCtrl : public GLCtrlBase, public CanChooseBlock {
 public:
  enum Mode : int { kMove = 1, kRotate = 2, kResizeFirst = 3, kResizeLast = 6, kNone = 100 };
  // 0 position point, 1 box centre, 2 rotation handle, 3 bottom-left, 4 bottom-right,
  // 5 top-right, 6 top-left.
  using Controls = std::array<glm::vec2, 7>;
  struct Line {
    glm::vec2 a;
    glm::vec2 b;
  };
  struct BlockGeometry {
    float rotation = 0;
    glm::vec2 pixelSize{1, 1};
    glm::vec2 scale{1, 1};
    glm::vec2 xScale{1, 1};
    glm::vec2 aspect{1, 1};
    bool flipX = false;
    bool flipY = false;
    bool hasTransformer = false;
    glm::vec2 rectMin{0, 0};
    glm::vec2 rectMax{1, 1};
    glm::mat4 rotationMatrix{1.0f};
    glm::mat4 inverseRotation{1.0f};
  };
  struct TransformDragState {
    bool dragging = false;
    bool commandModifier = false;
    bool optionModifier = false;
    int mode = kNone;
    glm::vec2 pressPoint{0, 0};
    glm::vec2 lastPoint{0, 0};
    float snapThreshold = 0;
  };

  TextTransformCtrl();
  ~TextTransformCtrl() override;

  std::string GetName() const override { return "TextTransformCtrl"; }
  void AttachEffect(std::shared_ptr<Effect> effect) override;
  bool mousePress(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  bool mouseMove(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  bool mouseRelease(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) override;
  bool mouseDoubleClick(const PairF&, MouseButton, int, MouseShape&) override { return true; }
  bool keyPress(const PairF& point, KeyValue key, int modifiers, MouseShape& shape) override;
  bool keyRelease(const PairF& point, KeyValue key, int modifiers, MouseShape& shape) override;
  bool focusOut() override { return false; }
  void CommitEditing(bool) override { ResetDrag(); }
  // The pending popup after the release: the curve-type menu's choice is applied here.
  void ShowPopup(PopupContent& content) override;
  void Draw(ValueKey value) override;
  // Whether the view point lies on the item of that effect (edges included), under the lock.
  bool IsBlockHit(std::shared_ptr<Block> block, std::shared_ptr<VideoEffect> effect, const PairF& point) override;

  void UpdateGeometry();
  glm::vec2 ViewToItem(const PairF& view);
  PairF ItemToView(const glm::vec2& point);
  void ReloadTransform();
  void UpdateControls();
  int HitTest(const glm::vec2& point);
  bool IsInsideBox(const glm::vec2& point);
  int Hover(const glm::vec2& point);
  void ApplyDrag(const glm::vec2& point);
  glm::vec2 Snap(const glm::vec2& point, bool makeGuideLines);
  float SnapThreshold();
  void ResetDrag();

  // The hit radius of the corner handles in view pixels, one for every transform control.
  static float HitRadius();
  static void ResetHitRadius();  // back to the start value (tests)

  const TextCtrlParams& Params() const { return params_; }
  const Controls& ItemControls() const { return controls_; }
  const BlockGeometry& Geometry() const { return geometry_; }
  const TransformDragState& Drag() const { return drag_; }
  const std::vector<Line>& GuideLines() const { return guideLines_; }

 private:
  std::shared_ptr<TextEffectBase> TextEffect();
  void ReadTransform(TextCtrlParams& target, const TimeKey& time);
  void WriteTransform(const TextCtrlParams& params, const TimeKey& time);
  TimeKey CurrentTime();
  void BeginDrag();
  void EndDrag();
  void ClearHints();
  std::vector<glm::vec2> CollectGuides();
  void BuildGuideLines(const std::vector<glm::vec2>& guides, const std::vector<int>& indices);
  void ReloadPath();
  void RefreshPathLists();
  int FindPathKey(const glm::vec2& point);
  bool FindPathHandle(const glm::vec2& point);
  bool ShowCurveTypeMenu(const glm::vec2& point);
  bool IsBlockShown();
  void DrawOverlay();
  void RightPressMenu(const glm::vec2& point);

  BlockGeometry geometry_;
  TransformDragState drag_;
  TextCtrlParams startParams_;
  TextCtrlParams params_;
  Controls startControls_{};
  Controls controls_{};
  std::array<PairF, 7> viewControls_{};
  std::vector<Line> guideLines_;
  std::shared_ptr<BezierPoint> menuPoint_;
  int popupMode_ = kNone;
  std::shared_ptr<AttributeCurve> motionPath_;
  std::vector<std::shared_ptr<const IBezierPoint>> pathPoints_;
  std::vector<std::shared_ptr<const IBezierCurve>> pathCurves_;
  std::shared_ptr<const IBezierPoint> selectedKey_;
  std::shared_ptr<BezierPoint> selectedHandle_;
};

// Whether view point v lies on effect's item at time, for a view of width x height pixels.
bool HitsTextItem(TextEffectBase& effect, const PairF& v, int width, int height, const TimeKey& time);
