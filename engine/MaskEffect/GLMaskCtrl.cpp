/*
 * Lets the user pick, move and resize mask shapes with the mouse on the canvas and draws their
 * handles. GLMaskCtrl takes the mouse events, turns the point into mask space (y from 0 to 1 over
 * the block's height, x from 0 to the block's aspect) and passes it to the dispatch object that
 * fits the current child's kind. A hit test yields a code, kept in press_ until the release, which
 * decides what a drag changes. The dispatch objects read press_ and geometry_ through owner_, so
 * UpdateGeometry has to run before a point is converted.
 */
#include "MaskEffect/GLMaskCtrl.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "Attribute/BlockAttribute/AttributeCommand.h"
#include "MaskEffect/MaskChildEffect.h"
#include "MaskEffect/MaskMainEffect.h"
#include "OpenGL/GLController/GLController.h"
#include "OpenGL/GLController/GLCtrlPainter.h"
#include "OpenGL/GLController/PopupContent.h"
#include "OpenGL/GLController/RectPoint.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/EffectSettingUniversalTypes.h"

// ---- geometry ----

float PointDistance(const glm::vec2& a, const glm::vec2& b) { return glm::length(a - b); }

int HitPixels(float viewScale) { return static_cast<int>(std::floor(8.0f * viewScale)); }

// The reach in pixels is divided by the canvas's shorter side to compare with mask distances. At
// view scale 1 on a 1920x1080 canvas that is 8 / 1080, about 0.0074; the floor of 500 stops the
// reach growing further on small canvases.
bool IsNearPoint(const glm::vec2& handle, const glm::vec2& point, const PairF& canvasSize, float viewScale) {
  const float side = std::max(500.0f, std::min(canvasSize.x.ToFloat(), canvasSize.y.ToFloat()));
  return PointDistance(handle, point) < static_cast<float>(HitPixels(viewScale)) / side;
}

// Bounds given in the wrong order are swapped, so a caller may pass them either way round.
float ClampValue(float value, float lo, float hi) {
  if (lo > hi) std::swap(lo, hi);
  return std::max(lo, std::min(hi, value));
}

// The tolerance is absolute. From 32 upwards neighbouring floats lie further apart than this, so
// for larger angles it amounts to exact equality.
bool IsNearlyEqual(float a, float b) { return std::fabs(a - b) < 2e-6f; }

// The smaller side is the divisor, so neither side may be zero. An extent of 1400 by 700 gives
// 0.1.
float HandleGap(const glm::vec2& extent) { return 70.0f / std::min(extent.x, extent.y); }

// Signed length of b-to-a along the direction b-to-c: a = (3, 4), b = (0, 0), c = (10, 0) gives 30
// / 10 = 3. It is negative when a lies behind b, which is why ApplyDrag takes the absolute value.
float ProjectedLength(const glm::vec2& a, const glm::vec2& b, const glm::vec2& c) {
  const glm::vec2 u = a - b;
  const glm::vec2 v = c - b;
  // Covers b coinciding with c, where the division below would be by zero.
  if (glm::length(u) * glm::length(v) < 2e-6f) return 0.0f;
  return glm::dot(u, v) / glm::length(v);
}

namespace {

float FixPrecision2(float value) { return static_cast<float>(std::round(value * 100.0) / 100.0); }

}  // namespace

// Degrees in [0, 360): 0 points to smaller x, 90 to larger y, 180 to larger x and 270 to smaller
// y. An offset of (1, 1) has a = 45 and gives 135; (-1, -1) gives 315. A point on the centre
// itself gives 270.
float DirectionAngle(const glm::vec2& point, const glm::vec2& centre) {
  const glm::vec2 d = point - centre;
  // Also keeps a zero d.x out of the division below.
  if (std::fabs(d.x) < 0.01f) return d.y > 0.0f ? 90.0f : 270.0f;
  if (std::fabs(d.y) < 0.01f) return d.x < 0.0f ? 0.0f : 180.0f;
  const float a = FixPrecision2(static_cast<float>(std::atan(std::fabs(d.y / d.x)) * 180.0 / M_PI));
  // A shallow slope can round to 0 although d.y passed its own test; without this line the last
  // return could give 360 instead of 0.
  if (std::fabs(a) < 0.01f) return d.x < 0.0f ? 0.0f : 180.0f;
  if (d.x > 0.0f) return d.y > 0.0f ? 180.0f - a : 180.0f + a;
  return d.y > 0.0f ? a : 360.0f - a;
}

