// The transform's editing: where its rectangle and handles lie, the numeric edits of a panel
// (canvas pixels) and the drags of the on-screen control with snapping to guide lines.
// "Square space" is canvas space with x times the canvas aspect, where angles and distances are
// measured.

#include <algorithm>
#include <cmath>

#include "Attribute/MediaAttribute.h"
#include "Base/LineF.h"
#include "Base/LogSink.h"
#include "Base/Math2D.h"
#include "Decoder/VideoStream.h"
#include "VideoBlockBaseEffect/effects/Transformer/Transformer.h"
#include "plugin_base/EffectSetting.h"

namespace {

// Reads and writes the settings that place a rectangle on a canvas: an anchor, a centre offset
// kept unrotated relative to it, separate rotations for anchor and centre, and width and height
// factors of the source size. Panel edits run between BeginExtraSettingsFix and
// EndExtraSettingsFix; the first records a snapshot, and the panel setters do nothing without it.
// Drags may run between BeginPlayerFix and EndPlayerFix, which supply and drop the guide lines.
// Resize and the two rotations record their own start state on the first call that needs it and
// work from it until EndPlayerFix clears it. Drag methods restart the list of snapped lines or
// leave it alone, and the mutex guards only that list.
constexpr const char* kTransformerEditSourceName = "VideoBlockBaseEffect/effects/Transformer/Transformer";

ValueKey Radians(const ValueKey& degrees) { return Math2D::DegreeToRadian(degrees); }
ValueKey Degrees(const ValueKey& radians) { return Math2D::RadianToDegree(radians); }

// Into [0, 360).
ValueKey Turn360(const ValueKey& degrees) {
  // fmod keeps the sign of its input, so -30 stays -30 here and needs the added turn to become
  // 330.
  double v = std::fmod(degrees.Value(), 360.0);
  if (v < 0) v += 360.0;
  return ValueKey(v);
}

// Pulls an angle within three degrees of a right angle onto it.
ValueKey SnapRightAngle(const ValueKey& degrees) {
  // Expects an angle already in [0, 360): 358 and 2 both become 0. The bounds are strict, so
  // exactly 3 or 357 is left as it is.
  if (degrees > 357.0 || degrees < 3.0) return ValueKey(0.0);
  for (double right : {90.0, 180.0, 270.0}) {
    if (degrees > right - 3.0 && degrees < right + 3.0) return ValueKey(right);
  }
  return degrees;
}

// The turn from old to new (both in [0, 360)) the short way round.
ValueKey ShortTurn(const ValueKey& newDegrees, const ValueKey& oldDegrees) {
  // The raw difference lies between -360 and 360, so one correction is enough. From 359 to 1 it is
  // -358, which becomes 2. The result is in (-180, 180], and a half turn comes out as +180.
  ValueKey dd = newDegrees - oldDegrees;
  if (dd <= -180.0) dd += 360.0;
  if (dd > 180.0) dd -= 360.0;
  return dd;
}

// Aspect of one to one, for points already in square space. Passing the canvas aspect for those
// would stretch x a second time.
const PairF kUnit(1.0, 1.0);

}  // namespace

// ---- Geometry --------------------------------------------------------------------------------

int Transformer::OppositeKind(int kind) {
  // The pairs must match the offsets in CalcHandlePoint: 4 is (-hw, hh) and 7 is (hw, -hh), for
  // example. Kinds without a partner, such as 8 to 11, give kNone.
  switch (kind) {
    case 0: return 1;
    case 1: return 0;
    case 2: return 3;
    case 3: return 2;
    case 4: return 7;
    case 7: return 4;
    case 5: return 6;
    case 6: return 5;
    default: return RectPoint::kNone;
  }
}

// Works from values passed in, so a caller can read the settings once and ask for several handles,
// or ask about a rectangle that isn't stored yet. Rotation is in radians. A mirrored block has a
// negative size, which puts each handle on the other side without a special case. The result is in
// canvas space.
RectPoint Transformer::CalcHandlePoint(const PairF& anchor, const PairF& centre, const PairF& size,
                                       const ValueKey& rotation, const CanvasInfo& canvas, int kind) {
  const ValueKey r = canvas.AspectRatio();
  const ValueKey hw = size.x / 2.0, hh = size.y / 2.0;
  auto turned = [&](const PairF& offset) { return Math2D::RotatePoint(centre, centre + offset, rotation, r); };
  switch (kind) {
    case 0: return RectPoint(kind, turned(PairF(0.0, hh)));
    case 1: return RectPoint(kind, turned(PairF(0.0, -hh)));
    case 2: return RectPoint(kind, turned(PairF(-hw, 0.0)));
    case 3: return RectPoint(kind, turned(PairF(hw, 0.0)));
    case 4: return RectPoint(kind, turned(PairF(-hw, hh)));
    case 5: return RectPoint(kind, turned(PairF(-hw, -hh)));
    case 6: return RectPoint(kind, turned(PairF(hw, hh)));
    case 7: return RectPoint(kind, turned(PairF(hw, -hh)));
    case 8: return RectPoint(kind, anchor);
    case 9: return RectPoint(kind, centre);
    case 10: {
      // This handle sits on the ray from the anchor towards the centre, at a fixed length that
      // doesn't depend on the block's size. The circle is computed in square space so that the
      // length is the same in every direction, then normalize takes x back to canvas space. The
      // direction means nothing when both points coincide, so HitTestHandle leaves the handle out
      // then.
      const ValueKey angle = Math2D::AspectAngle(anchor, centre, r);
      const PairF p = Math2D::PointOnCircle(anchor.materialize(r), angle, canvas.LengthNormalized(50.0));
      return RectPoint(kind, p.normalize(r));
    }
    case 11: {
      // The length takes the sign of the height. With a height of -0.4, -hh is +0.2 and -length is
      // positive too, so the handle still lies beyond the edge and not inside the mirrored block.
      const ValueKey length = canvas.LengthNormalized(40.0) * (size.y >= 0.0 ? 1.0 : -1.0);
      const PairF outside = turned(PairF(0.0, -hh - length));
      const PairF mapped = MapPointA(outside);
      // Only the visibility test uses the mapped point. When that falls off the canvas the handle
      // moves to the inner side of the same edge, where it can still be reached; the returned
      // position is unmapped in both cases.
      if (mapped.x < 0.0 || mapped.x > 1.0 || mapped.y < 0.0 || mapped.y > 1.0) {
        return RectPoint(kind, turned(PairF(0.0, -hh + length)));
      }
      return RectPoint(kind, outside);
    }
    default: return RectPoint(RectPoint::kNone, PairF());
  }
}

