// The line and quad shape handlers of the mask control, the press-drag-release protocol they
// share, and the geometry, snapping and drawing services of their base.

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "MaskEffect/GLMaskCtrl.h"
#include "MaskEffect/MaskChildEffect.h"
#include "OpenGL/GLController/GLCtrlPainter.h"
#include "OpenGL/GLController/RectPoint.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/PlayerColorF.h"
#include "TextEffect/MagneticSnap.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/EffectSettingUniversalTypes.h"

namespace {

constexpr double kMaskShapeHandlersPi = 3.14159265358979323846;
float Radians(float degrees) { return static_cast<float>(degrees * kMaskShapeHandlersPi / 180.0); }
float Degrees(float radians) { return static_cast<float>(radians * 180.0 / kMaskShapeHandlersPi); }
// Rounds down to a whole number, then to an odd one, so that a point or line has a middle pixel:
// 8.0 gives 9, 9.0 gives 9, 1.0 gives 1.
int OddSize(float v) { return (static_cast<int>(std::floor(v)) / 2) * 2 + 1; }

const PlayerColorF kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const PlayerColorF kBlack(0.0f, 0.0f, 0.0f, 1.0f);
const PlayerColorF kHandleOrange(1.0f, 0.6745098f, 0.0f, 1.0f);

// The child's setting at index as EffectSetting<T>; null when the list is shorter or the type
// differs, so a malformed shape is never written.
template <typename T>
std::shared_ptr<EffectSetting<T>> Setting(const std::vector<std::shared_ptr<EffectSettingBase>>& list, size_t index) {
  return index < list.size() ? std::dynamic_pointer_cast<EffectSetting<T>>(list[index]) : nullptr;
}

std::vector<GLPlayerAvailableSControl> One(const char* text) { return {GLPlayerAvailableSControl(0, 1, text)}; }

}  // namespace

// ---- geometry ----

int HandleOuterPixels(float viewScale) { return OddSize(8.0f * viewScale); }
// Has to stay below the outer size, since Draw puts the inner point over the outer one and the
// difference shows as a ring: 9 and 7 at view scale 1, 17 and 13 at view scale 2.
int HandleInnerPixels(float viewScale) { return OddSize(6.0f * viewScale); }
int LineWidthPixels(float viewScale) { return OddSize(1.0f * viewScale); }

// glm multiplies on the right, so a point is first moved by -centre, then turned, then moved back.
// The turn is 360 - angle, which makes a growing angle run from +x towards -y: at 90 the offset
// (1, 0) becomes (0, -1). Passing 360 - angle as the angle gives the inverse turn, which the hit
// tests use.
glm::mat4 RotationAboutCenter(const glm::vec3& centre, float angle) {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), centre);
  m = glm::rotate(m, Radians(360.0f - angle), glm::vec3(0.0f, 0.0f, 1.0f));
  return glm::translate(m, -centre);
}

glm::vec2 TransformPoint(const glm::mat4& matrix, float x, float y) {
  const glm::vec4 q = matrix * glm::vec4(x, y, 0.0f, 1.0f);
  return glm::vec2(q.x, q.y);
}

glm::vec2 RotateAroundCenter(const glm::vec3& centre, const glm::vec2& point, float angle) {
  // Returns the point itself, free of the rounding that a matrix with a full turn would add.
  if (IsNearlyEqual(angle, 0.0f)) return point;
  return TransformPoint(RotationAboutCenter(centre, angle), point.x, point.y);
}

// Clips an endless line through point to the rectangle from (0, 0) to size. At angle 0 the line
// runs along y: for size (1.6, 1) and point (0.8, 0.5) it gives (0.8, 1) and (0.8, 0), to within
// rounding. The ends come in the order in which the edges are tested, not along the line. Fewer
// than two crossings leave the remaining outputs at (0, 0), so a line that misses the rectangle
// has no length.
void GetContactPoint(const glm::vec2& point, const glm::vec2& size, glm::vec2& first, glm::vec2& second,
                     float angle) {
  first = glm::vec2(0.0f);
  second = glm::vec2(0.0f);
  // Ten diagonals each way, so that the segment still reaches across the rectangle when point lies
  // well outside it.
  const float far = 10.0f * std::sqrt(size.x * size.x + size.y * size.y);
  const glm::mat4 m = RotationAboutCenter(glm::vec3(point, 0.0f), angle);
  const glm::vec2 a = TransformPoint(m, point.x, point.y + far);
  const glm::vec2 b = TransformPoint(m, point.x, point.y - far);
  std::vector<glm::vec2> found;
  auto add = [&found](const glm::vec2& p) {
    // A line through a corner meets two edges there: one crossing.
    for (const glm::vec2& q : found) {
      if (glm::length(q - p) < 1e-5f) return;
    }
    found.push_back(p);
  };
  constexpr float kTolerance = 1e-6f;
  for (int edge = 0; edge < 4; ++edge) {
    // Edges in order: x = 0, x = size.x, y = size.y, y = 0. axis is the coordinate that is
    // constant on the edge.
    const int axis = edge < 2 ? 0 : 1;
    const float value = edge == 0 ? 0.0f : edge == 1 ? size.x : edge == 2 ? size.y : 0.0f;
    const float span = b[axis] - a[axis];
    // The line is parallel to this edge, and the division below would have a zero divisor.
    if (span == 0.0f) continue;
    const float t = (value - a[axis]) / span;
    if (t < 0.0f || t > 1.0f) continue;
    const glm::vec2 p = a + (b - a) * t;
    const int other = 1 - axis;
    const float limit = other == 0 ? size.x : size.y;
    // The tolerance keeps a crossing at a corner that rounding has put a hair outside; otherwise a
    // line through the corner could lose its end.
    if (p[other] < -kTolerance || p[other] > limit + kTolerance) continue;
    add(p);
  }
  if (!found.empty()) first = found[0];
  if (found.size() > 1) second = found[1];
}

// ---- dispatch services ----

GLPainter* GLMaskCtrlDispatch::GetGLPainter() { return owner_->GetGLPainter(); }

// Five pixels at view scale 1, as a fraction of the shorter canvas side, because the snap
// functions work in mask units: on 1920 x 1080 that is 5 / 1080, about 0.0046. A canvas without
// size gives 0.
float GLMaskCtrlDispatch::SnapDistance() {
  const PairF canvas = GetCanvasSize();
  const float side = std::min(canvas.x.ToFloat(), canvas.y.ToFloat());
  return side > 0.0f ? (0.5f * 10.0f * GetViewScale()) / side : 0.0f;
}