// The added hundred turns keep fmod's argument positive for angles down to -36000: -90 becomes
// 35910 and then 270. Near 36000 a float steps by about 0.004, so angles closer than that can come
// out the same.
float NormalizeAngle(float angle) { return std::fmod(angle + 36000.0f, 360.0f); }

// Puts newAngle on the turn that oldAngle is on, so a rotation can run past 360 or below 0 without
// a jump. From 725 to 10 the result is 720 + 10 = 730.
float ContinueAngle(float oldAngle, float newAngle) {
  const float c = NormalizeAngle(oldAngle);
  const float n = NormalizeAngle(newAngle);
  const float floorTurn = std::floor(oldAngle / 360.0f) * 360.0f;
  const float ceilTurn = std::ceil(oldAngle / 360.0f) * 360.0f;
  // Has to come before the tests for zero: with both angles at 0 the next line would return -360.
  if (IsNearlyEqual(c, n)) return oldAngle;
  if (IsNearlyEqual(oldAngle, 0.0f)) return (n > 0.0f && n < 180.0f) ? n : n - 360.0f;
  // On a whole turn floorTurn and ceilTurn are the same, so the direction is taken from the half
  // of the circle n lies in: from 360, n = 10 gives 370 and n = 350 gives 350.
  if (IsNearlyEqual(c, 0.0f)) return (n > 0.0f && n < 180.0f) ? oldAngle + n : oldAngle - 360.0f + n;
  if (IsNearlyEqual(n, 0.0f)) return (c > 0.0f && c < 180.0f) ? floorTurn : ceilTurn;
  if (c > 350.0f && c < 360.0f && n > 0.0f && n < 10.0f) return ceilTurn + n;
  if (n > 350.0f && n < 360.0f && c > 0.0f && c < 10.0f) return floorTurn - 360.0f + n;
  return floorTurn + n;
}

// ---- dispatch services ----

bool GLMaskCtrlDispatch::OnPress(const PairF&, MouseButton, int, MouseShape&) { return false; }
bool GLMaskCtrlDispatch::OnDrag(const PairF&, MouseButton, int, MouseShape&) { return false; }
bool GLMaskCtrlDispatch::OnRelease(const PairF&, MouseButton, int, MouseShape&) { return false; }

// The index is the hit code, so the order must match what the hit tests return: 3 and 5, the right
// and left handles of a circle, both give the horizontal cursor. Codes outside the table give the
// arrow.
MouseShapeType GLMaskCtrlDispatch::GetMouseShape(int hitCode) {
  static const MouseShapeType kTable[13] = {
      MOUSE_SHAPE_ARROW,      MOUSE_SHAPE_MOVE,       MOUSE_SHAPE_ROTATE,     MOUSE_SHAPE_SIZE_HOR,
      MOUSE_SHAPE_SIZE_VER,   MOUSE_SHAPE_SIZE_HOR,   MOUSE_SHAPE_SIZE_VER,   MOUSE_SHAPE_SIZE_FDIAG,
      MOUSE_SHAPE_SIZE_BDIAG, MOUSE_SHAPE_SIZE_BDIAG, MOUSE_SHAPE_SIZE_FDIAG, MOUSE_SHAPE_MOVE,
      MOUSE_SHAPE_ARROW};
  return (hitCode >= 0 && hitCode < 13) ? kTable[hitCode] : MOUSE_SHAPE_ARROW;
}