RectPoint Transformer::HandlePoint(const ValueKey& time, const CanvasInfo& canvas, int kind) {
  const PairF a = GetAnchorAt(time);
  return CalcHandlePoint(a, GetCanvasPositionAt(time, canvas, &a), GetCanvasSizeAt(time, canvas, true),
                         Radians(GetSettingValueAt(time)), canvas, kind);
}

RectPoint Transformer::GetOppositeHandlePoint(const ValueKey& time, const CanvasInfo& canvas, int kind) {
  const int opposite = OppositeKind(kind);
  if (opposite == RectPoint::kNone) return RectPoint(RectPoint::kNone, PairF());
  return HandlePoint(time, canvas, opposite);
}

std::vector<RectPoint> Transformer::GetHandlePoints(const ValueKey& time, const CanvasInfo& canvas) {
  std::vector<RectPoint> points;
  for (int kind : {4, 5, 6, 7}) points.push_back(HandlePoint(time, canvas, kind));
  return points;
}

std::vector<RectPoint> Transformer::GetSideHandlePoints(const ValueKey& time, const CanvasInfo& canvas) {
  std::vector<RectPoint> points;
  for (int kind : {0, 1, 2, 3}) points.push_back(HandlePoint(time, canvas, kind));
  return points;
}

std::vector<RectPoint> Transformer::GetVisibleHandlePoints(const ValueKey& time, const CanvasInfo& canvas) {
  std::vector<RectPoint> points;
  if (handleOptions_.corners) points = GetHandlePoints(time, canvas);
  if (handleOptions_.edges) {
    for (const RectPoint& p : GetSideHandlePoints(time, canvas)) points.push_back(p);
  }
  return points;
}

// The first candidate that is hit wins, so the order of the pushes is the priority where handles
// overlap. With kModifierFirst the anchor and kind 10 come before corners and edges. Without it
// the anchor isn't a candidate at all and kind 10 comes after them. Kind 11 is tested last in
// either case.
RectPoint Transformer::HitTestHandle(const ValueKey& time, const CanvasInfo& canvas, const PairF& point,
                                     int modifiers) {
  const PairF a = GetAnchorAt(time);
  const PairF c = GetCanvasPositionAt(time, canvas, &a);
  const PairF s = GetCanvasSizeAt(time, canvas, true);
  const ValueKey gamma = Radians(GetSettingValueAt(time));
  std::vector<RectPoint> candidates;
  const bool anchorFirst = (modifiers & kModifierFirst) != 0;
  if (anchorFirst) {
    candidates.push_back(CalcHandlePoint(a, c, s, gamma, canvas, 8));
    if (a != c) candidates.push_back(CalcHandlePoint(a, c, s, gamma, canvas, 10));
  }
  if (handleOptions_.corners) {
    for (int kind : {4, 5, 6, 7}) candidates.push_back(CalcHandlePoint(a, c, s, gamma, canvas, kind));
  }
  if (handleOptions_.edges) {
    for (int kind : {0, 1, 2, 3}) candidates.push_back(CalcHandlePoint(a, c, s, gamma, canvas, kind));
  }
  if (!anchorFirst && a != c) candidates.push_back(CalcHandlePoint(a, c, s, gamma, canvas, 10));
  candidates.push_back(CalcHandlePoint(a, c, s, gamma, canvas, 11));
  for (const RectPoint& handle : candidates) {
    if (handle.HitTest(canvas, gamma, point, handleOptions_)) return handle;
  }
  return RectPoint(RectPoint::kNone, PairF());
}

// Turns the point back about the centre by the block's rotation, so that a plain comparison
// against an unrotated rectangle is enough. The absolute size is needed because a mirrored block
// has negative sides and would otherwise contain nothing. Points exactly on the border count as
// outside.
bool Transformer::IsInsideRect(const ValueKey& time, const CanvasInfo& canvas, const PairF& point) {
  const PairF c = GetCanvasPositionAt(time, canvas);
  const PairF s = GetCanvasSizeAt(time, canvas, true).abs();
  const PairF q = Math2D::RotatePoint(c, point, -Radians(GetSettingValueAt(time)), canvas.AspectRatio());
  return c.x - s.x / 2.0 < q.x && q.x < c.x + s.x / 2.0 && c.y - s.y / 2.0 < q.y && q.y < c.y + s.y / 2.0;
}

