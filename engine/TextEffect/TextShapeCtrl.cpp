/*
 * Turns mouse events into edits of a shape effect's points and draws the handles for them.
 * UpdateGeometry builds the block's frame, which ViewToLocal and LocalToView use to convert
 * between the preview and the unrotated block, so it has to run before the points are mapped. A
 * press picks a mode with HitTest and starts an edit; each move then goes through AxisLock, Snap,
 * ApplyDrag and WritePoints, and the release ends the edit. UpdateControls derives the local and
 * view positions from points_ and must follow each change to them, because the next drag step
 * builds on those positions.
 */
#include "TextEffect/TextShapeCtrl.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "Base/ColorF.h"
#include "OpenGL/GLController/GLController.h"
#include "OpenGL/GLController/GLCtrlPainter.h"
#include "OpenGL/GLController/RefLine.h"
#include "OpenGL/PlayerColorF.h"
#include "TextEffect/MagneticSnap.h"
#include "TextEffect/TextShapeEffect.h"
#include "plugin_base/EffectSettingBase.h"

namespace {

glm::vec2 Vec(const PairF& p) { return {p.x.ToFloat(), p.y.ToFloat()}; }
PairF Pair(const glm::vec2& v) { return PairF(ValueKey(static_cast<double>(v.x)), ValueKey(static_cast<double>(v.y))); }
// The w of 1 lets the translation part of the matrix act on the point.
glm::vec2 Apply(const glm::mat4& m, const glm::vec2& p) {
  const glm::vec4 r = m * glm::vec4(p, 0.0f, 1.0f);
  return {r.x, r.y};
}

MouseShapeType CursorOf(int mode) {
  if (mode == 0 || mode == 2) return MOUSE_SHAPE_MOVE;
  if (mode == 1) return MOUSE_SHAPE_CENTER_ROTATE;
  return MOUSE_SHAPE_NONE;
}

// The lists are static, so the returned reference stays valid after the call.
const std::vector<GLPlayerAvailableSControl>& HintsOf(int mode) {
  static const std::vector<GLPlayerAvailableSControl> none;
  static const std::vector<GLPlayerAvailableSControl> all{{0, 1, "Move all points"}};
  static const std::vector<GLPlayerAvailableSControl> rotate{{0, 1, "Rotate Text referring center"}};
  static const std::vector<GLPlayerAvailableSControl> point{{0, 1, "Move"},
                                                            {1, 1, "Resize all points referring center"}};
  if (mode == 0) return all;
  if (mode == 1) return rotate;
  if (mode == 2) return point;
  return none;
}

// Hit when p projects strictly between the ends and lies closer than d to the line. The negated
// test also rejects a NaN projection, and a segment of length 0 can never be hit.
bool HitSegment(const glm::vec2& p, const glm::vec2& a, const glm::vec2& b, float d) {
  const float length = glm::length(b - a);
  const float t = ProjectedLength(p, a, b);
  if (!(t > 0 && t < length)) return false;
  // Pythagoras: the squared distance from a less the squared projection leaves the squared
  // distance across the segment. For a (0, 0), b (1, 0) and p (0.5, 0.02) that is 0.2504 - 0.25 =
  // 0.0004, so 0.02. Rounding can push it just below zero, where the square root would give NaN,
  // hence the max.
  const float along = glm::dot(p - a, p - a) - t * t;
  return std::sqrt(std::max(along, 0.0f)) < d;
}

}  // namespace

TextShapeCtrl::TextShapeCtrl() = default;
TextShapeCtrl::~TextShapeCtrl() = default;

std::shared_ptr<TextShapeEffect> TextShapeCtrl::ShapeEffect() {
  return std::dynamic_pointer_cast<TextShapeEffect>(GetEffect());
}

float TextShapeCtrl::HandleRadius(float viewScale) { return static_cast<float>(6.5 * static_cast<double>(viewScale)); }