// The edges and centre lines of the frame in mask space, where x runs from 0 to the aspect and y
// from 0 to 1. A component of -1 marks the free axis, so with aspect 1.6 {0.8, -1} is the upright
// line x = 0.8 and {-1, 0.5} the level line y = 0.5. The snap functions answer with positions in
// this list, which BuildGuideLines looks up again.
std::vector<glm::vec2> GLMaskCtrlDispatch::GetReferenceLines() {
  const float a = GetGeometry().aspect;
  return {{0.0f, -1.0f}, {-1.0f, 0.0f}, {a, -1.0f}, {-1.0f, 1.0f}, {a / 2.0f, -1.0f}, {-1.0f, 0.5f}};
}

void GLMaskCtrlDispatch::BuildGuideLines(const std::vector<glm::vec2>& lines, const std::vector<int>& indices) {
  const float a = GetGeometry().aspect;
  auto drawing = [this](float x, float y) {
    const PairF p = MaskToScreen(glm::vec2(x, y));
    return glm::vec2(p.x.ToFloat(), p.y.ToFloat());
  };
  for (int index : indices) {
    const glm::vec2& line = lines.at(static_cast<size_t>(index));
    // The exact comparison holds because -1 is stored as a literal and never computed. at() throws
    // for an index outside the list, so indices must come from a snap against these same lines.
    if (line.x == -1.0f) {
      guideLines_.push_back({drawing(0.0f, line.y), drawing(a, line.y)});
    } else {
      guideLines_.push_back({drawing(line.x, 0.0f), drawing(line.x, 1.0f)});
    }
  }
}

// Snaps a single point on both axes. offset is how far the point lies from the snapped place,
// hence the subtraction. show decides whether guides are built, not whether the point snaps: a
// release passes false and lands where the last drag showed it.
glm::vec2 GLMaskCtrlDispatch::SnapPointFree(const glm::vec2& point, bool show) {
  guideLines_.clear();
  const auto lines = GetReferenceLines();
  glm::vec2 offset(0.0f);
  const auto hit = MagneticSnapRect(lines, point, offset, SnapDistance());
  if (hit.empty()) return point;
  if (show) BuildGuideLines(lines, hit);
  return point - offset;
}

// For drags of an edge or corner: the dragged and the fixed handle, both as they were at the
// press, are passed along with the pointer. The result is a corrected pointer, not a handle
// position, so ApplyDrag can treat it like any other.
glm::vec2 GLMaskCtrlDispatch::SnapAlongLine(const glm::vec2& pointer, const glm::vec2& dragged, const glm::vec2& fixed,
                                            bool show) {
  guideLines_.clear();
  const auto lines = GetReferenceLines();
  glm::vec2 offset(0.0f);
  const auto hit = MagneticSnapPoint(lines, pointer, dragged, fixed, offset, SnapDistance());
  if (hit.empty()) return pointer;
  if (show) BuildGuideLines(lines, hit);
  return pointer - offset;
}

// The snap is tested on the outline points but applied to the pointer. As a move shifts every
// point by the same amount, correcting the pointer brings the snapped outline point onto its line.
glm::vec2 GLMaskCtrlDispatch::SnapOutline(const glm::vec2& pointer, const std::vector<glm::vec2>& outline, bool show) {
  guideLines_.clear();
  const auto lines = GetReferenceLines();
  glm::vec2 offset(0.0f);
  const auto hit = MagneticSnapPoints(lines, outline, offset, SnapDistance());
  if (hit.empty()) return pointer;
  if (show) BuildGuideLines(lines, hit);
  return pointer - offset;
}

// The guides stay in guideLines_ from one draw to the next, until another snap, a press or a
// release clears them.
void GLMaskCtrlDispatch::DrawGuideLines(const PairF& canvasSize, float width) {
  for (const MaskLine& line : guideLines_) {
    DrawLine(line.a, line.b, width, 0.0f, canvasSize, PlayerColorF(0.0f, 1.0f, 1.0f, 1.0f));
  }
}

void GLMaskCtrlDispatch::DrawPoints(const glm::vec2* points, int n, float size, const PairF& canvasSize,
                                    const PlayerColorF& colour) {
  GLPainter* painter = GetGLPainter();
  if (painter == nullptr) return;
  for (int i = 0; i < n; ++i) {
    // Three channels are passed on, so the alpha of colour has no effect here, unlike in DrawLine.
    painter->DrawPoint(PairF(points[i].x, points[i].y), ValueKey(size), canvasSize, colour.r, colour.g, colour.b);
  }
}

void GLMaskCtrlDispatch::DrawLine(const glm::vec2& a, const glm::vec2& b, float width, float antiWidth,
                                  const PairF& canvasSize, const PlayerColorF& colour) {
  if (GLPainter* painter = GetGLPainter()) {
    painter->DrawLine(PairF(a.x, a.y), PairF(b.x, b.y), ValueKey(width), ValueKey(antiWidth), canvasSize, colour);
  }
}

void GLMaskCtrlDispatch::DrawLines(const glm::vec2* points, int n, float width, float antiWidth,
                                   const PairF& canvasSize, const PlayerColorF& colour) {
  for (int i = 0; i + 1 < n; i += 2) DrawLine(points[i], points[i + 1], width, antiWidth, canvasSize, colour);
}

void GLMaskCtrlDispatch::DrawDotLine(const glm::vec2& a, const glm::vec2& b, float dash, float gap,
                                     const PairF& canvasSize, const PlayerColorF& dashColour,
                                     const PlayerColorF& gapColour) {
  if (GLPainter* painter = GetGLPainter()) {
    painter->DrawDotLine(PairF(a.x, a.y), PairF(b.x, b.y), ValueKey(dash), ValueKey(gap), canvasSize, dashColour,
                         gapColour);
  }
}

// ---- shared protocol ----

glm::vec2 MaskShapeHandler::Moved(const glm::vec2& s) const { return s - GetPressState().maskPoint; }

// 0 means that the extent has no height. Callers test for it before dividing by the aspect, so a
// drag without usable geometry leaves the position alone.
float MaskShapeHandler::Aspect() const {
  const glm::vec2 e = GetExtent();
  return e.y != 0.0f ? e.x / e.y : 0.0f;
}