ValueKey Transformer::FindAnchorKeyNear(const CanvasInfo& canvas, const PairF& point, int) {
  // Five view pixels, expressed per axis as a share of the canvas. With scale 2 and a width of
  // 1000 the tolerance in x is 0.01.
  const PairF tolerance(canvas.scale * 5.0 / static_cast<double>(canvas.width),
                        canvas.scale * 5.0 / static_cast<double>(canvas.height));
  return GetAnchorPositionSetting()->FindKeyTimeByValue(point, tolerance, 0);
}

// Takes the first size available: the override, the video stream, the detached size, then the
// canvas itself. The detached size therefore has no effect while an override or a stream exists.
PairF Transformer::RawSourceSize(const PairF& canvasPx) {
  if (sourceSizeOverride_) return *sourceSizeOverride_;
  if (std::shared_ptr<VideoStream> stream = GetVideoStream()) {
    const PairF size(stream->Width(), stream->Height());
    // A quarter turn swaps the sides: a 1920 x 1080 stream with rotation 90 counts as 1080 x 1920.
    return stream->Rotation() % 180 != 0 ? PairF(size.y, size.x) : size;
  }
  if (detachedSourceWidth_ && detachedSourceHeight_) return PairF(*detachedSourceWidth_, *detachedSourceHeight_);
  return canvasPx;
}

// This fitted size is what a width or height factor of 1.0 stands for. Code that converts between
// factors and pixels has to use it and not the raw size.
PairF Transformer::GetSourceSize(const PairF& canvasPx) {
  PairF size = RawSourceSize(canvasPx);
  size.FitInside(canvasPx);
  return size;
}

void Transformer::SetDetachedSourceSize(int width, int height) {
  // Does nothing while a parent attribute can be locked, so the stored size serves only an effect
  // that stands alone.
  if (LockParentAttribute()) return;
  detachedSourceWidth_ = std::make_shared<int>(width);
  detachedSourceHeight_ = std::make_shared<int>(height);
}

// Either mapper may be empty, in which case its points pass through unchanged.
void Transformer::SetPointMappers(PointMapper mapperA, PointMapper mapperB) {
  pointMapperA_ = std::move(mapperA);
  pointMapperB_ = std::move(mapperB);
}

PairF Transformer::MapPointA(const PairF& point) { return pointMapperA_ ? pointMapperA_(point) : point; }
PairF Transformer::MapPointB(const PairF& point) { return pointMapperB_ ? pointMapperB_(point) : point; }

// ---- Numeric edits ---------------------------------------------------------------------------

void Transformer::BeginExtraSettingsFix(const PairF& canvasPx, const ValueKey& time, const std::string& name) {
  // A repeated begin is logged but not refused: the new snapshot replaces the earlier one, and
  // later edits are measured from the new state.
  if (extraFixInfo_) {
    LogPrint(LOG_WARN, kTransformerEditSourceName, __LINE__, "BeginExtraSettingsFix start repeated, last: %s, new: %s",
             extraFixInfo_->name.c_str(), name.c_str());
  }
  auto info = std::make_shared<UIExtraFixInfo>();
  info->canvasSize = canvasPx;
  info->time = time;
  info->source = GetSourceSize(canvasPx);
  PairF raw(GetWidthFactorSetting()->GetValue(time) * info->source.x,
            GetHeightFactorSetting()->GetValue(time) * info->source.y);
  // The recorded size divides the later edits: it must not hold a zero.
  if (raw.x == 0.0 && raw.y == 0.0) {
    // With both sides zero the source's shape is taken at a height of one pixel. For a 1920 x 1080
    // source this records about 1.78 x 1; a height of 540 with linked sides then gives a ratio of
    // 540 and a width of 960.
    raw = PairF(info->source.x / info->source.y, 1.0);
  } else {
    if (raw.x == 0.0) raw.x = raw.x.Value() < 0 ? -1.0 : 1.0;
    if (raw.y == 0.0) raw.y = raw.y.Value() < 0 ? -1.0 : 1.0;
  }
  info->pixelSize = raw;
  info->anchor = GetAnchorAt(time);
  info->anchorRotation = Radians(GetRotationSetting()->GetValue(time));
  info->centerRotation = Radians(GetCenterRotationSetting()->GetValue(time));
  // The stored offset is unrotated, so it has to be turned about the anchor by the anchor's
  // rotation to give the real centre. The snapshot keeps that real centre for KeepAnchorPlace.
  info->center = Math2D::RotatePoint(info->anchor, info->anchor + GetCenterOffsetSetting()->GetValue(time),
                                     info->anchorRotation, canvasPx.x / canvasPx.y);
  info->name = name;
  // Recorded only once the undo snapshot is taken: the setters edit while an edit is open.
  BeginContinuousSetting(name);
  extraFixInfo_ = info;
}

std::shared_ptr<AttributeCommand> Transformer::EndExtraSettingsFix(bool keep) {
  // Once the snapshot is gone the panel setters return early, so a late call can't edit after the
  // command is closed.
  extraFixInfo_.reset();
  return EndContinuousSetting(keep);
}

PairF Transformer::GetCenterPixelPos(const PairF& canvasPx, const ValueKey& time) {
  const PairF a = GetAnchorAt(time);
  const PairF c = Math2D::RotatePoint(a, a + GetCenterOffsetSetting()->GetValue(time),
                                      Radians(GetRotationSetting()->GetValue(time)), canvasPx);
  return c.materialize(canvasPx);
}

bool Transformer::IsCenteredAt(const PairF& canvasPx, const ValueKey& time) {
  return GetCenterPixelPos(canvasPx, time).normalize(canvasPx) == PairF(0.5, 0.5);
}

