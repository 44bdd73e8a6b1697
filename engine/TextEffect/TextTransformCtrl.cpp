/*
 * Lets the user move, rotate and resize a text item on the player view and edit its motion path.
 * View points become item coordinates, in which the item is 1 high and as wide as its pixel aspect
 * ratio, so lengths and angles are true in both directions. A press reads the effect's transform
 * and fixes the mode and starting state, moves change the parameters and write them back to the
 * effect, and the release closes the edit and pushes its command. Geometry must be current before
 * control points are computed, and those before hit tests, snapping or drawing. Curve-type menus
 * follow their own route: a right release records one, and the choice is applied later when the
 * popup is run.
 */
#include "TextEffect/TextTransformCtrl.h"

#include <cmath>
#include <mutex>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>
#include <glm/trigonometric.hpp>

#include "Attribute/AttributeCurve/AttributeCurve.h"
#include "Attribute/AttributeCurve/BezierPoint.h"
#include "Attribute/AttributeCurve/IBezierCurve.h"
#include "Attribute/BlockAttribute/IBlockAttribute.h"
#include "Attribute/MediaAttribute.h"
#include "OpenGL/GLController/GLController.h"
#include "OpenGL/GLController/GLCtrlPainter.h"
#include "OpenGL/GLController/RefLine.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "TextEffect/MagneticSnap.h"
#include "plugin_base/EffectSettingBase.h"

namespace {

constexpr float kStartHitRadius = 11.0f;
constexpr KeyValue kCommandKey = 0x1000021;
// One value shared by all controllers of the process. AttachEffect lowers it to 7 at view scales
// below 1.5 and does not raise it again; that takes ResetHitRadius.
float g_hitRadius = kStartHitRadius;

glm::vec2 TransformVec(const float v[2]) { return {v[0], v[1]}; }
void Put(float v[2], const glm::vec2& p) {
  v[0] = p.x;
  v[1] = p.y;
}
glm::vec2 TransformVec(const PairF& p) { return {p.x.ToFloat(), p.y.ToFloat()}; }
PairF TransformPair(const glm::vec2& v) { return PairF(ValueKey(static_cast<double>(v.x)), ValueKey(static_cast<double>(v.y))); }

// The 1 in the fourth component makes the matrix's translation count, which rotations about a
// point other than the origin depend on.
glm::vec2 TransformApply(const glm::mat4& m, const glm::vec2& p) {
  const glm::vec4 r = m * glm::vec4(p, 0.0f, 1.0f);
  return {r.x, r.y};
}

// Compares per axis, so the tolerance is a square around b and not a circle.
bool Near(const glm::vec2& a, const glm::vec2& b, float tolerance) {
  return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance;
}

// The turning step of AnchoredCentre without its closeness test.
glm::vec2 TurnAboutAnchor(const glm::vec2& position, const glm::vec2& anchor, float anchorAngle) {
  // Keeps the distance to the anchor and replaces the direction. For a position straight above the
  // anchor AngleOf gives 90, so with an anchorAngle of 0 the turn is 360 - 270 = 90 and the sine
  // puts the point back above the anchor at the same distance.
  const float length = glm::length(position - anchor);
  const float turn = 360.0f - (AngleOf(position, anchor) + 180.0f) - anchorAngle;
  const float r = glm::radians(turn);
  return {anchor.x + length * std::cos(r), anchor.y + length * std::sin(r)};
}

MouseShapeType TransformCursorOf(int mode) {
  switch (mode) {
    case 1:
      return MOUSE_SHAPE_MOVE;
    case 2:
      return MOUSE_SHAPE_ROTATE;
    // Bottom-left and top-right corners resize along the rising diagonal, the others the falling one.
    case 3:
    case 5:
      return MOUSE_SHAPE_SIZE_BDIAG;
    case 4:
    case 6:
      return MOUSE_SHAPE_SIZE_FDIAG;
    default:
      return MOUSE_SHAPE_NONE;
  }
}

const std::vector<GLPlayerAvailableSControl>& TransformHintsOf(int mode) {
  static const std::vector<GLPlayerAvailableSControl> none;
  static const std::vector<GLPlayerAvailableSControl> move{{0, 1, "Move Text"}};
  static const std::vector<GLPlayerAvailableSControl> rotate{{0, 1, "Rotate with rect rotation"}};
  static const std::vector<GLPlayerAvailableSControl> resize{{0, 1, "Resize"}, {1, 1, "Resize referring center"}};
  if (mode == 1) return move;
  if (mode == 2) return rotate;
  if (mode >= 3 && mode <= 6) return resize;
  return none;
}

// Gives null for a null point and for a point of another class, so callers have to check the
// result before using it.
std::shared_ptr<BezierPoint> Mutable(const std::shared_ptr<const IBezierPoint>& point) {
  return std::const_pointer_cast<BezierPoint>(std::dynamic_pointer_cast<const BezierPoint>(point));
}

// The block's first text effect, in "VideoAttribute" and then "TextAttribute".
std::shared_ptr<TextEffectBase> FindTextEffect(GLCtrlBase& ctrl, std::shared_ptr<Block> block) {
  std::shared_ptr<IBlockAttribute> attribute = ctrl.GetBlockAttribute(block);
  if (!attribute) return nullptr;
  for (const char* name : {"VideoAttribute", "TextAttribute"}) {
    std::shared_ptr<MediaAttribute> media = attribute->GetAttribute(name);
    if (!media) continue;
    for (const auto& effect : media->GetAllEffects()) {
      if (auto text = std::dynamic_pointer_cast<TextEffectBase>(effect)) return text;
    }
  }
  return nullptr;
}

}  // namespace

