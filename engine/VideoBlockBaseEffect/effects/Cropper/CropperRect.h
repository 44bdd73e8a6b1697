#pragma once
// CropperRect: the handle geometry of an editable rectangle on a canvas (crop frames, transformed
// blocks): the rectangle's five geometric values, the canvas they lie on, which handles exist,
// and an optional converter from canvas positions to the visible area. It answers handle
// positions (RectPoint), hit tests, cursor shapes and the rectangle's matrices.
//
// Positions are normalised canvas coordinates, sizes fractions of the canvas width and height (a
// negative component mirrors), stored angles degrees. Turns about a point stretch x by the
// canvas aspect ratio so they look circular on a non-square canvas. Every operation answers "no
// handle" (kind 12 at (0, 0)), "not inside" or an invalid matrix on an invalid canvas.
//
// As a crop frame (the default constructor) the rectangle is never turned on the canvas; the
// source image under it is (imageRotation, stored as minus the crop angle). The frame converts
// to and from the four crop insets and follows one drag at a time: StartFix, any number of Fix,
// EndFix. While a drag runs, SetFromEdges and SetRect are ignored, so callers may reload the
// frame from their settings on every event.
// Threads: plain value type; the owner serialises access.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>

#include "Base/PairF.h"
#include "Base/ValueKey.h"
#include "Base/TimeKey.h"
#include "OpenGL/GLController/GLMatrix.h"
#include "OpenGL/GLController/MouseShape.h"
#include "OpenGL/GLController/RectPoint.h"
#include "OpenGL/GLPainter/CanvasInfo.h"
#include "plugin_base/Rect2DInfo.h"

class CropperRect {
 public:
  using PositionConverter = PairF (*)(const PairF& position);
  using PositionConverterFunction = std::function<PairF(const PairF& position)>;

  // The fractions cut off each side of the canvas.
  struct Edges {
    ValueKey left{0.0};
    ValueKey right{0.0};
    ValueKey top{0.0};
    ValueKey bottom{0.0};
  };

  // What a drag keeps from its start. A handle drag has handle; a rotation drag startAngle; a
  // move drag neither.
  struct StartedInfo {
    Rect2DInfo rect;
    ValueKey startImageRotation{0.0};  // degrees
    PairF startPoint;
    int32_t flags = 0;
    MouseShape startShape{MOUSE_SHAPE_ARROW, 1.0};
    PairF startCentre;
    PairF startSize;
    std::shared_ptr<RectPoint> handle;
    PairF fixedPoint;                      // the opposite handle, which stays put
    std::shared_ptr<ValueKey> startAngle;  // degrees in [0, 360): the press seen from the centre
    ValueKey startRotation{0.0};           // startImageRotation in [0, 360)
    bool changed = false;                  // the latest Fix point differs from startPoint
  };

  // A crop frame: no anchor handles, no centre rotation handle.
  CropperRect();
  // rotateHandleMode: 0 the centre rotation handle always lies outside the rectangle; 1 it moves
  // inside when its converted position leaves the visible area; 2 there is none.
  CropperRect(bool anchorEnabled, int32_t rotateHandleMode);
  CropperRect(bool anchorEnabled, int32_t rotateHandleMode, PositionConverter converter);
  CropperRect(bool anchorEnabled, int32_t rotateHandleMode, PositionConverterFunction converter);

  void SetHandleOptions(const RectHandleOptions& options) { handleOptions = options; }
  // A plain rectangle (no anchor rotation, no offset); rotation in degrees.
  void SetCenterRect(const PairF& center, const PairF& newSize, const ValueKey& rotation, const CanvasInfo& newCanvas);
  void SetGeometry(const PairF& newAnchor, const ValueKey& newAnchorRotate, const PairF& newCenterOffset,
                   const ValueKey& newCenterRotate, const PairF& newSize, const CanvasInfo& newCanvas);
  void SetFromRect2DInfo(const Rect2DInfo& info, const CanvasInfo& newCanvas);

  // The frame from the four insets (an inset pair that overlaps gives a zero width or height),
  // a locked ratio (canvas-pixel width / height; 0 or less: free) and the crop rotation in
  // degrees. Ignored while a drag runs.
  void SetFromEdges(const ValueKey& left, const ValueKey& right, const ValueKey& top, const ValueKey& bottom,
                    const ValueKey& newRatio, const ValueKey& rotation, const CanvasInfo& newCanvas);
  // The same from a centre and a size. Ignored while a drag runs.
  void SetRect(const PairF& center, const PairF& newSize, const ValueKey& newRatio, const ValueKey& rotation,
               const CanvasInfo& newCanvas);
  static Edges GetEdges(const PairF& center, const PairF& rectSize);
  // Kept for the caller; blockSize and blockRotation (radians) only turn and mirror cursors.
  void SetBlockInfo(const TimeKey& loadTime, const PairF& newBlockSize, const ValueKey& newBlockRotation);
  TimeKey GetTime() const { return time; }
  // The crop angle in degrees.
  ValueKey GetRotation() const { return -imageRotation; }
  bool IsFixing() const { return started != nullptr; }

