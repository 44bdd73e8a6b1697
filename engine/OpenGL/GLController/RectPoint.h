#pragma once
// One handle of an editable rectangle on the canvas, which handles take part in hit tests and
// how large their hit boxes are.
//
// Kinds 0 to 7 lie at the rectangle centre plus an offset (w, h: the rectangle size), turned with
// the rectangle: 0 (0, +h/2), 1 (0, -h/2), 2 (-w/2, 0), 3 (+w/2, 0), 4 (-w/2, +h/2),
// 5 (-w/2, -h/2), 6 (+w/2, +h/2), 7 (+w/2, -h/2). 8 is the anchor, 9 the centre, 10 the anchor
// rotation handle, 11 the centre rotation handle and 12 no handle, at (0, 0).
// Threads: plain value types.

#include <cstdint>

#include "Base/PairF.h"
#include "Base/ValueKey.h"
#include "OpenGL/GLController/MouseShape.h"

struct CanvasInfo;

// Sizes are hit-box sides in canvas pixels at canvas scale 1.
struct RectHandleOptions {
  bool corners = true;       // kinds 4 to 7
  bool edges = true;         // kinds 0 to 3
  bool grab = true;          // kind 8
  bool move = true;          // kind 9
  bool rotate = true;        // kind 10
  bool centreRotate = true;  // kind 11
  int32_t cornerSize = 22;
  int32_t edgeSize = 20;  // along the axis the edge runs on; 8 across it
  int32_t grabSize = 23;
  int32_t moveSize = 17;
  int32_t rotateSize = 20;
  int32_t centreRotateSize = 23;
};

class RectPoint {
 public:
  enum Kind : int32_t {
    kEdgePlusY = 0,
    kEdgeMinusY = 1,
    kEdgeMinusX = 2,
    kEdgePlusX = 3,
    kCornerMinusXPlusY = 4,
    kCornerMinusXMinusY = 5,
    kCornerPlusXPlusY = 6,
    kCornerPlusXMinusY = 7,
    kAnchor = 8,
    kCenter = 9,
    kAnchorRotate = 10,
    kCenterRotate = 11,
    kNone = 12,
  };

  RectPoint() = default;
  RectPoint(int32_t kind, const PairF& position) : kind(kind), position(position) {}
  RectPoint(const RectPoint&) = default;
  RectPoint(RectPoint&&) noexcept = default;
  RectPoint& operator=(const RectPoint&) = default;
  RectPoint& operator=(RectPoint&&) noexcept = default;

  static bool IsCornerKind(int32_t kind);          // 4 to 7
  static bool IsEdgeKind(int32_t kind);            // 0 to 3
  static bool IsHorizontalEdgeKind(int32_t kind);  // 2, 3
  static bool IsVerticalEdgeKind(int32_t kind);    // 0, 1
  static bool IsLeftKind(int32_t kind);            // 0, 4, 6: on the side at +h/2
  static bool IsRightKind(int32_t kind);           // 1, 5, 7: on the side at -h/2
  static bool IsTopKind(int32_t kind);             // 2, 4, 5: on the side at -w/2
  static bool IsBottomKind(int32_t kind);          // 3, 6, 7: on the side at +w/2

  // Whether point (normalised canvas coordinates) lies in this handle's hit box, the box turned
  // with the rectangle (rotation in radians) and scaled by the canvas scale. False on an invalid
  // canvas, for a kind switched off in options and for kind 12 or any unknown kind.
  bool HitTest(CanvasInfo canvas, ValueKey rotation, PairF point, RectHandleOptions options) const;

  // The cursor for a handle of a rectangle with the given centre, rotation (radians) and size
  // (only the signs matter: a mirrored rectangle mirrors its handles). Sides and corners get a
  // resize cursor by the direction they face on screen; pressed only changes the anchor's hand.
  static MouseShape GetMouseShape(const RectPoint& handle, const CanvasInfo& canvas, const PairF& centre, bool pressed,
                                  const ValueKey& rotation, const PairF& size);

  int32_t kind = kNone;
  PairF position;
};