// Tests a point given in fractions of the frame. Everything is scaled to pixels first, as turning
// in fractions would skew a frame that is not square; then the point is turned back about the
// centre and compared with the upright box, edges included. In a 200 x 100 frame, a centred item
// of size 0.5 x 0.5 has half extents 50 and 25: the point (0.7, 0.5) lies 40 to the right and
// hits, but with the item at 90 degrees those 40 fall on the height and miss.
bool HitsTextItem(TextEffectBase& effect, const PairF& v, int width, int height, const TimeKey& time) {
  TextCtrlParams params;
  effect.transformAtTime(params, time);
  // Adding 3600 keeps the remainder non-negative for angles down to -3600: -30 becomes 330.
  const float a = std::fmod(params.angle + 3600.0f, 360.0f);
  const glm::vec2 wh(static_cast<float>(width), static_cast<float>(height));
  const glm::vec2 c = TransformVec(params.position) * wh;
  const glm::vec2 h = TransformVec(params.size) * wh * 0.5f;
  const glm::vec2 q = RotatePoint(c, glm::vec2(v.x.ToFloat(), v.y.ToFloat()) * wh, 360.0f - a);
  return std::fabs(q.x - c.x) <= h.x && std::fabs(q.y - c.y) <= h.y;
}

float TextTransformCtrl::HitRadius() { return g_hitRadius; }
void TextTransformCtrl::ResetHitRadius() { g_hitRadius = kStartHitRadius; }

TextTransformCtrl::TextTransformCtrl() = default;
TextTransformCtrl::~TextTransformCtrl() = default;

std::shared_ptr<TextEffectBase> TextTransformCtrl::TextEffect() {
  return std::dynamic_pointer_cast<TextEffectBase>(GetEffect());
}

TimeKey TextTransformCtrl::CurrentTime() {
  return TimeKey(GetCurrentTime(GetBlock(), REFERENCE_SOURCE_BLOCK_TIME).Value());
}

// The order matters: the effect is bound first because the path and transform are read through it,
// and the geometry is set before ReloadTransform, which places the control points with it.
void TextTransformCtrl::AttachEffect(std::shared_ptr<Effect> effect) {
  BindEffect(effect);
  if (effect && GetViewScale().Value() < 1.5) g_hitRadius = 7.0f;
  ResetDrag();
  UpdateGeometry();
  ReloadPath();
  ReloadTransform();
}

// Clears the picked path key too, so callers that still need it save it beforehand and put it
// back. The selected curve handle is left alone; mouseRelease drops that one.
void TextTransformCtrl::ResetDrag() {
  drag_.dragging = false;
  drag_.commandModifier = false;
  drag_.optionModifier = false;
  drag_.mode = kNone;
  drag_.pressPoint = {0, 0};
  drag_.lastPoint = {0, 0};
  selectedKey_.reset();
  guideLines_.clear();
}

// Derives the mapping between view and item from the transformer's rectangle or, failing that, the
// block's. With a scale factor of 1920 x 1080 and a centred rectangle of 0.5 x 1, pixelSize is 960
// x 1080 and aspect.x is 0.889; the rectangle runs from (0.444, 0) to (1.333, 1), with x measured
// in frame heights.
void TextTransformCtrl::UpdateGeometry() {
  const PairF factor = GetScaleFactor();
  PairF centre(0.5, 0.5), size(1.0, 1.0);
  ValueKey rotation(0.0);
  geometry_.hasTransformer = GetTransformerRect(centre, size, rotation);
  if (!geometry_.hasTransformer) GetBlockRect(centre, size, rotation);
  const glm::vec2 s = TransformVec(factor), c = TransformVec(centre), z = TransformVec(size);
  geometry_.scale = s;
  geometry_.rotation = rotation.ToFloat();
  // A negative size stands for a mirrored rectangle, so the magnitude is kept here and the sign
  // goes into flipX and flipY.
  geometry_.pixelSize = glm::abs(z * s);
  geometry_.xScale = {s.x / s.y, 1.0f};
  geometry_.aspect = {geometry_.pixelSize.x / geometry_.pixelSize.y, 1.0f};
  geometry_.flipX = z.x < 0;
  geometry_.flipY = z.y < 0;
  const glm::vec2 cs = glm::abs(c * s);
  geometry_.rectMin = ((cs - geometry_.pixelSize * 0.5f) / s) * geometry_.xScale;
  geometry_.rectMax = ((cs + geometry_.pixelSize * 0.5f) / s) * geometry_.xScale;
  // The angle is negated, with 720 added to keep the remainder positive for rotations up to two
  // turns. Rotating in height units on both axes keeps the rectangle's corners square.
  geometry_.rotationMatrix = RotateAbout((cs / s) * geometry_.xScale, std::fmod(720.0f - geometry_.rotation, 360.0f));
  geometry_.inverseRotation = glm::inverse(geometry_.rotationMatrix);
}