  // The handle under point (kind 12 for none) and the cursor for it: a resize cursor on a
  // handle, move inside the frame, rotate outside it. flag only matters for the anchor handle.
  RectPoint HitTest(const PairF& point, MouseShape& shape, bool flag) const;
  // Starts a drag at a press: a handle drag on a handle, a move drag inside, a rotation drag
  // outside. A second start without EndFix logs a warning and replaces the first. True.
  bool StartFix(const PairF& point, int32_t flags, MouseShape& shape);
  // Follows the drag to point; shape becomes the cursor of the press. False without a drag.
  bool Fix(const PairF& point, int32_t flags, MouseShape& shape);
  // Ends the drag: startRect receives the frame of the press; returns whether the last Fix
  // point differed from the press point. False, startRect untouched, without a drag.
  bool EndFix(const PairF& point, MouseShape& shape, std::shared_ptr<Rect2DInfo>& startRect);

  // (k, k): the least enlargement of a canvas-sized image turned by imageRotation about the
  // canvas centre that still covers the canvas.
  PairF GetDisplayScale() const;
  // The placement of that enlarged, turned source under the frame (inverse order).
  GLMatrix GetRotationMatrix() const;
  // size shrunk just enough for the frame, turned by imageRotation about its centre, to stay on
  // the canvas.
  PairF GetFitSize() const;

  CanvasInfo GetCanvas() const { return canvas; }
  PairF GetSize() const { return size; }
  // The turn about the centre, degrees.
  ValueKey GetCenterRotation() const { return centerRotate; }
  PairF GetCenter() const { return CalcCenter(anchor, anchorRotate, centerOffset); }
  // anchor + offset turned about the anchor by angle (degrees) on this canvas; unturned when the
  // canvas has no area. CalcOffset is its inverse.
  PairF CalcCenter(const PairF& anchorPoint, const ValueKey& angle, const PairF& offset) const;
  PairF CalcOffset(const PairF& anchorPoint, const ValueKey& angle, const PairF& point) const;

  bool HasPositionConverter() const { return positionConverter != nullptr || bool(positionConverterFunction); }
  // The function pointer's result, else the callable's, else position itself.
  PairF ConvertPosition(const PairF& position) const;

  // The handle of a kind for explicit geometry (rotation in radians).
  RectPoint CalcHandle(int32_t kind, const PairF& anchorPoint, const PairF& center, const PairF& rectSize,
                       const ValueKey& rotation) const;
  // The handle of a kind of this rectangle.
  RectPoint GetHandle(int32_t kind) const;
  // The handle opposite a side or corner (0-1, 2-3, 4-7, 5-6), which a drag of kind keeps in
  // place; no handle for other kinds.
  RectPoint GetHandlePoint(int32_t kind) const;
  // The diagonal corners a resize by kind spans: the one kept in place and the one moved.
  RectPoint GetResizeFixedCorner(int32_t kind) const;
  RectPoint GetResizeMovingCorner(int32_t kind) const;
  // Corner handles (when on), then side handles (when on), in hit-test order: handles on the
  // +w/2 side first with plusXFirst, on the +h/2 side first with plusYFirst.
  std::vector<RectPoint> GetHandles(bool plusXFirst, bool plusYFirst) const;
  // Strictly inside the turned rectangle.
  bool Contains(const PairF& point) const;
  // The first handle under point: corners, sides, then the anchor handles when enabled (the
  // anchor only with includeAnchor, its rotation handle only with an offset), then the centre
  // rotation handle; no handle otherwise.
  RectPoint HitTestHandles(const PairF& point, bool includeAnchor) const;

  GLMatrix GetMatrix(bool inverse) const;
  // GetMatrix(inverse).matrix(), or the identity when it is not valid.
  glm::mat4 GetMVP(bool inverse) const;

  // Shrinks the size (never grows it), keeping centre and rotation, until every turned corner
  // lies within the canvas.
  void FitSize();
  // Takes info's geometry and resizes it by dragging the handle of kind towards point (clamped
  // into the canvas; a side moves along its own axis only) with the opposite corner fixed, the
  // moved corner kept inside the canvas.
  void ResizeInCanvas(const Rect2DInfo& info, int32_t kind, const PairF& point);

  PairF anchor;
  ValueKey anchorRotate{0.0};
  PairF centerOffset;
  ValueKey centerRotate{0.0};
  PairF size;
  CanvasInfo canvas;
  bool anchorEnabled;
  int32_t rotateHandleMode;
  PositionConverter positionConverter = nullptr;
  PositionConverterFunction positionConverterFunction;
  RectHandleOptions handleOptions;

  ValueKey ratio{0.0};
  ValueKey imageRotation{0.0};  // degrees, minus the crop angle
  std::shared_ptr<StartedInfo> started;
  TimeKey time{-1.0};
  PairF blockSize{1.0, 1.0};
  ValueKey blockRotation{0.0};  // radians

 private:
  void FixHandleWithRatio(const PairF& point);
  void FixHandleFree(const PairF& point);
  void FixRotation(const PairF& point);
  void FixMove(const PairF& point);
  // The dead zone of a drag in canvas pixels.
  int32_t DeadZone() const;
};