bool TextShapeCtrl::HitsPoint(glm::vec2 p, glm::vec2 cursor, const ValueKey& width, const ValueKey& height,
                              float viewScale) {
  // The radius is in pixels and the points are in units of the shorter side: on a 1920 by 1080
  // canvas at view scale 1 the limit is 6.5 / 1080, about 0.006. A side of zero hits nothing and
  // never becomes a divisor.
  const double side = std::min(width.Value(), height.Value());
  if (!(side > 0)) return false;
  const double distance = std::hypot(double(p.x) - cursor.x, double(p.y) - cursor.y);
  return distance < HandleRadius(viewScale) / side;
}

TimeKey TextShapeCtrl::CurrentTime() {
  return TimeKey(GetCurrentTime(GetBlock(), REFERENCE_SOURCE_BLOCK_TIME).Value());
}

void TextShapeCtrl::ReadPoints(std::vector<glm::vec2>& out, const TimeKey& time) {
  if (auto effect = ShapeEffect()) effect->PointsAt(out, {1, 1}, time);
}

void TextShapeCtrl::WritePoints(const std::vector<glm::vec2>& points, const TimeKey& time) {
  if (auto effect = ShapeEffect()) effect->SetPointsAt(points, time);
}

void TextShapeCtrl::BeginEdit(const TimeKey&) {
  if (auto effect = ShapeEffect()) effect->beginControlEdit();
}

void TextShapeCtrl::EndEdit(const TimeKey& time) {
  auto effect = ShapeEffect();
  if (!effect) return;
  if (auto command = effect->endControlEdit(true)) {
    PushCommand(command);
  } else {
    // startPoints_ is still the list read at the press, because ResetInteraction, which
    // mouseRelease calls earlier, does not touch it.
    WritePoints(startPoints_, time);
  }
}

bool TextShapeCtrl::IsBlockShown() {
  ShowingBlock shown;
  return FindShowingBlock(shown);
}

void TextShapeCtrl::AttachEffect(std::shared_ptr<Effect> effect) {
  BindEffect(effect);
  ResetInteraction();
  // Has to come before ReloadPoints, whose UpdateControls multiplies the points by the aspect set
  // here.
  UpdateGeometry();
  ReloadPoints();
}

void TextShapeCtrl::ResetInteraction() {
  // AxisLock measures from this origin, so it is carried over the reset. The point lists and
  // control positions are not part of the reset either.
  const glm::vec2 origin = drag_.lockOrigin;
  drag_ = DragState();
  drag_.lockOrigin = origin;
  lockAxis_ = 0;
  angle_ = 0;
  guideLines_.clear();
}

// Rebuilds the frame in units where the view height is 1 and x is stretched by xScale, so that a
// rotation does not shear the block. With a scale factor of (1920, 1080) and an unrotated block of
// size (0.5, 0.5) at the centre, xScale.x and aspect.x are both 1.778 and the rectangle runs from
// (0.444, 0.25) to (1.333, 0.75).
void TextShapeCtrl::UpdateGeometry() {
  PairF centre(0.5, 0.5), size(1.0, 1.0);
  ValueKey rotation(0.0);
  if (!GetTransformerRect(centre, size, rotation)) GetBlockRect(centre, size, rotation);
  const glm::vec2 c = Vec(centre), z = Vec(size), s = Vec(GetScaleFactor());
  // Reverses the sense of the rotation and keeps the result positive for the usual range: 30
  // degrees becomes 690 modulo 360, so 330.
  const float theta = std::fmod(720.0f - rotation.ToFloat(), 360.0f);
  frame_.pixelSize = z * s;
  frame_.scale = s;
  frame_.xScale = {s.x / s.y, 1.0f};
  frame_.aspect = {z.x * s.x / (z.y * s.y), 1.0f};
  frame_.rectMin = (c - z * 0.5f) * frame_.xScale;
  frame_.rectMax = (c + z * 0.5f) * frame_.xScale;
  frame_.rotation = RotateAbout({c.x * s.x / s.y, c.y}, theta);
  frame_.inverseRotation = glm::inverse(frame_.rotation);
}