PairF Transformer::GetAnchorPixelPos(const PairF& canvasPx, const ValueKey& time) {
  return GetAnchorAt(time).materialize(canvasPx);
}

bool Transformer::IsAnchorAtCenterAt(const PairF& canvasPx, const ValueKey& time) {
  return GetAnchorAt(time) == GetCenterPixelPos(canvasPx, time).normalize(canvasPx);
}

// Moves the anchor by the distance the centre has to travel. Offset and rotation stay the same, so
// the centre follows exactly: for a centre going from 0.5 to 0.6, an anchor at 0.4 goes to 0.5.
void Transformer::SetCenterPixelPos(const PairF& px) {
  if (!extraFixInfo_) return;
  const PairF canvasPx = extraFixInfo_->canvasSize;
  const ValueKey t = extraFixInfo_->time;
  const PairF c = GetCenterPixelPos(canvasPx, t).normalize(canvasPx);
  GetAnchorPositionSetting()->SetValue(t, GetAnchorAt(t) + (px.normalize(canvasPx) - c));
}

void Transformer::CenterOnCanvas() {
  if (!extraFixInfo_) return;
  SetCenterPixelPos(PairF(0.5, 0.5).materialize(extraFixInfo_->canvasSize));
}

// Moves the anchor while the picture stays where it is, by rewriting the offset to point from the
// new anchor to the old centre.
void Transformer::SetAnchorPixelPos(const PairF& px) {
  if (!extraFixInfo_) return;
  const PairF canvasPx = extraFixInfo_->canvasSize;
  const ValueKey t = extraFixInfo_->time;
  // The centre must be read before the anchor is written, because it is derived from the anchor.
  const PairF c = GetCenterPixelPos(canvasPx, t).normalize(canvasPx);
  const PairF p = px.normalize(canvasPx);
  GetAnchorPositionSetting()->SetValue(t, p);
  const ValueKey rho = Radians(GetRotationSetting()->GetValue(t));
  // Turning the centre back by -rho about the new anchor yields the unrotated offset that the
  // setting stores.
  GetCenterOffsetSetting()->SetValue(t, Math2D::RotatePoint(p, c, -rho, canvasPx) - p);
}

void Transformer::MoveAnchorToCenter() {
  if (!extraFixInfo_) return;
  const PairF canvasPx = extraFixInfo_->canvasSize;
  const ValueKey t = extraFixInfo_->time;
  // Read before either write: both settings feed into this position, and after the first write it
  // would be a different point.
  const PairF c = GetCenterPixelPos(canvasPx, t).normalize(canvasPx);
  GetCenterOffsetSetting()->SetValue(t, PairF(0.0, 0.0));
  GetAnchorPositionSetting()->SetValue(t, c);
}

// With linked rotations the anchor's rotation gets the same change, not the same value: a centre
// at 10 and an anchor at 30, set to 25, end at 25 and 45. Values aren't wrapped, so more than a
// full turn is kept.
void Transformer::SetCenterRotation(const ValueKey& degrees) {
  if (!extraFixInfo_) return;
  const ValueKey t = extraFixInfo_->time;
  if (GetRotateRelationSetting()->GetValue(t)) {
    const ValueKey delta = degrees - GetCenterRotationSetting()->GetValue(t);
    GetRotationSetting()->SetValue(t, GetRotationSetting()->GetValue(t) + delta);
  }
  GetCenterRotationSetting()->SetValue(t, degrees);
}

void Transformer::SetAnchorRotation(const ValueKey& degrees) {
  if (!extraFixInfo_) return;
  const ValueKey t = extraFixInfo_->time;
  if (GetRotateRelationSetting()->GetValue(t)) {
    // The difference has to be taken before the rotation is overwritten below; afterwards it would
    // be zero.
    const ValueKey delta = degrees - GetRotationSetting()->GetValue(t);
    GetCenterRotationSetting()->SetValue(t, GetCenterRotationSetting()->GetValue(t) + delta);
  }
  GetRotationSetting()->SetValue(t, degrees);
}

ValueKey Transformer::GetCenterRotationAt(const ValueKey& time) { return GetCenterRotationSetting()->GetValue(time); }
ValueKey Transformer::GetAnchorRotationAt(const ValueKey& time) { return GetRotationSetting()->GetValue(time); }

void Transformer::SetPixelWidth(const ValueKey& width) {
  if (!extraFixInfo_) return;
  const UIExtraFixInfo info = *extraFixInfo_;
  const ValueKey t = info.time;
  GetWidthFactorSetting()->SetValue(t, width / info.source.x);
  const int type = GetResizeTypeSetting()->GetValue(t);
  const bool relation = GetSizeRelationSetting()->GetValue(t);
  // A resize about the centre with independent sides is complete here, since the centre isn't
  // touched and the other side keeps its factor.
  if (type == ResizeRefCenter && !relation) return;
  // The ratio is measured from the size at the begin, not the current one, so several values typed
  // in one edit don't accumulate. Starting at 400 x 200, a width of 600 gives 1.5 and, with linked
  // sides, a height of 300; a following 800 gives 2 and 400.
  const ValueKey kx = width / info.pixelSize.x;
  ValueKey ky = 1.0;
  if (relation) {
    ky = kx;
    GetHeightFactorSetting()->SetValue(t, info.pixelSize.y * ky / info.source.y);
  }
  if (type != ResizeRefAnchor) return;
  KeepAnchorPlace(kx, ky);
}

