/*
 * Exercises the geometry behind on-screen crop handles: hit boxes and cursor shapes of single
 * handles, the handle positions, resizing and fitting of a whole rectangle, and the JSON and
 * ordering of the plain rectangle value. A CropperRect is first given its geometry together with a
 * CanvasInfo and then asked for handles, hits or matrices; with an unusable canvas it answers with
 * kNone handles at 0,0. Positions are fractions of the canvas, while handle distances are pixels,
 * so expected values divide by 1920 or 1080. Turns happen in pixel space, which is why many of
 * them carry the aspect ratio. The tests share no state beyond constants and helpers.
 */
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cmath>
#include <string>
#include <vector>

#include "Base/Math2D.h"
#include "OpenGL/GLController/RectPoint.h"
#include "OpenGL/GLPainter/CanvasInfo.h"
#include "VideoBlockBaseEffect/effects/Cropper/CropperRect.h"
#include "plugin_base/Rect2DInfo.h"

namespace {

// Converts a fraction of the width into a fraction of the height on the default canvas: 0.25 of
// 1920 is 480 px, which is 0.444 of 1080, or 0.25 * kA. It is needed wherever a quarter turn swaps
// the axes.
constexpr double kA = 16.0 / 9.0;

// Compares the raw doubles within 1e-9, so the result does not depend on the tolerance that the
// compared values carry themselves.
void ExpectPoint(const PairF& actual, double x, double y, const std::string& what) {
  EXPECT_NEAR(actual.x.Value(), x, 1e-9) << what;
  EXPECT_NEAR(actual.y.Value(), y, 1e-9) << what;
}

// Reduces a handle list to its kinds, keeping the order, because the order is what the callers
// compare.
std::vector<int> Kinds(const std::vector<RectPoint>& handles) {
  std::vector<int> kinds;
  for (const RectPoint& handle : handles) kinds.push_back(handle.kind);
  return kinds;
}

// The half-size square in the middle of a 1920 x 1080 canvas.
CropperRect MiddleRect(bool anchorEnabled, int rotateHandleMode, double rotationDegrees = 0.0) {
  CropperRect rect(anchorEnabled, rotateHandleMode);
  // Centre 0.5 and size 0.5 put the borders at 0.25 and 0.75 on both axes, the numbers the
  // expectations below build on. With 90 degrees the 960 px side stands upright.
  rect.SetCenterRect(PairF(0.5, 0.5), PairF(0.5, 0.5), rotationDegrees, CanvasInfo());
  return rect;
}

TEST(RectPointTest, KindPredicatesHoldExactlyForTheirKinds) {
  struct Case {
    const char* name;
    bool (*predicate)(int32_t);
    std::vector<int> kinds;
  };
  // A corner belongs to two of the side groups: 4 is both left and top, 7 both right and bottom. A
  // side kind such as 0 is in one of them.
  const Case cases[] = {{"corner", &RectPoint::IsCornerKind, {4, 5, 6, 7}},
                        {"edge", &RectPoint::IsEdgeKind, {0, 1, 2, 3}},
                        {"horizontal edge", &RectPoint::IsHorizontalEdgeKind, {2, 3}},
                        {"vertical edge", &RectPoint::IsVerticalEdgeKind, {0, 1}},
                        {"left", &RectPoint::IsLeftKind, {0, 4, 6}},
                        {"right", &RectPoint::IsRightKind, {1, 5, 7}},
                        {"top", &RectPoint::IsTopKind, {2, 4, 5}},
                        {"bottom", &RectPoint::IsBottomKind, {3, 6, 7}}};
  for (const Case& c : cases) {
    // Runs past both ends of the handle kinds 0 to 11, so that negative and too large numbers are
    // shown to belong to no group.
    for (int kind = -2; kind <= 13; ++kind) {
      const bool expected = std::find(c.kinds.begin(), c.kinds.end(), kind) != c.kinds.end();
      EXPECT_EQ(c.predicate(kind), expected) << c.name << " " << kind;
    }
  }
}

TEST(RectPointTest, HitBoxesFollowKindOptionsRotationAndScale) {
  const PairF at(0.5, 0.5);
  // Turns a pixel offset from the canvas centre into a canvas fraction at 1920 x 1080. The
  // divisors stay fixed, so the case with scale 2 still passes offsets in unscaled pixels.
  auto px = [](double dx, double dy) { return PairF(0.5 + dx / 1920.0, 0.5 + dy / 1080.0); };
  RectHandleOptions noCorners;
  noCorners.corners = false;
  struct Case {
    const char* name;
    int kind;
    CanvasInfo canvas;
    double rotation;
    PairF point;
    RectHandleOptions options;
    bool hit;
  };
  // The pairs of cases pin the half extents, with the limit itself outside: 10.9 px hits a corner
  // and 11 misses. At scale 2 the box grows, so 21 px still hits. Edge 0 reaches further along x
  // than along y, edge 2 the other way round, and a quarter turn swaps the two for edge 0. A
  // canvas of scale 0 hits nothing, even at the handle's own point.
  const Case cases[] = {
      {"corner 10.9 px", 6, CanvasInfo(), 0, px(10.9, 0), {}, true},
      {"corner 11 px", 6, CanvasInfo(), 0, px(11, 0), {}, false},
      {"corner at scale 2, 21 px", 6, CanvasInfo(1920, 1080, 2.0), 0, px(21, 21), {}, true},
      {"corner switched off", 6, CanvasInfo(), 0, at, noCorners, false},
      {"edge 0 along x 9.9 px", 0, CanvasInfo(), 0, px(9.9, 0), {}, true},
      {"edge 0 along y 3.9 px", 0, CanvasInfo(), 0, px(0, 3.9), {}, true},
      {"edge 0 along y 4 px", 0, CanvasInfo(), 0, px(0, 4), {}, false},
      {"edge 2 along y 9.9 px", 2, CanvasInfo(), 0, px(0, 9.9), {}, true},
      {"edge 2 along x 4 px", 2, CanvasInfo(), 0, px(4, 0), {}, false},
      {"edge 0 turned, along y 9.9 px", 0, CanvasInfo(), Math2D::kHalfPi, px(0, 9.9), {}, true},
      {"edge 0 turned, along x 4 px", 0, CanvasInfo(), Math2D::kHalfPi, px(4, 0), {}, false},
      {"centre 8.4 px", 9, CanvasInfo(), 0, px(8.4, 8.4), {}, true},
      {"centre 8.5 px", 9, CanvasInfo(), 0, px(8.5, 0), {}, false},
      {"no handle", 12, CanvasInfo(), 0, at, {}, false},
      {"negative kind", -1, CanvasInfo(), 0, at, {}, false},
      {"invalid canvas", 6, CanvasInfo(1920, 1080, 0.0), 0, at, {}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RectPoint(c.kind, at).HitTest(c.canvas, c.rotation, c.point, c.options), c.hit) << c.name;
  }
}

TEST(RectPointTest, CursorShapesFollowTheDirectionTheHandleFacesOnScreen) {
  const CanvasInfo canvas;
  const CanvasInfo square(100, 100, 1.0);
  const PairF c(0.5, 0.5);
  struct Case {
    const char* name;
    RectPoint handle;
    CanvasInfo canvas;
    bool pressed;
    double rotation;
    PairF size;
    MouseShapeType shape;
  };
  // The direction is judged in pixels. For the rectangle of size 1 x 0.1, corner 6 lies 960 px
  // across and 54 px down, about 3 degrees off the horizontal, so the horizontal shape is
  // expected; in the half-size rectangle it is 480 by 270 px, about 29 degrees, and diagonal. The
  // mirrored corner sits where corner 4 sits unmirrored, yet keeps the shape of its own kind 6.
  // Pressing is tried on the anchor, which changes from open to closed hand.
  const Case cases[] = {
      {"side +h/2", RectPoint(0, PairF(0.5, 0.75)), canvas, false, 0, PairF(0.5, 0.5), MOUSE_SHAPE_SIZE_VER},
      {"side -h/2", RectPoint(1, PairF(0.5, 0.25)), canvas, false, 0, PairF(0.5, 0.5), MOUSE_SHAPE_SIZE_VER},
      {"side -w/2", RectPoint(2, PairF(0.25, 0.5)), canvas, false, 0, PairF(0.5, 0.5), MOUSE_SHAPE_SIZE_HOR},
      {"corner 5", RectPoint(5, PairF(0.25, 0.25)), canvas, false, 0, PairF(0.5, 0.5), MOUSE_SHAPE_SIZE_BDIAG},
      {"corner 6", RectPoint(6, PairF(0.75, 0.75)), canvas, false, 0, PairF(0.5, 0.5), MOUSE_SHAPE_SIZE_BDIAG},
      {"corner 4", RectPoint(4, PairF(0.25, 0.75)), canvas, false, 0, PairF(0.5, 0.5), MOUSE_SHAPE_SIZE_FDIAG},
      {"corner of a wide rectangle", RectPoint(6, PairF(1.0, 0.55)), canvas, false, 0, PairF(1, 0.1),
       MOUSE_SHAPE_SIZE_HOR},
      {"mirrored corner", RectPoint(6, PairF(0.25, 0.75)), canvas, false, 0, PairF(-0.5, 0.5),
       MOUSE_SHAPE_SIZE_BDIAG},
      {"side -w/2 turned a quarter", RectPoint(2, PairF(0.25, 0.5)), canvas, false, Math2D::kHalfPi, PairF(0.5, 0.5),
       MOUSE_SHAPE_SIZE_VER},
      {"side +h/2 turned an eighth", RectPoint(0, PairF(0.5, 0.75)), square, false, Math2D::kPi / 4,
       PairF(0.5, 0.5), MOUSE_SHAPE_SIZE_FDIAG},
      {"anchor", RectPoint(8, c), canvas, false, 0, PairF(0.5, 0.5), MOUSE_SHAPE_OPEN_HAND},
      {"anchor pressed", RectPoint(8, c), canvas, true, 0, PairF(0.5, 0.5), MOUSE_SHAPE_CLOSED_HAND},
      {"centre", RectPoint(9, c), canvas, false, 0, PairF(0.5, 0.5), MOUSE_SHAPE_POS_MOVE},
      {"anchor rotation", RectPoint(10, c), canvas, false, 0, PairF(0.5, 0.5), MOUSE_SHAPE_ROTATE},
      {"centre rotation", RectPoint(11, c), canvas, false, 0, PairF(0.5, 0.5), MOUSE_SHAPE_CENTER_ROTATE},
      {"invalid canvas", RectPoint(6, c), CanvasInfo(0, 0, 1.0), false, 0, PairF(0.5, 0.5), MOUSE_SHAPE_ARROW},
  };
  for (const Case& k : cases) {
    const MouseShape shape = RectPoint::GetMouseShape(k.handle, k.canvas, c, k.pressed, k.rotation, k.size);
    EXPECT_EQ(shape.type, k.shape) << k.name;
    EXPECT_EQ(shape.value, 1.0) << k.name;
  }
}

TEST(CropperRectTest, HandlePositionsTurnWithTheAspectStretch) {
  const CropperRect plain = MiddleRect(false, 0);
  ExpectPoint(plain.GetHandle(6).position, 0.75, 0.75, "corner 6");
  ExpectPoint(plain.GetHandle(1).position, 0.5, 0.25, "side 1");
  ExpectPoint(plain.GetHandle(9).position, 0.5, 0.5, "centre");
  // The rotation handle stands 40 px beyond side 1: 0.25 * 1080 = 270 px, less 40 is 230 px, or
  // about 0.213.
  ExpectPoint(plain.GetHandle(11).position, 0.5, 0.25 - 40.0 / 1080.0, "centre rotation handle");
  EXPECT_EQ(plain.GetHandle(8).kind, RectPoint::kNone) << "no anchor handles";
  EXPECT_EQ(plain.GetHandle(13).kind, RectPoint::kNone);

  // Side 3 lies 480 px from the centre along the width. After the quarter turn these pixels run
  // along the height: 480 / 1080 = 0.444, so y is about 0.944.
  ExpectPoint(MiddleRect(false, 0, 90.0).GetHandle(3).position, 0.5, 0.5 + 0.25 * kA, "side 3 turned");
  // Mode 2 has no centre rotation handle, whatever the geometry.
  EXPECT_EQ(MiddleRect(false, 2).GetHandle(11).kind, RectPoint::kNone);

  // In mode 1 the rotation handle moves inside once the visible area would lose it.
  CropperRect shifted(false, 1, +[](const PairF& p) { return PairF(p.x, p.y - 0.3); });
  shifted.SetCenterRect(PairF(0.5, 0.5), PairF(0.5, 0.5), 0.0, CanvasInfo());
  // The converter shifts y by -0.3, which takes the handle at 0.213 to -0.087, outside the visible
  // area. It is therefore placed 40 px on the inner side of side 1, at about 0.287.
  ExpectPoint(shifted.GetHandle(11).position, 0.5, 0.25 + 40.0 / 1080.0, "moved inside");
  // The identity converter leaves the handle visible at 0.213, so mode 1 keeps the outer position.
  // The first rectangle got a plain function pointer through the unary plus, this one gets the
  // named converter type, which covers both ways of passing one.
  CropperRect same(false, 1, CropperRect::PositionConverterFunction([](const PairF& p) { return p; }));
  same.SetCenterRect(PairF(0.5, 0.5), PairF(0.5, 0.5), 0.0, CanvasInfo());
  EXPECT_TRUE(same.HasPositionConverter());
  ExpectPoint(same.GetHandle(11).position, 0.5, 0.25 - 40.0 / 1080.0, "still visible");

  // The anchor handles: the centre lies 0.1 to the right of the anchor.
  CropperRect anchored(true, 0);
  anchored.SetGeometry(PairF(0.5, 0.5), 0.0, PairF(0.1, 0.0), 0.0, PairF(0.2, 0.2), CanvasInfo());
  ExpectPoint(anchored.GetHandle(8).position, 0.5, 0.5, "anchor");
  // The anchor's rotation handle stands 50 px to the right. Dividing by 1080 and then by kA is the
  // same as dividing by 1920, giving about 0.526.
  ExpectPoint(anchored.GetHandle(10).position, 0.5 + 50.0 / 1080.0 / kA, 0.5, "anchor rotation");
  ExpectPoint(anchored.GetCenter(), 0.6, 0.5, "centre");

  // A turned offset turns with the stretch; CalcOffset undoes CalcCenter.
  const PairF centre = anchored.CalcCenter(PairF(0.5, 0.5), 90.0, PairF(0.1, 0.0));
  // The offset 0.1 is 192 px of width; turned a quarter it becomes 192 / 1080 = 0.178 of the
  // height, and the centre lands at y 0.678.
  ExpectPoint(centre, 0.5, 0.5 + 0.1 * kA, "offset turned a quarter");
  ExpectPoint(anchored.CalcOffset(PairF(0.5, 0.5), 90.0, centre), 0.1, 0.0, "offset back");

  const CropperRect invalid = [] {
    CropperRect rect(true, 0);
    // A canvas without width gives no aspect to work with, so the loop below expects kNone for the
    // anchor handles too, although this rectangle has them enabled.
    rect.SetCenterRect(PairF(0.5, 0.5), PairF(0.5, 0.5), 0.0, CanvasInfo(0, 1080, 1.0));
    return rect;
  }();
  for (int kind = 0; kind <= 11; ++kind) {
    EXPECT_EQ(invalid.GetHandle(kind).kind, RectPoint::kNone) << kind;
    ExpectPoint(invalid.GetHandle(kind).position, 0, 0, "no handle");
  }
}

TEST(CropperRectTest, OppositeHandlesResizeCornersAndHitTestOrder) {
  CropperRect rect = MiddleRect(false, 0);
  for (auto [kind, opposite] : std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {2, 3}, {3, 2}, {4, 7}, {5, 6}}) {
    EXPECT_EQ(rect.GetHandlePoint(kind).kind, opposite) << kind;
    EXPECT_EQ(rect.GetHandlePoint(kind).position, rect.GetHandle(opposite).position) << kind;
  }
  EXPECT_EQ(rect.GetHandlePoint(9).kind, RectPoint::kNone);
  ExpectPoint(rect.GetHandlePoint(9).position, 0, 0, "no handle");