// Stretches x, undoes the rotation about the block's centre, then maps the rectangle to (0,
// 0)..(aspect, 1). For a centred, unrotated block with aspect 1.778 the view point (0.5, 0.5)
// becomes (0.889, 0.5).
glm::vec2 TextShapeCtrl::ViewToLocal(const PairF& point) {
  const glm::vec2 u(point.x.ToFloat() * frame_.xScale.x, point.y.ToFloat());
  const glm::vec2 r = Apply(frame_.inverseRotation, u);
  return ((r - frame_.rectMin) / (frame_.rectMax - frame_.rectMin)) * frame_.aspect;
}

// Takes the steps of ViewToLocal backwards, then passes the result through MapPoint.
PairF TextShapeCtrl::LocalToView(const glm::vec2& q) {
  const glm::vec2 v = q * (frame_.rectMax - frame_.rectMin) / frame_.aspect + frame_.rectMin;
  const glm::vec2 r = Apply(frame_.rotation, v);
  return MapPoint(Pair({r.x / frame_.xScale.x, r.y}));
}

void TextShapeCtrl::ReloadPoints() {
  ReadPoints(points_, CurrentTime());
  startPoints_ = points_;
  UpdateControls();
  angle_ = 0;
}

// Area centroid by the shoelace sums. For the unit square the cross products are 0, 1, 1, 0, so
// the area is 1, sx is 3 and x is 3 / 6 = 0.5. The sign of the winding cancels out. Points on one
// line have area 0 and give a result that is not finite, which UpdateControls tests for.
glm::vec2 TextShapeCtrl::Centroid(const std::vector<glm::vec2>& points) {
  if (points.empty()) return {-1, -1};
  if (points.size() == 1) return points[0];
  if (points.size() == 2) return (points[0] + points[1]) * 0.5f;
  double sx = 0, sy = 0, area = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const glm::vec2 a = points[i], b = points[(i + 1) % points.size()];
    const float cross = a.x * b.y - b.x * a.y;
    sx += static_cast<double>(a.x + b.x) * cross;
    sy += static_cast<double>(a.y + b.y) * cross;
    area += cross;
  }
  area /= 2;
  return {static_cast<float>(sx / (6 * area)), static_cast<float>(sy / (6 * area))};
}

void TextShapeCtrl::UpdateControls() {
  control_.points.clear();
  glm::vec2 low(1000, 1000), high(0, 0);
  for (const glm::vec2& p : points_) {
    const glm::vec2 local = p * frame_.aspect;
    control_.points.push_back(local);
    low = glm::min(low, local);
    high = glm::max(high, local);
  }
  const glm::vec2 c = Centroid(control_.points);
  // The centroid of a self-crossing outline can fall far from its points, and a flat one has none.
  // In both cases the middle of the bounding box is used instead.
  const bool inside = std::isfinite(c.x) && std::isfinite(c.y) && low.x <= c.x && c.x <= high.x && low.y <= c.y &&
                      c.y <= high.y;
  control_.center = inside ? c : (low + high) * 0.5f;
  // The handle sits a tenth of the block's height from the centre along +y, whatever the shape;
  // ApplyDrag relies on that direction when it works out the angle.
  control_.handle = control_.center + glm::vec2(0, 0.1f);
  viewControl_.center = Vec(LocalToView(control_.center));
  viewControl_.handle = Vec(LocalToView(control_.handle));
  viewControl_.points.clear();
  for (const glm::vec2& p : control_.points) viewControl_.points.push_back(Vec(LocalToView(p)));
}

int TextShapeCtrl::HitEdges(const std::vector<glm::vec2>& pts, const glm::vec2& p, double lineSize, bool closed,
                            const glm::vec2& size, float viewScale) {
  // Half the line width in pixels, but at least 6 at view scale 1, over the shorter side. For a
  // side of 1080, a width of 10 gives 6 / 1080 and a width of 20 gives 10 / 1080.
  const float d = static_cast<float>(std::max(lineSize / 2, 6.0 * viewScale) / std::min(size.x, size.y));
  if (pts.size() < 2) return kNone;
  if (pts.size() == 2) return HitSegment(p, pts[0], pts[1], d) ? kMoveAll : kNone;
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    if (HitSegment(p, pts[i], pts[i + 1], d)) return kMoveAll;
  }
  // The loop stops at the last point, so the edge back to the first is tested only for a closed
  // shape.
  if (closed && HitSegment(p, pts.front(), pts.back(), d)) return kMoveAll;
  return kNone;
}