// The same steps as SetPixelWidth with the axes exchanged, so a change to one belongs in the other
// as well.
void Transformer::SetPixelHeight(const ValueKey& height) {
  if (!extraFixInfo_) return;
  const UIExtraFixInfo info = *extraFixInfo_;
  const ValueKey t = info.time;
  GetHeightFactorSetting()->SetValue(t, height / info.source.y);
  const int type = GetResizeTypeSetting()->GetValue(t);
  const bool relation = GetSizeRelationSetting()->GetValue(t);
  if (type == ResizeRefCenter && !relation) return;
  const ValueKey ky = height / info.pixelSize.y;
  ValueKey kx = 1.0;
  if (relation) {
    kx = ky;
    GetWidthFactorSetting()->SetValue(t, info.pixelSize.x * kx / info.source.x);
  }
  if (type != ResizeRefAnchor) return;
  KeepAnchorPlace(kx, ky);
}

// The anchor keeps its relative place in the block: the centre moves along the block's own
// axis of the changed side (both axes when both changed), scaled about the anchor's foot.
void Transformer::KeepAnchorPlace(const ValueKey& kx, const ValueKey& ky) {
  const UIExtraFixInfo& info = *extraFixInfo_;
  const ValueKey r = info.canvasSize.x / info.canvasSize.y;
  const PairF a = info.anchor;
  const PairF c = info.center;
  PairF newCentre;
  // One ratio of 1 means that a single side changed, and the centre may move only along that
  // side's direction. If both are 1, the y branch runs with a factor of 1 and the centre stays.
  if (kx == 1.0 || ky == 1.0) {
    const PairF as = a.materialize(r), cs = c.materialize(r);
    const bool alongY = kx == 1.0;
    // The line starts upright or level through the centre and is then turned about it by the
    // block's rotation, so it follows the block's own axis and not the canvas's.
    LineF axis(alongY ? cs.x : cs.y, alongY);
    Math2D::RotateLine(axis, cs, info.centerRotation, ValueKey(1.0));
    std::shared_ptr<PairF> foot = Math2D::PerpendicularFoot(axis, as);
    const PairF f = foot ? *foot : as;
    const ValueKey k = alongY ? ky : kx;
    // The centre's distance from the foot is scaled: 0.2 with a factor of 1.5 becomes 0.3. When
    // the anchor is level with the centre on this axis the distance is zero and nothing moves. A
    // negative factor carries the centre to the other side of the foot.
    const PairF moved = Math2D::PointOnCircle(f, Math2D::AspectAngle(f, cs, ValueKey(1.0)), Math2D::Distance(cs, f) * k);
    newCentre = moved.normalize(r);
  } else {
    // Both callers reach this only with linked sides, where kx equals ky. The scaling is then
    // uniform and needs no regard for the block's rotation.
    newCentre = a + (c - a).materialize(PairF(kx, ky));
  }
  // Only the offset is written. The centre is turned back about the unchanged anchor into the
  // unrotated form of the setting.
  GetCenterOffsetSetting()->SetValue(info.time, Math2D::RotatePoint(a, newCentre, -info.anchorRotation, r) - a);
}

ValueKey Transformer::GetPixelWidthAt(const PairF& canvasPx, const ValueKey& time) {
  return GetWidthFactorSetting()->GetValue(time) * GetSourceSize(canvasPx).x;
}

ValueKey Transformer::GetPixelHeightAt(const PairF& canvasPx, const ValueKey& time) {
  return GetHeightFactorSetting()->GetValue(time) * GetSourceSize(canvasPx).y;
}

Rect2DInfo Transformer::GetRectAt(const PairF& canvasPx, const ValueKey& time) {
  const CanvasInfo canvas(canvasPx, 1.0);
  return Rect2DInfo(GetCanvasPositionAt(time, canvas), GetCanvasSizeAt(time, canvas, true), GetSettingValueAt(time));
}

// ---- Snapping --------------------------------------------------------------------------------

void Transformer::AddSnappedLine(const RefLine& line) {
  std::lock_guard<std::mutex> lock(snappedLinesMutex_);
  snappedLines_.push_back(line);
}

void Transformer::ClearSnappedLines() {
  std::lock_guard<std::mutex> lock(snappedLinesMutex_);
  snappedLines_.clear();
}

std::vector<RefLine> Transformer::GetSnappedLines() {
  // The list is copied under the lock, so the caller can walk through it while a drag clears or
  // extends the original.
  std::lock_guard<std::mutex> lock(snappedLinesMutex_);
  return snappedLines_;
}

// Returns the correction to add to the value, not the snapped value, and records the line that was
// hit. On a length of 1000 at scale 1 the reach is 0.01, so 0.495 near a line at 0.5 returns
// 0.005. The first line within reach wins even if a later one is nearer. The flag is needed
// because a value already on a line also returns zero.
ValueKey Transformer::SnapToLines(const ValueKey& lengthPx, const ValueKey& scale, const std::vector<RefLine>& lines,
                                  const ValueKey& value, bool* snapped) {
  const ValueKey threshold = scale * 10.0 / lengthPx;  // ten view pixels
  for (const RefLine& line : lines) {
    if ((value - line.position).Abs() <= threshold) {
      AddSnappedLine(line);
      if (snapped) *snapped = true;
      return line.position - value;
    }
  }
  if (snapped) *snapped = false;
  return ValueKey(0.0);
}

