/*
 * Decides whether a point hits a handle of a turned rectangle and which cursor that handle shows.
 * HitTest works in canvas pixels and turns the point back into the rectangle's axes, while
 * GetMouseShape reduces the direction from centre to handle to an angle and picks a resize cursor
 * from it. Both tell handles apart by the kind number and keep no state.
 */
#include "OpenGL/GLController/RectPoint.h"

#include <cmath>

#include "Base/Math2D.h"
#include "OpenGL/GLPainter/CanvasInfo.h"

// Each corner passes two of the four side tests below and each edge passes one: kind 4 is left and
// top, kind 0 is only left.
bool RectPoint::IsCornerKind(int32_t kind) { return kind >= 4 && kind <= 7; }
bool RectPoint::IsEdgeKind(int32_t kind) { return kind >= 0 && kind <= 3; }
bool RectPoint::IsHorizontalEdgeKind(int32_t kind) { return kind == 2 || kind == 3; }
bool RectPoint::IsVerticalEdgeKind(int32_t kind) { return kind == 0 || kind == 1; }
bool RectPoint::IsLeftKind(int32_t kind) { return kind == 0 || kind == 4 || kind == 6; }
bool RectPoint::IsRightKind(int32_t kind) { return kind == 1 || kind == 5 || kind == 7; }
bool RectPoint::IsTopKind(int32_t kind) { return kind == 2 || kind == 4 || kind == 5; }
bool RectPoint::IsBottomKind(int32_t kind) { return kind == 3 || kind == 6 || kind == 7; }

bool RectPoint::HitTest(CanvasInfo canvas, ValueKey rotation, PairF point, RectHandleOptions options) const {
  if (!canvas.Valid()) return false;
  if ((!options.corners && IsCornerKind(kind)) || (!options.edges && IsEdgeKind(kind)) ||
      (!options.grab && kind == kAnchor) || (!options.move && kind == kCenter) ||
      (!options.rotate && kind == kAnchorRotate) || (!options.centreRotate && kind == kCenterRotate)) {
    return false;
  }
  const PairF handle = position.materialize(canvas.Size());
  // An edge keeps this 8 across its own direction; the other kinds replace both sides.
  PairF box(8.0, 8.0);
  switch (kind) {
    case kEdgePlusY:
    case kEdgeMinusY:
      box.x = options.edgeSize;
      break;
    case kEdgeMinusX:
    case kEdgePlusX:
      box.y = options.edgeSize;
      break;
    case kCornerMinusXPlusY:
    case kCornerMinusXMinusY:
    case kCornerPlusXPlusY:
    case kCornerPlusXMinusY:
      box = PairF(options.cornerSize, options.cornerSize);
      break;
    case kAnchor:
      box = PairF(options.grabSize, options.grabSize);
      break;
    case kCenter:
      box = PairF(options.moveSize, options.moveSize);
      break;
    case kAnchorRotate:
      box = PairF(options.rotateSize, options.rotateSize);
      break;
    case kCenterRotate:
      box = PairF(options.centreRotateSize, options.centreRotateSize);
      break;
    default:
      return false;
  }
  // Into the rectangle's own axes, in canvas pixels (no aspect stretch: pixels are square).
  const PairF d = point.materialize(canvas.Size()) - handle;
  // Turning the offset by the opposite angle lets the box be tested as if the rectangle were
  // upright.
  const double angle = -rotation.Value();
  const double c = std::cos(angle), s = std::sin(angle);
  const PairF local(d.x * c - d.y * s, d.y * c + d.x * s);
  // A corner box of 22 at canvas scale 2 becomes 44 wide, so it is hit less than 22 pixels from
  // the handle on both axes.
  box *= canvas.scale;
  return local.x.Abs() < box.x / 2.0 && local.y.Abs() < box.y / 2.0;
}

MouseShape RectPoint::GetMouseShape(const RectPoint& handle, const CanvasInfo& canvas, const PairF& centre,
                                    bool pressed, const ValueKey& rotation, const PairF& size) {
  auto shape = [](MouseShapeType type) { return MouseShape(type, ValueKey(1.0)); };
  if (!canvas.Valid()) return shape(MOUSE_SHAPE_ARROW);
  switch (handle.kind) {
    case kAnchorRotate:
      return shape(MOUSE_SHAPE_ROTATE);
    case kCenterRotate:
      return shape(MOUSE_SHAPE_CENTER_ROTATE);
    case kAnchor:
      return shape(pressed ? MOUSE_SHAPE_CLOSED_HAND : MOUSE_SHAPE_OPEN_HAND);
    case kCenter:
      return shape(MOUSE_SHAPE_POS_MOVE);
    default:
      break;
  }
  const ValueKey a = canvas.AspectRatio();
  PairF p = handle.position.materialize(a);
  const PairF c = centre.materialize(a);
  // A negative size means a mirrored rectangle, so the handle is reflected through the centre
  // before its direction is measured.
  if (size.x < 0.0) p.x = c.x * 2.0 - p.x;
  if (size.y < 0.0) p.y = c.y * 2.0 - p.y;
  double direction = std::atan2((p.y - c.y).Value(), (p.x - c.x).Value());
  if (direction < 0.0) direction += Math2D::kTwoPi;
  ValueKey angle = Math2D::RadianToDegree(direction + rotation.Value());
  while (angle < 0.0) angle += 360.0;
  while (angle > 360.0) angle -= 360.0;
  // Opposite directions share a cursor, so the angle folds into 0 to 180: with no rotation, a
  // handle at 225 degrees counts as 45 and gets the BDIAG cursor.
  if (angle > 180.0) angle -= 180.0;
  if (angle < 0.0) angle += 180.0;
  if (angle < 10.0 || angle > 170.0) return shape(MOUSE_SHAPE_SIZE_HOR);
  if (angle > 79.9 && angle < 100.0) return shape(MOUSE_SHAPE_SIZE_VER);
  return shape(angle < 90.0 ? MOUSE_SHAPE_SIZE_BDIAG : MOUSE_SHAPE_SIZE_FDIAG);
}
