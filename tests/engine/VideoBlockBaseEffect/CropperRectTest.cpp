/*
 * Exercises CropperRect without any rendering, in canvas fractions where y runs upwards, so a top
 * inset is 1 minus the upper edge. Frame builds a rectangle through SetRect, and Drag replays a
 * gesture on it as StartFix, Fix and EndFix, the order the class needs. The press point decides
 * which handle is held: an edge, a corner, the inside for moving or the outside for turning. The
 * tests then read centre, size, rotation or insets back and compare them with values worked out by
 * hand. Pixel distances go through Px, which assumes a 1920 by 1080 canvas.
 */
#include "VideoBlockBaseEffect/effects/Cropper/CropperRect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "OpenGL/GLPainter/CanvasInfo.h"
#include "plugin_base/Rect2DInfo.h"

namespace {

constexpr double kCropperRectWidth = 1920.0;
constexpr double kCropperRectHeight = 1080.0;
constexpr double kAspect = kCropperRectWidth / kCropperRectHeight;

// The tolerance default suits values reached by a few additions; callers comparing against rounded
// constants pass a wider one.
void ExpectPair(const PairF& actual, double x, double y, const std::string& what, double tolerance = 1e-9) {
  EXPECT_NEAR(actual.x.Value(), x, tolerance) << what;
  EXPECT_NEAR(actual.y.Value(), y, tolerance) << what;
}

// A ratio of 0 leaves the frame free, and the rotation given here comes back negated in
// imageRotation.
CropperRect Frame(const PairF& center, const PairF& size, double ratio = 0.0, double rotation = 0.0,
                  const CanvasInfo& canvas = CanvasInfo()) {
  CropperRect rect;
  rect.SetRect(center, size, ratio, rotation, canvas);
  return rect;
}

// Press at from, move to each point in turn, release at the last one.
bool Drag(CropperRect& rect, const PairF& from, std::initializer_list<PairF> to) {
  // One shape serves the whole gesture, since StartFix and Fix both write the cursor into it.
  MouseShape shape(MOUSE_SHAPE_ARROW, 1.0);
  EXPECT_TRUE(rect.StartFix(from, 0, shape));
  PairF last = from;
  for (const PairF& p : to) {
    EXPECT_TRUE(rect.Fix(p, 0, shape));
    last = p;
  }
  std::shared_ptr<Rect2DInfo> start;
  // The release point repeats the last move, so EndFix adds no movement of its own. Its result is
  // passed on for tests that check whether a change was reported.
  return rect.EndFix(last, shape, start);
}

// Px(9, 0) is 9 / 1920 of the width. Being a plain difference, it can be added to or taken from a
// point.
PairF Px(double x, double y) { return PairF(x / kCropperRectWidth, y / kCropperRectHeight); }

// A point at angle degrees (as seen on the canvas), 0.8 of the height from centre.
PairF AtAngle(const PairF& centre, double degrees) {
  // Only x is divided by the aspect, because the fractions are stretched sideways. At 0 degrees
  // the offset is 864 pixels, or 0.45 of the width, so from the centre the point lies at x = 0.95,
  // outside a half-size frame where a press starts a rotation.
  const double radians = degrees / 180.0 * M_PI;
  return PairF(centre.x.Value() + 0.8 * std::cos(radians) / kAspect, centre.y.Value() + 0.8 * std::sin(radians));
}

TEST(CropperRectCropTest, EdgesConvertToCentreAndSizeAndBack) {
  CropperRect rect;
  // The arguments run left, right, top, bottom, ratio, rotation. Swapping the last two would lock
  // a ratio of 30 and leave the frame unturned.
  rect.SetFromEdges(0.0, 0.0, 0.0, 0.0, 0.0, 30.0, CanvasInfo());
  ExpectPair(rect.GetCenter(), 0.5, 0.5, "no insets");
  ExpectPair(rect.GetSize(), 1.0, 1.0, "no insets");
  EXPECT_DOUBLE_EQ(rect.GetRotation().Value(), 30.0);
  EXPECT_DOUBLE_EQ(rect.imageRotation.Value(), -30.0);

  // Insets of 0.7 and 0.5 add up to more than the width. The width stops at 0 rather than going
  // negative, and the empty frame sits at the left inset, 0.7.
  rect.SetFromEdges(0.7, 0.5, 0.0, 0.0, 0.0, 0.0, CanvasInfo());
  ExpectPair(rect.GetCenter(), 0.7, 0.5, "overlapping insets");
  ExpectPair(rect.GetSize(), 0.0, 1.0, "overlapping insets");

  // Four different insets reveal any swapped side. They give a size of 0.7 by 0.65 around (0.45,
  // 0.375), the lower centre coming from the larger top inset.
  rect.SetFromEdges(0.1, 0.2, 0.3, 0.05, 0.0, 0.0, CanvasInfo());
  const CropperRect::Edges back = CropperRect::GetEdges(rect.GetCenter(), rect.GetSize());
  EXPECT_NEAR(back.left.Value(), 0.1, 1e-12);
  EXPECT_NEAR(back.right.Value(), 0.2, 1e-12);
  EXPECT_NEAR(back.top.Value(), 0.3, 1e-12);
  EXPECT_NEAR(back.bottom.Value(), 0.05, 1e-12);

  // A height of 0.25 leaves 0.75 to share, hence 0.375 above and below.
  const CropperRect::Edges e = CropperRect::GetEdges(PairF(0.5, 0.5), PairF(0.5, 0.25));
  EXPECT_DOUBLE_EQ(e.left.Value(), 0.25);
  EXPECT_DOUBLE_EQ(e.right.Value(), 0.25);
  EXPECT_DOUBLE_EQ(e.top.Value(), 0.375);
  EXPECT_DOUBLE_EQ(e.bottom.Value(), 0.375);
}

TEST(CropperRectCropTest, HitTestFindsHandlesAndCursors) {
  struct Case {
    const char* name;
    double scale;
    PairF point;
    // Kind 12 covers both moving and turning, so the cursor has to be checked as well to tell the
    // inside from the outside.
    int kind;
    MouseShapeType shape;
  };
  const PairF leftMid(0.25, 0.5);
  const Case cases[] = {
      {"9 px left of the left edge", 1.0, leftMid - Px(9, 0), 12, MOUSE_SHAPE_CENTER_ROTATE},
      {"3 px left of the left edge", 1.0, leftMid - Px(3, 0), 2, MOUSE_SHAPE_SIZE_HOR},
      {"7 px left at scale 1", 1.0, leftMid - Px(7, 0), 12, MOUSE_SHAPE_CENTER_ROTATE},
      {"7 px left at scale 2", 2.0, leftMid - Px(7, 0), 2, MOUSE_SHAPE_SIZE_HOR},
      {"top-left corner", 1.0, PairF(0.25, 0.75), 4, MOUSE_SHAPE_SIZE_FDIAG},
      {"top-right corner", 1.0, PairF(0.75, 0.75), 6, MOUSE_SHAPE_SIZE_BDIAG},
      {"top edge", 1.0, PairF(0.5, 0.75), 0, MOUSE_SHAPE_SIZE_VER},
      {"centre", 1.0, PairF(0.5, 0.5), 12, MOUSE_SHAPE_POS_MOVE},
      {"outside", 1.0, PairF(0.9, 0.1), 12, MOUSE_SHAPE_CENTER_ROTATE},
  };
  for (const Case& c : cases) {
    // The canvas scale widens the reach of a handle: 7 pixels from the edge misses at scale 1 and
    // hits at scale 2.
    const CropperRect rect = Frame(PairF(0.5, 0.5), PairF(0.5, 0.5), 0.0, 0.0, CanvasInfo(1920, 1080, c.scale));
    // A fresh arrow for each case keeps a cursor left by the previous one from passing the check.
    MouseShape shape(MOUSE_SHAPE_ARROW, 1.0);
    const RectPoint hit = rect.HitTest(c.point, shape, false);
    EXPECT_EQ(hit.kind, c.kind) << c.name;
    EXPECT_EQ(shape.type, c.shape) << c.name;
  }

  // On a tiny frame every corner box covers the centre: the one facing the canvas centre wins.
  const PairF tiny = Px(4, 4);
  struct Priority {
    PairF center;
    int kind;
  };
  // Below and left of the canvas centre the top-right corner (6) wins, and the other three
  // quarters mirror that. This leaves a collapsed frame with a handle that can be pulled into free
  // space.
  for (const Priority& p : {Priority{PairF(0.3, 0.3), 6}, Priority{PairF(0.7, 0.3), 4}, Priority{PairF(0.3, 0.7), 7},
                            Priority{PairF(0.7, 0.7), 5}}) {
    MouseShape shape(MOUSE_SHAPE_ARROW, 1.0);
    EXPECT_EQ(Frame(p.center, tiny).HitTest(p.center, shape, false).kind, p.kind);
  }
}

TEST(CropperRectCropTest, FreeHandleDragsMoveTheirInsetsOnly) {
  // Kind 2 dragged past the right edge stops at zero width.
  CropperRect rect = Frame(PairF(0.5, 0.5), PairF(0.5, 0.5));
  // The right edge stands at 0.75, so the left inset ends there and not at 1.2.
  EXPECT_TRUE(Drag(rect, PairF(0.25, 0.5), {PairF(1.2, 0.5)}));
  CropperRect::Edges e = CropperRect::GetEdges(rect.GetCenter(), rect.GetSize());
  EXPECT_NEAR(e.left.Value(), 0.75, 1e-12);
  EXPECT_NEAR(e.right.Value(), 0.25, 1e-12);
  EXPECT_NEAR(rect.GetSize().x.Value(), 0.0, 1e-12);

  // Kind 4 changes left and top.
  rect = Frame(PairF(0.5, 0.5), PairF(0.5, 0.5));
  // y = 0.9 means a top inset of 0.1. The right and bottom insets must stay at 0.25, which a drag
  // that moved the centre would break.
  EXPECT_TRUE(Drag(rect, PairF(0.25, 0.75), {PairF(0.1, 0.9)}));
  e = CropperRect::GetEdges(rect.GetCenter(), rect.GetSize());
  EXPECT_NEAR(e.left.Value(), 0.1, 1e-12);
  EXPECT_NEAR(e.top.Value(), 0.1, 1e-12);
  EXPECT_NEAR(e.right.Value(), 0.25, 1e-12);
  EXPECT_NEAR(e.bottom.Value(), 0.25, 1e-12);

  // Within the 2-pixel dead zone of a 1920 canvas the handle stays put.
  rect = Frame(PairF(0.5, 0.5), PairF(0.5, 0.5));
  // The drag is expected to report true although the frame is unchanged, so the result of EndFix
  // does not prove that the frame moved.
  EXPECT_TRUE(Drag(rect, PairF(0.25, 0.5), {PairF(0.25, 0.5) + Px(-2, 2)}));
  ExpectPair(rect.GetSize(), 0.5, 0.5, "dead zone");
  ExpectPair(rect.GetCenter(), 0.5, 0.5, "dead zone");
}

TEST(CropperRectCropTest, RatioDragsKeepTheRatioOnTheCanvas) {
  // This ratio equals that of the canvas, so a frame that keeps it has equal width and height
  // fractions.
  const double ratio = 16.0 / 9.0;
  // Right edge to the border from a left edge at x = 0: the whole canvas; further down changes nothing.
  CropperRect rect = Frame(PairF(0.25, 0.5), PairF(0.5, 0.5), ratio);
  EXPECT_TRUE(Drag(rect, PairF(0.5, 0.5), {PairF(1.0, 0.5)}));
  ExpectPair(rect.GetSize(), 1.0, 1.0, "edge to border");
  ExpectPair(rect.GetCenter(), 0.5, 0.5, "edge to border");
  rect = Frame(PairF(0.25, 0.5), PairF(0.5, 0.5), ratio);
  Drag(rect, PairF(0.5, 0.5), {PairF(1.4, -0.6)});
  ExpectPair(rect.GetSize(), 1.0, 1.0, "dragged down too");

  // Fixed point near the bottom: the centre rises so the frame stays in 0..1080.
  rect = Frame(PairF(0.25, 0.1), PairF(0.5, 0.1), ratio);
  // The starting height of 0.1 does not fit the ratio; the drag sets it to 0.75 to match the new
  // width. Around y = 0.1 that would reach down to -0.275, so the centre rises to 0.375 and the
  // bottom rests on 0.
  Drag(rect, PairF(0.5, 0.1), {PairF(0.75, 0.1)});
  ExpectPair(rect.GetSize(), 0.75, 0.75, "near the bottom");
  ExpectPair(rect.GetCenter(), 0.375, 0.375, "near the bottom");

  // A corner dragged far outside ends on the top border along the diagonal through the fixed corner
  // (192, 540): 540 pixels up is 960 pixels right.
  rect = Frame(PairF(0.3, 0.6), PairF(0.4, 0.2), ratio);
  Drag(rect, PairF(0.5, 0.7), {PairF(5.0, 5.0)});
  ExpectPair(rect.GetSize(), 0.5, 0.5, "corner");
  ExpectPair(rect.GetCenter(), 672.0 / kCropperRectWidth, 0.75, "corner");

  // Back onto the fixed corner: an empty frame there.
  rect = Frame(PairF(0.5, 0.5), PairF(0.5, 0.5), ratio);
  Drag(rect, PairF(0.75, 0.75), {PairF(0.1, 0.1)});
  ExpectPair(rect.GetSize(), 0.0, 0.0, "collapsed");
  ExpectPair(rect.GetCenter(), 0.25, 0.25, "collapsed");
}

TEST(CropperRectCropTest, RotationDragsSnapAndTurnTheShortWay) {
  const PairF centre(0.5, 0.5);
  CropperRect rect = Frame(centre, PairF(0.5, 0.5));
  // The pointer turns 88 degrees and the result snaps to 90. The step at 40 shows that snapping
  // works on the whole turn and not on each move.
  Drag(rect, AtAngle(centre, 0.0), {AtAngle(centre, 40.0), AtAngle(centre, 88.0)});
  EXPECT_DOUBLE_EQ(rect.imageRotation.Value(), 90.0);
  EXPECT_DOUBLE_EQ(rect.GetRotation().Value(), -90.0);

  rect = Frame(centre, PairF(0.5, 0.5), 0.0, -10.0);
  ASSERT_DOUBLE_EQ(rect.imageRotation.Value(), 10.0);
  // From 100 to 85 degrees is a turn of -15, taking 10 to -5. At 5 degrees from upright the angle
  // is left unsnapped.
  Drag(rect, AtAngle(centre, 100.0), {AtAngle(centre, 85.0)});
  EXPECT_NEAR(rect.imageRotation.Value(), -5.0, 1e-9);

  // Rotation never moves the frame.
  ExpectPair(rect.GetCenter(), 0.5, 0.5, "rotation");
  ExpectPair(rect.GetSize(), 0.5, 0.5, "rotation");
}

TEST(CropperRectCropTest, MoveDragsStayOnTheCanvas) {
  CropperRect rect = Frame(PairF(0.75, 0.5), PairF(0.5, 0.5));
  // The frame already touches the right border, so the 0.2 sideways is dropped while the 0.1
  // upwards still applies: each axis is limited by itself.
  Drag(rect, PairF(0.75, 0.5), {PairF(0.95, 0.6)});
  ExpectPair(rect.GetCenter(), 0.75, 0.6, "touching the right edge");

  rect = Frame(PairF(0.5, 0.5), PairF(0.5, 0.5));
  Drag(rect, PairF(0.5, 0.5), {PairF(0.5, 0.5) + Px(1, 0)});
  ExpectPair(rect.GetCenter(), 0.5, 0.5, "one pixel");

  // Wider than the canvas: the left edge stays at 0.
  rect = Frame(PairF(0.5, 0.5), PairF(1.2, 0.5));
  // Unlimited, the centre would reach 0.7 and the left edge 0.1. Holding that edge at 0 puts the
  // centre at half the width, 0.6.
  Drag(rect, PairF(0.5, 0.5), {PairF(0.7, 0.5)});
  ExpectPair(rect.GetCenter(), 0.6, 0.5, "wider than the canvas");
}

TEST(CropperRectCropTest, DragLifecycleReportsChangeAndIgnoresReloads) {
  CropperRect rect = Frame(PairF(0.5, 0.5), PairF(0.5, 0.5));
  MouseShape shape(MOUSE_SHAPE_ARROW, 1.0);
  std::shared_ptr<Rect2DInfo> start;
  // Without a StartFix both calls refuse, and start is left null.
  EXPECT_FALSE(rect.Fix(PairF(0.3, 0.3), 0, shape));
  EXPECT_FALSE(rect.EndFix(PairF(0.3, 0.3), shape, start));
  EXPECT_EQ(start, nullptr);

  EXPECT_TRUE(rect.StartFix(PairF(0.25, 0.5), 0, shape));
  EXPECT_TRUE(rect.IsFixing());
  EXPECT_EQ(shape.type, MOUSE_SHAPE_SIZE_HOR);
  // A click without movement reports no change but still hands out the start rectangle and ends
  // the drag.
  EXPECT_TRUE(rect.EndFix(PairF(0.25, 0.5), shape, start) == false);
  ASSERT_NE(start, nullptr);
  EXPECT_FALSE(rect.IsFixing());

  rect.StartFix(PairF(0.25, 0.5), 0, shape);
  rect.Fix(PairF(0.1, 0.5), 0, shape);
  // Reloads during a drag are ignored.
  rect.SetFromEdges(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, CanvasInfo());
  // Had this call been taken, the size below would be 0.1 by 0.1 instead of the 0.65 left by
  // dragging the left edge to 0.1.
  rect.SetRect(PairF(0.9, 0.9), PairF(0.1, 0.1), 0.0, 0.0, CanvasInfo());
  ExpectPair(rect.GetSize(), 0.65, 0.5, "during drag");
  MouseShape moving(MOUSE_SHAPE_ARROW, 1.0);
  // The pointer is now far above the left edge, yet the cursor stays that of the handle pressed at
  // the start.
  rect.Fix(PairF(0.2, 0.9), 0, moving);
  EXPECT_EQ(moving.type, MOUSE_SHAPE_SIZE_HOR);
  EXPECT_TRUE(rect.EndFix(PairF(0.2, 0.9), shape, start));
  ExpectPair(start->anchor, 0.5, 0.5, "start rect");
  ExpectPair(start->size, 0.5, 0.5, "start rect");

  // A drag that comes back to the press point reports no change.
  EXPECT_FALSE(Drag(rect, PairF(0.5, 0.5), {PairF(0.6, 0.6), PairF(0.5, 0.5)}));
}

TEST(CropperRectCropTest, CoverScaleAndFitSizeFollowTheImageRotation) {
  struct Case {
    double rotation;
    double scale;
  };
  // The scale is what a turned image needs to cover the canvas again. At 90 degrees that is 1920 /
  // 1080; at 45 it is (1 + 1.7778) * 0.7071 = 1.9642, rounded, hence the wider tolerance.
  for (const Case& c : {Case{0.0, 1.0}, Case{-90.0, kAspect}, Case{180.0, 1.0}, Case{-45.0, 1.9642}}) {
    const CropperRect rect = Frame(PairF(0.5, 0.5), PairF(1.0, 1.0), 0.0, c.rotation);
    ExpectPair(rect.GetDisplayScale(), c.scale, c.scale, "rotation " + std::to_string(c.rotation), 1e-4);
    EXPECT_TRUE(rect.GetRotationMatrix().valid);
  }
  // A canvas without a size yields a matrix marked invalid, so callers must test valid before
  // using it.
  EXPECT_FALSE(Frame(PairF(0.5, 0.5), PairF(1.0, 1.0), 0.0, 0.0, CanvasInfo(0, 0, 1.0)).GetRotationMatrix().valid);

  ExpectPair(Frame(PairF(0.5, 0.5), PairF(1.0, 1.0)).GetFitSize(), 1.0, 1.0, "unturned");
  // Turned a quarter, the full frame is 1920 pixels high and must shrink by 1080 / 1920 = 0.5625
  // to fit. The 0.2 frame below fits as it is and is not enlarged.
  ExpectPair(Frame(PairF(0.5, 0.5), PairF(1.0, 1.0), 0.0, 90.0).GetFitSize(), 0.5625, 0.5625, "turned");
  ExpectPair(Frame(PairF(0.5, 0.5), PairF(0.2, 0.2), 0.0, 90.0).GetFitSize(), 0.2, 0.2, "small");
}

}  // namespace