// Finds a single correction for several positions that move together. Values are tried from the
// smallest up and the first one that snaps decides, so at most one line per call is recorded. An
// unrotated block gives each corner x twice, hence the removal of duplicates.
ValueKey Transformer::SnapValues(const ValueKey& lengthPx, const ValueKey& scale, const std::vector<RefLine>& lines,
                                 std::vector<ValueKey> values) {
  std::sort(values.begin(), values.end(), [](const ValueKey& a, const ValueKey& b) { return a < b; });
  values.erase(std::unique(values.begin(), values.end(), [](const ValueKey& a, const ValueKey& b) { return a == b; }),
               values.end());
  for (const ValueKey& v : values) {
    bool snapped = false;
    const ValueKey correction = SnapToLines(lengthPx, scale, lines, v, &snapped);
    if (snapped) return correction;
  }
  return ValueKey(0.0);
}

// Both points are in square space. The point may only slide along the line from the reference
// through it, so it goes to where that line crosses a guide and the direction of the resize is
// kept. Vertical guides are tried before horizontal ones and the first within reach is taken; null
// means that nothing snapped.
std::shared_ptr<PairF> Transformer::SnapResizePoint(const CanvasInfo& canvas, const PairF& reference,
                                                    const PairF& point) {
  if (!playerFixInfo_ || reference == point) return nullptr;  // no line through one point
  const ValueKey r = canvas.AspectRatio();
  const LineF drag(reference, point);
  // Square space leaves y unscaled, so dividing by the height gives one reach that holds in every
  // direction: 0.01 for a height of 1000 at scale 1.
  const ValueKey limit = canvas.scale * 10.0 / static_cast<double>(canvas.height);
  auto tryLine = [&](const RefLine& guide, const LineF& line) -> std::shared_ptr<PairF> {
    std::shared_ptr<PairF> q = Math2D::Intersection(drag, line, false);
    if (!q || !(Math2D::Distance(*q, point) < limit)) return nullptr;
    AddSnappedLine(guide);
    return q;
  };
  for (const RefLine& guide : playerFixInfo_->vertical) {
    // Guides are stored in canvas space. Only x differs in square space, so 0.5 on a 1920 x 1080
    // canvas becomes about 0.889, while horizontal guides are used as they are.
    if (auto q = tryLine(guide, LineF(guide.position * r, true))) return q;
  }
  for (const RefLine& guide : playerFixInfo_->horizontal) {
    if (auto q = tryLine(guide, LineF(guide.position, false))) return q;
  }
  return nullptr;
}

// ---- Drags -----------------------------------------------------------------------------------

void Transformer::BeginPlayerFix(const std::vector<RefLine>& horizontal, const std::vector<RefLine>& vertical) {
  // Moving and resizing also work without this call, but then they don't snap to guide lines.
  auto info = std::make_shared<PlayerFixStartedInfo>();
  info->horizontal = horizontal;
  info->vertical = vertical;
  playerFixInfo_ = info;
}

// Has to come between two drags. Otherwise the next resize or rotation would find the old start
// state and measure from the earlier press.
void Transformer::EndPlayerFix() {
  ClearSnappedLines();
  playerFixInfo_.reset();
  scaleInfo_.reset();
  anchorRotateInfo_.reset();
  centerRotateInfo_.reset();
}

// Takes the wanted centre in canvas space and may shift it by snapping. The distance from the old
// centre is then applied to whichever setting the modifiers select.
void Transformer::MoveRect(const ValueKey& time, const CanvasInfo& canvas, PairF newCentre, int modifiers) {
  ClearSnappedLines();
  const ValueKey r = canvas.AspectRatio();
  const PairF a = GetAnchorAt(time);
  const PairF c0 = GetCanvasPositionAt(time, canvas, &a);
  const PairF a2 = a + (newCentre - c0);
  const PairF s = GetCanvasSizeAt(time, canvas, true);
  const ValueKey gamma = Radians(GetSettingValueAt(time));
  const ValueKey rho = Radians(GetRotationSetting()->GetValue(time));

  if (playerFixInfo_) {
    std::vector<ValueKey> xs, ys;
    if (centerSnapping_) {
      xs.push_back(newCentre.x);
      ys.push_back(newCentre.y);
    }
    // Corners are taken at the unsnapped new place, with rotation included, so a turned block
    // snaps by its actual outermost points.
    for (int kind : {4, 5, 6, 7}) {
      const PairF corner = CalcHandlePoint(a2, newCentre, s, gamma, canvas, kind).position;
      xs.push_back(corner.x);
      ys.push_back(corner.y);
    }
    const ValueKey dx = SnapValues(canvas.width, canvas.scale, playerFixInfo_->vertical, xs);
    const ValueKey dy = SnapValues(canvas.height, canvas.scale, playerFixInfo_->horizontal, ys);
    // One correction per axis moves the whole block, so its size and shape don't change.
    newCentre += PairF(dx, dy);
  }

  const PairF delta = newCentre - c0;
  if (modifiers & kModifierFirst) {
    // The anchor stays put and only the centre moves, so the new offset is the new centre turned
    // back about the old anchor.
    GetCenterOffsetSetting()->SetValue(time, Math2D::RotatePoint(a, newCentre, -rho, r) - a);
  } else if ((modifiers & kModifierSecond) && GetAnchorPositionSetting()->HasKeyTime()) {
    // Shifts the whole keyed path by the same distance, which keeps its shape.
    GetAnchorPositionSetting()->OffsetAllKeyValue(delta);
  } else {
    // Without keys "every key" is the constant anchor: it moves like a plain drag.
    GetAnchorPositionSetting()->SetValue(time, a + delta);
  }
  NotifyChanged();
}