  // Indexed by the dragged kind, as fixed and moving corner. A corner moves itself and fixes the
  // diagonal one: 4 pairs with 7. A side borrows corner 5 or 6, whichever lies on it, as the
  // moving one: side 0 at y 0.75 moves corner 6 and fixes corner 5.
  const std::vector<std::pair<int, int>> fixedMoving = {{5, 6}, {6, 5}, {6, 5}, {5, 6}, {7, 4}, {6, 5}, {5, 6}, {4, 7}};
  for (int kind = 0; kind < 8; ++kind) {
    EXPECT_EQ(rect.GetResizeFixedCorner(kind).kind, fixedMoving[kind].first) << kind;
    EXPECT_EQ(rect.GetResizeMovingCorner(kind).kind, fixedMoving[kind].second) << kind;
  }
  EXPECT_EQ(rect.GetResizeFixedCorner(10).kind, RectPoint::kNone);

  // The lists hold the same eight kinds with corners ahead of sides; the two flags change nothing
  // but the order within those groups. Comparing them as sorted sets would miss a change of
  // priority.
  EXPECT_EQ(Kinds(rect.GetHandles(true, true)), (std::vector<int>{6, 7, 4, 5, 3, 2, 0, 1}));
  EXPECT_EQ(Kinds(rect.GetHandles(true, false)), (std::vector<int>{7, 6, 5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(Kinds(rect.GetHandles(false, true)), (std::vector<int>{4, 5, 6, 7, 2, 3, 0, 1}));
  RectHandleOptions sidesOnly;
  sidesOnly.corners = false;
  rect.SetHandleOptions(sidesOnly);
  // With corners switched off they drop out of the list, and the sides keep an order of their own.
  EXPECT_EQ(Kinds(rect.GetHandles(false, false)), (std::vector<int>{2, 3, 1, 0}));
}

TEST(CropperRectTest, ContainsAndHitTestHandles) {
  const CropperRect rect = MiddleRect(false, 0);
  EXPECT_TRUE(rect.Contains(PairF(0.74, 0.5)));
  EXPECT_FALSE(rect.Contains(PairF(0.75, 0.5))) << "the border is not inside";
  const CropperRect turned = MiddleRect(false, 0, 90.0);
  // Turned, the half extent along y is 480 px, or 0.444 of the height, so 0.24 * kA = 0.427 is
  // inside. Along x it is now 270 px, about 0.141 of the width, and the point 0.24 away in the
  // next check is outside.
  EXPECT_TRUE(turned.Contains(PairF(0.5, 0.5 + 0.24 * kA)));
  EXPECT_FALSE(turned.Contains(PairF(0.74, 0.5)));

  // Five pixels off the corner is within its 11 px box.
  EXPECT_EQ(rect.HitTestHandles(PairF(0.75 + 5.0 / 1920, 0.75), true).kind, 6);
  EXPECT_EQ(rect.HitTestHandles(PairF(0.5, 0.25 - 40.0 / 1080), true).kind, 11);
  EXPECT_EQ(MiddleRect(false, 2).HitTestHandles(PairF(0.5, 0.25 - 40.0 / 1080), true).kind, RectPoint::kNone);
  // Inside the rectangle but 192 px from the centre, so not even the centre handle answers.
  EXPECT_EQ(rect.HitTestHandles(PairF(0.6, 0.6), true).kind, RectPoint::kNone);

  CropperRect anchored(true, 2);
  // The rectangle spans 0.55 to 0.65 around its centre at 0.6, so the anchor at 0.5 lies outside
  // it and no other handle competes there. The flag decides whether the anchor itself may be hit;
  // its rotation handle answers without it.
  anchored.SetGeometry(PairF(0.5, 0.5), 0.0, PairF(0.1, 0.0), 0.0, PairF(0.1, 0.1), CanvasInfo());
  EXPECT_EQ(anchored.HitTestHandles(PairF(0.5, 0.5), true).kind, 8);
  EXPECT_EQ(anchored.HitTestHandles(PairF(0.5, 0.5), false).kind, RectPoint::kNone);
  EXPECT_EQ(anchored.HitTestHandles(anchored.GetHandle(10).position, false).kind, 10);

  CropperRect invalid = MiddleRect(false, 0);
  invalid.SetCenterRect(PairF(0.5, 0.5), PairF(0.5, 0.5), 0.0, CanvasInfo(1920, 1080, 0.0));
  EXPECT_FALSE(invalid.Contains(PairF(0.5, 0.5)));
  EXPECT_EQ(invalid.HitTestHandles(PairF(0.75, 0.75), true).kind, RectPoint::kNone);
  EXPECT_FALSE(invalid.GetMatrix(false).valid);
  // An unusable canvas yields the identity matrix together with valid being false, so a caller has
  // to look at the flag to tell it from a real result.
  EXPECT_EQ(invalid.GetMVP(false), glm::mat4(1.0f));
  EXPECT_EQ(rect.GetMVP(true), CalcBlockMVP(CanvasInfo(), PairF(0.5, 0.5), PairF(0.5, 0.5), 0.0, true).matrix());
}

TEST(CropperRectTest, FitSizeOnlyShrinksToKeepTurnedCornersInside) {
  struct Case {
    const char* name;
    PairF centre, size;
    double rotation;
    double factor;
  };
  // On a square canvas no aspect enters. The unit square turned by 45 degrees has a half diagonal
  // of 0.707 where 0.5 is free, hence the factor sqrt(0.5). At centre 0.9 the half width 0.2 has
  // 0.1 of room, and the factor 0.5 also shrinks the height, which would have fitted.
  for (const Case& c : {Case{"inside stays", PairF(0.5, 0.5), PairF(0.5, 0.5), 0, 1.0},
                        Case{"turned square", PairF(0.5, 0.5), PairF(1, 1), 45, std::sqrt(0.5)},
                        Case{"over the right border", PairF(0.9, 0.5), PairF(0.4, 0.4), 0, 0.5}}) {
    CropperRect rect(false, 2);
    rect.SetCenterRect(c.centre, c.size, c.rotation, CanvasInfo(100, 100, 1.0));
    rect.FitSize();
    ExpectPoint(rect.GetSize(), c.size.x.Value() * c.factor, c.size.y.Value() * c.factor, c.name);
    ExpectPoint(rect.GetCenter(), c.centre.x.Value(), c.centre.y.Value(), c.name);
    EXPECT_EQ(rect.GetCenterRotation(), c.rotation) << c.name;
  }
}

TEST(CropperRectTest, ResizeInCanvasKeepsTheOppositeCornerAndTheCanvas) {
  const Rect2DInfo middle(PairF(0.5, 0.5), PairF(0.5, 0.5), 0.0);
  struct Case {
    const char* name;
    int kind;
    PairF point;
    PairF size, anchor;
  };
  // Corner 5 at 0.25, 0.25 stays fixed in these cases. Dragging corner 6 to 0.8, 0.9 gives size
  // 0.55, 0.65 and the midpoint 0.525, 0.575. Crossing the fixed corner leaves a positive size,
  // |0.15 - 0.25| = 0.1. A side ignores the pointer's other axis, and x 1.5 counts as 1.
  for (const Case& c : {Case{"corner", 6, PairF(0.8, 0.9), PairF(0.55, 0.65), PairF(0.525, 0.575)},
                        Case{"corner across the fixed one", 6, PairF(0.15, 0.25), PairF(0.1, 0.0), PairF(0.2, 0.25)},
                        Case{"side moves along its axis", 3, PairF(0.9, 0.1), PairF(0.65, 0.5), PairF(0.575, 0.5)},
                        Case{"point clamped into the canvas", 3, PairF(1.5, 0.5), PairF(0.75, 0.5),
                             PairF(0.625, 0.5)}}) {
    CropperRect rect(false, 2);
    // Supplies the canvas that ResizeInCanvas works with. The small geometry is deliberately
    // unlike the rectangle passed to it, so a result built on the current state would show.
    rect.SetCenterRect(PairF(0.1, 0.1), PairF(0.1, 0.1), 0.0, CanvasInfo());
    rect.ResizeInCanvas(middle, c.kind, c.point);
    ExpectPoint(rect.GetSize(), c.size.x.Value(), c.size.y.Value(), c.name);
    ExpectPoint(rect.anchor, c.anchor.x.Value(), c.anchor.y.Value(), c.name);
  }

  // Turned: the fixed corner stays where it was and no corner leaves the canvas.
  const Rect2DInfo turned(PairF(0.5, 0.5), PairF(0.3, 0.3), 30.0);
  // Holds the turned rectangle as it was before the drag, to give the reference position of corner
  // 5.
  CropperRect before(false, 2);
  before.SetFromRect2DInfo(turned, CanvasInfo());
  CropperRect rect(false, 2);
  rect.SetCenterRect(PairF(0.5, 0.5), PairF(0.3, 0.3), 0.0, CanvasInfo());
  rect.ResizeInCanvas(turned, 6, PairF(1.0, 1.0));
  EXPECT_NEAR(Math2D::Distance(rect.GetHandle(5).position, before.GetHandle(5).position).Value(), 0.0, 1e-9);
  EXPECT_GT(rect.GetSize().x, 0.3);
  for (int kind = 4; kind <= 7; ++kind) {
    const PairF p = rect.GetHandle(kind).position;
    // Allows 1e-6 for rounding, since a resized corner may lie exactly on the canvas border.
    EXPECT_TRUE(p.x >= -1e-6 && p.x <= 1 + 1e-6 && p.y >= -1e-6 && p.y <= 1 + 1e-6) << kind;
  }
}

TEST(Rect2DInfoTest, JsonRoundTripAndPartialInput) {
  Rect2DInfo value;
  value.anchor = PairF(0.25, 0.75);
  value.anchorRotate = 12.5;
  value.centerOffset = PairF(0.125, -0.5);
  value.centerRotate = -30.0;
  value.size = PairF(-0.5, 0.25);
  rapidjson::Document doc;
  const rapidjson::Value json = value.ToJsonValue(doc);
  std::vector<std::string> names;
  for (auto it = json.MemberBegin(); it != json.MemberEnd(); ++it) names.push_back(it->name.GetString());
  // Member order is part of the expected output, so the names are collected by iteration instead
  // of looked up.
  EXPECT_EQ(names, (std::vector<std::string>{"anchor", "anchorRotate", "centerOffset", "centerRotate", "size"}));
  EXPECT_TRUE(json["anchorRotate"].IsDouble());
  Rect2DInfo back;
  back.FromJsonValue(json);
  EXPECT_EQ(back, value);

  struct Case {
    const char* name;
    const char* text;
    Rect2DInfo expected;
  };
  Rect2DInfo integerAnchor = value;
  // The one member of the third case that is taken over: 45.0 parses as a double. The integers 1,
  // 0 and 3, the offset lacking y and the text as size leave their fields as they were.
  integerAnchor.centerRotate = 45.0;
  // A missing member discards the whole input, including the usable anchor and size beside it,
  // whereas a member of the wrong type costs just its own field.
  const Case cases[] = {
      {"not an object", "[1]", value},
      {"missing members", R"({"anchor": {"x": 0.5, "y": 0.5}, "size": {"x": 0.5, "y": 0.5}})", value},
      {"integer numbers leave their field", R"({"anchor": {"x": 1, "y": 0}, "anchorRotate": 3,
        "centerOffset": {"x": 0.0}, "centerRotate": 45.0, "size": "wide"})", integerAnchor},
  };
  for (const Case& c : cases) {
    rapidjson::Document input;
    input.Parse(c.text);
    ASSERT_FALSE(input.HasParseError()) << c.name;
    Rect2DInfo read = value;
    read.FromJsonValue(input);
    EXPECT_EQ(read, c.expected) << c.name;
    EXPECT_EQ(read.anchor, c.expected.anchor) << c.name;
  }
}

TEST(Rect2DInfoTest, TolerantEqualityAndFieldOrder) {
  Rect2DInfo a(PairF(0.5, 0.5), PairF(0.5, 0.5), 0.0);
  Rect2DInfo b = a;
  // The difference 1e-10 is within the tolerance. Ordering has to agree with equality, so neither
  // value may be less than the other.
  b.size.x = 0.5 + 1e-10;
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a < b);
  EXPECT_FALSE(b < a);

  Rect2DInfo wider(PairF(0.1, 0.1), PairF(0.6, 0.1), 90.0);
  EXPECT_TRUE(a < wider) << "size.x decides first, whatever the other fields";
  EXPECT_FALSE(wider < a);
  Rect2DInfo turned = a;
  turned.centerRotate = 10.0;
  EXPECT_TRUE(a < turned);
  // Now anchor.y 0.4 against 0.5 outweighs the rotation 10 against 0 and reverses the previous
  // result.
  turned.anchor.y = 0.4;
  EXPECT_TRUE(turned < a) << "anchor.y comes before the rotation";

  CropperRect rect(true, 0);
  rect.SetGeometry(PairF(0.3, 0.4), 15.0, PairF(0.1, 0.2), 25.0, PairF(0.5, 0.6), CanvasInfo());
  const Rect2DInfo fromRect(rect);
  EXPECT_EQ(fromRect.anchorRotate, 15.0);
  EXPECT_EQ(fromRect.centerOffset, PairF(0.1, 0.2));
  // Rotation() gives the centre's 25 degrees, not the anchor's 15, while Center() below gives the
  // anchor without the offset.
  EXPECT_EQ(fromRect.Rotation(), 25.0);
  EXPECT_EQ(fromRect.Size(), PairF(0.5, 0.6));
  EXPECT_EQ(fromRect.Center(), PairF(0.3, 0.4));
}

}  // namespace