// mouseMove calls this on every hover move; the popup is asked for only when the code changes.
void GLMaskCtrlDispatch::SetHoverCode(int hitCode) {
  if (hitCode == hoverCode_) return;
  hoverCode_ = hitCode;
  std::vector<GLPlayerAvailableSControl> list = GetAvailableControls(hitCode);
  owner_->ShowPopupMenu(list);
}

bool GLMaskCtrlDispatch::IsPressed() const { return owner_->PressState().pressed; }
PairF GLMaskCtrlDispatch::GetCanvasSize() { return owner_->GetCanvasSize(); }
float GLMaskCtrlDispatch::GetViewScale() { return owner_->GetViewScale().ToFloat(); }
ValueKey GLMaskCtrlDispatch::GetChildTime() { return owner_->GetChildTime(); }
// The size UpdateGeometry last stored, not a fresh reading of the block.
glm::vec2 GLMaskCtrlDispatch::GetExtent() const {
  return glm::vec2(owner_->Geometry().width, owner_->Geometry().height);
}
const MaskGeometry& GLMaskCtrlDispatch::GetGeometry() const { return owner_->Geometry(); }
const MaskPressState& GLMaskCtrlDispatch::GetPressState() const { return owner_->PressState(); }
glm::vec2 GLMaskCtrlDispatch::ScreenToMask(const PairF& point) { return owner_->ScreenToMask(point); }
PairF GLMaskCtrlDispatch::MaskToScreen(const glm::vec2& point) { return owner_->MaskToScreen(point); }
std::shared_ptr<MaskChildEffect> GLMaskCtrlDispatch::GetCurrentChild() { return owner_->GetCurrentChild(); }
void GLMaskCtrlDispatch::BeginEdit(const std::string& name) { owner_->BeginEdit(name); }
void GLMaskCtrlDispatch::EndEdit(bool changed) { owner_->EndEdit(changed); }
void GLMaskCtrlDispatch::RequestRender() { owner_->RequestRender(); }
GLCtrlPainter* GLMaskCtrlDispatch::GetCtrlPainter() { return owner_->GetPainter(); }

// The result is a reference, so the empty list has to outlive the call.
const std::vector<GLPlayerAvailableSControl>& GLMaskCtrlEmpty::GetAvailableControls(int) {
  static const std::vector<GLPlayerAvailableSControl> none;
  return none;
}

// ---- circle ----

bool MaskCycle::ReadShape(const std::shared_ptr<MaskChildEffect>& child, const ValueKey& time, Shape& shape) {
  if (!child) return false;
  auto settings = child->GetSettings();
  if (settings.size() < 2) return false;
  // The settings are recognised by position and type: the centre first, the diameter second. With
  // another type the cast gives null and the child is refused.
  auto position = std::dynamic_pointer_cast<EffectSetting<PixPos>>(settings[0]);
  auto diameter = std::dynamic_pointer_cast<EffectSetting<ValueKey>>(settings[1]);
  if (!position || !diameter) return false;
  const PixPos p = position->GetValue(time);
  // The diameter is stored in percent of the block's height, so 40 becomes 0.4. The shape is
  // written only after all checks have passed and keeps its old values on failure.
  const float v = diameter->GetValue(time).ToFloat() / 100.0f;
  shape.x = p.x;
  shape.y = p.y;
  shape.size = glm::vec2(v, v);
  return true;
}