bool MaskShapeHandler::OnPress(const PairF& point, MouseButton, int, MouseShape&) {
  const glm::vec2 m = ScreenToMask(point);
  // The snapshot comes before the first change: the drag steps are worked out from the handles it
  // holds. BeginEdit has to precede ApplyDrag, which already writes to the settings.
  TakeSnapshot();
  BeginEdit(EditName());
  // Applied without snapping, so that pressing near a guide does not make the shape jump.
  ApplyDrag(m);
  guideLines_.clear();
  return true;
}

// Each step starts again from the press-time handles and the present pointer instead of adding to
// the step before, so rounding does not pile up and moving the pointer back brings the shape back.
bool MaskShapeHandler::OnDrag(const PairF& point, MouseButton, int, MouseShape&) {
  ApplyDrag(SnapDrag(ScreenToMask(point), true));
  return true;
}

bool MaskShapeHandler::OnRelease(const PairF& point, MouseButton, int, MouseShape&) {
  // The same snap as in OnDrag, so the shape stays where it was last shown, but no guides are
  // built. This last write comes before EndEdit so that it belongs to the edit.
  ApplyDrag(SnapDrag(ScreenToMask(point), false));
  // The argument is false when the pointer was released exactly where it was pressed.
  EndEdit(point != GetPressState().point);
  guideLines_.clear();
  return true;
}

namespace {

// The rotation rule of every handle that turns a shape. A pointer still at the press point keeps
// the angle: deriving it again from the handle would round it (3 degrees reads back as 0).
float TurnedAngle(float current, const glm::vec2& d, const glm::vec2& handle, const glm::vec2& centre, float offset) {
  if (d.x == 0.0f && d.y == 0.0f) return current;
  // handle + d is where the grabbed handle would be now. offset makes up for where the handle
  // rests at angle 0: 0 for the line shapes, whose handle lies to the left of the centre, and 90
  // for the quad, whose handle lies on the side of smaller y.
  return ContinueAngle(current, DirectionAngle(handle + d, centre) + offset);
}

}  // namespace

// ---- one line ----

bool MaskOneLine::ReadShape(const std::shared_ptr<MaskChildEffect>& child, const ValueKey& time, Shape& shape) {
  if (!child) return false;
  auto list = child->GetSettings();
  auto position = Setting<PixPos>(list, 0);
  auto angle = Setting<Angle>(list, 1);
  // Position and angle must sit at index 0 and 1 with these types; otherwise shape is left as it
  // was and the caller gets false.
  if (!position || !angle) return false;
  const PixPos p = position->GetValue(time);
  shape = Shape{p.x, p.y, angle->GetValue(time).angle};
  return true;
}

// Works in mask space, where the stored x, a fraction of the width, is multiplied by the aspect: x
// 0.5 at aspect 1.6 gives 0.8. y needs no factor. lines holds pairs for DrawLines: 0-1 joins the
// rotation handle to the centre, 2-3 is the mask line cut off at the frame. Being free of handler
// state, it also serves children that are not the current one.
MaskOneLine::Points MaskOneLine::ComputePoints(const Shape& shape, const glm::vec2& e) {
  const float a = e.y != 0.0f ? e.x / e.y : 0.0f;
  const glm::vec2 c(shape.x * a, shape.y);
  const glm::mat4 m = RotationAboutCenter(glm::vec3(c, 0.0f), shape.angle);
  Points r{};
  r.handles[0] = TransformPoint(m, c.x - HandleGap(e), c.y);
  r.handles[1] = c;
  r.lines[0] = r.handles[0];
  r.lines[1] = c;
  GetContactPoint(c, glm::vec2(a, 1.0f), r.lines[2], r.lines[3], shape.angle);
  r.frame[0] = {0.0f, 0.0f};
  r.frame[1] = {0.0f, 1.0f};
  r.frame[2] = {a, 1.0f};
  r.frame[3] = {a, 0.0f};
  return r;
}

// Codes: 2 turns, 1 moves, 0 is a miss. The rotation handle is tested first and wins where the two
// overlap. The line between the handles does not count as a hit.
int MaskOneLine::HitTestPoints(const Points& points, const glm::vec2& m, const PairF& canvasSize, float viewScale) {
  if (IsNearPoint(points.handles[0], m, canvasSize, viewScale)) return 2;
  if (IsNearPoint(points.handles[1], m, canvasSize, viewScale)) return 1;
  return 0;
}

// Keeps to local values, so testing another child leaves the loaded shape, its points and valid_
// alone.
int MaskOneLine::HitTestChild(const glm::vec2& m, const std::shared_ptr<MaskChildEffect>& child,
                              const glm::vec2& extent, const PairF& canvasSize, const ValueKey& time, float viewScale) {
  Shape shape;
  if (!ReadShape(child, time, shape)) return 0;
  return HitTestPoints(ComputePoints(shape, extent), m, canvasSize, viewScale);
}

// On failure shape_ keeps its old values, but valid_ turns false, and hit tests, drawing and
// writing then do nothing. The points are not recomputed here; that is left to UpdatePoints.
bool MaskOneLine::LoadShape() {
  valid_ = ReadShape(GetCurrentChild(), GetChildTime(), shape_);
  return valid_;
}

// Looks the settings up afresh for each write and checks them all before the first SetValue, so a
// child whose list does not fit is never half written. Without the valid_ test, values that were
// never read could overwrite the child's own.
void MaskOneLine::WriteShape() {
  if (!valid_) return;
  auto child = GetCurrentChild();
  if (!child) return;
  auto list = child->GetSettings();
  auto position = Setting<PixPos>(list, 0);
  auto angle = Setting<Angle>(list, 1);
  if (!position || !angle) return;
  const ValueKey t = GetChildTime();
  position->SetValue(t, PixPos(shape_.x, shape_.y));
  angle->SetValue(t, Angle(shape_.angle));
}

// Must follow every change of shape_. points_ stays in mask space for hit tests and snapshots;
// drawing_ is the same set converted by MaskToScreen for Draw.
void MaskOneLine::UpdatePoints() {
  points_ = ComputePoints(shape_, GetExtent());
  auto toScreen = [this](glm::vec2& p) {
    const PairF q = MaskToScreen(p);
    p = glm::vec2(q.x.ToFloat(), q.y.ToFloat());
  };
  drawing_ = points_;
  for (auto& p : drawing_.handles) toScreen(p);
  for (auto& p : drawing_.lines) toScreen(p);
  for (auto& p : drawing_.frame) toScreen(p);
}

int MaskOneLine::HitTest(const glm::vec2& maskPoint) {
  if (!valid_) return 0;
  return HitTestPoints(points_, maskPoint, GetCanvasSize(), GetViewScale());
}