// Without a transformer the point is first turned back about the rectangle's centre, then
// expressed as a fraction of the rectangle and stretched by the aspect. For the 960 x 1080
// rectangle in a 1920 x 1080 frame, the view's middle (0.5, 0.5) becomes (0.444, 0.5), the middle
// of the item.
glm::vec2 TextTransformCtrl::ViewToItem(const PairF& view) {
  if (geometry_.hasTransformer) {
    const glm::vec2 c = TransformVec(ScreenToCanvas(view));
    return {c.x * geometry_.aspect.x, c.y};
  }
  const glm::vec2 w = TransformApply(geometry_.inverseRotation, {view.x.ToFloat() * geometry_.xScale.x, view.y.ToFloat()});
  return ((w - geometry_.rectMin) / (geometry_.rectMax - geometry_.rectMin)) * geometry_.aspect;
}

// Takes the steps of ViewToItem in reverse order: the aspect is divided out, the point is placed
// in the rectangle, and only then rotated. The division by xScale has to come after the rotation,
// which works in height units.
PairF TextTransformCtrl::ItemToView(const glm::vec2& point) {
  if (geometry_.hasTransformer) return MapPoint(CanvasToScreen(TransformPair({point.x / geometry_.aspect.x, point.y})));
  const glm::vec2 w = geometry_.rectMin + (point * (geometry_.rectMax - geometry_.rectMin)) / geometry_.aspect;
  const glm::vec2 r = TransformApply(geometry_.rotationMatrix, w);
  return MapPoint(TransformPair({r.x / geometry_.xScale.x, r.y}));
}

// Leaves the target untouched when no text effect is bound, so params_ then keeps its previous
// values.
void TextTransformCtrl::ReadTransform(TextCtrlParams& target, const TimeKey& time) {
  if (auto effect = TextEffect()) effect->transformAtTime(target, time);
}

void TextTransformCtrl::WriteTransform(const TextCtrlParams& params, const TimeKey& time) {
  if (auto effect = TextEffect()) effect->setTransformAtTime(params, time);
}

void TextTransformCtrl::ReloadTransform() {
  ReadTransform(params_, CurrentTime());
  startParams_ = params_;
  UpdateControls();
}

// Rebuilds the control points from params_ and geometry_, so it must follow a change to either.
// Index 0 is the stored position, 1 the centre after the turn about the anchor, 2 the rotation
// handle, and 3 to 6 the corners from bottom left by way of bottom right and top right to top
// left. Indices 2 to 6 double as drag modes, so the order cannot change without HitTest, ApplyDrag
// and Snap.
void TextTransformCtrl::UpdateControls() {
  const glm::vec2 k(geometry_.pixelSize.x / geometry_.pixelSize.y, 1.0f);
  const glm::vec2 p = TransformVec(params_.position) * k;
  const glm::vec2 a = TransformVec(params_.anchor) * k;
  controls_[0] = p;
  // A position lying on the anchor has no direction to turn from, so it is taken as the centre
  // directly.
  controls_[1] = Near(p, a, 0.0005f) ? p : TurnAboutAnchor(p, a, params_.anchorAngle);
  const glm::vec2 c = controls_[1];
  const glm::vec2 h = TransformVec(params_.size) * k * 0.5f;
  // Item space grows upwards like the view, so the top edge is the larger y and the rotation
  // handle stands 100 view pixels above it.
  const float left = c.x - h.x, right = c.x + h.x, top = c.y + h.y, bottom = c.y - h.y;
  const glm::mat4 m = RotateAbout(c, params_.angle);
  controls_[2] = TransformApply(m, {c.x, top + 100.0f / geometry_.scale.y});
  controls_[3] = TransformApply(m, {left, bottom});
  controls_[4] = TransformApply(m, {right, bottom});
  controls_[5] = TransformApply(m, {right, top});
  controls_[6] = TransformApply(m, {left, top});
  // The view copies are what DrawOverlay uses; refreshing them together with the item points keeps
  // the drawn frame and the hit areas in step.
  for (size_t i = 0; i < controls_.size(); ++i) viewControls_[i] = ItemToView(controls_[i]);
}

// Handles are tried before the body, since the inner part of a corner's hit circle also lies
// inside the box and would otherwise start a move. Distances are taken after multiplying by the
// scale factor, and the rotation handle gets half as much again: 16.5 for a radius of 11.
int TextTransformCtrl::HitTest(const glm::vec2& q) {
  if (!TextEffect()) return kNone;
  for (int i = 2; i <= 6; ++i) {
    const float radius = i == 2 ? g_hitRadius * 1.5f : g_hitRadius;
    if (glm::length(controls_[i] * geometry_.scale - q * geometry_.scale) < radius) return i;
  }
  return IsInsideBox(q) ? kMove : kNone;
}

