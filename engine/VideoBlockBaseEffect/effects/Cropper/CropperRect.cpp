#include "VideoBlockBaseEffect/effects/Cropper/CropperRect.h"

#include <algorithm>
#include <cmath>

#include "Base/Math2D.h"
#include "plugin_base/Rect2DInfo.h"

namespace {

const RectPoint kNoHandle(RectPoint::kNone, PairF(0.0, 0.0));

// Offset of a side or corner from the centre, in units of the half size.
bool HandleOffset(int32_t kind, double& x, double& y) {
  static constexpr double kOffsets[8][2] = {{0, 1}, {0, -1}, {-1, 0}, {1, 0}, {-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
  if (kind < 0 || kind > 7) return false;
  x = kOffsets[kind][0];
  y = kOffsets[kind][1];
  return true;
}

bool InsideUnit(const PairF& p) { return p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0; }

}  // namespace

CropperRect::CropperRect(bool anchorEnabled, int32_t rotateHandleMode)
    : anchorEnabled(anchorEnabled), rotateHandleMode(rotateHandleMode) {}

CropperRect::CropperRect(bool anchorEnabled, int32_t rotateHandleMode, PositionConverter converter)
    : anchorEnabled(anchorEnabled), rotateHandleMode(rotateHandleMode), positionConverter(converter) {}

CropperRect::CropperRect(bool anchorEnabled, int32_t rotateHandleMode, PositionConverterFunction converter)
    : anchorEnabled(anchorEnabled), rotateHandleMode(rotateHandleMode), positionConverterFunction(std::move(converter)) {}

void CropperRect::SetCenterRect(const PairF& center, const PairF& newSize, const ValueKey& rotation,
                                const CanvasInfo& newCanvas) {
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

PairF CropperRect::CalcCenter(const PairF& anchorPoint, const ValueKey& angle, const PairF& offset) const {
  return Math2D::RotatePoint(anchorPoint, anchorPoint + offset, Math2D::DegreeToRadian(angle), canvas.Size());
}

PairF CropperRect::CalcOffset(const PairF& anchorPoint, const ValueKey& angle, const PairF& point) const {
  return Math2D::RotatePoint(anchorPoint, point, -Math2D::DegreeToRadian(angle), canvas.Size()) - anchorPoint;
}

PairF CropperRect::ConvertPosition(const PairF& position) const {
  if (positionConverter != nullptr) return positionConverter(position);
  if (positionConverterFunction) return positionConverterFunction(position);
  return position;
}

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
      PairF p = Math2D::PointOnCircle(anchorPoint.materialize(a), direction, canvas.LengthNormalized(50.0));
      return RectPoint(kind, p.normalize(a));
    }
    case RectPoint::kCenterRotate: {
      if (rotateHandleMode == 2) return kNoHandle;
      // Outwards from the middle of the side at -h/2, a fixed distance on screen.
      const ValueKey length = canvas.LengthNormalized(40.0) * (rectSize.y >= 0.0 ? 1.0 : -1.0);
      PairF p = Math2D::RotatePoint(center, center - PairF(0.0, rectSize.y / 2.0), rotation, a);
      PairF q = Math2D::RotatePoint(center, p, -rotation, a);
      q.y -= length;
      p = Math2D::RotatePoint(center, q, rotation, a);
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

RectPoint CropperRect::GetHandlePoint(int32_t kind) const {
  static constexpr int32_t kOpposite[8] = {1, 0, 3, 2, 7, 6, 5, 4};
  if (kind < 0 || kind > 7) return kNoHandle;
  return GetHandle(kOpposite[kind]);
}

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
  return matrices.valid ? matrices.matrix() : glm::mat4(1.0f);
}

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
      if (ValueKey(along) == 0.0) continue;
      const double t = toBorder / along;
      if (t >= 0.0 && t < factor) factor = t;
    }
  }
  size *= factor;
}

void CropperRect::ResizeInCanvas(const Rect2DInfo& info, int32_t kind, const PairF& point) {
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
  if (InsideUnit(fixedTurned) && !fits(moved)) {
    double low = 0.0, high = 1.0;
    for (int i = 0; i < 40; ++i) {
      const double middle = (low + high) / 2.0;
      (fits(fixed + (moved - fixed) * middle) ? low : high) = middle;
    }
    moved = fixed + (moved - fixed) * low;
  }
  size = (moved - fixed).abs();
  anchor = (fixedTurned + turn(moved)) / 2.0;
}
