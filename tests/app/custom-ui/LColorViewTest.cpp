/*
 * Paints the plain, dashed, tracking, rounded, progress, gradient and shadow views into images and
 * checks single pixels or, through Inked, the box of what was drawn. Insets and the shadow's
 * offset are in upward terms while image rows count downwards, which is why a negative vertical
 * offset shows up lower in the picture. The last test sets properties by name through Qt's
 * meta-object system.
 */
#include "custom-ui/LColorView.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QTest>

#include "ControlTestSupport.h"

namespace {

// The bounding box of the pixels with any ink, in Qt coordinates.
QRect Inked(const QImage& picture) {
  // Starts null, and uniting a null rectangle with a pixel gives that pixel, so a blank picture
  // returns a null box.
  QRect box;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (picture.pixelColor(x, y).alpha() > 0) box |= QRect(x, y, 1, 1);
  return box;
}

TEST(LColorViewTest, FillsTheInnerRectangleOfTheInsetsInUpwardTerms) {
  LColorView view;
  view.resize(200, 100);
  EXPECT_TRUE(Inked(controltest::Paint(view)).isNull());
  view.setBackgroundColor(Qt::red);
  // Leaves 200 - 20 - 40 = 140 across and 100 - 10 - 30 = 60 down.
  view.setInsets(QMarginsF(20, 10, 40, 30));  // left, top, right, bottom
  // Upward (20, 30, 140, 60): from the top edge that is 10 down.
  EXPECT_EQ(Inked(controltest::Paint(view)), QRect(20, 10, 140, 60));

  LColorView small;
  small.resize(10, 6);
  small.setBackgroundColor(Qt::blue);
  const QImage swatch = small.colorImage();
  EXPECT_EQ(swatch.size(), QSize(10, 6));
  EXPECT_EQ(swatch.pixelColor(5, 3), QColor(Qt::blue));
  EXPECT_LT(swatch.pixelColor(0, 0).alpha(), 255);  // rounded
}

TEST(LColorViewTest, DashesNeedBothLengthsAndLieAcrossTheMiddle) {
  LDashLineView dash;
  dash.resize(40, 2);
  dash.setBackgroundColor(Qt::white);
  dash.dashLength = 4;
  EXPECT_TRUE(Inked(controltest::Paint(dash)).isNull());
  dash.dashSpace = 4;
  const QImage picture = controltest::Paint(dash);
  // Four on and four off from x 0: pixel 1 is in the first dash, 5 in the gap, 9 in the second
  // dash.
  EXPECT_EQ(picture.pixelColor(1, 0), QColor(Qt::white));
  EXPECT_EQ(picture.pixelColor(5, 0).alpha(), 0);
  EXPECT_EQ(picture.pixelColor(9, 1), QColor(Qt::white));
}

TEST(LColorViewTest, TrackingEdgesLightUpTheLastMatchingStrip) {
  QWidget top;
  top.resize(100, 100);
  top.show();
  top.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&top));
  LSpecialTrackingColorView view(&top);
  view.resize(10, 40);
  view.trackingColor = Qt::yellow;
  // In a 10 wide view the left strip reaches x 8 and the right one starts at 2, so x 5 is in both.
  view.trackingSize = 8;
  view.setTrackingPosition(LSpecialTrackingColorView::kLeft | LSpecialTrackingColorView::kRight);
  controltest::Hover(view, QPointF(5, 20));  // in both strips: the right edge wins
  EXPECT_EQ(view.highlight(), QRectF(9, 0, 1, 40));
  EXPECT_EQ(controltest::Paint(view).pixelColor(9, 20), QColor(Qt::yellow));
  EXPECT_EQ(controltest::Paint(view).pixelColor(0, 20).alpha(), 128);  // the faint masked line
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&view, &leave);
  EXPECT_TRUE(view.highlight().isEmpty());
}