// Turns the point back by the item's angle about the anchored centre, so the test is against an
// upright box. The edges themselves count as outside.
bool TextTransformCtrl::IsInsideBox(const glm::vec2& q) {
  const glm::vec2 k(geometry_.pixelSize.x / geometry_.pixelSize.y, 1.0f);
  const glm::vec2 c = AnchoredCentre(TransformVec(params_.position) * k, TransformVec(params_.anchor) * k, params_.anchorAngle);
  const glm::vec2 h = TransformVec(params_.size) * k * 0.5f;
  const glm::vec2 r = RotatePoint(c, q, 360.0f - params_.angle);
  return c.x - h.x < r.x && r.x < c.x + h.x && c.y - h.y < r.y && r.y < c.y + h.y;
}

int TextTransformCtrl::Hover(const glm::vec2& q) {
  const int mode = HitTest(q);
  // The hints are sent again only when the part under the pointer changes, not on each mouse move.
  if (mode != popupMode_) {
    popupMode_ = mode;
    std::vector<GLPlayerAvailableSControl> hints = TransformHintsOf(mode);
    ShowPopupMenu(hints);
  }
  return TransformCursorOf(mode);
}

void TextTransformCtrl::ClearHints() {
  // Forgetting the last part makes the next hover over it show its hints again.
  popupMode_ = kNone;
  std::vector<GLPlayerAvailableSControl> none;
  ShowPopupMenu(none);
}

// Expects controls_ to be current, as mousePress has just refreshed them: the copies taken here
// are the fixed reference for rotating, resizing and snapping. The edit opened on the effect is
// closed in EndDrag.
void TextTransformCtrl::BeginDrag() {
  ReadTransform(params_, CurrentTime());
  startParams_ = params_;
  startControls_ = controls_;
  if (auto effect = TextEffect()) effect->beginControlEdit();
}

void TextTransformCtrl::EndDrag() {
  auto effect = TextEffect();
  if (!effect) return;
  const TimeKey t = CurrentTime();
  if (std::shared_ptr<AttributeCommand> command = effect->endControlEdit(true)) {
    PushCommand(command);
  } else {
    // Without a command there is nothing to push, and the transform from the start of the drag is
    // written back.
    effect->setTransformAtTime(startParams_, t);
  }
}

// Changes params_, leaving the write to the effect to the caller; a move with the option modifier
// also shifts the motion path. Moving adds the step since the last point, while rotating measures
// from the press.
void TextTransformCtrl::ApplyDrag(const glm::vec2& p) {
  const glm::vec2 aspect = geometry_.aspect;
  if (drag_.mode == kMove) {
    const glm::vec2 c = controls_[1] + (p - drag_.lastPoint);
    const glm::vec2 a = TransformVec(params_.anchor) * aspect;
    glm::vec2 moved = c;
    // The dragged centre already includes the turn about the anchor, but the stored position does
    // not, so the turn is undone before storing. Otherwise UpdateControls would apply it a second
    // time.
    if (!Near(c, a, 0.001f) && std::fabs(params_.anchorAngle) >= 0.0001f) moved = RotatePoint(a, c, -params_.anchorAngle);
    Put(params_.position, moved / aspect);
    if (drag_.optionModifier && motionPath_) {
      // The whole path shifts by the same step as the item, divided by the aspect because path
      // points are stored in fractions.
      motionPath_->OffsetValues(TransformPair(p / aspect - drag_.lastPoint / aspect));
      if (auto effect = TextEffect()) effect->refreshPositionCurve(motionPath_.get());
    }
  } else if (drag_.mode == kRotate) {
    const glm::vec2 h = startControls_[2] + (p - drag_.pressPoint);
    // The unturned handle stands straight above the centre, where AngleOf gives 90.
    const float a = AngleOf(h, startControls_[1]) + 270.0f;
    params_.angle = SnapRightAngle(ContinueAngle(params_.angle, a));
  } else if (drag_.mode >= kResizeFirst && drag_.mode <= kResizeLast) {
    const float l1 = glm::length(startControls_[6] - startControls_[4]);
    const float l2 = glm::length(startControls_[5] - startControls_[4]);
    // phi is the slope of the box's diagonal, from its height and its diagonal length. A box of
    // 0.4 x 0.3 has a diagonal of 0.5, so phi is asin(0.6), about 36.9 degrees.
    const float phi = glm::degrees(std::asin(l2 / l1));
    glm::vec2 a, b;
    float psi = 0;
    switch (drag_.mode) {
      case 3:
        a = controls_[5], b = controls_[3], psi = 180.0f - phi;
        break;
      case 4:
        a = controls_[6], b = controls_[4], psi = phi;
        break;
      case 5:
        a = controls_[3], b = controls_[5], psi = 360.0f - phi;
        break;
      default:
        a = controls_[4], b = controls_[6], psi = phi + 180.0f;
        break;
    }
    // a is the corner opposite the dragged one b, and d is the new diagonal length. Splitting it
    // by the diagonal's angle keeps the proportions: a d of 1 on a 0.4 x 0.3 box gives 0.8 x 0.6,
    // stored as 0.4 x 0.6 when aspect.x is 2. The position is not touched, so the box grows and
    // shrinks about its centre.
    const float d = ProjectedLength(p, a, b);
    const float theta = glm::radians(std::fmod(psi + 3600.0f, 360.0f));
    const glm::vec2 e = glm::vec2(std::fabs(std::cos(theta) * d), std::fabs(std::sin(theta) * d)) / aspect;
    // Degenerate handles give no sound size: the size stays.
    if (std::isfinite(e.x) && std::isfinite(e.y) && e.x != 0.0f && e.y != 0.0f) {
      // Below 0.02 the shorter side is set to 0.01988 and the other follows in proportion: 0.01 x
      // 0.04 becomes 0.01988 x 0.07952. That size then counts as small, so further shrinking
      // writes nothing until both sides reach 0.02 again.
      const bool small = params_.size[0] < 0.022f || params_.size[1] < 0.022f;
      if (e.x < 0.02f) {
        if (!small) Put(params_.size, {0.01988f, e.y * 0.01988f / e.x});
      } else if (e.y < 0.02f) {
        if (!small) Put(params_.size, {e.x * 0.01988f / e.y, 0.01988f});
      } else {
        Put(params_.size, e);
      }
    }
  } else {
    return;
  }
  // Holds the snapped point, not the raw pointer. The release therefore sees a difference after a
  // snapped move and applies the drag again, which is a zero step if it snaps to the same place.
  drag_.lastPoint = p;
}