// Tests the points first, then the centre, the handle and the edges, so a point lying on an edge
// is dragged alone instead of moving the whole shape. A point hit also stores its index in drag_,
// which ApplyDrag and CollectGuides read.
int TextShapeCtrl::HitTest(const glm::vec2& p) {
  auto effect = ShapeEffect();
  if (!effect || control_.points.empty()) return kNone;
  const PairF canvas = GetCanvasSize();
  const glm::vec2 canvasSize = Vec(canvas);
  const float viewScale = GetViewScale().ToFloat();
  const auto hits = [&](const glm::vec2& q) { return HitsPoint(q, p, canvas.x, canvas.y, viewScale); };
  // Backwards, because Draw paints the discs in ascending order and the last one lies on top.
  for (int i = static_cast<int>(control_.points.size()) - 1; i >= 0; --i) {
    if (hits(control_.points[i])) {
      drag_.pointIndex = i;
      return kDragPoint;
    }
  }
  if (hits(control_.center)) return kMoveAll;
  if (hits(control_.handle)) return kRotate;
  double lineSize = 0;
  bool closed = false;
  effect->LineSizeAndClosedAt(lineSize, closed, TimeKey(0.0));
  return HitEdges(control_.points, p, lineSize, closed, canvasSize, viewScale);
}

glm::vec2 TextShapeCtrl::AxisLock(const glm::vec2& p) {
  if (!drag_.lockModifier) {
    // While the modifier is up the origin follows the cursor, so a lock pressed in mid-drag starts
    // from where the cursor was then.
    drag_.lockOrigin = p;
    lockAxis_ = 0;
    return p;
  }
  if (lockAxis_ == 0) {
    const glm::vec2 d = p - drag_.lockOrigin;
    const glm::vec2 canvasSize = Vec(GetCanvasSize());
    // The axis is chosen only after 10 pixels of travel, measured on the shorter canvas side;
    // until then the point moves freely. Once chosen, the axis holds until the modifier is
    // released.
    if (glm::length(d) < 10.0f / std::min(canvasSize.x, canvasSize.y)) return p;
    lockAxis_ = std::fabs(d.x) > std::fabs(d.y) ? 1 : 2;
  }
  return lockAxis_ == 1 ? glm::vec2(p.x, drag_.lockOrigin.y) : glm::vec2(drag_.lockOrigin.x, p.y);
}

// A guide is a pair with -1 in the coordinate it does not fix: (-1, v) is a horizontal line at y =
// v, (v, -1) a vertical one at x = v. BuildGuideLines decodes the same form.
std::vector<glm::vec2> TextShapeCtrl::CollectGuides(bool withPoints) {
  std::vector<RefLine> first, second;
  GetRefLinesByAxis(first, second);
  std::vector<glm::vec2> guides;
  for (const RefLine& line : first) {
    const float v = line.position.ToFloat();
    if (v >= 0 && v <= 1) guides.emplace_back(-1.0f, v);
  }
  for (const RefLine& line : second) {
    const float v = line.position.ToFloat();
    // Positions run from 0 to 1 across the block, while local x runs to the aspect, so 0.5 at
    // aspect 1.778 becomes 0.889.
    if (v >= 0 && v <= 1) guides.emplace_back(v * frame_.aspect.x, -1.0f);
  }
  if (withPoints) {
    for (size_t i = 0; i < control_.points.size(); ++i) {
      // The dragged point gives no guides, or it would snap to its own position.
      if (static_cast<int>(i) == drag_.pointIndex) continue;
      guides.emplace_back(control_.points[i].x, -1.0f);
      guides.emplace_back(-1.0f, control_.points[i].y);
    }
  }
  // With the drag locked along x, guides that fix a y of 0.0002 or more are dropped, since they
  // would pull the point off its locked line. The other axis mirrors this.
  if (lockAxis_ == 1) {
    std::erase_if(guides, [](const glm::vec2& g) { return !(g.y < 0.0002f); });
  } else if (lockAxis_ == 2) {
    std::erase_if(guides, [](const glm::vec2& g) { return !(g.x < 0.0002f); });
  }
  return guides;
}