// The stored x is a fraction of the block's width; multiplying by the aspect puts both axes in
// block heights, which keeps the circle round. With an extent of 1600x800, centre (0.5, 0.5) and
// size 0.4, the centre is (1.0, 0.5) and the side handles lie at x = 0.8 and 1.2. HitTestPoints,
// ApplyDrag, SnapDrag and Draw rely on the order of the points.
MaskCycle::Points MaskCycle::ComputePoints(const Shape& shape, const glm::vec2& extent) {
  const float aspect = extent.y != 0.0f ? extent.x / extent.y : 0.0f;
  const glm::vec2 c(shape.x * aspect, shape.y);
  const float hw = shape.size.x / 2.0f;
  const float hh = shape.size.y / 2.0f;
  Points r;
  r.p[0] = {c.x - hw, c.y};
  r.p[1] = {c.x + hw, c.y};
  r.p[2] = {c.x, c.y + hh};
  r.p[3] = {c.x, c.y - hh};
  r.p[4] = {c.x - hw, c.y + hh};
  r.p[5] = {c.x + hw, c.y + hh};
  r.p[6] = {c.x - hw, c.y - hh};
  r.p[7] = {c.x + hw, c.y - hh};
  r.p[8] = c;
  return r;
}

// The handles are tried before the interior, because the inner half of a side handle's reach would
// otherwise count as a move. On a circle so small that several handles are in reach, the lowest
// index wins.
int MaskCycle::HitTestPoints(const Points& points, const glm::vec2& m, const PairF& canvasSize, float viewScale) {
  // Entry i is the code of points.p[i].
  static const int kCodes[8] = {5, 3, 6, 4, 7, 8, 9, 10};
  for (int i = 0; i < 8; ++i) {
    if (IsNearPoint(points.p[i], m, canvasSize, viewScale)) return kCodes[i];
  }
  return PointDistance(m, points.p[8]) < PointDistance(points.p[1], points.p[8]) ? 1 : 0;
}

// Works on a local shape, so a child that is not the current one can be tested without disturbing
// shape_ or points_.
int MaskCycle::HitTestChild(const glm::vec2& m, const std::shared_ptr<MaskChildEffect>& child, const glm::vec2& extent,
                            const PairF& canvasSize, const ValueKey& time, float viewScale) {
  Shape shape;
  if (!ReadShape(child, time, shape)) return 0;
  return HitTestPoints(ComputePoints(shape, extent), m, canvasSize, viewScale);
}

// The outcome stays in valid_, which WriteShape checks before it writes.
bool MaskCycle::LoadShape() {
  valid_ = ReadShape(GetCurrentChild(), GetChildTime(), shape_);
  return valid_;
}

void MaskCycle::WriteShape() {
  // A child whose settings are not a circle's is left alone rather than written at wrong indices.
  if (!valid_) return;
  auto child = GetCurrentChild();
  if (!child) return;
  auto settings = child->GetSettings();
  if (settings.size() < 2) return;
  auto position = std::dynamic_pointer_cast<EffectSetting<PixPos>>(settings[0]);
  auto diameter = std::dynamic_pointer_cast<EffectSetting<ValueKey>>(settings[1]);
  if (!position || !diameter) return;
  const ValueKey t = GetChildTime();
  position->SetValue(t, PixPos(shape_.x, shape_.y));
  // Reverses the scaling of ReadShape, 0.4 becoming 40. One component is enough because a circle's
  // two sizes are kept equal.
  diameter->SetValue(t, ValueKey(ClampValue(shape_.size.x, 0.0f, 1.0f) * 100.0));
}

void MaskCycle::UpdatePoints() { points_ = ComputePoints(shape_, GetExtent()); }

int MaskCycle::HitTest(const glm::vec2& maskPoint) {
  if (!LoadShape()) return 0;
  return HitTestPoints(points_, maskPoint, GetCanvasSize(), GetViewScale());
}

