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
// Threads: plain value type; the owner serialises access.

#include <cstdint>
#include <functional>
#include <vector>

#include <glm/mat4x4.hpp>

#include "Base/PairF.h"
#include "Base/ValueKey.h"
#include "OpenGL/GLController/GLMatrix.h"
#include "OpenGL/GLController/RectPoint.h"
#include "OpenGL/GLPainter/CanvasInfo.h"

class Rect2DInfo;

class CropperRect {
 public:
  using PositionConverter = PairF (*)(const PairF& position);
  using PositionConverterFunction = std::function<PairF(const PairF& position)>;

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
};