// Five units of view scale as a fraction of the smaller side: at view scale 1 and 1920 x 1080 it
// is 5 / 1080, about 0.0046. mousePress stores it, so the threshold stays the same throughout a
// drag.
float TextTransformCtrl::SnapThreshold() {
  const ValueKey sx(static_cast<double>(geometry_.scale.x)), sy(static_cast<double>(geometry_.scale.y));
  const ValueKey smaller = sy < sx ? sy : sx;
  return static_cast<float>(5.0 * GetViewScale().Value() / smaller.Value());
}

// Encodes a guide as a point whose -1 marks the free axis: (-1, v) is a horizontal line at height
// v, (x, -1) a vertical one. Dropping positions outside 0 to 1 keeps real coordinates from being
// negative and mistaken for the mark.
std::vector<glm::vec2> TextTransformCtrl::CollectGuides() {
  std::vector<RefLine> first, second;
  GetRefLinesByAxis(first, second);
  std::vector<glm::vec2> guides;
  for (const RefLine& line : first) {
    const float v = line.position.ToFloat();
    if (v >= 0 && v <= 1) guides.emplace_back(-1.0f, v);
  }
  for (const RefLine& line : second) {
    const float v = line.position.ToFloat();
    if (v >= 0 && v <= 1) guides.emplace_back(v * geometry_.aspect.x, -1.0f);
  }
  return guides;
}

// Expects indices into the same guide list that was snapped against and skips those out of range.
// Lines are appended, so Snap empties the list first, and they are stored in view coordinates for
// DrawOverlay.
void TextTransformCtrl::BuildGuideLines(const std::vector<glm::vec2>& guides, const std::vector<int>& indices) {
  for (int index : indices) {
    if (index < 0 || index >= static_cast<int>(guides.size())) continue;
    const glm::vec2 g = guides[index];
    if (g.x < 0) {
      guideLines_.push_back({TransformVec(ItemToView({0, g.y})), TransformVec(ItemToView({geometry_.aspect.x, g.y}))});
    } else {
      guideLines_.push_back({TransformVec(ItemToView({g.x, 0})), TransformVec(ItemToView({g.x, 1}))});
    }
  }
}

glm::vec2 TextTransformCtrl::Snap(const glm::vec2& q, bool makeGuideLines) {
  if (drag_.mode == kMove) {
    guideLines_.clear();
    // Candidates are the starting points plus the whole movement since the press. Measuring from
    // the current points instead would carry an earlier snap into the next one and hold the item
    // to the guide.
    const glm::vec2 step = q - drag_.pressPoint;
    std::vector<glm::vec2> candidates;
    // The four corners and the centre can catch a guide; the rotation handle cannot.
    for (int i : {3, 6, 4, 5, 1}) candidates.push_back(startControls_[i] + step);
    const std::vector<glm::vec2> guides = CollectGuides();
    glm::vec2 offset(0, 0);
    const std::vector<int> hits = MagneticSnapPoints(guides, candidates, offset, drag_.snapThreshold);
    if (hits.empty()) return q;
    if (makeGuideLines) BuildGuideLines(guides, hits);
    return q - offset;
  }
  if (drag_.mode >= kResizeFirst && drag_.mode <= kResizeLast) {
    guideLines_.clear();
    // Indexed by drag mode: corners 3 and 5 face each other, as do 4 and 6. The zeros fill the
    // places of the modes that do not resize.
    static const int kOpposite[7] = {0, 0, 0, 5, 6, 3, 4};
    const glm::vec2 dragged = startControls_[drag_.mode], opposite = startControls_[kOpposite[drag_.mode]];
    const std::vector<glm::vec2> guides = CollectGuides();
    glm::vec2 offset(0, 0);
    const std::vector<int> hits = MagneticSnapPoint(guides, q, dragged, opposite, offset, drag_.snapThreshold);
    if (hits.empty()) return q;
    if (makeGuideLines) BuildGuideLines(guides, hits);
    return q - offset;
  }
  return q;
}