// Works from snapshot_, which stays unchanged here, and not from points_, which is rewritten on
// every move; that way successive moves do not add up. Resizing changes the diameter and leaves
// the centre in place.
void MaskCycle::ApplyDrag(const glm::vec2& s) {
  const glm::vec2 extent = GetExtent();
  const float aspect = extent.y != 0.0f ? extent.x / extent.y : 0.0f;
  const glm::vec2 d = Moved(s);
  const glm::vec2* S = snapshot_.p;
  static const float kCos45 = static_cast<float>(std::cos(M_PI / 4.0));
  // Below zero means no resize; zero itself is a valid diameter.
  float diameter = -1.0f;
  switch (GetPressState().hitCode) {
    case 1: {
      const glm::vec2 q = S[8] + d;
      // Undoes the aspect factor of ComputePoints; with a zero aspect x keeps its value.
      if (aspect != 0.0f) shape_.x = q.x / aspect;
      shape_.y = q.y;
      break;
    }
    case 5: diameter = std::fabs(ProjectedLength(s, S[1], S[0])); break;
    // The diameter is the pointer's distance from the opposite handle along their common axis:
    // with handles at x = 0.8 and 1.2, pulling the right one to 1.4 gives 0.6.
    case 3: diameter = std::fabs(ProjectedLength(s, S[0], S[1])); break;
    case 6: diameter = std::fabs(ProjectedLength(s, S[3], S[2])); break;
    case 4: diameter = std::fabs(ProjectedLength(s, S[2], S[3])); break;
    // A corner is measured along the diagonal of the square, so the factor turns the diagonal back
    // into a side.
    case 7: diameter = std::fabs(ProjectedLength(s, S[7], S[4])) * kCos45; break;
    case 8: diameter = std::fabs(ProjectedLength(s, S[6], S[5])) * kCos45; break;
    case 9: diameter = std::fabs(ProjectedLength(s, S[5], S[6])) * kCos45; break;
    case 10: diameter = std::fabs(ProjectedLength(s, S[4], S[7])) * kCos45; break;
    default: break;
  }
  if (diameter >= 0.0f) shape_.size = glm::vec2(diameter, diameter);
  shape_.size.x = ClampValue(shape_.size.x, 0.0f, 1.0f);
  shape_.size.y = ClampValue(shape_.size.y, 0.0f, 1.0f);
  // Both this and UpdatePoints read shape_, so they come after the clamping.
  WriteShape();
  UpdatePoints();
  RequestRender();
}

glm::vec2 MaskCycle::SnapDrag(const glm::vec2& m, bool show) {
  const glm::vec2* S = snapshot_.p;
  const int code = GetPressState().hitCode;
  if (code == 1) {
    const glm::vec2 d = Moved(m);
    std::vector<glm::vec2> outline;
    for (int i = 0; i < 8; ++i) outline.push_back(S[i] + d);
    return SnapOutline(m, outline, show);
  }
  // Indexed by hit code: the dragged point, then the opposite one, paired as in ApplyDrag. The -1
  // rows are never used as indices, since the range test below starts at 3.
  static const int kPairs[11][2] = {{-1, -1}, {-1, -1}, {-1, -1}, {1, 0}, {3, 2}, {0, 1},
                                    {2, 3},   {4, 7},   {5, 6},   {6, 5}, {7, 4}};
  if (code >= 3 && code <= 10) return SnapAlongLine(m, S[kPairs[code][0]], S[kPairs[code][1]], show);
  return m;
}

void MaskCycle::Draw() {
  // While the button is down shape_ belongs to ApplyDrag and is not read back from the child.
  if (!IsPressed()) ReloadShape();
  GLCtrlPainter* painter = GetCtrlPainter();
  const float scale = GetViewScale();
  painter->Begin(ValueKey(scale));
  const MaskGeometry& g = GetGeometry();
  // Mirroring one axis reverses the sense of rotation; mirroring both does not. A rotation of 30
  // gives 390 degrees unmirrored and 330 with one axis mirrored.
  const float k = (g.flipX != g.flipY) ? -1.0f : 1.0f;
  const float frameAngle = static_cast<float>((360.0 - (0.0 - g.rotation) * k) * M_PI / 180.0);
  const PairF canvas = GetCanvasSize();
  // Width and height are measured between converted points in canvas pixels, because the
  // normalised axes have different scales and the block may be rotated.
  auto pixels = [this, &canvas](const glm::vec2& p) {
    const PairF q = MaskToScreen(p);
    return glm::vec2(q.x.ToFloat() * canvas.x.ToFloat(), q.y.ToFloat() * canvas.y.ToFloat());
  };
  const glm::vec2 left = pixels(points_.p[0]);
  const glm::vec2 right = pixels(points_.p[1]);
  const glm::vec2 up = pixels(points_.p[2]);
  const glm::vec2 down = pixels(points_.p[3]);
  const float w = PointDistance(right, left);
  const float h = PointDistance(up, down);
  if (w > 0.0f && h > 0.0f) {
    const glm::vec2 centre = (pixels(points_.p[6]) + pixels(points_.p[5])) * 0.5f;
    painter->DrawFrameWithHandles(PairF(centre.x, centre.y), PairF(w, h), ValueKey(frameAngle), RectHandleOptions());
  }
  painter->End();
  DrawGuideLines(canvas, scale);
}