void TextShapeCtrl::BuildGuideLines(const std::vector<glm::vec2>& guides, const std::vector<int>& hits) {
  for (int index : hits) {
    if (index < 0 || index >= static_cast<int>(guides.size())) continue;
    const glm::vec2 g = guides[index];
    if (g.x < 0) {
      guideLines_.push_back({Vec(LocalToView({0, g.y})), Vec(LocalToView({frame_.aspect.x, g.y}))});
    } else {
      guideLines_.push_back({Vec(LocalToView({g.x, 0})), Vec(LocalToView({g.x, 1}))});
    }
  }
}

glm::vec2 TextShapeCtrl::Snap(const glm::vec2& q, bool makeGuideLines) {
  if (drag_.mode != kMoveAll && drag_.mode != kDragPoint) return q;
  // Cleared before the search, so lines from the previous step vanish when nothing snaps now.
  guideLines_.clear();
  glm::vec2 offset(0, 0);
  std::vector<int> hits;
  std::vector<glm::vec2> guides;
  if (drag_.mode == kMoveAll) {
    guides = CollectGuides(false);
    std::vector<glm::vec2> candidates;
    // Built from the shape at the press plus the whole travel, so an earlier snap does not carry
    // into this step's candidates.
    for (const glm::vec2& p : startControl_.points) candidates.push_back(p + (q - drag_.pressPoint));
    hits = MagneticSnapPoints(guides, candidates, offset, snapThreshold_);
  } else {
    guides = CollectGuides(true);
    hits = MagneticSnapRect(guides, q, offset, snapThreshold_);
  }
  if (hits.empty()) return q;
  if (makeGuideLines) BuildGuideLines(guides, hits);
  return q - offset;
}

void TextShapeCtrl::ApplyDrag(const glm::vec2& q) {
  const glm::vec2 aspect = frame_.aspect;
  if (drag_.mode == kMoveAll) {
    if (q != drag_.lastPoint) {
      const glm::vec2 d = q - drag_.lastPoint;
      points_.clear();
      // Adds only the step since lastPoint, because control_ already holds the earlier ones.
      // Dividing by the aspect returns the points to stored space.
      for (const glm::vec2& p : control_.points) points_.push_back((p + d) / aspect);
    }
  } else if (drag_.mode == kDragPoint) {
    const int i = drag_.pointIndex;
    if (i >= 0 && q != drag_.lastPoint) {
      if (drag_.commandModifier && i < static_cast<int>(startControl_.points.size())) {
        const glm::vec2 c = startControl_.center, a = startControl_.points[i];
        const float distance = glm::length(a - c);
        // A pressed point on the centre gives no scale: the points stay.
        if (distance > 1e-6f) {
          // The cursor is projected onto the line from the centre to the pressed point. A start
          // distance of 0.2 and a projection of 0.3 scale by 1.5. The start points are scaled each
          // time, so the factors do not multiply from step to step.
          const float s = std::fabs(ProjectedLength(q, c, a)) / distance;
          const glm::mat4 m = ScaleAbout(c, s);
          points_.clear();
          for (const glm::vec2& p : startControl_.points) points_.push_back(Apply(m, p) / aspect);
        }
      } else if (i < static_cast<int>(points_.size())) {
        points_[i] = (points_[i] * aspect + (q - drag_.lastPoint)) / aspect;
      }
    }
  } else if (drag_.mode == kRotate) {
    const glm::vec2 d = q - drag_.pressPoint;
    const glm::vec2 c = startControl_.center;
    const glm::vec2 h = startControl_.handle + d;
    // The handle starts at 90 degrees from the centre, so an unmoved one gives 90 - 90 + 360
    // modulo 360, which is 0. Adding 360 keeps a negative difference from staying negative.
    angle_ = std::fmod(AngleOf(h, c) - 90.0f + 360.0f, 360.0f);
    const glm::mat4 m = RotateAbout(c, angle_);
    points_.clear();
    for (const glm::vec2& p : startControl_.points) points_.push_back(Apply(m, p) / aspect);
  } else {
    return;
  }
  // This is the point after locking and snapping, so the next step is measured from where the
  // shape went, not from the raw cursor.
  drag_.lastPoint = q;
}