// A move snaps the pointer to the guides. A turn passes it through, since pulling the pointer to a
// guide would bend the angle.
glm::vec2 MaskOneLine::SnapDrag(const glm::vec2& m, bool show) {
  return GetPressState().hitCode == 1 ? SnapPointFree(m, show) : m;
}

void MaskOneLine::ApplyDrag(const glm::vec2& s) {
  const glm::vec2 d = Moved(s);
  const float a = Aspect();
  const glm::vec2 c(shape_.x * a, shape_.y);
  // The centre c may be taken from the live shape because a turn does not move it.
  if (GetPressState().hitCode == 2) {
    shape_.angle = TurnedAngle(shape_.angle, d, snapshot_.handles[0], c, 0.0f);
  } else if (GetPressState().hitCode == 1 && a != 0.0f) {
    // With aspect 1.6, a centre pressed at (0.8, 0.5) and a pointer moved by (0.16, 0.1) give q =
    // (0.96, 0.6), stored as x = 0.6 and y = 0.6.
    const glm::vec2 q = snapshot_.handles[1] + d;
    shape_.x = q.x / a;
    shape_.y = q.y;
  }
  WriteShape();
  UpdatePoints();
  RequestRender();
}

void MaskOneLine::Draw() {
  // During a press shape_ holds the result of the last ApplyDrag, so it is not read again from the
  // child.
  if (!IsPressed()) ReloadShape();
  if (!valid_) return;
  const PairF canvas = GetCanvasSize();
  const float s = GetViewScale();
  // The modulo closes the outline with a line from corner 3 back to corner 0.
  for (int i = 0; i < 4; ++i) DrawDotLine(drawing_.frame[i], drawing_.frame[(i + 1) % 4], 10, 5, canvas, kWhite, kBlack);
  DrawLines(drawing_.lines, 4, static_cast<float>(LineWidthPixels(s)), 0.0f, canvas, kWhite);
  // The orange points go first: the smaller white ones cover their middle and leave the ring.
  DrawPoints(drawing_.handles, 2, static_cast<float>(HandleOuterPixels(s)), canvas, kHandleOrange);
  DrawPoints(drawing_.handles, 2, static_cast<float>(HandleInnerPixels(s)), canvas, kWhite);
  DrawGuideLines(canvas, s);
}

const std::vector<GLPlayerAvailableSControl>& MaskOneLine::GetAvailableControls(int hitCode) {
  // Function statics, so the returned reference stays valid after the call.
  static const std::vector<GLPlayerAvailableSControl> none;
  static const auto move = One("Move");
  static const auto rotate = One("Rotate with rotation");
  return hitCode == 1 ? move : hitCode == 2 ? rotate : none;
}

// ---- double line ----

bool MaskDoubleLine::ReadShape(const std::shared_ptr<MaskChildEffect>& child, const ValueKey& time, Shape& shape) {
  if (!child) return false;
  auto list = child->GetSettings();
  auto position = Setting<PixPos>(list, 0);
  auto width = Setting<ValueKey>(list, 1);
  auto angle = Setting<Angle>(list, 2);
  // Here index 1 is the width and the angle comes at 2, unlike the single line. The type check
  // turns down a list laid out for the other shape.
  if (!position || !width || !angle) return false;
  const PixPos p = position->GetValue(time);
  shape = Shape{p.x, p.y, angle->GetValue(time).angle, width->GetValue(time).ToFloat()};
  return true;
}

// The band is centred on c, and the width counts as a fraction of the mask width: width 0.5 at
// aspect 1.6 gives h = 0.4, so with the centre at x = 0.8 and angle 0 the borders stand at 0.4 and
// 1.2. Handle 0 turns the shape and lies one gap beyond the left border; 1 and 2 are the borders,
// 3 the centre. The line pairs are the link to the rotation handle, the left border and the right
// border.
MaskDoubleLine::Points MaskDoubleLine::ComputePoints(const Shape& shape, const glm::vec2& e) {
  const float a = e.y != 0.0f ? e.x / e.y : 0.0f;
  const glm::vec2 c(shape.x * a, shape.y);
  const float h = a * shape.width * 0.5f;
  const glm::mat4 m = RotationAboutCenter(glm::vec3(c, 0.0f), shape.angle);
  Points r{};
  r.handles[0] = TransformPoint(m, c.x - h - HandleGap(e), c.y);
  r.handles[1] = TransformPoint(m, c.x - h, c.y);
  r.handles[2] = TransformPoint(m, c.x + h, c.y);
  r.handles[3] = c;
  r.lines[0] = r.handles[1];
  r.lines[1] = r.handles[0];
  GetContactPoint(r.handles[1], glm::vec2(a, 1.0f), r.lines[2], r.lines[3], shape.angle);
  GetContactPoint(r.handles[2], glm::vec2(a, 1.0f), r.lines[4], r.lines[5], shape.angle);
  r.frame[0] = {0.0f, 0.0f};
  r.frame[1] = {0.0f, 1.0f};
  r.frame[2] = {a, 1.0f};
  r.frame[3] = {a, 0.0f};
  return r;
}

int MaskDoubleLine::HitTestPoints(const Shape& shape, const Points& points, const glm::vec2& e, const glm::vec2& m,
                                  const PairF& canvasSize, float viewScale) {
  // The handles lie on or near the band, so they are tested before it; otherwise a border could
  // not be grabbed. Codes: 2 turns, 5 drags the left border, 3 the right one.
  if (IsNearPoint(points.handles[0], m, canvasSize, viewScale)) return 2;
  if (IsNearPoint(points.handles[1], m, canvasSize, viewScale)) return 5;
  if (IsNearPoint(points.handles[2], m, canvasSize, viewScale)) return 3;
  const float a = e.y != 0.0f ? e.x / e.y : 0.0f;
  const glm::vec2 c(shape.x * a, shape.y);
  const float h = a * shape.width * 0.5f;
  // Turning the pointer back by the shape's angle makes the borders upright, so comparing x is
  // enough. y is not tested: the band has no end along its borders. The borders themselves count
  // as inside.
  const glm::vec2 r = RotateAroundCenter(glm::vec3(c, 0.0f), m, 360.0f - shape.angle);
  return (c.x - h <= r.x && r.x <= c.x + h) ? 1 : 0;
}

int MaskDoubleLine::HitTestChild(const glm::vec2& m, const std::shared_ptr<MaskChildEffect>& child,
                                 const glm::vec2& extent, const PairF& canvasSize, const ValueKey& time,
                                 float viewScale) {
  Shape shape;
  if (!ReadShape(child, time, shape)) return 0;
  return HitTestPoints(shape, ComputePoints(shape, extent), extent, m, canvasSize, viewScale);
}