// Effects that are not text end up with no path and empty lists, so later key searches find
// nothing and the handle branches are skipped.
void TextTransformCtrl::ReloadPath() {
  motionPath_.reset();
  pathPoints_.clear();
  pathCurves_.clear();
  auto effect = TextEffect();
  if (!effect || !effect->isText()) return;
  motionPath_ = effect->positionCurve();
  RefreshPathLists();
}

void TextTransformCtrl::RefreshPathLists() {
  if (!motionPath_) return;
  pathPoints_ = motionPath_->GetPoints();
  pathCurves_ = motionPath_->GetCurves();
}

// Returns the first key within 0.01 of the point, one hundredth of the item's height, or -1. It
// searches the cached list, so ReloadPath or RefreshPathLists must have run after the curve
// changed.
int TextTransformCtrl::FindPathKey(const glm::vec2& q) {
  for (size_t i = 0; i < pathPoints_.size(); ++i) {
    if (glm::length(q - TransformVec(pathPoints_[i]->GetPos()) * geometry_.aspect) < 0.01f) return static_cast<int>(i);
  }
  return -1;
}

// Stores the handle it finds in selectedHandle_, which switches the following moves and the
// release from the item to the curve.
bool TextTransformCtrl::FindPathHandle(const glm::vec2& q) {
  if (!motionPath_) return false;
  for (const auto& curve : pathCurves_) {
    const auto controls = curve->GetActiveControls();
    for (const auto& handle : {controls.first, controls.second}) {
      if (handle && glm::length(q - TransformVec(handle->GetPos()) * geometry_.aspect) < 0.02f) {
        selectedHandle_ = Mutable(handle);
        return selectedHandle_ != nullptr;
      }
    }
  }
  return false;
}

bool TextTransformCtrl::ShowCurveTypeMenu(const glm::vec2& q) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  menuPoint_.reset();
  const int i = FindPathKey(q);
  if (i < 0) return false;
  const int type = pathPoints_[i]->GetCurveType();
  PopupContent popup;
  popup.isRoot = true;
  // The position of a name is the curve type it stands for: it is compared with the key's present
  // type here, and ShowPopup passes the chosen index to SetCurveType. Reordering the names would
  // change what they set.
  const char* names[] = {"Linear", "Curve", "Auto Curve"};
  for (int k = 0; k < 3; ++k) {
    PopupContent entry;
    entry.text = names[k];
    entry.type = type != k ? 1 : 0;
    entry.enabled = true;
    popup.children.push_back(entry);
  }
  // Remembered until ShowPopup runs, which has no pointer position from which to find the key
  // again.
  menuPoint_ = Mutable(pathPoints_[i]);
  RecordPopup(popup);
  return false;
}

void TextTransformCtrl::RightPressMenu(const glm::vec2& q) {
  PopupContent popup;
  popup.isRoot = true;
  PopupContent remove;
  remove.type = 2;
  remove.text = "Remove Text";
  remove.enabled = IsInsideBox(q);
  PopupContent clear;
  clear.type = 2;
  clear.text = "Clear All Text";
  clear.enabled = true;
  popup.children = {remove, clear};
  RecordPopup(popup);
}

void TextTransformCtrl::ShowPopup(PopupContent& content) {
  const std::vector<int> choice = ExecPopup(content);
  if (choice.size() == 2) {
    if (auto effect = TextEffect()) {
      effect->beginControlEdit();
      // menuPoint_ is set by the curve-type menu, so a choice from the item menu changes no curve.
      // The change sits between beginControlEdit and endControlEdit so that it can come back as
      // one command.
      if (menuPoint_ && motionPath_) motionPath_->SetCurveType(menuPoint_, choice.back());
      RefreshPathLists();
      effect->refreshPositionCurve(motionPath_.get());
      if (auto command = effect->endControlEdit(true)) PushCommand(command);
      RequestRender();
    }
  }
  // Cleared whatever the choice was, so that a later popup cannot act on this key.
  menuPoint_.reset();
}

bool TextTransformCtrl::IsBlockShown() {
  ShowingBlock shown;
  return FindShowingBlock(shown);
}