void TextShapeCtrl::BeginDrag() {
  if (!ShapeEffect()) return;
  const TimeKey t = CurrentTime();
  ReadPoints(points_, t);
  startPoints_ = points_;
  // Scaling, turning and snapping work from this copy, so mousePress runs UpdateControls before it
  // calls here.
  startControl_ = control_;
  BeginEdit(t);
}

bool TextShapeCtrl::mousePress(const PairF& position, MouseButton button, int modifiers, MouseShape& shape) {
  if (button == 2) return false;
  ResetInteraction();
  if (!IsBlockShown() || button != 1 || !IsActive()) {
    SelectBlockAt(position);
    return false;
  }
  Redraw();
  const glm::vec2 p = ViewToLocal(position);
  UpdateGeometry();
  drag_.pressed = true;
  drag_.lockModifier = (modifiers & 4) != 0;
  drag_.commandModifier = (modifiers & 1) != 0;
  drag_.pressPoint = drag_.lastPoint = drag_.lockOrigin = p;
  drag_.mode = HitTest(p);
  const glm::vec2 s = frame_.scale;
  // Five pixels at view scale 1, in units of the shorter scale factor: 5 / 1080 is about 0.0046.
  snapThreshold_ = 5.0f * GetViewScale().ToFloat() / std::min(s.x, s.y);
  if (drag_.mode == kNone) {
    shape = MOUSE_SHAPE_NONE;
    SelectBlockAt(position);
    return false;
  }
  UpdateControls();
  shape = CursorOf(drag_.mode);
  BeginDrag();
  RequestRender();
  return true;
}

bool TextShapeCtrl::mouseMove(const PairF& position, MouseButton button, int modifiers, MouseShape& shape) {
  if (button == 2 || !IsActive()) return false;
  const glm::vec2 p = ViewToLocal(position);
  if (drag_.mode == kNone) {
    const int m = HitTest(p);
    // The hints are sent again only when the part under the cursor changes, not on each movement.
    if (m != popupMode_) {
      popupMode_ = m;
      std::vector<GLPlayerAvailableSControl> hints = HintsOf(m);
      ShowPopupMenu(hints);
    }
    shape = CursorOf(m);
    return false;
  }
  drag_.lockModifier = (modifiers & 4) != 0;
  drag_.commandModifier = (modifiers & 1) != 0;
  shape = CursorOf(drag_.mode);
  // The lock comes first, because Snap reads the chosen axis to filter its guides.
  ApplyDrag(Snap(AxisLock(p), true));
  WritePoints(points_, CurrentTime());
  UpdateControls();
  RequestRender();
  if (auto effect = ShapeEffect()) NotifyTextAttributeChanged(effect.get());
  return true;
}

bool TextShapeCtrl::mouseRelease(const PairF& position, MouseButton button, int, MouseShape& shape) {
  if (button == 2) return false;
  shape = MOUSE_SHAPE_NONE;
  if (!IsActive() || drag_.mode == kNone) {
    ResetInteraction();
    return false;
  }
  const TimeKey t = CurrentTime();
  const glm::vec2 p = ViewToLocal(position);
  // A release away from the last applied point takes one more step, without building guide lines
  // since the drag is over.
  if (p != drag_.lastPoint) {
    ApplyDrag(Snap(AxisLock(p), false));
    WritePoints(points_, t);
    UpdateControls();
  }
  ResetInteraction();
  popupMode_ = kNone;
  std::vector<GLPlayerAvailableSControl> none;
  ShowPopupMenu(none);
  EndEdit(CurrentTime());
  RequestRender();
  return true;
}