bool MaskDoubleLine::LoadShape() {
  valid_ = ReadShape(GetCurrentChild(), GetChildTime(), shape_);
  return valid_;
}

void MaskDoubleLine::WriteShape() {
  if (!valid_) return;
  auto child = GetCurrentChild();
  if (!child) return;
  auto list = child->GetSettings();
  auto position = Setting<PixPos>(list, 0);
  auto width = Setting<ValueKey>(list, 1);
  auto angle = Setting<Angle>(list, 2);
  if (!position || !width || !angle) return;
  const ValueKey t = GetChildTime();
  position->SetValue(t, PixPos(shape_.x, shape_.y));
  // Keeps the stored width within 0 to 1.5. A drag respects that range already through the limit
  // of 1.5 times the aspect in ApplyDrag.
  width->SetValue(t, ValueKey(ClampValue(shape_.width, 0.0f, 1.5f)));
  angle->SetValue(t, Angle(shape_.angle));
}

void MaskDoubleLine::UpdatePoints() {
  points_ = ComputePoints(shape_, GetExtent());
  auto toScreen = [this](glm::vec2& p) {
    const PairF q = MaskToScreen(p);
    p = glm::vec2(q.x.ToFloat(), q.y.ToFloat());
  };
  drawing_ = points_;
  for (auto& p : drawing_.handles) toScreen(p);
  for (auto& p : drawing_.lines) toScreen(p);
  for (auto& p : drawing_.frame) toScreen(p);
}

int MaskDoubleLine::HitTest(const glm::vec2& maskPoint) {
  if (!valid_) return 0;
  const PairF canvas = GetCanvasSize();
  const float s = GetViewScale();
  // The handles are compared with the points last computed by UpdatePoints; the shape is read from
  // the child again when none of them is hit, for the band test.
  if (IsNearPoint(points_.handles[0], maskPoint, canvas, s)) return 2;
  if (IsNearPoint(points_.handles[1], maskPoint, canvas, s)) return 5;
  if (IsNearPoint(points_.handles[2], maskPoint, canvas, s)) return 3;
  if (!LoadShape()) return 0;
  return HitTestPoints(shape_, points_, GetExtent(), maskPoint, canvas, s);
}

glm::vec2 MaskDoubleLine::SnapDrag(const glm::vec2& m, bool show) {
  switch (GetPressState().hitCode) {
    // The dragged border comes first, the one that stays second; case 3 swaps them.
    case 5: return SnapAlongLine(m, snapshot_.handles[1], snapshot_.handles[2], show);
    case 3: return SnapAlongLine(m, snapshot_.handles[2], snapshot_.handles[1], show);
    case 1: {
      // Snaps the centre, not the pointer, and gives the pointer the same shift. If the centre
      // would land at x 0.803 and snaps to 0.8, the pointer moves by -0.003, so it does not matter
      // where in the band the press was.
      const glm::vec2 q = snapshot_.handles[3] + Moved(m);
      return m + (SnapPointFree(q, show) - q);
    }
    default: return m;
  }
}

void MaskDoubleLine::ApplyDrag(const glm::vec2& s) {
  const glm::vec2 d = Moved(s);
  const float a = Aspect();
  const glm::vec2 c(shape_.x * a, shape_.y);
  const float r = Radians(360.0f - shape_.angle);
  // Unit vector from the left to the right border: (1, 0) at angle 0, (0, -1) at angle 90.
  const glm::vec2 u(std::cos(r), std::sin(r));
  const glm::vec2& left = snapshot_.handles[1];
  const glm::vec2& right = snapshot_.handles[2];
  // w is signed and turns negative when the pointer crosses the fixed border. The centre then
  // falls on the other side of that border and fabs keeps the width positive, so the band unfolds
  // again instead of sticking at 0.
  auto place = [this, a](const glm::vec2& centre, float w) {
    if (a == 0.0f) return;
    shape_.width = std::fabs(w) / a;
    shape_.x = centre.x / a;
    shape_.y = centre.y;
  };
  switch (GetPressState().hitCode) {
    case 2: shape_.angle = TurnedAngle(shape_.angle, d, snapshot_.handles[0], c, 0.0f); break;
    case 1:
      if (a != 0.0f) {
        const glm::vec2 q = snapshot_.handles[3] + d;
        shape_.x = q.x / a;
        shape_.y = q.y;
      }
      break;
    case 5: {
      // Subtracting u moves the second point one unit outwards, so there is a direction to project
      // on even when the band has width 0 and both borders coincide. Example at aspect 1.6 and
      // angle 0, right border at 1.2: for w = 1.0 the centre is 1.2 - 0.5 = 0.7, stored as x =
      // 0.4375 and width = 0.625.
      const float w = ClampValue(ProjectedLength(s, right, left - u), -1.5f * a, 1.5f * a);
      place(right - u * (w / 2.0f), w);
      break;
    }
    case 3: {
      // Mirror image of case 5: the left border stays and the centre lies half of w along u from
      // it.
      const float w = ClampValue(ProjectedLength(s, left, right + u), -1.5f * a, 1.5f * a);
      place(left + u * (w / 2.0f), w);
      break;
    }
    default: break;
  }
  WriteShape();
  UpdatePoints();
  RequestRender();
}

void MaskDoubleLine::Draw() {
  if (!IsPressed()) ReloadShape();
  if (!valid_) return;
  const PairF canvas = GetCanvasSize();
  const float s = GetViewScale();
  for (int i = 0; i < 4; ++i) DrawDotLine(drawing_.frame[i], drawing_.frame[(i + 1) % 4], 10, 5, canvas, kWhite, kBlack);
  DrawLines(drawing_.lines, 6, static_cast<float>(LineWidthPixels(s)), 0.0f, canvas, kWhite);
  // Three of the four handles are drawn: the centre, index 3, is left out, as the whole band can
  // be grabbed to move.
  DrawPoints(drawing_.handles, 3, static_cast<float>(HandleOuterPixels(s)), canvas, kHandleOrange);
  DrawPoints(drawing_.handles, 3, static_cast<float>(HandleInnerPixels(s)), canvas, kWhite);
  DrawGuideLines(canvas, s);
}