bool TextTransformCtrl::mousePress(const PairF& v, MouseButton button, int modifiers, MouseShape& shape) {
  if (!IsActive()) return false;
  // The key picked before stays for the right button's curve-type menu.
  const auto key = selectedKey_;
  ResetDrag();
  if (button == 2) {
    selectedKey_ = key;
    // On the picked path key the release asks for its curve-type menu: the controller shows
    // only the first popup of a gesture, so the item menu must not take its place.
    const glm::vec2 q = ViewToItem(v);
    const int onKey = FindPathKey(q);
    if (!(key && onKey >= 0 && pathPoints_[onKey]->Time() == key->Time())) RightPressMenu(q);
    return false;
  }
  if (!IsBlockShown()) {
    SelectBlockAt(v);
    return false;
  }
  Redraw();
  // The path lists must be fresh before keys and handles are looked up in them.
  ReloadPath();
  const glm::vec2 q = ViewToItem(v);
  TimeKey t = CurrentTime();
  const int keyIndex = FindPathKey(q);
  if (keyIndex >= 0) {
    selectedKey_ = pathPoints_[keyIndex];
    // Picking a key moves the player to the key's time, and the transform is read for that time,
    // so the drag starts from the item as it stands at the key.
    t = selectedKey_->Time();
    SetPlayerTime(ValueKey(t.Value()));
  } else {
    FindPathHandle(q);
  }
  UpdateGeometry();
  ReadTransform(params_, t);
  UpdateControls();
  drag_.dragging = true;
  drag_.commandModifier = (modifiers & 1) != 0;
  drag_.optionModifier = (modifiers & 2) != 0;
  drag_.pressPoint = drag_.lastPoint = q;
  // A picked key starts a move even where the point lies outside the box or on a corner. HitTest
  // otherwise relies on the controls updated just above.
  drag_.mode = keyIndex >= 0 ? kMove : HitTest(q);
  drag_.snapThreshold = SnapThreshold();
  // A handle drag is handed to the curve and skips BeginDrag; its edit on the effect is opened and
  // closed in mouseRelease.
  if (selectedHandle_ && motionPath_) {
    motionPath_->StartMovePoint(selectedHandle_, false);
    return true;
  }
  // The press hit nothing of this item, so another block may be selected. dragging stays set with
  // no mode, and moves up to the release just update cursor and hints.
  if (drag_.mode == kNone) {
    shape = MOUSE_SHAPE_NONE;
    SelectBlockAt(v);
    return false;
  }
  shape = TransformCursorOf(drag_.mode);
  BeginDrag();
  RequestRender();
  return true;
}

bool TextTransformCtrl::mouseMove(const PairF& v, MouseButton button, int modifiers, MouseShape& shape) {
  if (!IsActive() || button == 2) return false;
  const glm::vec2 q = ViewToItem(v);
  drag_.commandModifier = (modifiers & 1) != 0;
  drag_.optionModifier = (modifiers & 2) != 0;
  if (selectedHandle_ && motionPath_) {
    motionPath_->MoveToPoint(TransformPair(q / geometry_.aspect), drag_.commandModifier ? 1 : 0);
    RequestRender();
    return true;
  }
  if (!drag_.dragging) {
    shape = MouseShape(static_cast<MouseShapeType>(Hover(q)), ValueKey(1.0));
    return true;
  }
  if (drag_.mode == kNone) {
    shape = static_cast<MouseShapeType>(Hover(q));
    return false;
  }
  shape = TransformCursorOf(drag_.mode);
  // Snap, apply, write, then update the controls: the next move step starts from controls_[1], so
  // leaving out the update would lose the steps made so far.
  ApplyDrag(Snap(q, true));
  WriteTransform(params_, CurrentTime());
  UpdateControls();
  ReloadPath();
  if (auto effect = TextEffect()) NotifyTextAttributeChanged(effect.get());
  RequestRender();
  return true;
}

bool TextTransformCtrl::mouseRelease(const PairF& v, MouseButton button, int modifiers, MouseShape& shape) {
  if (!IsActive()) return false;
  const glm::vec2 q = ViewToItem(v);
  shape = MOUSE_SHAPE_NONE;
  if (button == 2) {
    if (selectedKey_) ShowCurveTypeMenu(q);
    return false;
  }
  if (selectedHandle_) {
    if (motionPath_) {
      motionPath_->EndMovePoint(true);
      if (auto effect = TextEffect()) {
        // The curve has already been moved by now, so the edit encloses just the hand-over of the
        // finished path to the effect. A whole handle drag thus gives at most one command.
        effect->beginControlEdit();
        effect->refreshPositionCurve(motionPath_.get());
        auto command = effect->endControlEdit(true);
        RefreshPathLists();
        ResetDrag();
        ClearHints();
        if (command) PushCommand(command);
        RequestRender();
      }
    }
    selectedHandle_.reset();
    return true;
  }
  if (drag_.mode != kNone) {
    drag_.commandModifier = (modifiers & 1) != 0;
    drag_.optionModifier = (modifiers & 2) != 0;
    // The pointer may have moved since the last move event, so the final point is applied before
    // the edit is closed.
    if (q != drag_.lastPoint) {
      const TimeKey t = CurrentTime();
      ApplyDrag(Snap(q, true));
      WriteTransform(params_, t);
      UpdateControls();
    }
    EndDrag();
    ClearHints();
    // A right press cleared the key before; here it is kept until the menu could be asked for.
    const auto key = selectedKey_;
    ResetDrag();
    selectedKey_ = key;
    RefreshPathLists();
    RequestRender();
    return true;
  }
  const auto key = selectedKey_;
  ResetDrag();
  selectedKey_ = key;
  return false;
}

