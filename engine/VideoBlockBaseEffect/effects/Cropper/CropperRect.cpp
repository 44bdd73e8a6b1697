/*
 * Keeps a crop frame as fractions of a canvas, y up, together with a picture rotation, and edits
 * both by pointer drags. SetFromEdges or SetRect loads the state; StartFix records the starting
 * geometry and the sort of drag, Fix works out the new state from that record for a pointer
 * position, and EndFix drops the record. Both loaders do nothing while a drag is open. They leave
 * the frame itself unturned: the rotation is kept apart in imageRotation, which GetDisplayScale,
 * GetRotationMatrix and GetFitSize use. Ratios, angles and distances are worked out with the
 * canvas shape, since equal fractions of x and y are not equal lengths.
 */
#include "VideoBlockBaseEffect/effects/Cropper/CropperRect.h"

#include <algorithm>
#include <cmath>

#include "Base/LineF.h"
#include "Base/LogSink.h"
#include "Base/Math2D.h"
#include "plugin_base/Rect2DInfo.h"

namespace {

// Marks a miss. Its position is a plain (0, 0), which is also a canvas corner, so test the kind
// before using the position.
const RectPoint kNoHandle(RectPoint::kNone, PairF(0.0, 0.0));

// Offset of a side or corner from the centre, in units of the half size.
bool HandleOffset(int32_t kind, double& x, double& y) {
  // The index is the handle kind: 0 and 1 are the +Y and -Y sides, 2 and 3 the -X and +X sides, 4
  // to 7 the corners (-X,+Y), (-X,-Y), (+X,+Y) and (+X,-Y). The lookup tables and side tests below
  // depend on this order.
  static constexpr double kOffsets[8][2] = {{0, 1}, {0, -1}, {-1, 0}, {1, 0}, {-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
  if (kind < 0 || kind > 7) return false;
  x = kOffsets[kind][0];
  y = kOffsets[kind][1];
  return true;
}

// The borders count as inside, so a frame that fills the canvas passes.
bool InsideUnit(const PairF& p) { return p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0; }

constexpr const char* kCropperRectLogSource = "VideoBlockBaseEffect/effects/Cropper/CropperRect";

// Side sets of the crop frame's handles.
bool IsCropLeft(int32_t kind) { return kind == 2 || kind == 4 || kind == 5; }
bool IsCropRight(int32_t kind) { return kind == 3 || kind == 6 || kind == 7; }
bool IsCropTop(int32_t kind) { return kind == 0 || kind == 4 || kind == 6; }
bool IsCropBottom(int32_t kind) { return kind == 1 || kind == 5 || kind == 7; }

// value limited to [low, high]; high wins when the range is empty.
ValueKey Limit(const ValueKey& value, const ValueKey& low, const ValueKey& high) {
  // Unlike std::clamp, this is defined for low > high, which can happen when the opposite inset is
  // out of range.
  ValueKey result = value;
  if (result < low) result = low;
  if (result > high) result = high;
  return result;
}

// Degrees into [0, 360).
double Wrap360(double degrees) {
  // fmod keeps the sign of its argument: -30 stays -30 and becomes 330 in the next step.
  double result = std::fmod(degrees, 360.0);
  if (result < 0.0) result += 360.0;
  return result;
}

// Where two segments cross, both bounds respected.
std::shared_ptr<PairF> SegmentCrossing(const LineF& first, const LineF& second) {
  if (!Math2D::Intersection(second, first, true)) return nullptr;
  return Math2D::Intersection(first, second, true);
}

// Turns insets into centre and size. With left 0.1 and right 0.3 the frame runs from 0.1 to 0.7,
// so the centre is 0.4 and the width 0.6. Insets that cross collapse onto the left or bottom side
// instead of giving a negative size: left 0.6 and right 0.6 give width 0 at x = 0.6.
void CenterFromEdges(const ValueKey& left, const ValueKey& right, const ValueKey& top, const ValueKey& bottom,
                     PairF& center, PairF& size) {
  const ValueKey x0 = left;
  ValueKey x1 = 1.0 - right;
  if (x1 < x0) x1 = x0;
  const ValueKey y0 = bottom;
  ValueKey y1 = 1.0 - top;
  if (y1 < y0) y1 = y0;
  center = PairF((x0 + x1) / 2.0, (y0 + y1) / 2.0);
  size = PairF(x1 - x0, y1 - y0);
}

}  // namespace

// Mode 2 means that there is no centre rotation handle; see CalcHandle.
CropperRect::CropperRect() : anchorEnabled(false), rotateHandleMode(2) {}

CropperRect::CropperRect(bool anchorEnabled, int32_t rotateHandleMode)
    : anchorEnabled(anchorEnabled), rotateHandleMode(rotateHandleMode) {}

CropperRect::CropperRect(bool anchorEnabled, int32_t rotateHandleMode, PositionConverter converter)
    : anchorEnabled(anchorEnabled), rotateHandleMode(rotateHandleMode), positionConverter(converter) {}

CropperRect::CropperRect(bool anchorEnabled, int32_t rotateHandleMode, PositionConverterFunction converter)
    : anchorEnabled(anchorEnabled), rotateHandleMode(rotateHandleMode), positionConverterFunction(std::move(converter)) {}

void CropperRect::SetCenterRect(const PairF& center, const PairF& newSize, const ValueKey& rotation,
                                const CanvasInfo& newCanvas) {
  // With a zero offset the centre falls on the anchor itself. The drag methods depend on this when
  // they store a new centre in anchor.
  SetGeometry(center, 0.0, PairF(0.0, 0.0), rotation, newSize, newCanvas);
}

void CropperRect::SetGeometry(const PairF& newAnchor, const ValueKey& newAnchorRotate, const PairF& newCenterOffset,
                              const ValueKey& newCenterRotate, const PairF& newSize, const CanvasInfo& newCanvas) {
  anchor = newAnchor;
  anchorRotate = newAnchorRotate;
  centerOffset = newCenterOffset;
  centerRotate = newCenterRotate;
  size = newSize;
  canvas = newCanvas;
}

void CropperRect::SetFromRect2DInfo(const Rect2DInfo& info, const CanvasInfo& newCanvas) {
  SetGeometry(info.anchor, info.anchorRotate, info.centerOffset, info.centerRotate, info.size, newCanvas);
}

// The canvas size goes into the rotation so that the turn is a true one on screen and not skewed
// by a canvas that isn't square. CalcOffset is the inverse.
PairF CropperRect::CalcCenter(const PairF& anchorPoint, const ValueKey& angle, const PairF& offset) const {
  return Math2D::RotatePoint(anchorPoint, anchorPoint + offset, Math2D::DegreeToRadian(angle), canvas.Size());
}

PairF CropperRect::CalcOffset(const PairF& anchorPoint, const ValueKey& angle, const PairF& point) const {
  return Math2D::RotatePoint(anchorPoint, point, -Math2D::DegreeToRadian(angle), canvas.Size()) - anchorPoint;
}

PairF CropperRect::ConvertPosition(const PairF& position) const {
  // The plain function pointer wins over the function object when both are set; with neither,
  // positions pass through unchanged.
  if (positionConverter != nullptr) return positionConverter(position);
  if (positionConverterFunction) return positionConverterFunction(position);
  return position;
}

// Works from the geometry passed in, not from the members, so that FixMove can ask for the corners
// of the starting frame. Only the canvas and the handle settings come from the object. The
// rotation is in radians, while the members hold degrees.
RectPoint CropperRect::CalcHandle(int32_t kind, const PairF& anchorPoint, const PairF& center, const PairF& rectSize,
                                  const ValueKey& rotation) const {
  if (!canvas.Valid()) return kNoHandle;
  const ValueKey a = canvas.AspectRatio();
  double ox = 0.0, oy = 0.0;
  if (HandleOffset(kind, ox, oy)) {
    const PairF point = center + PairF(rectSize.x / 2.0 * ox, rectSize.y / 2.0 * oy);
    return RectPoint(kind, Math2D::RotatePoint(center, point, rotation, a));
  }
  switch (kind) {
    case RectPoint::kAnchor:
      return anchorEnabled ? RectPoint(kind, anchorPoint) : kNoHandle;
    case RectPoint::kCenter:
      return RectPoint(kind, center);
    case RectPoint::kAnchorRotate: {
      if (!anchorEnabled) return kNoHandle;
      const ValueKey direction = Math2D::AspectAngle(anchorPoint, center, a);
      // PointOnCircle needs one scale for both axes, so the anchor is converted with the aspect
      // ratio first and the result converted back.
      PairF p = Math2D::PointOnCircle(anchorPoint.materialize(a), direction, canvas.LengthNormalized(50.0));
      return RectPoint(kind, p.normalize(a));
    }
    case RectPoint::kCenterRotate: {
      if (rotateHandleMode == 2) return kNoHandle;
      // Outwards from the middle of the side at -h/2, a fixed distance on screen.
      const ValueKey length = canvas.LengthNormalized(40.0) * (rectSize.y >= 0.0 ? 1.0 : -1.0);
      PairF p = Math2D::RotatePoint(center, center - PairF(0.0, rectSize.y / 2.0), rotation, a);
      // The point is turned back so that the offset can be applied along the frame's own y axis,
      // then turned forward again.
      PairF q = Math2D::RotatePoint(center, p, -rotation, a);
      q.y -= length;
      p = Math2D::RotatePoint(center, q, rotation, a);
      // In mode 1 a handle that would land outside the unit square is mirrored to the inner side
      // of the same edge: moved out by length, then back by twice that.
      if (HasPositionConverter() && rotateHandleMode == 1 && !InsideUnit(ConvertPosition(p))) {
        q.y += length * 2.0;
        p = Math2D::RotatePoint(center, q, rotation, a);
      }
      return RectPoint(kind, p);
    }
    default:
      return kNoHandle;
  }
}

RectPoint CropperRect::GetHandle(int32_t kind) const {
  return CalcHandle(kind, anchor, GetCenter(), size, Math2D::DegreeToRadian(centerRotate));
}

// Gives the handle opposite the given one, which is the point that stays put while that handle is
// dragged.
RectPoint CropperRect::GetHandlePoint(int32_t kind) const {
  static constexpr int32_t kOpposite[8] = {1, 0, 3, 2, 7, 6, 5, 4};
  if (kind < 0 || kind > 7) return kNoHandle;
  return GetHandle(kOpposite[kind]);
}

// A side has no single fixed corner, so one end of the opposite side stands in: for the +Y side
// (0) it is corner 5, and GetResizeMovingCorner gives the diagonal partner 6. For a corner, the
// two are the opposite corner and the corner itself.
RectPoint CropperRect::GetResizeFixedCorner(int32_t kind) const {
  static constexpr int32_t kFixed[8] = {5, 6, 6, 5, 7, 6, 5, 4};
  if (kind < 0 || kind > 7) return kNoHandle;
  return GetHandle(kFixed[kind]);
}

RectPoint CropperRect::GetResizeMovingCorner(int32_t kind) const {
  static constexpr int32_t kMoving[8] = {6, 5, 5, 6, 4, 5, 6, 7};
  if (kind < 0 || kind > 7) return kNoHandle;
  return GetHandle(kMoving[kind]);
}

// The order matters because hit tests take the first match. Corners come before sides, and the
// flags choose which side of each axis is tried first where the boxes overlap.
std::vector<RectPoint> CropperRect::GetHandles(bool plusXFirst, bool plusYFirst) const {
  std::vector<int32_t> kinds;
  if (handleOptions.corners) {
    // By side of x first, then by side of y within it.
    const int32_t plusX[2] = {plusYFirst ? 6 : 7, plusYFirst ? 7 : 6};
    const int32_t minusX[2] = {plusYFirst ? 4 : 5, plusYFirst ? 5 : 4};
    const int32_t* first = plusXFirst ? plusX : minusX;
    const int32_t* second = plusXFirst ? minusX : plusX;
    kinds.insert(kinds.end(), {first[0], first[1], second[0], second[1]});
  }
  if (handleOptions.edges) {
    kinds.insert(kinds.end(), {plusXFirst ? 3 : 2, plusXFirst ? 2 : 3, plusYFirst ? 0 : 1, plusYFirst ? 1 : 0});
  }
  std::vector<RectPoint> handles;
  handles.reserve(kinds.size());
  for (int32_t kind : kinds) handles.push_back(GetHandle(kind));
  return handles;
}

bool CropperRect::Contains(const PairF& point) const {
  if (!canvas.Valid()) return false;
  const PairF center = GetCenter();
  // Turning the point back by the frame's rotation leaves a plain comparison against an upright
  // rectangle. The comparisons are strict, so a point on the border is outside, and a frame of
  // zero width or height contains nothing.
  const PairF p = Math2D::RotatePoint(center, point, -Math2D::DegreeToRadian(centerRotate), canvas.AspectRatio());
  const PairF half = size.abs() / 2.0;
  return center.x - half.x < p.x && p.x < center.x + half.x && center.y - half.y < p.y && p.y < center.y + half.y;
}

RectPoint CropperRect::HitTestHandles(const PairF& point, bool includeAnchor) const {
  if (!canvas.Valid()) return kNoHandle;
  const ValueKey rotation = Math2D::DegreeToRadian(centerRotate);
  auto hits = [&](const RectPoint& handle) { return handle.HitTest(canvas, rotation, point, handleOptions); };
  for (const RectPoint& handle : GetHandles(true, true)) {
    if (hits(handle)) return handle;
  }
  if (anchorEnabled) {
    if (includeAnchor) {
      const RectPoint handle = GetHandle(RectPoint::kAnchor);
      if (hits(handle)) return handle;
    }
    // With a zero offset the centre lies on the anchor, so there is no direction in which to place
    // this handle.
    if (centerOffset != PairF(0.0, 0.0)) {
      const RectPoint handle = GetHandle(RectPoint::kAnchorRotate);
      if (hits(handle)) return handle;
    }
  }
  if (rotateHandleMode != 2) {
    const RectPoint handle = GetHandle(RectPoint::kCenterRotate);
    if (hits(handle)) return handle;
  }
  return kNoHandle;
}

GLMatrix CropperRect::GetMatrix(bool inverse) const {
  return CalcBlockMVP(canvas, GetCenter(), size, Math2D::DegreeToRadian(centerRotate), inverse);
}

glm::mat4 CropperRect::GetMVP(bool inverse) const {
  const GLMatrix matrices = GetMatrix(inverse);
  // An invalid matrix is replaced by the identity, so a caller of GetMVP cannot tell the two
  // apart; GetMatrix keeps the flag.
  return matrices.valid ? matrices.matrix() : glm::mat4(1.0f);
}

// Shrinks the frame about its centre, keeping its proportions, until the turned corners are inside
// the canvas. It never enlarges, as factor starts at 1. On a 100 x 100 canvas with the centre in
// the middle and size 1.5, a corner lies 75 pixels out and the border 50, so the factor is 50 / 75
// and the size becomes 1.0.
void CropperRect::FitSize() {
  if (!canvas.Valid()) return;
  const PairF pixels = canvas.Size();
  const PairF center = GetCenter().materialize(pixels);
  double factor = 1.0;
  for (int32_t kind = RectPoint::kCornerMinusXPlusY; kind <= RectPoint::kCornerPlusXMinusY; ++kind) {
    const PairF corner = GetHandle(kind).position.materialize(pixels);
    const PairF d = corner - center;
    // Where the segment centre -> corner meets each border line, as a share of its length.
    const std::pair<double, double> borders[] = {{d.x.Value(), -center.x.Value()},
                                                 {d.y.Value(), pixels.y.Value() - center.y.Value()},
                                                 {d.x.Value(), pixels.x.Value() - center.x.Value()},
                                                 {d.y.Value(), -center.y.Value()}};
    for (const auto& [along, toBorder] : borders) {
      // A corner straight above or beside the centre never reaches this border, and the division
      // would be by zero.
      if (ValueKey(along) == 0.0) continue;
      const double t = toBorder / along;
      // A negative share means that the border lies behind the centre, seen from this corner. A
      // centre exactly on a border gives 0 and collapses the size.
      if (t >= 0.0 && t < factor) factor = t;
    }
  }
  size *= factor;
}

void CropperRect::ResizeInCanvas(const Rect2DInfo& info, int32_t kind, const PairF& point) {
  // Starts again from the geometry in info on each call, so repeated calls during a drag don't add
  // up.
  SetFromRect2DInfo(info, canvas);
  if (!canvas.Valid() || (!RectPoint::IsEdgeKind(kind) && !RectPoint::IsCornerKind(kind))) return;
  const ValueKey a = canvas.AspectRatio();
  const ValueKey rotation = Math2D::DegreeToRadian(centerRotate);
  const PairF center = GetCenter();
  auto unturn = [&](const PairF& p) { return Math2D::RotatePoint(center, p, -rotation, a); };
  auto turn = [&](const PairF& p) { return Math2D::RotatePoint(center, p, rotation, a); };

  const PairF target(std::clamp(point.x.Value(), 0.0, 1.0), std::clamp(point.y.Value(), 0.0, 1.0));
  const PairF fixedTurned = GetResizeFixedCorner(kind).position;
  const PairF fixed = unturn(fixedTurned);
  const PairF moving = unturn(GetResizeMovingCorner(kind).position);
  const PairF wanted = unturn(target);
  PairF moved = wanted;
  // A side handle moves along one axis of the frame only; the other coordinate stays that of the
  // moving corner.
  if (RectPoint::IsVerticalEdgeKind(kind)) moved.x = moving.x;
  if (RectPoint::IsHorizontalEdgeKind(kind)) moved.y = moving.y;

  // Every corner of the rectangle spanned by fixed and moved must stay inside the canvas. With
  // the fixed corner inside, shrink the drag towards it until they do.
  auto fits = [&](const PairF& corner) {
    const PairF others[] = {corner, PairF(fixed.x, corner.y), PairF(corner.x, fixed.y)};
    for (const PairF& p : others) {
      if (!InsideUnit(turn(p))) return false;
    }
    return true;
  };
  // The canvas is convex, so if a share of the drag fits, any smaller share does too, and
  // bisection finds the largest. low holds a share that fits and high one that doesn't; 40
  // halvings narrow the gap to about 1e-12. A fixed corner outside the canvas gives no fitting
  // start, so then the drag is left as it is.
  if (InsideUnit(fixedTurned) && !fits(moved)) {
    double low = 0.0, high = 1.0;
    for (int i = 0; i < 40; ++i) {
      const double middle = (low + high) / 2.0;
      (fits(fixed + (moved - fixed) * middle) ? low : high) = middle;
    }
    moved = fixed + (moved - fixed) * low;
  }
  // The absolute value lets the moving corner cross the fixed one without giving a negative size.
  size = (moved - fixed).abs();
  anchor = (fixedTurned + turn(moved)) / 2.0;
}

void CropperRect::SetFromEdges(const ValueKey& left, const ValueKey& right, const ValueKey& top, const ValueKey& bottom,
                               const ValueKey& newRatio, const ValueKey& rotation, const CanvasInfo& newCanvas) {
  // During a drag the frame belongs to the drag; a reload from the settings would overwrite what
  // the last Fix worked out.
  if (IsFixing()) return;
  PairF center, newSize;
  CenterFromEdges(left, right, top, bottom, center, newSize);
  SetCenterRect(center, newSize, 0.0, newCanvas);
  ratio = newRatio;
  // The picture turns the opposite way to the rotation passed in, and anything that writes
  // imageRotation back must negate it again.
  imageRotation = -rotation;
}

// Unlike SetFromEdges, this takes the size as given and doesn't correct crossed sides.
void CropperRect::SetRect(const PairF& center, const PairF& newSize, const ValueKey& newRatio,
                          const ValueKey& rotation, const CanvasInfo& newCanvas) {
  if (IsFixing()) return;
  SetCenterRect(center, newSize, 0.0, newCanvas);
  ratio = newRatio;
  imageRotation = -rotation;
}

CropperRect::Edges CropperRect::GetEdges(const PairF& center, const PairF& rectSize) {
  Edges edges;
  edges.left = center.x - rectSize.x / 2.0;
  edges.right = 1.0 - (center.x + rectSize.x / 2.0);
  edges.top = 1.0 - (center.y + rectSize.y / 2.0);
  edges.bottom = center.y - rectSize.y / 2.0;
  return edges;
}

void CropperRect::SetBlockInfo(const TimeKey& loadTime, const PairF& newBlockSize, const ValueKey& newBlockRotation) {
  time = loadTime;
  blockSize = newBlockSize;
  blockRotation = newBlockRotation;
}

// Inside the frame and outside it both give no handle; only shape tells them apart. Outside, with
// centreRotate off, shape isn't written, so the caller must set it beforehand.
RectPoint CropperRect::HitTest(const PairF& point, MouseShape& shape, bool flag) const {
  const PairF center = GetCenter();
  const double a = Wrap360(centerRotate.Value());
  // Overlapping boxes of a small frame go to the handle facing the canvas centre.
  bool plusXFirst, plusYFirst;
  const double cx = center.x.Value(), cy = center.y.Value();
  // The rotation is sorted into four quarter turns, because the handles' own axes turn with the
  // frame. Near 90 degrees the +X side points up, so it goes first when the centre is in the lower
  // half of the canvas.
  if (a > 315.0 || a <= 45.0) {
    plusXFirst = cx < 0.5;
    plusYFirst = cy < 0.5;
  } else if (a <= 135.0) {
    plusXFirst = cy < 0.5;
    plusYFirst = cx > 0.5;
  } else if (a <= 225.0) {
    plusXFirst = cx > 0.5;
    plusYFirst = cy > 0.5;
  } else {
    plusXFirst = cy > 0.5;
    plusYFirst = cx < 0.5;
  }
  const ValueKey rotation = Math2D::DegreeToRadian(centerRotate);
  for (const RectPoint& handle : GetHandles(plusXFirst, plusYFirst)) {
    if (handle.HitTest(canvas, rotation, point, handleOptions)) {
      shape = RectPoint::GetMouseShape(handle, canvas, center, flag, blockRotation, blockSize);
      return handle;
    }
  }
  if (Contains(point)) {
    shape = MouseShape(MOUSE_SHAPE_POS_MOVE, 1.0);
  } else if (handleOptions.centreRotate) {
    shape = MouseShape(MOUSE_SHAPE_CENTER_ROTATE, 1.0);
  }
  return kNoHandle;
}

// Chooses the drag by what the record holds: a handle means resizing, a start angle means
// rotation, and neither means moving the frame. A call during an open drag logs a warning and
// replaces the record.
bool CropperRect::StartFix(const PairF& point, int32_t flags, MouseShape& shape) {
  if (IsFixing()) LogPrint(LOG_WARN, kCropperRectLogSource, __LINE__, "Repeated calls for CropperRect::StartFix.");
  const PairF center = GetCenter();
  const RectPoint hit = HitTest(point, shape, flags != 0);
  auto info = std::make_shared<StartedInfo>();
  info->rect = Rect2DInfo(*this);
  info->startImageRotation = imageRotation;
  info->startPoint = point;
  info->flags = flags;
  info->startShape = shape;
  info->startCentre = center;
  info->startSize = size;
  started = info;
  if (hit.kind != RectPoint::kNone) {
    info->handle = std::make_shared<RectPoint>(hit);
    // Stored once, so the opposite side stays exactly where it was while Fix rewrites the frame.
    info->fixedPoint = GetHandlePoint(hit.kind).position;
    return true;
  }
  if (Contains(point)) return true;
  double angle = Math2D::RadianToDegree(Math2D::AspectAngle(center, point, canvas.Size())).Value();
  if (angle < 0.0) angle += 360.0;
  // The pointer's angle around the centre at the start. FixRotation uses only the difference from
  // it, so the picture doesn't jump to the pointer.
  info->startAngle = std::make_shared<ValueKey>(angle);
  info->startRotation = Wrap360(imageRotation.Value());
  return true;
}

bool CropperRect::Fix(const PairF& point, int32_t, MouseShape& shape) {
  if (!IsFixing()) return false;
  // A drag method may not end the drag, but keep the record alive whatever it does.
  const std::shared_ptr<StartedInfo> info = started;
  // Compares with the starting point, not the previous one, so a drag that comes back to where it
  // began counts as unchanged.
  info->changed = point != info->startPoint;
  if (info->handle) {
    if (ratio > 0.0) {
      FixHandleWithRatio(point);
    } else {
      FixHandleFree(point);
    }
  } else if (info->startAngle) {
    FixRotation(point);
  } else {
    FixMove(point);
  }
  shape = info->startShape;
  return true;
}

bool CropperRect::EndFix(const PairF& point, MouseShape& shape, std::shared_ptr<Rect2DInfo>& startRect) {
  if (!IsFixing()) return false;
  // The shape is looked up again because the frame may have moved from under the pointer.
  HitTest(point, shape, false);
  startRect = std::make_shared<Rect2DInfo>(started->rect);
  const bool changed = started->changed;
  started.reset();
  return changed;
}

// In pixels, from 1 to 5 by the longer side of the canvas: 1920 x 1080 gives 1920 / 1000 + 1 = 2.
int32_t CropperRect::DeadZone() const {
  return std::max(0, std::min(5, std::max(canvas.width, canvas.height) / 1000 + 1));
}

// Works in pixels, since the ratio is one of pixel lengths. A drag that ends on the fixed point
// leaves a frame of size zero there.
void CropperRect::FixHandleWithRatio(const PairF& point) {
  const int32_t kind = started->handle->kind;
  const ValueKey w = canvas.width;
  const ValueKey h = canvas.height;
  const PairF pixels = canvas.Size();
  PairF p = PairF(Limit(point.x, 0.0, 1.0), Limit(point.y, 0.0, 1.0)).materialize(pixels);
  const PairF f = started->fixedPoint.materialize(pixels);
  // A pointer that passes the fixed side is held on it, so the frame can't flip. For a corner this
  // also keeps the projection below from landing behind the fixed corner.
  if (IsCropRight(kind) ? p.x < f.x : p.x > f.x) p.x = f.x;
  if (IsCropTop(kind) ? p.y < f.y : p.y > f.y) p.y = f.y;

  PairF c = f;
  PairF s(0.0, 0.0);
  if (RectPoint::IsHorizontalEdgeKind(kind)) {
    ValueKey width = (p.x - f.x).Abs();
    if (width != 0.0) {
      ValueKey height = width / ratio;
      // The other dimension limits this one. With ratio 2 on a canvas 800 high, a width of 1800
      // would need a height of 900, so the frame becomes 1600 x 800.
      if (height > h) {
        height = h;
        width = h * ratio;
      }
      c.x = kind == RectPoint::kEdgePlusX ? f.x + width / 2.0 : f.x - width / 2.0;
      // The frame grows evenly to both sides of the fixed side's middle; near a border it slides
      // back onto the canvas and keeps its size.
      if (c.y + height / 2.0 > h) {
        c.y = h - height / 2.0;
      } else if (c.y - height / 2.0 < 0.0) {
        c.y = height / 2.0;
      }
      s = PairF(width, height);
    }
  } else if (RectPoint::IsVerticalEdgeKind(kind)) {
    ValueKey height = (p.y - f.y).Abs();
    if (height != 0.0) {
      ValueKey width = height * ratio;
      if (width > w) {
        width = w;
        height = w / ratio;
      }
      c.y = kind == RectPoint::kEdgePlusY ? f.y + height / 2.0 : f.y - height / 2.0;
      if (c.x + width / 2.0 > w) {
        c.x = w - width / 2.0;
      } else if (c.x - width / 2.0 < 0.0) {
        c.x = width / 2.0;
      }
      s = PairF(width, height);
    }
  } else if (RectPoint::IsCornerKind(kind)) {
    // The corner may only move on the line through the fixed corner with the slope of the ratio.
    // With the fixed corner at (0, 0), ratio 2 and the pointer at (300, 100), the foot is (280,
    // 140), a frame of 280 x 140.
    const PairF direction(IsCropRight(kind) ? ratio : -ratio, IsCropTop(kind) ? 1.0 : -1.0);
    const LineF diagonal(f, Math2D::AspectAngle(PairF(0.0, 0.0), direction, PairF(1.0, 1.0)));
    if (std::shared_ptr<PairF> foot = Math2D::PerpendicularFoot(diagonal, p)) p = *foot;
    // Back onto the canvas along the diagonal.
    std::shared_ptr<ValueKey> at;
    // A crossing counts only where it lies on the canvas border itself; otherwise the line leaves
    // through another border, and that border's test catches it.
    if (p.y > h && (at = diagonal.XAt(h)) && *at >= 0.0 && *at <= w) p = PairF(*at, h);
    if (p.y < 0.0 && (at = diagonal.XAt(0.0)) && *at >= 0.0 && *at <= w) p = PairF(*at, 0.0);
    if (p.x > w && (at = diagonal.YAt(w)) && *at >= 0.0 && *at <= h) p = PairF(w, *at);
    if (p.x < 0.0 && (at = diagonal.YAt(0.0)) && *at >= 0.0 && *at <= h) p = PairF(0.0, *at);
    if (p != f) {
      c = (f + p) / 2.0;
      s = (p - f).abs();
    }
  }
  anchor = c.normalize(pixels);
  size = s.normalize(pixels);
}

void CropperRect::FixHandleFree(const PairF& point) {
  const int32_t kind = started->handle->kind;
  const PairF pixels = canvas.Size();
  const ValueKey t = DeadZone();
  PairF p = point;
  const PairF grabbed = started->handle->position;
  const PairF moved = (p - grabbed).materialize(pixels).abs();
  // A pointer still close to the handle's own position counts as no movement, so a click doesn't
  // shift the frame by a pixel or two.
  if (moved.x <= t && moved.y <= t) p = grabbed;

  // The insets come from the starting frame, so the sides that aren't dragged keep their values
  // through the whole drag.
  Edges e = GetEdges(started->startCentre, started->startSize);
  if (IsCropLeft(kind)) {
    // The dragged side stops at the opposite one: with right at 0.3, left can't go past 0.7. MaxOf
    // keeps the upper limit from falling below 0.
    e.left = Limit(p.x, 0.0, ValueKey::MaxOf(0.0, 1.0 - e.right));
  } else if (IsCropRight(kind)) {
    e.right = 1.0 - Limit(p.x, e.left, 1.0);
  }
  if (IsCropTop(kind)) {
    e.top = 1.0 - Limit(p.y, e.bottom, 1.0);
  } else if (IsCropBottom(kind)) {
    e.bottom = Limit(p.y, 0.0, ValueKey::MaxOf(0.0, 1.0 - e.top));
  }
  CenterFromEdges(e.left, e.right, e.top, e.bottom, anchor, size);
}

void CropperRect::FixRotation(const PairF& point) {
  double a = Math2D::RadianToDegree(Math2D::AspectAngle(started->startCentre, point, canvas.Size())).Value();
  if (a < 0.0) a += 360.0;
  // Both terms are in [0, 360) and the pointer's change is less than a full turn, so one
  // correction each way is enough. Starting at 80 with the pointer going from 10 to 18 gives 88,
  // which snaps to 90.
  double r = started->startRotation.Value() + (a - started->startAngle->Value());
  if (r < 0.0) r += 360.0;
  if (r >= 360.0) r -= 360.0;
  if (r > 357.0 || r < 3.0) {
    r = 0.0;
  } else if (r > 87.0 && r < 93.0) {
    r = 90.0;
  } else if (r > 177.0 && r < 183.0) {
    r = 180.0;
  } else if (r > 267.0 && r < 273.0) {
    r = 270.0;
  }
  // Turn the short way from the current angle, so the stored angle never jumps by 360.
  double delta = r - Wrap360(imageRotation.Value());
  if (delta <= -180.0) {
    delta += 360.0;
  } else if (delta > 180.0) {
    delta -= 360.0;
  }
  imageRotation = imageRotation + delta;
}

void CropperRect::FixMove(const PairF& point) {
  const StartedInfo& info = *started;
  const PairF low = CalcHandle(RectPoint::kCornerMinusXMinusY, info.rect.anchor, info.startCentre, info.startSize, 0.0)
                        .position;
  const PairF high =
      CalcHandle(RectPoint::kCornerPlusXPlusY, info.rect.anchor, info.startCentre, info.startSize, 0.0).position;
  PairF d = point - info.startPoint;
  // Limits the movement so that the starting frame stays on the canvas. A frame from 0.2 to 0.7
  // dragged by 0.5 moves by 0.3 only.
  if (d.x + high.x > 1.0) d.x = 1.0 - high.x;
  if (d.x + low.x < 0.0) d.x = -low.x;
  if (d.y + high.y > 1.0) d.y = 1.0 - high.y;
  if (d.y + low.y < 0.0) d.y = -low.y;
  const ValueKey t = DeadZone();
  const PairF moved = d.materialize(canvas.Size()).abs();
  // Tested after limiting, so a long drag against a border that leaves almost no movement also
  // counts as none.
  if (moved.x <= t && moved.y <= t) d = PairF(0.0, 0.0);
  anchor = info.startCentre + d;
}

// Gives the scale at which the turned picture still covers the whole canvas, so that no empty
// corners show; it isn't below 1 for a canvas of positive size.
PairF CropperRect::GetDisplayScale() const {
  const double w = canvas.width;
  const double h = canvas.height;
  const int degrees = imageRotation.ToInt();
  if (imageRotation == ValueKey(degrees) && degrees % 90 == 0) {
    const bool swap = degrees % 180 != 0;
    double sx = swap ? h : w;
    double sy = swap ? w : h;
    // The larger of the two scales wins. For 1920 x 1080 at 90 degrees the turned picture is 1080
    // x 1920 and grows to 1920 x 3413; swapped back and divided by the canvas, both factors are
    // about 1.78.
    if (sx / sy >= w / h) {
      sx = sx * h / sy;
      sy = h;
    } else {
      sy = sy * w / sx;
      sx = w;
    }
    if (swap) std::swap(sx, sy);
    return PairF(sx / w, sy / h);
  }
  const ValueKey angle = Math2D::DegreeToRadian(imageRotation);
  const PairF origin(0.0, 0.0);
  const PairF corners[4] = {PairF(-w / 2, -h / 2), PairF(-w / 2, h / 2), PairF(w / 2, h / 2), PairF(w / 2, -h / 2)};
  ValueKey k = 1.0;
  for (const PairF& corner : corners) {
    const PairF p = Math2D::RotatePoint(origin, corner, angle, ValueKey(1.0));
    const LineF ray(origin, p, true);
    for (int i = 0; i < 4; ++i) {
      const std::shared_ptr<PairF> x = SegmentCrossing(ray, LineF(corners[i], corners[(i + 1) % 4], true));
      if (!x) continue;
      const ValueKey distance = Math2D::Distance(origin, *x);
      if (distance == 0.0) continue;
      // How far a turned corner sticks out past the border along its ray. By symmetry the largest
      // such factor is also the enlargement needed to cover the canvas corners.
      const ValueKey factor = Math2D::Distance(origin, p) / distance;
      if (factor > k) k = factor;
    }
  }
  return PairF(k, k);
}

GLMatrix CropperRect::GetRotationMatrix() const {
  // The picture turns about the middle of the canvas, not about the crop frame's centre.
  return CalcBlockMVP(canvas, PairF(0.5, 0.5), GetDisplayScale(), Math2D::DegreeToRadian(imageRotation), true);
}

// Turns the frame by imageRotation about its own centre and gives the size at which its corners
// stay on the canvas. Unlike FitSize it changes nothing in the object. On a square canvas, a
// centred full-size frame at 45 degrees comes out at about 0.707.
PairF CropperRect::GetFitSize() const {
  const PairF pixels = canvas.Size();
  const PairF c = GetCenter();
  const ValueKey a = Math2D::DegreeToRadian(imageRotation);
  const PairF half = size / 2.0;
  const PairF offsets[4] = {PairF(-half.x, -half.y), PairF(-half.x, half.y), PairF(half.x, half.y),
                            PairF(half.x, -half.y)};
  const PairF cp = c.materialize(pixels);
  const PairF w(pixels.x, 0.0), h(0.0, pixels.y);
  const PairF sides[4][2] = {{PairF(0.0, 0.0), h}, {h, pixels}, {pixels, w}, {w, PairF(0.0, 0.0)}};
  ValueKey k = 1.0;
  for (const PairF& offset : offsets) {
    const PairF p = Math2D::RotatePoint(c, c + offset, a, pixels).materialize(pixels);
    const ValueKey reach = Math2D::Distance(cp, p);
    if (reach == 0.0) continue;
    const LineF ray(cp, p, true);
    for (const auto& side : sides) {
      const std::shared_ptr<PairF> x = SegmentCrossing(ray, LineF(side[0], side[1], true));
      // The ray ends at the corner, so a side that isn't crossed doesn't limit the size.
      if (!x) continue;
      const ValueKey factor = Math2D::Distance(*x, cp) / reach;
      if (factor < k) k = factor;
    }
  }
  return size * k;
}