const std::vector<GLPlayerAvailableSControl>& MaskCycle::GetAvailableControls(int hitCode) {
  static const std::vector<GLPlayerAvailableSControl> none;
  static const std::vector<GLPlayerAvailableSControl> move = {GLPlayerAvailableSControl(0, 1, "Move")};
  static const std::vector<GLPlayerAvailableSControl> resize = {GLPlayerAvailableSControl(0, 1, "Resize")};
  if (hitCode == 1) return move;
  if (hitCode >= 3 && hitCode <= 10) return resize;
  return none;
}

// ---- the control ----

GLMaskCtrl::GLMaskCtrl() = default;

GLMaskCtrl::~GLMaskCtrl() = default;

// The bound effect is either the main mask, which names its current child, or a child itself.
// Anything else gives null, which callers must expect.
std::shared_ptr<MaskChildEffect> GLMaskCtrl::GetCurrentChild() {
  std::shared_ptr<Effect> effect = GetEffect();
  auto block = std::dynamic_pointer_cast<MaskBlockEffect>(effect);
  if (block && block->IsMain()) {
    if (auto main = std::dynamic_pointer_cast<MaskMainEffect>(effect)) return main->GetCurrentChild();
    return nullptr;
  }
  return std::dynamic_pointer_cast<MaskChildEffect>(effect);
}

// The child decides which clock its values are read and written on; without a child it is the
// source block's time.
ValueKey GLMaskCtrl::GetChildTime() {
  auto child = GetCurrentChild();
  const int reference = (child && child->UsesFileTime()) ? REFERENCE_FILE_TIME : REFERENCE_SOURCE_BLOCK_TIME;
  return GetCurrentTime(GetBlock(), reference);
}

glm::vec2 GLMaskCtrl::ScreenToMask(const PairF& point) {
  const PairF b = ScreenToBlock(point);
  return glm::vec2(b.x.ToFloat() * geometry_.aspect, b.y.ToFloat());
}

// Inverse of the aspect scaling in ScreenToMask; a zero aspect gives x = 0 instead of a division
// by zero.
PairF GLMaskCtrl::MaskToScreen(const glm::vec2& point) {
  const float x = geometry_.aspect != 0.0f ? point.x / geometry_.aspect : 0.0f;
  return MapPoint(BlockToScreen(PairF(x, point.y)));
}

void GLMaskCtrl::BeginEdit(const std::string& name) {
  if (auto child = GetCurrentChild()) child->BeginContinuousSetting(name);
}

// Closes what BeginEdit opened on the child. A command is pushed only if the child returns one.
void GLMaskCtrl::EndEdit(bool changed) {
  auto child = GetCurrentChild();
  if (!child) return;
  if (auto command = child->EndContinuousSetting(changed)) PushCommand(command);
}

// Resolved from the current child on each call, so a pointer obtained earlier must not be used
// after the current child changes.
GLMaskCtrlDispatch* GLMaskCtrl::GetDispatch() {
  auto child = GetCurrentChild();
  if (!child) return &empty_;
  if (child->IsOneLineKind()) return &oneLine_;
  if (child->IsDoubleLineKind()) return &doubleLine_;
  if (child->IsCycleKind()) return &cycle_;
  if (child->IsQuadKind()) return &quad_;
  return &empty_;
}