bool TextTransformCtrl::keyPress(const PairF& v, KeyValue key, int, MouseShape& shape) {
  // Reacts only between drags; during one, the modifiers arrive with the mouse events.
  if (!IsActive() || key != kCommandKey || drag_.mode != kNone || drag_.dragging) return false;
  const glm::vec2 q = ViewToItem(v);
  UpdateGeometry();
  drag_.commandModifier = true;
  shape = TransformCursorOf(HitTest(q));
  drag_.commandModifier = false;
  return true;
}

bool TextTransformCtrl::keyRelease(const PairF& v, KeyValue key, int, MouseShape& shape) {
  if (!IsActive() || key != kCommandKey || drag_.mode != kNone || drag_.dragging) return false;
  drag_.commandModifier = true;
  shape = TransformCursorOf(HitTest(ViewToItem(v)));
  drag_.commandModifier = false;
  return false;
}

bool TextTransformCtrl::IsBlockHit(std::shared_ptr<Block> block, std::shared_ptr<VideoEffect> effect,
                                   const PairF& point) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The effect asked about is the one tested (not the block's first text effect).
  auto text = std::dynamic_pointer_cast<TextEffectBase>(effect);
  if (!text) text = FindTextEffect(*this, block);
  // An effect that was passed in but is not a text effect is a miss, even if the block holds a
  // text effect elsewhere. The fallback serves callers that pass null.
  if (!text || (effect && !std::dynamic_pointer_cast<TextEffectBase>(effect))) return false;
  const PairF s = GetScaleFactor();
  const TimeKey t(GetCurrentTime(block, REFERENCE_SOURCE_BLOCK_TIME).Value());
  return HitsTextItem(*text, point, s.x.ToInt(), s.y.ToInt(), t);
}

void TextTransformCtrl::Draw(ValueKey) {
  if (!IsEnabled()) return;
  const PairF factor = GetScaleFactor();
  // UpdateGeometry divides by both scale factors, so a view without extent has to be turned away
  // before it.
  if (factor.x.Value() < 1e-5 || factor.y.Value() < 1e-5 || !TextEffect() || !IsBlockShown()) return;
  // During a drag params_ holds the state being edited, and the mouse handlers keep the controls
  // current, so nothing is read back from the effect here.
  if (!drag_.dragging) {
    UpdateGeometry();
    ReadTransform(params_, CurrentTime());
    UpdateControls();
  }
  DrawOverlay();
}

void TextTransformCtrl::DrawOverlay() {
  const glm::vec2 canvasSize = TransformVec(GetCanvasSize());
  const ValueKey viewScale = GetViewScale();
  std::array<glm::vec2, 7> p;
  for (size_t i = 0; i < p.size(); ++i) p[i] = TransformVec(viewControls_[i]) * canvasSize;
  // Mirroring one axis reverses the sense of rotation, while mirroring both equals a half turn and
  // leaves it. For an angle of 30 in a block rotated by 10 the frame angle is 340 unmirrored and
  // 380, that is 20, with one axis mirrored.
  const float sign = geometry_.flipX != geometry_.flipY ? -1.0f : 1.0f;
  const float frameAngle = 360.0f - (params_.angle - geometry_.rotation) * sign;
  if (GLPainter* painter = GetGLPainter()) {
    for (const Line& line : guideLines_) {
      painter->DrawLine(TransformPair(line.a), TransformPair(line.b), viewScale, ValueKey(0.0), TransformPair(canvasSize),
                        PlayerColorF(0, 1, 1, 1));
    }
  }
  GLCtrlPainter* painter = GetPainter();
  painter->Begin(viewScale);
  // Sides and centre are measured between the converted corners, so the block's scale and
  // mirroring are already in them.
  const float w = glm::length(p[6] - p[5]), h = glm::length(p[3] - p[6]);
  const glm::vec2 centre = (p[6] + p[4]) * 0.5f;
  // Corners that are not numbers fail these comparisons as well, so a degenerate item draws no
  // frame.
  if (w > 0 && h > 0) {
    painter->DrawFrameWithHandles(TransformPair(centre), TransformPair({w, h}), ValueKey(static_cast<double>(glm::radians(frameAngle))),
                                  RectHandleOptions());
  }
  if (std::isfinite(p[2].x) && std::isfinite(p[2].y)) {
    painter->DrawPointMarker(TransformPair(p[2]), ValueKey(static_cast<double>(glm::radians(frameAngle))));
  }
  painter->End();
}