// Counts the edges that a ray from the point towards +x crosses; an odd count is inside. For (0.5,
// 0.5) in the unit square only the right edge counts, so the result is true. Fewer than three
// points enclose nothing.
bool TextShapeCtrl::PointInPolygon(const std::vector<glm::vec2>& pts, const glm::vec2& point) {
  if (pts.size() < 3) return false;
  int crossings = 0;
  const float x = point.x, y = point.y;
  for (size_t i = 1; i <= pts.size(); ++i) {
    const glm::vec2 p1 = pts[i - 1], p2 = pts[i % pts.size()];
    // The y range excludes its lower end and includes its upper one, so a corner shared by a
    // rising pair of edges counts once. It also leaves out horizontal edges, which keeps the
    // division below from being by zero.
    if (y > std::min(p1.y, p2.y) && y <= std::max(p1.y, p2.y) && x <= std::max(p1.x, p2.x) && p1.y != p2.y) {
      const float xint = (y - p1.y) * (p2.x - p1.x) / (p2.y - p1.y) + p1.x;
      if (p1.x == p2.x || x <= xint) ++crossings;
    }
  }
  return crossings % 2 == 1;
}

bool TextShapeCtrl::IsBlockHit(std::shared_ptr<Block> block, std::shared_ptr<VideoEffect> effect,
                               const PairF& position) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto shape = std::dynamic_pointer_cast<TextShapeEffect>(effect);
  if (!shape) return false;
  const TimeKey t(GetSettingTime(block, effect, nullptr).Value());
  std::vector<glm::vec2> stored;
  shape->PointsAt(stored, t);
  if (stored.size() < 2) return false;
  // The stored points are fractions of the block's rectangle: mapped into the event's space
  // before they are compared with it.
  UpdateGeometry();
  std::vector<glm::vec2> mapped;
  for (const glm::vec2& p : stored) mapped.push_back(Vec(LocalToView(p * frame_.aspect)));
  const glm::vec2 v = Vec(position);
  // A two-point shape has no inside, so its segment is tested. The width of 10 and view scale of 1
  // give a tolerance of 6 pixels over the shorter scale factor.
  if (mapped.size() == 2) return HitEdges(mapped, v, 10.0, false, frame_.scale, 1.0f) == kMoveAll;
  return PointInPolygon(mapped, v);
}

void TextShapeCtrl::Draw(ValueKey) {
  const PairF factor = GetScaleFactor();
  if (factor.x.Value() < 0.00001 || factor.y.Value() < 0.00001 || !ShapeEffect() || !IsEnabled() ||
      !IsBlockShown())
    return;
  // While a button is held the mouse handlers own the points, so they are not read again from the
  // effect under a running drag.
  if (!drag_.pressed) {
    UpdateGeometry();
    ReadPoints(points_, CurrentTime());
    UpdateControls();
  }
  const glm::vec2 size = Vec(GetCanvasSize());
  const float viewScale = GetViewScale().ToFloat();
  GLCtrlPainter* painter = GetPainter();
  painter->Begin(GetViewScale());
  const auto px = [&](const glm::vec2& v) { return Pair(v * size); };
  for (const Line& line : guideLines_) painter->DrawLine(px(line.a), px(line.b), PlayerColorF(0, 1, 1, 1));
  for (size_t i = 0; i < viewControl_.points.size(); ++i) {
    const ColorF c = PaletteColor(i);
    painter->DrawDisc(px(viewControl_.points[i]), ValueKey(static_cast<double>(HandleRadius(viewScale))),
                      PlayerColorF(c.v0 / 255.0f, c.v1 / 255.0f, c.v2 / 255.0f, 1.0f), PlayerColorF(0.5f, 0.5f, 0.5f, 1));
  }
  glm::vec2 centre = viewControl_.center, handle = viewControl_.handle;
  const bool turning = drag_.pressed && drag_.mode == kRotate;
  // UpdateControls puts the handle along +y whatever the drag's angle, so it would not seem to
  // turn. During a rotation the handle is drawn from the centre at the press, turned by angle_.
  if (turning) {
    centre = Vec(LocalToView(startControl_.center));
    handle = Vec(LocalToView(RotatePoint(startControl_.center, startControl_.center + glm::vec2(0, 0.1f), angle_)));
  }
  painter->DrawLine(px(handle), px(centre), PlayerColorF(1, 1, 1, 1));
  painter->DrawAnchor(px(centre));
  painter->DrawDot(px(handle));
  if (turning) painter->DrawRing(px(centre));
  painter->End();
}