void GLMaskCtrl::ResetPress() {
  press_.pressed = false;
  press_.maskPoint = glm::vec2(-1.0f, -1.0f);
  press_.hitCode = 0;
}

// The sign of the block's size carries the mirroring, so it is split into absolute lengths and
// flip flags. A size of (-2, 1) with scale (400, 400) gives 800 by 400, aspect 2 and flipX set. An
// aspect of 0 stands for a block without height.
void GLMaskCtrl::UpdateGeometry() {
  PairF centre(0.5, 0.5);
  PairF size(1, 1);
  ValueKey rotation(0.0);
  GetBlockRect(centre, size, rotation);
  const PairF scale = GetScaleFactor();
  geometry_.width = std::fabs(size.x.ToFloat()) * scale.x.ToFloat();
  geometry_.height = std::fabs(size.y.ToFloat()) * scale.y.ToFloat();
  geometry_.aspect = geometry_.height != 0.0f ? geometry_.width / geometry_.height : 0.0f;
  geometry_.flipX = size.x < 0.0;
  geometry_.flipY = size.y < 0.0;
  geometry_.rotation = rotation.ToFloat();
}

// The order matters: GetDispatch depends on the bound effect, and OnAttach should find the press
// state cleared and the geometry current.
void GLMaskCtrl::AttachEffect(std::shared_ptr<Effect> effect) {
  BindEffect(std::move(effect));
  ResetPress();
  UpdateGeometry();
  GetDispatch()->OnAttach();
}

// True only for hit code 11, which MaskCycle does not return. Because of the reset, a call during
// a drag ends that drag.
bool GLMaskCtrl::IsUsable(const PairF& point) const {
  // The press state is reset as a side effect; the base declares the query const.
  auto* self = const_cast<GLMaskCtrl*>(this);
  self->ResetPress();
  self->UpdateGeometry();
  return self->GetDispatch()->HitTest(self->ScreenToMask(point)) == 11;
}

// Having no child counts as visible, so a press then still goes through the ordinary hit test.
bool GLMaskCtrl::IsChildVisibleNow() {
  auto child = GetCurrentChild();
  return child ? child->IsActiveAt(GetChildTime()) : true;
}

bool GLMaskCtrl::IsBlockShown() {
  ShowingBlock shown;
  return FindShowingBlock(shown);
}

// Selects the first child in list order that is hit and stores its code in press_.hitCode; without
// a hit the code stays 0. The child passed as tested is skipped because mousePress has already
// tried it.
void GLMaskCtrl::PickChildAt(const glm::vec2& m, const std::shared_ptr<MaskChildEffect>& tested) {
  auto main = std::dynamic_pointer_cast<MaskMainEffect>(std::shared_ptr<Effect>(GetEffect()));
  if (!main) return;
  auto children = main->GetChildren();
  // A single mask can be picked too: with the current index at -1 nothing else would select it.
  if (children.empty()) return;
  const PairF canvas = GetCanvasSize();
  const float viewScale = GetViewScale().ToFloat();
  const ValueKey time = GetChildTime();
  const glm::vec2 extent(geometry_.width, geometry_.height);
  for (size_t i = 0; i < children.size(); ++i) {
    auto child = std::dynamic_pointer_cast<MaskChildEffect>(children[i]);
    if (!child || child == tested || !child->IsEnabled(TimeKey(time.Value())) || !child->IsNotSkipped()) continue;
    int code = 0;
    if (child->IsOneLineKind()) {
      code = MaskOneLine::HitTestChild(m, child, extent, canvas, time, viewScale);
    } else if (child->IsDoubleLineKind()) {
      code = MaskDoubleLine::HitTestChild(m, child, extent, canvas, time, viewScale);
    } else if (child->IsCycleKind()) {
      code = MaskCycle::HitTestChild(m, child, extent, canvas, time, viewScale);
    } else if (child->IsQuadKind()) {
      code = MaskQuad::HitTestChild(m, child, extent, canvas, time, viewScale);
    }
    if (code == 0) continue;
    // The index counts the whole list, including children skipped above.
    main->SetCurrentChildIndex(static_cast<int>(i));
    press_.hitCode = code;
    // GetDispatch now resolves to the newly selected child's object.
    GetDispatch()->OnAttach();
    return;
  }
}