const std::vector<GLPlayerAvailableSControl>& MaskDoubleLine::GetAvailableControls(int hitCode) {
  static const std::vector<GLPlayerAvailableSControl> none;
  static const auto move = One("Move");
  static const auto rotate = One("Rotate with rotation");
  static const auto right = One("Move Right Side");
  static const auto left = One("Move Left Side");
  switch (hitCode) {
    case 1: return move;
    case 2: return rotate;
    case 3: return right;
    case 5: return left;
    default: return none;
  }
}

// ---- quad ----

bool MaskQuad::ReadShape(const std::shared_ptr<MaskChildEffect>& child, const ValueKey& time, Shape& shape) {
  if (!child) return false;
  auto list = child->GetSettings();
  auto position = Setting<PixPos>(list, 0);
  auto size = Setting<PixSize>(list, 1);
  auto angle = Setting<Angle>(list, 2);
  auto scale = Setting<ValueKey>(list, 3);
  // Four settings in the order position, size, angle, scale. Whether the shape is an ellipse comes
  // from the child itself, so WriteShape has nothing to store for it.
  if (!position || !size || !angle || !scale) return false;
  const PixPos p = position->GetValue(time);
  const PixSize z = size->GetValue(time);
  shape = Shape{p.x, p.y, glm::vec2(z.w, z.h), angle->GetValue(time).angle, scale->GetValue(time).ToFloat(),
                child->IsElliptical()};
  return true;
}

// Size and scale are multiplied: with aspect 1.6, centre (0.8, 0.5), size (0.5, 0.4), scale 1 and
// angle 0 the sides lie at x 0.4 and 1.2 and at y 0.3 and 0.7; scale 2 doubles the half sizes.
// Point order, relied on by the hit, snap and drag tables: 0 rotation handle, 1 centre, 2 left, 3
// right, 4 larger y, 5 smaller y, 6 and 7 the left and right corners at larger y, 8 and 9 those at
// smaller y.
MaskQuad::Points MaskQuad::ComputePoints(const Shape& shape, const glm::vec2& e) {
  const float a = e.y != 0.0f ? e.x / e.y : 0.0f;
  const glm::vec2 c(shape.x * a, shape.y);
  const float hw = shape.size.x * a * shape.scale * 0.5f;
  const float hh = shape.size.y * shape.scale * 0.5f;
  const float left = c.x - hw, right = c.x + hw, yp = c.y + hh, ym = c.y - hh;
  const glm::mat4 m = RotationAboutCenter(glm::vec3(c, 0.0f), shape.angle);
  Points r{};
  r.p[0] = TransformPoint(m, c.x, ym - HandleGap(e));
  r.p[1] = c;
  r.p[2] = TransformPoint(m, left, c.y);
  r.p[3] = TransformPoint(m, right, c.y);
  r.p[4] = TransformPoint(m, c.x, yp);
  r.p[5] = TransformPoint(m, c.x, ym);
  r.p[6] = TransformPoint(m, left, yp);
  r.p[7] = TransformPoint(m, right, yp);
  r.p[8] = TransformPoint(m, left, ym);
  r.p[9] = TransformPoint(m, right, ym);
  return r;
}

namespace {

// Pairs of point index and hit code, in order of precedence: the rotation handle, then edges, then
// corners. On a tiny quad, where the handles lie on top of each other, the earlier entry wins. The
// centre, index 1, has no entry because the test of the inside covers moving.
constexpr int kQuadHandleOrder[9][2] = {{0, 2}, {2, 5}, {3, 3}, {4, 6}, {5, 4}, {6, 7}, {7, 8}, {8, 9}, {9, 10}};

bool InsideRectangle(const MaskQuad::Shape& shape, const glm::vec2& e, const glm::vec2& m) {
  const float a = e.y != 0.0f ? e.x / e.y : 0.0f;
  const glm::vec2 c(shape.x * a, shape.y);
  const float hw = shape.size.x * a * shape.scale * 0.5f;
  const float hh = shape.size.y * shape.scale * 0.5f;
  const glm::vec2 r = RotateAroundCenter(glm::vec3(c, 0.0f), m, 360.0f - shape.angle);
  // Strict comparisons: a quad without width or height contains no point, but its handles can
  // still be hit.
  return c.x - hw < r.x && r.x < c.x + hw && c.y - hh < r.y && r.y < c.y + hh;
}

}  // namespace

int MaskQuad::HitTestChild(const glm::vec2& m, const std::shared_ptr<MaskChildEffect>& child, const glm::vec2& extent,
                           const PairF& canvasSize, const ValueKey& time, float viewScale) {
  Shape shape;
  if (!ReadShape(child, time, shape)) return 0;
  const Points points = ComputePoints(shape, extent);
  for (const auto& [index, code] : kQuadHandleOrder) {
    // The rotation handle of a child is tested with 2.5 times the view scale, the others with the
    // plain one.
    const float scale = index == 0 ? 2.5f * viewScale : viewScale;
    if (IsNearPoint(points.p[index], m, canvasSize, scale)) return code;
  }
  // An elliptical child is tested by its bounding rectangle here; the exact ellipse test is in
  // HitTest.
  return InsideRectangle(shape, extent, m) ? 1 : 0;
}

bool MaskQuad::LoadShape() {
  valid_ = ReadShape(GetCurrentChild(), GetChildTime(), shape_);
  return valid_;
}

void MaskQuad::WriteShape() {
  if (!valid_) return;
  auto child = GetCurrentChild();
  if (!child) return;
  auto list = child->GetSettings();
  auto position = Setting<PixPos>(list, 0);
  auto size = Setting<PixSize>(list, 1);
  auto angle = Setting<Angle>(list, 2);
  auto scale = Setting<ValueKey>(list, 3);
  if (!position || !size || !angle || !scale) return;
  const ValueKey t = GetChildTime();
  position->SetValue(t, PixPos(shape_.x, shape_.y));
  // The size is limited to 0 to 2 on each axis; the scale is stored as it is.
  size->SetValue(t, PixSize(ClampValue(shape_.size.x, 0.0f, 2.0f), ClampValue(shape_.size.y, 0.0f, 2.0f)));
  angle->SetValue(t, Angle(shape_.angle));
  scale->SetValue(t, ValueKey(shape_.scale));
}

void MaskQuad::UpdatePoints() {
  points_ = ComputePoints(shape_, GetExtent());
  drawing_ = points_;
  for (auto& p : drawing_.p) {
    const PairF q = MaskToScreen(p);
    p = glm::vec2(q.x.ToFloat(), q.y.ToFloat());
  }
}

