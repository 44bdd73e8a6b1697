/*
 * Checks the geometry of a crop view: where the image is laid out, which crop rectangle a ratio
 * gives, which handle a point hits and how drags change the rectangle. Most tests use a 400 × 300
 * view filled exactly by its image, so view points and image points have the same numbers. Points
 * and rectangles have y going up, so a crop's top edge is its y plus its height. Drags are sent as
 * press, one move and release, and the rectangle is read afterwards. The last test reads pixels to
 * check the dimming and the handles.
 */
#include "custom-ui/CropableImageView.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWheelEvent>

#include "ControlTestSupport.h"

namespace {

using controltest::Drag;
using controltest::Press;
using controltest::Release;

QImage Picture(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  return image;
}

// A 400 × 300 view showing a 4:3 image: the displayed image D is the whole view.
struct CropFixture {
  CropFixture() {
    view.resize(400, 300);
    view.setImage(Picture(400, 300));
  }
  // Presses at a, drags to b and releases there: the crop rectangle afterwards.
  QRectF DragFrom(QPointF a, QPointF b) {
    Press(view, a);
    Drag(view, b);
    Release(view, b);
    return view.cropRect();
  }
  // Puts back a known rectangle before each drag, so that cases sharing one view do not build on
  // each other.
  void Start(QRectF crop, int style = 0) {
    view.setCropStyle(style);
    view.setCropRect(crop);
  }
  CropableImageView view;
};

TEST(CropableImageViewTest, LayoutAndRatiosGiveTheInitialRectangle) {
  CropFixture f;
  EXPECT_EQ(f.view.imgDrawingRect(), QRectF(0, 0, 400, 300));
  EXPECT_EQ(f.view.cropRect(), f.view.imgDrawingRect());  // the free ratio
  f.view.updateCropRatio(0);
  EXPECT_TRUE(f.view.keepAspect());
  // The height is 400 × 9 / 16 = 225, and half of the remaining 75 points gives y 37.5.
  EXPECT_EQ(f.view.cropRect(), QRectF(0, 37.5, 400, 225));  // a full-width 16:9 band
  f.view.updateCropRatio(1);
  // The upright 9:16 ratio is bounded by the height instead: 168.75 wide, centred at x 115.625.
  EXPECT_NEAR(f.view.cropRect().width(), 300 * 9.0 / 16, 1e-9);
  EXPECT_NEAR(f.view.cropRect().x(), (400 - 300 * 9.0 / 16) / 2, 1e-9);
  f.view.updateCropRatio(8);
  EXPECT_TRUE(f.view.keepAspect());
  // Index 8 locks the image's own ratio, while index 7 releases the lock.
  EXPECT_DOUBLE_EQ(f.view.ratioValue(8), 400.0 / 300);
  f.view.updateCropRatio(7);
  EXPECT_FALSE(f.view.keepAspect());

  // A rectangle that differs from the initial one is needed here, to tell a kept crop from a reset
  // one.
  f.view.setCropRect(QRectF(10, 10, 50, 50));
  f.view.setImage(Picture(400, 300));  // same size: kept
  EXPECT_EQ(f.view.cropRect(), QRectF(10, 10, 50, 50));
  f.view.setImage(Picture(200, 300));  // taller: fitted to the height, crop reset
  EXPECT_EQ(f.view.imgDrawingRect(), QRectF(100, 0, 200, 300));
  EXPECT_EQ(f.view.cropRect(), f.view.imgDrawingRect());

  CropableImageView scaled;
  scaled.resize(400, 300);
  // Scale 1 fills the view without keeping the picture's 2:1 shape. Scale 2 keeps its 100 × 50
  // size and centres it, at x (400 - 100) / 2 = 150. Scale 3 fills the view less 5 points on every
  // side.
  for (auto [scale, expected] : {std::pair{1, QRectF(0, 0, 400, 300)}, std::pair{2, QRectF(150, 125, 100, 50)},
                                 std::pair{3, QRectF(5, 5, 390, 290)}}) {
    scaled.setImageScale(scale);
    // On the second and third passes this picture is 60 or 70 high, so the 100 × 50 one after it
    // counts as a change of size.
    scaled.setImage(Picture(100, scale * 10 + 40));  // a new size each time
    scaled.setImage(Picture(100, 50));
    EXPECT_EQ(scaled.imgDrawingRect(), expected) << scale;
  }
}

TEST(CropableImageViewTest, PercentRectangleIsValidatedAndCountsFromTheBottom) {
  CropFixture f;
  // The negative x becomes 0, the width is cut to 1, and the height to what is left above y: 1 -
  // 0.2 = 0.8. In view points that is y 0.2 × 300 = 60 and height 240.
  f.view.setCropPercentRect(QRectF(-0.1, 0.2, 1.5, 0.9));
  const QRectF stored = f.view.cropPercentRect();
  EXPECT_NEAR(stored.x(), 0, 1e-12);
  EXPECT_NEAR(stored.y(), 0.2, 1e-12);
  EXPECT_NEAR(stored.width(), 1, 1e-12);
  EXPECT_NEAR(stored.height(), 0.8, 1e-12);
  EXPECT_EQ(f.view.cropRect(), QRectF(0, 60, 400, 240));
  EXPECT_DOUBLE_EQ(f.view.scaleRatio(), 1.25);
}

TEST(CropableImageViewTest, HandlesAreHitByTheirBarsAndStylesDecide) {
  CropFixture f;
  f.Start(QRectF(100, 100, 100, 100), 2);
  EXPECT_EQ(f.view.pointInKnob({100, 200}), -1);  // style 2: nothing to grab
  f.view.setCropStyle(0);
  // Handles are numbered row by row from the top left, skipping the middle. A corner's bar reaches
  // about 30 points along the edge: x 129 still hits handle 0, while x 131 falls in the gap before
  // the middle bar.
  const std::pair<QPointF, int> hits[] = {{{100, 200}, 0}, {{150, 200}, 1}, {{200, 200}, 2}, {{100, 150}, 3},
                                          {{200, 150}, 4}, {{100, 100}, 5}, {{150, 100}, 6}, {{200, 100}, 7},
                                          {{150, 150}, -1}, {{129, 201}, 0}, {{131, 201}, -1}};
  for (const auto& [p, handle] : hits) EXPECT_EQ(f.view.pointInKnob(p), handle) << p.x() << "," << p.y();
  f.view.setCropStyle(1);
  // Style 1 adds a ninth position, 8, for moving the rectangle from inside it; outside there is
  // still nothing to grab.
  EXPECT_EQ(f.view.pointInKnob({150, 150}), 8);
  EXPECT_EQ(f.view.pointInKnob({250, 150}), -1);
}

TEST(CropableImageViewTest, FreeResizeKeepsThirtyPointsAndTheFractionalMinimum) {
  CropFixture f;
  // The edges that are not dragged stay put. In the third case the right edge is at 200, so the
  // left one stops at 200 - 30 = 170 even though the pointer goes on to 390.
  struct Case {
    QPointF from, to;
    QRectF expected;
  } cases[] = {
      {{100, 200}, {50, 260}, {50, 100, 150, 160}},   // top-left
      {{200, 150}, {450, 10}, {100, 100, 300, 100}},  // right edge stops at the image
      {{100, 150}, {390, 150}, {170, 100, 30, 100}},  // left past the right: MINW short of it
      {{150, 100}, {150, 190}, {100, 170, 100, 30}},  // bottom past the top
      {{150, 200}, {150, 400}, {100, 100, 100, 200}},  // top stops at the image's top edge
      {{200, 100}, {220, -50}, {100, 0, 120, 200}},   // bottom-right
  };
  for (const Case& c : cases) {
    f.Start(QRectF(100, 100, 100, 100));
    EXPECT_EQ(f.DragFrom(c.from, c.to), c.expected) << c.to.x() << "," << c.to.y();
  }
  // The minimum is a fraction of the displayed image: 0.5 gives 200 × 150 points. With the right
  // edge at 350 the left one stops at 150; with the top at 260 the bottom stops at 110.
  f.view.minimumCropSize = QSizeF(0.5, 0.5);
  f.Start(QRectF(100, 100, 250, 160));
  EXPECT_EQ(f.DragFrom({100, 180}, {390, 180}), QRectF(150, 100, 200, 160));  // half of D's width
  f.Start(QRectF(100, 100, 250, 160));
  EXPECT_EQ(f.DragFrom({225, 100}, {225, 250}), QRectF(100, 110, 250, 150));
}

TEST(CropableImageViewTest, LockedResizeFollowsTheRatioAndItsLimits) {
  CropFixture f;
  f.view.updateCropRatio(4);  // 1:1
  // One pointer coordinate sets the size and the ratio gives the other. Dragging the top right
  // corner to x 250 makes the width 150 whatever y is; at x 390 the width would be 290, but only
  // 200 points remain above the crop. Dragging an edge keeps the centre on the other axis: height
  // 190 around x 150 starts at 55.
  struct Case {
    QPointF from, to;
    QRectF expected;
  } cases[] = {
      {{200, 200}, {250, 0}, {100, 100, 150, 150}},   // top-right: the width from the pointer
      {{200, 200}, {390, 0}, {100, 100, 200, 200}},   // the height limited by the image's top
      {{100, 200}, {50, 0}, {50, 100, 150, 150}},     // top-left
      {{200, 100}, {0, 50}, {100, 50, 150, 150}},     // bottom-right follows the pointer's y
      {{150, 200}, {0, 290}, {55, 100, 190, 190}},    // top edge, centred on the old centre
      {{100, 150}, {0, 0}, {0, 50, 200, 200}},        // left edge
      {{150, 200}, {0, 110}, {135, 100, 30, 30}},     // never below 30 points
  };
  for (const Case& c : cases) {
    f.Start(QRectF(100, 100, 100, 100));
    EXPECT_EQ(f.DragFrom(c.from, c.to), c.expected) << c.from.x() << "," << c.from.y() << " to " << c.to.x() << ","
                                                    << c.to.y();
  }
}

TEST(CropableImageViewTest, MovingStopsAtTheImageEdgesWithoutResizing) {
  CropFixture f;
  f.Start(QRectF(100, 100, 100, 100), 1);
  EXPECT_EQ(f.DragFrom({150, 150}, {170, 130}), QRectF(120, 80, 100, 100));
  f.Start(QRectF(100, 100, 100, 100), 1);
  // The offset of (450, -550) is cut so that the rectangle fits: x stops at 400 - 100 = 300 and y
  // at 0.
  EXPECT_EQ(f.DragFrom({150, 150}, {600, -400}), QRectF(300, 0, 100, 100));
  // Release clears the drag state, so no handle or start point is carried into the next press.
  EXPECT_EQ(f.view.draggingPosition(), -1);
  EXPECT_EQ(f.view.mouseDownPoint(), QPointF(0, 0));
}

TEST(CropableImageViewTest, DragsReportEveryStepAndDisabledViewsOnlyPassScrolls) {
  CropFixture f;
  QSignalSpy updates(&f.view, &CropableImageView::cropableImageCropRectUpdated);
  const QRectF before = f.view.cropRect();
  f.DragFrom({10, 10}, {60, 60});  // style 2: nothing moves, yet it is reported
  // Only the move is reported; press and release add nothing to the count.
  EXPECT_EQ(updates.count(), 1);
  EXPECT_EQ(f.view.cropRect(), before);

  int scrolls = 0;
  QObject::connect(&f.view, &CropableImageView::cropableImage, [&](QWheelEvent*) { ++scrolls; });
  f.view.setEnabled(false);
  // Setting the crop from code still works on a disabled view and does not emit the signal: the
  // count below stays at 1.
  f.Start(QRectF(100, 100, 100, 100), 1);
  f.DragFrom({150, 150}, {170, 170});
  EXPECT_EQ(f.view.cropRect(), QRectF(100, 100, 100, 100));
  EXPECT_EQ(updates.count(), 1);
  QWheelEvent wheel(QPointF(200, 150), f.view.mapToGlobal(QPointF(200, 150)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&f.view, &wheel);
  EXPECT_EQ(scrolls, 1);
  f.view.setImage(Picture(100, 300));  // D is now (150, 0, 100, 300): a wheel at x 20 is outside
  QWheelEvent outside(QPointF(20, 150), f.view.mapToGlobal(QPointF(20, 150)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&f.view, &outside);
  EXPECT_EQ(scrolls, 1);
}

TEST(CropableImageViewTest, MaskDimsOutsideTheCropAndHandlesShowOnlyWhenEnabled) {
  CropFixture f;
  QImage red(400, 300, QImage::Format_ARGB32_Premultiplied);
  red.fill(Qt::red);
  f.view.setImage(red);
  f.Start(QRectF(100, 100, 100, 100), 0);
  QImage picture = f.view.grab().toImage();
  // The crop spans 100 to 200 in a height of 300, so it covers the same rows whether y is counted
  // up or down.
  EXPECT_EQ(picture.pixelColor(150, 150), QColor(Qt::red));  // inside the crop
  // The mask leaves 60 percent of the red: 255 × 0.6 = 153.
  EXPECT_NEAR(picture.pixelColor(20, 20).red(), 153, 2);      // red under black at 0.4
  // The green has to be in proportion to the red, 191 when the red is 245. Plain red has no green
  // and would fail, so this shows that a handle is drawn here.
  EXPECT_EQ(picture.pixelColor(100, 110).green(), picture.pixelColor(100, 110).red() * 191 / 245);  // a corner arm
  f.view.setEnabled(false);
  picture = f.view.grab().toImage();
  EXPECT_EQ(picture.pixelColor(100, 110), QColor(Qt::red));
}

}  // namespace