// Drags the anchor under a picture that stays still. Its snapping targets are the level and
// upright lines through the centre, so it doesn't depend on the guides of BeginPlayerFix. The
// centre is read before the anchor is written, and the offset is rewritten to lead back to it.
void Transformer::MoveAnchorOnly(const ValueKey& time, const CanvasInfo& canvas, PairF newAnchor) {
  ClearSnappedLines();
  const PairF a = GetAnchorAt(time);
  const PairF c = GetCanvasPositionAt(time, canvas, &a);
  const ValueKey rho = Radians(GetRotationSetting()->GetValue(time));
  newAnchor.y += SnapToLines(canvas.height, canvas.scale, {RefLine(LineF::HORIZONTAL, c.y)}, newAnchor.y, nullptr);
  newAnchor.x += SnapToLines(canvas.width, canvas.scale, {RefLine(LineF::VERTICAL, c.x)}, newAnchor.x, nullptr);
  GetAnchorPositionSetting()->SetValue(time, newAnchor);
  GetCenterOffsetSetting()->SetValue(time, Math2D::RotatePoint(newAnchor, c, -rho, canvas.AspectRatio()) - newAnchor);
  NotifyChanged();
}

// Each call computes the result from the state at the start of the drag, so rounding and earlier
// pointer positions don't build up. The kind must be one of 0 to 7 and stay the same during a
// drag, because the stored reference belongs to the first one.
void Transformer::Resize(const ValueKey& time, const CanvasInfo& canvas, const PairF&, int kind,
                         const PairF& pointer, bool corner, int modifiers) {
  ClearSnappedLines();
  const ValueKey r = canvas.AspectRatio();
  PairF p = pointer.materialize(r);

  if (!scaleInfo_) {
    auto info = std::make_shared<ScaleStartedInfo>();
    const PairF a = GetAnchorAt(time);
    const PairF c = GetCanvasPositionAt(time, canvas, &a);
    const PairF s = GetCanvasSizeAt(time, canvas, true);
    info->anchor = a.materialize(r);
    info->center = c.materialize(r);
    info->anchorRotation = Radians(GetRotationSetting()->GetValue(time));
    info->centerRotation = Radians(GetSettingValueAt(time));
    info->handle = CalcHandlePoint(a, c, s, info->centerRotation, canvas, kind).position.materialize(r);
    info->corner = corner;
    info->factors = PairF(GetWidthFactorSetting()->GetValue(time), GetHeightFactorSetting()->GetValue(time));
    if (modifiers & kModifierFirst) {
      // Mode 0 scales about the centre, 1 about the anchor and 2 about the opposite handle. An
      // anchor lying on the centre needs no move of the centre, so it is handled as mode 0.
      info->mode = info->anchor == info->center ? 0 : 1;
    } else {
      info->mode = (modifiers & kModifierSecond) ? 0 : 2;
    }
    if (info->mode == 1) {
      info->reference = info->anchor;
      const PairF opposite =
          CalcHandlePoint(a, c, s, info->centerRotation, canvas, OppositeKind(kind)).position.materialize(r);
      // For a single side the fixed point is the anchor's foot on the line between the two
      // opposite handles, so only distance along the block's own axis counts. A block with no
      // extent there has no such line and keeps the anchor itself.
      if (RectPoint::IsEdgeKind(kind) && !corner && opposite != info->handle) {
        if (auto foot = Math2D::PerpendicularFoot(LineF(info->handle, opposite), info->anchor)) info->reference = *foot;
      }
    } else if (info->mode == 2) {
      info->reference =
          CalcHandlePoint(a, c, s, info->centerRotation, canvas, OppositeKind(kind)).position.materialize(r);
    } else {
      info->reference = info->center;
    }
    scaleInfo_ = info;
  }
  const ScaleStartedInfo& info = *scaleInfo_;

  if (playerFixInfo_) {
    if (info.reference != info.handle) {
      // The pointer is first brought onto the line through reference and handle. Snapping then
      // slides it along this line, so sideways movement doesn't change the size.
      if (auto foot = Math2D::PerpendicularFoot(LineF(info.reference, info.handle), p)) p = *foot;
    }
    if (auto snapped = SnapResizePoint(canvas, info.reference, p)) p = *snapped;
  }

  const ValueKey d0 = Math2D::Distance(info.reference, info.handle);
  // With the handle on the reference there is no length to compare with, and the ratio below would
  // divide by zero; the settings keep their values.
  if (d0 == 0.0) return;
  const double a0 = Degrees(Math2D::AspectAngle(info.reference, info.handle, kUnit)).Value();
  const double a1 = Degrees(Math2D::AspectAngle(info.reference, p, kUnit)).Value();
  // Crossing the reference point mirrors the block; the angles are compared round the circle so
  // that 359 and 1 degrees count as the same side.
  double apart = std::fabs(a1 - a0);
  apart = std::min(apart, 360.0 - apart);
  // A handle that started 0.4 from the reference and is now at 0.6 gives 1.5. At 0.2 on the far
  // side it gives -0.5, and the negative factor mirrors the block.
  ValueKey k = Math2D::Distance(info.reference, p) / d0;
  if (apart > 90.0) k = -k;

  ValueKey kx = k, ky = k;
  // An edge handle changes one side only, unless the corner flag recorded at the start asks for
  // both to scale.
  if (!info.corner) {
    if (RectPoint::IsVerticalEdgeKind(kind)) kx = 1.0;
    if (RectPoint::IsHorizontalEdgeKind(kind)) ky = 1.0;
  }
  GetWidthFactorSetting()->SetValue(time, info.factors.x * kx);
  GetHeightFactorSetting()->SetValue(time, info.factors.y * ky);

  if (info.mode == 2) {
    // The dragged handle and the reference are opposite each other, so the new centre lies halfway
    // between them.
    const PairF m = (p + info.reference) / 2.0;
    const PairF turned = Math2D::RotatePoint(info.anchor, m, -info.anchorRotation, kUnit);
    if (info.anchor == info.center) {
      GetAnchorPositionSetting()->SetValue(time, turned.normalize(r));
    } else {
      GetCenterOffsetSetting()->SetValue(time, (turned - info.anchor).normalize(r));
    }
  } else if (info.mode == 1) {
    const ValueKey angle = Math2D::AspectAngle(info.reference, info.center, kUnit);
    // The centre keeps its direction from the reference and its distance grows by the same ratio
    // as the block; a negative ratio puts it on the other side. Mode 0 reaches neither branch, so
    // its centre stays.
    const PairF centre =
        Math2D::PointOnCircle(info.reference, angle, Math2D::Distance(info.reference, info.center) * k);
    const PairF turned = Math2D::RotatePoint(info.anchor, centre, -info.anchorRotation, kUnit);
    GetCenterOffsetSetting()->SetValue(time, (turned - info.anchor).normalize(r));
  }
  NotifyChanged();
}