int MaskQuad::HitTest(const glm::vec2& m) {
  if (!LoadShape()) return 0;
  const PairF canvas = GetCanvasSize();
  const float viewScale = GetViewScale();
  // A handle beats the inside, so an edge or corner point lying over the shape resizes it instead
  // of moving it.
  for (const auto& [index, code] : kQuadHandleOrder) {
    if (IsNearPoint(points_.p[index], m, canvas, viewScale)) return code;
  }
  const glm::vec2 e = GetExtent();
  if (!InsideRectangle(shape_, e, m)) return 0;
  if (!shape_.elliptical) return 1;
  // The ellipse test runs in canvas pixels, where its axes are known.
  const glm::vec2 size(canvas.x.ToFloat(), canvas.y.ToFloat());
  // The midpoint of the left and right edge points is the centre in drawing coordinates; times the
  // canvas size it is in pixels.
  const glm::vec2 centre = (drawing_.p[2] + drawing_.p[3]) * 0.5f * size;
  const PairF screen = MaskToScreen(m);
  const glm::vec2 q = glm::vec2(screen.x.ToFloat(), screen.y.ToFloat()) * size - centre;
  const float semiA = shape_.size.x * shape_.scale * e.x / 2.0f;
  const float semiB = shape_.size.y * shape_.scale * e.y / 2.0f;
  // Both are divisors below, so an ellipse without area is never hit inside.
  if (semiA <= 0.0f || semiB <= 0.0f) return 0;
  const float back = -Radians(360.0f - shape_.angle);
  const glm::vec2 turned(q.x * std::cos(back) - q.y * std::sin(back), q.x * std::sin(back) + q.y * std::cos(back));
  // Scaling by the half axes turns the ellipse into a unit circle. With half axes 400 and 200, the
  // offset (200, 100) has length 0.71 and hits; (320, 160) has 1.13 and misses although it lies
  // inside the rectangle. 11 sets the body of an ellipse apart from code 1.
  return glm::length(glm::vec2(turned.x / semiA, turned.y / semiB)) <= 1.0f ? 11 : 0;
}

glm::vec2 MaskQuad::SnapDrag(const glm::vec2& m, bool show) {
  const glm::vec2* S = snapshot_.p;
  const int code = GetPressState().hitCode;
  if (code == 1) {
    std::vector<glm::vec2> outline;
    // All eight edge and corner points take part, moved as the drag would move them, so whichever
    // comes close to a guide can snap.
    for (int i = 2; i <= 9; ++i) outline.push_back(S[i] + Moved(m));
    return SnapOutline(m, outline, show);
  }
  // For each hit code the dragged point, then the fixed one opposite, matching the pairs in
  // ApplyDrag. The first three rows merely fill the places of codes 0 to 2, which the range test
  // keeps out.
  static const int kPairs[11][2] = {{-1, -1}, {-1, -1}, {-1, -1}, {3, 2}, {5, 4}, {2, 3},
                                    {4, 5},   {6, 9},   {7, 8},   {8, 7}, {9, 6}};
  if (code >= 3 && code <= 10) return SnapAlongLine(m, S[kPairs[code][0]], S[kPairs[code][1]], show);
  return m;
}

// Moves one upright side while the opposite one stays. sign tells on which side of the fixed edge
// the dragged one lies along u. At aspect 1.6, scale 2 and angle 0, with the fixed left edge at
// 0.4 and w = 0.8, the centre is 0.8, so x = 0.5 and size.x = 0.8 / 1.6 / 2 = 0.25. A negative w
// flips the quad over the fixed edge.
void MaskQuad::ResizeAcross(const glm::vec2& s, const glm::vec2& fixed, const glm::vec2& dragged, float sign) {
  const float a = Aspect();
  if (a == 0.0f || shape_.scale == 0.0f) return;
  const float r = Radians(360.0f - shape_.angle);
  const glm::vec2 u(std::cos(r), std::sin(r));
  const float w = ClampValue(ProjectedLength(s, fixed, dragged), -2.0f * a, 2.0f * a);
  const glm::vec2 centre = fixed + sign * (w / 2.0f) * u;
  // The stored size leaves the scale out, so the measured width is divided by it; ComputePoints
  // multiplies it back in.
  shape_.size.x = std::fabs(w) / a / shape_.scale;
  shape_.x = centre.x / a;
  shape_.y = centre.y;
}

void MaskQuad::ResizeAlong(const glm::vec2& s, const glm::vec2& fixed, const glm::vec2& dragged, float sign) {
  const float a = Aspect();
  if (a == 0.0f || shape_.scale == 0.0f) return;
  const float r = Radians(360.0f - shape_.angle);
  const float h = ClampValue(ProjectedLength(s, fixed, dragged), -2.0f, 2.0f);
  // At angle 0 this vector is (0, -1), so sign 1 belongs to the edge at smaller y. The height
  // needs no aspect factor, as the mask is 1 high.
  const glm::vec2 centre = fixed + sign * (h / 2.0f) * glm::vec2(std::sin(r), -std::cos(r));
  shape_.size.y = std::fabs(h) / shape_.scale;
  shape_.x = centre.x / a;
  shape_.y = centre.y;
}

void MaskQuad::ResizeCorner(const glm::vec2& s, const glm::vec2& fixed, const glm::vec2& dragged, float base,
                            float sign) {
  const float a = Aspect();
  const float diagonal = PointDistance(snapshot_.p[8], snapshot_.p[7]);
  // A collapsed rectangle has no diagonal direction: the size stays as it is.
  if (a == 0.0f || shape_.scale == 0.0f || diagonal <= 0.0f) return;
  const float side = PointDistance(snapshot_.p[9], snapshot_.p[7]);
  // t is the slope of the diagonal against the width axis. min guards asin, which gives NaN if
  // rounding lifts the ratio above 1. A quad 0.8 wide and 0.6 high has diagonal 1 and t of about
  // 36.87 degrees.
  const float t = Degrees(std::asin(std::min(1.0f, side / diagonal)));
  // Direction from the fixed to the dragged corner in the quad's own axes. Moving along it alone
  // keeps the proportions.
  const float theta = sign * t + base;
  const float p = ProjectedLength(s, fixed, dragged);
  // fmod keeps the sign of its argument, so ten full turns are added first: 36.87 - 90 + 3600
  // comes out as 306.87. phi includes the quad's turn because it places the centre in mask space.
  const float phi = Radians(std::fmod(theta - shape_.angle + 3600.0f, 360.0f));
  const float dx = ClampValue(std::cos(phi) * p, -2.0f * a, 2.0f * a);
  const float dy = ClampValue(std::sin(phi) * p, -2.0f, 2.0f);
  const glm::vec2 centre = fixed + glm::vec2(dx / 2.0f, dy / 2.0f);
  shape_.x = centre.x / a;
  shape_.y = centre.y;
  // The size is measured along the quad's own axes, so its turn is left out here. For p = 0.5 on
  // the 0.8 by 0.6 quad at aspect 1.6 and scale 1, size.x is 0.4 / 1.6 = 0.25 and size.y is 0.3.
  const float psi = Radians(std::fmod(theta + 3600.0f, 360.0f));
  shape_.size.x = std::fabs(ClampValue(std::cos(psi) * p, -2.0f * a, 2.0f * a)) / a / shape_.scale;
  shape_.size.y = std::fabs(ClampValue(std::sin(psi) * p, -2.0f, 2.0f)) / shape_.scale;
}