TEST(LColorViewTest, RoundCornersOnlyWhenTheRadiusFitsAndProgressOverflows) {
  LRoundCornerColorView round;
  round.resize(40, 20);
  round.setBackgroundColor(Qt::red);
  round.cornerRadius = 6;
  EXPECT_EQ(controltest::Paint(round).pixelColor(1, 2).alpha(), 0);
  round.cornerRadius = 18;  // not smaller than R's height (18): square
  EXPECT_GT(controltest::Paint(round).pixelColor(1, 2).alpha(), 0);
  EXPECT_EQ(controltest::Paint(round).pixelColor(20, 0).alpha(), 0);  // a point is left for the bevel

  LProgressColorView progress;
  progress.resize(40, 10);
  progress.foregroundColor = Qt::green;
  progress.setProgress(0.5);
  EXPECT_EQ(Inked(controltest::Paint(progress)), QRect(0, 0, 20, 10));
  progress.setProgress(1.5);
  EXPECT_EQ(Inked(controltest::Paint(progress)), QRect(0, 0, 40, 10));
}

TEST(LColorViewTest, GradientDirectionsAndTheDefaultIsLeftToRight) {
  GrandientView view;
  view.resize(40, 40);
  view.startColor = Qt::black;
  view.endColor = Qt::white;
  // Reads red near each edge: the start is black and the end white, so the lower value marks the
  // side where the gradient begins.
  auto probe = [&](int direction) {
    view.setDirection(direction);
    const QImage p = controltest::Paint(view);
    return std::array<int, 4>{p.pixelColor(1, 20).red(), p.pixelColor(38, 20).red(), p.pixelColor(20, 1).red(),
                              p.pixelColor(20, 38).red()};  // left, right, top, bottom
  };
  EXPECT_EQ(probe(2), probe(0));
  EXPECT_LT(probe(0)[0], probe(0)[1]);
  EXPECT_LT(probe(1)[2], probe(1)[3]);  // 270: the start at the top
  EXPECT_LT(probe(3)[3], probe(3)[2]);  // 90: the start at the bottom
  EXPECT_LT(probe(4)[1], probe(4)[0]);
  // The comma runs setDirection before Paint, so the picture shows the new direction; here the
  // start is in the centre.
  const QImage radial = (view.setDirection(9), controltest::Paint(view));
  EXPECT_LT(radial.pixelColor(20, 20).red(), radial.pixelColor(1, 1).red());
}

TEST(LColorViewTest, ShadowFallsWithinTheBlurBelowTheFill) {
  LShadowColorView view;
  view.resize(60, 60);
  // The fill covers 20 to 40 both ways. The shadow moves 6 down, to rows 26 to 46, and the blur
  // adds about 4, so row 42 is dark and row 55 empty.
  view.setInsets(QMarginsF(20, 20, 20, 20));
  view.setBackgroundColor(Qt::white);
  view.shadowColor = Qt::black;
  view.offsetY = -6;  // upward: below
  view.shadowBlur = 4;
  const QImage picture = controltest::Paint(view);
  EXPECT_EQ(picture.pixelColor(30, 30), QColor(Qt::white));
  EXPECT_GT(picture.pixelColor(30, 42).alpha(), 100);  // under the fill's bottom edge
  EXPECT_EQ(picture.pixelColor(30, 55).alpha(), 0);    // beyond offset and blur
  EXPECT_EQ(picture.pixelColor(30, 5).alpha(), 0);
}

TEST(LColorViewTest, InterfaceFilesSetThePropertiesByTheirNames) {
  LRoundCornerColorView view;
  // setProperty returns true just for a declared property. An unknown name would be stored as a
  // dynamic property and return false, so a renamed property fails here.
  EXPECT_TRUE(view.setProperty("cornerRadius", 4.0));
  EXPECT_TRUE(view.setProperty("borderColor", QColor(Qt::red)));
  EXPECT_TRUE(view.setProperty("insets", QVariant::fromValue(QMarginsF(1, 2, 3, 4))));
  EXPECT_EQ(view.cornerRadius, 4.0);
  EXPECT_EQ(view.borderColor, QColor(Qt::red));
  EXPECT_EQ(view.insets(), QMarginsF(1, 2, 3, 4));
}

}  // namespace