void Transformer::RotateAboutAnchor(const ValueKey& time, const CanvasInfo& canvas, const PairF& pointer,
                                    const PairF& press, int modifiers) {
  const ValueKey r = canvas.AspectRatio();
  if (!anchorRotateInfo_) {
    // With the centre on the anchor there is nothing to turn; a later move asks again.
    if (GetCenterOffsetSetting()->GetValue(time) == PairF(0.0, 0.0)) return;
    auto info = std::make_shared<AnchorRotateStartedInfo>();
    info->anchor = GetAnchorAt(time);
    // Measured from the press and not from the current pointer, so movement before the first call
    // counts too.
    info->startAngle = Degrees(Math2D::AspectAngle(info->anchor, press, r));
    info->startRotation = Turn360(GetRotationSetting()->GetValue(time));
    anchorRotateInfo_ = info;
  }
  const AnchorRotateStartedInfo& info = *anchorRotateInfo_;
  const ValueKey current = Degrees(Math2D::AspectAngle(info.anchor, pointer, r));
  const ValueKey wanted = SnapRightAngle(Turn360(info.startRotation + (current - info.startAngle)));
  const ValueKey stored = GetRotationSetting()->GetValue(time);
  // The stored rotation may exceed a full turn, so only the short difference is added: with 725
  // stored and 15 wanted, 5 to 15 gives 10 and the result is 735. Writing the wanted angle
  // directly would lose the two turns. Movement of more than half a turn between two calls is
  // taken the other way round.
  const ValueKey dd = ShortTurn(wanted, Turn360(stored));
  GetRotationSetting()->SetValue(time, stored + dd);
  if (modifiers & kModifierFirst) {
    // Turning the block by the same amount keeps its angle to the anchor; otherwise the centre
    // circles the anchor while the block's own tilt stays the same.
    GetCenterRotationSetting()->SetValue(time, GetCenterRotationSetting()->GetValue(time) + dd);
  }
  NotifyChanged();
}

void Transformer::RotateAboutCentre(const ValueKey& time, const CanvasInfo& canvas, const PairF& pointer,
                                    const PairF& press) {
  const ValueKey r = canvas.AspectRatio();
  const PairF c = GetCanvasPositionAt(time, canvas);
  if (!centerRotateInfo_) {
    auto info = std::make_shared<CenterRotateStartedInfo>();
    // The pair isn't a point: x holds the angle of the press about the centre and y the block's
    // rotation at that moment, both in degrees.
    info->start = PairF(Degrees(Math2D::AspectAngle(c, press, r)), Turn360(GetSettingValueAt(time)));
    centerRotateInfo_ = info;
  }
  const PairF start = centerRotateInfo_->start;
  const ValueKey current = Degrees(Math2D::AspectAngle(c, pointer, r));
  const ValueKey wanted = SnapRightAngle(Turn360(start.y + (current - start.x)));
  const ValueKey stored = GetSettingValueAt(time);
  // Adds the short turn to the unwrapped value, as RotateAboutAnchor does, so full turns already
  // stored survive the drag.
  GetCenterRotationSetting()->SetValue(time, stored + ShortTurn(wanted, Turn360(stored)));
  NotifyChanged();
}

void Transformer::ResetTransform(const ValueKey& time, const CanvasInfo& canvas, bool pictureSize) {
  PairF f(1.0, 1.0);
  if (pictureSize) {
    if (std::shared_ptr<VideoStream> stream = GetVideoStream()) {
      const PairF src = GetSourceSize(canvas.Size());
      const PairF disp = stream->DisplaySize();
      // Factors refer to the fitted source size, so this ratio gives the stream's display size in
      // canvas pixels: 1920 x 1080 over a fitted 1280 x 720 is 1.5 on both sides. Without a stream
      // the factors stay 1.
      f = PairF(disp.x / src.x, disp.y / src.y);
    }
  }
  GetWidthFactorSetting()->SetValue(time, f.x);
  GetHeightFactorSetting()->SetValue(time, f.y);
  GetAnchorPositionSetting()->SetValue(time, PairF(0.5, 0.5));
  GetCenterOffsetSetting()->SetValue(time, PairF(0.0, 0.0));
  GetCenterRotationSetting()->SetValue(time, 0.0);
  GetHFlipSetting()->SetValue(time, false);
  GetVFlipSetting()->SetValue(time, false);
  NotifyChanged();
}