void MaskQuad::ApplyDrag(const glm::vec2& s) {
  const glm::vec2 d = Moved(s);
  const float a = Aspect();
  const glm::vec2* S = snapshot_.p;
  const glm::vec2 c(shape_.x * a, shape_.y);
  switch (GetPressState().hitCode) {
    case 2: shape_.angle = TurnedAngle(shape_.angle, d, S[0], c, 90.0f); break;
    case 1:
    // The body of an ellipse moves just like that of a rectangle.
    case 11:
      if (a != 0.0f) {
        const glm::vec2 q = S[1] + d;
        shape_.x = q.x / a;
        shape_.y = q.y;
      }
      break;
    // The fixed point comes first, the dragged one second; all are press-time points, so the
    // anchor stays put during the drag.
    case 5: ResizeAcross(s, S[3], S[2], -1.0f); break;
    case 3: ResizeAcross(s, S[2], S[3], 1.0f); break;
    case 6: ResizeAlong(s, S[5], S[4], -1.0f); break;
    case 4: ResizeAlong(s, S[4], S[5], 1.0f); break;
    // base and sign turn the slope t into the direction from the fixed corner: 180 - t, t, 180 + t
    // and 360 - t for codes 7 to 10.
    case 7: ResizeCorner(s, S[9], S[6], 180.0f, -1.0f); break;
    case 8: ResizeCorner(s, S[8], S[7], 0.0f, 1.0f); break;
    case 9: ResizeCorner(s, S[7], S[8], 180.0f, 1.0f); break;
    case 10: ResizeCorner(s, S[6], S[9], 360.0f, -1.0f); break;
    default: break;
  }
  // Dividing by a scale below 1 can exceed the limit: a width of 2 at scale 0.5 gives 4. Clamping
  // shape_ itself, before UpdatePoints, keeps the drawn quad equal to the stored one.
  shape_.size.x = ClampValue(shape_.size.x, 0.0f, 2.0f);
  shape_.size.y = ClampValue(shape_.size.y, 0.0f, 2.0f);
  WriteShape();
  UpdatePoints();
  RequestRender();
}

void MaskQuad::Draw() {
  if (!IsPressed()) ReloadShape();
  if (!valid_) return;
  const float s = GetViewScale();
  const PairF canvas = GetCanvasSize();
  const glm::vec2 size(canvas.x.ToFloat(), canvas.y.ToFloat());
  GLCtrlPainter* painter = GetCtrlPainter();
  painter->Begin(ValueKey(s));
  const glm::vec2 e = GetExtent();
  // Drawn inside the control pass, where the painter's surface exists: before Begin there may
  // be none and the outline would be lost.
  if (shape_.elliptical) {
    if (GLPainter* gl = GetGLPainter()) {
      const glm::vec2 centre = (drawing_.p[2] + drawing_.p[3]) * 0.5f * size;
      const float axisX = shape_.size.x * shape_.scale * e.x;
      const float axisY = shape_.size.y * shape_.scale * e.y;
      // Drawing coordinates grow upwards, the oval's corner is given from the top: at canvas
      // height 1000, centre y 600 and axis 200 the top is 1000 - 700 = 300.
      gl->SkiaDrawRotatedOval(ValueKey(centre.x - axisX / 2.0f), ValueKey(size.y - (centre.y + axisY / 2.0f)),
                              ValueKey(axisX), ValueKey(axisY), ValueKey(Radians(shape_.angle)), kBlack, kWhite);
    }
  }
  const MaskGeometry& g = GetGeometry();
  // One flip mirrors the picture and reverses the sense of turning; two flips together do not.
  // With angle 30 and rotation 10 the frame gets 340 degrees, and 380, the same as 20, with one
  // flip.
  const float k = (g.flipX != g.flipY) ? -1.0f : 1.0f;
  const float frameAngle = Radians(360.0f - (shape_.angle - g.rotation) * k);
  auto pixels = [&size](const glm::vec2& p) { return p * size; };
  // Measured between the converted points, so the frame has the size at which the shape really
  // appears.
  const float w = PointDistance(pixels(drawing_.p[3]), pixels(drawing_.p[2]));
  const float h = PointDistance(pixels(drawing_.p[4]), pixels(drawing_.p[5]));
  // A collapsed quad gets no frame, but the rotation marker below is still drawn.
  if (w > 0.0f && h > 0.0f) {
    const glm::vec2 centre = (pixels(drawing_.p[8]) + pixels(drawing_.p[7])) * 0.5f;
    painter->DrawFrameWithHandles(PairF(centre.x, centre.y), PairF(w, h), ValueKey(frameAngle), RectHandleOptions());
  }
  const glm::vec2 marker = pixels(drawing_.p[0]);
  painter->DrawPointMarker(PairF(marker.x, marker.y), ValueKey(frameAngle));
  painter->End();
  DrawGuideLines(canvas, s);
}

const std::vector<GLPlayerAvailableSControl>& MaskQuad::GetAvailableControls(int hitCode) {
  static const std::vector<GLPlayerAvailableSControl> none;
  static const auto move = One("Move");
  static const auto rotate = One("Rotate with rotation");
  static const auto horizontal = One("Horizontal Resize");
  static const auto vertical = One("Vertical Resize");
  static const auto corner = One("Resize by keep aspect");
  // Opposite edges share one text and the four corners another; code 0 gets the empty list.
  switch (hitCode) {
    case 1: return move;
    case 2: return rotate;
    case 3:
    case 5: return horizontal;
    case 4:
    case 6: return vertical;
    case 7:
    case 8:
    case 9:
    case 10: return corner;
    default: return none;
  }
}