bool GLMaskCtrl::mousePress(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) {
  if (button != 1) return false;
  ResetPress();
  const bool visible = IsChildVisibleNow();
  if (visible) {
    if (!IsBlockShown()) {
      SelectBlockAt(point);
      return false;
    }
    // When the current child is not visible at this time, the press goes on without its hit test,
    // so another mask can still be picked.
    if (!IsActive()) return false;
  } else if (!IsActive()) {
    return false;
  }
  Redraw();
  UpdateGeometry();
  const glm::vec2 m = ScreenToMask(point);
  press_.maskPoint = m;
  press_.point = point;
  press_.pressed = true;
  press_.hitCode = visible ? GetDispatch()->HitTest(m) : 0;
  if (press_.hitCode == 0) PickChildAt(m, visible ? GetCurrentChild() : nullptr);
  if (press_.hitCode == 0) {
    // A press outside the block's rectangle, for instance at x = 2.1 with an aspect of 2, may
    // select another block; inside it the selection stays.
    if (!IsHidden() && (m.x < 0.0f || m.y < 0.0f || m.x > geometry_.aspect || m.y > 1.0f)) SelectBlockAt(point);
    return false;
  }
  // Fetched only here, since PickChildAt may have changed the current child and with it the
  // dispatch object.
  GLMaskCtrlDispatch* dispatch = GetDispatch();
  shape = dispatch->GetMouseShape(press_.hitCode);
  return dispatch->OnPress(point, button, modifiers, shape);
}

bool GLMaskCtrl::mouseMove(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) {
  if (button == 2 || !IsActive()) return false;
  GLMaskCtrlDispatch* dispatch = GetDispatch();
  // A non-zero code means a drag is under way. The geometry is not refreshed on this path, so the
  // mapping from screen to mask stays as it was at the press.
  if (press_.hitCode != 0) {
    if (button != 1) return false;
    shape = dispatch->GetMouseShape(press_.hitCode);
    const bool taken = dispatch->OnDrag(point, button, modifiers, shape);
    NotifyEffectChanged();
    return taken;
  }
  if (IsChildVisibleNow()) {
    UpdateGeometry();
    const int hit = dispatch->HitTest(ScreenToMask(point));
    shape = dispatch->GetMouseShape(hit);
    dispatch->SetHoverCode(hit);
  } else {
    shape = MOUSE_SHAPE_ARROW;
  }
  return true;
}

bool GLMaskCtrl::mouseRelease(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) {
  if (button != 1) return false;
  shape = MOUSE_SHAPE_NONE;
  if (!IsActive() || press_.hitCode == 0) {
    ResetPress();
    return false;
  }
  // The press state is cleared only afterwards, so that OnRelease can still read the hit code.
  const bool taken = GetDispatch()->OnRelease(point, button, modifiers, shape);
  ResetPress();
  return taken;
}

void GLMaskCtrl::Draw(ValueKey) {
  const PairF scale = GetScaleFactor();
  if (scale.x < 1e-5 || scale.y < 1e-5) return;
  auto child = GetCurrentChild();
  if (!child || !IsEnabled() || !IsBlockShown() || !child->IsActiveAt(GetChildTime())) return;
  // During a press the geometry stays fixed, so a redraw does not shift the space the drag is
  // measured in.
  if (!press_.pressed) UpdateGeometry();
  GetDispatch()->Draw();
}
