/*
 * Checks shadow drawing and the panels built on it by reading single pixels at places worked out
 * from the geometry. The ZTShadow tests paint into an image of their own, while the view tests
 * grab a widget with its transparency kept, so alpha 0 means that nothing was drawn there. Path
 * tests count separate strokes instead of pixels. Views are reused within a test, so a setting
 * stays in force until a later call replaces it.
 */
#include "custom-ui/LShadowRoundCornerColorView.h"
#include "custom-ui/ZTShadow.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "Utilities/ZTAssets.h"

#include "ControlTestSupport.h"

namespace {

// Each separate stroke of a path starts with a move, so the number of moves is the number of
// unconnected pieces. An empty path gives 0.
int CountMoves(const QPainterPath& path) {
  int moves = 0;
  for (int i = 0; i < path.elementCount(); ++i) moves += path.elementAt(i).isMoveTo();
  return moves;
}

// A 40 x 30 rectangle at (60, 40) in a 200 x 120 image, its shadow moved right and up.
TEST(ZTShadowTest, ShadowPixelsLieWithinTheBlurAndNoneBeyond) {
  for (const double blur : {4.0, 12.0}) {
    SCOPED_TRACE(blur);
    QImage image(200, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QPainterPath shape;
    shape.addRect(60, 40, 40, 30);
    ZTShadow::DrawDropShadow(painter, shape, {QColor(0, 0, 0, 255), QSizeF(5, 3), blur});
    painter.end();
    // The bounds leave room for rounding: a blur of 4 may reach 4 to 6 pixels, a blur of 12 may
    // reach 12 to 18.
    const int reach = ZTShadow::Reach(blur);
    EXPECT_LE(reach, int(std::ceil(1.5 * blur)));
    EXPECT_GE(reach, int(blur));
    // Qt rows run downwards: a shadow moved up by 3 spans rows 37 to 67, columns 65 to 105.
    EXPECT_GT(qAlpha(image.pixel(83, 52)), 250);
    EXPECT_GT(qAlpha(image.pixel(105 + int(blur) - 1, 52)), 0);   // a radius beyond the edge
    EXPECT_GT(qAlpha(image.pixel(83, 37 - int(blur) + 1)), 0);
    for (int y = 0; y < 120; ++y) {
      // Both columns lie two pixels past the last one the blur may touch. The offsets differ
      // because 65 is the first covered column but 105 the first uncovered one. With the largest
      // reach, 18, the columns are 124 and 45, still inside the image.
      ASSERT_EQ(qAlpha(image.pixel(105 + reach + 1, y)), 0) << y;
      ASSERT_EQ(qAlpha(image.pixel(65 - reach - 2, y)), 0) << y;
    }
    for (int x = 0; x < 200; ++x) {
      ASSERT_EQ(qAlpha(image.pixel(x, 37 - reach - 2)), 0) << x;
      ASSERT_EQ(qAlpha(image.pixel(x, 67 + reach + 1)), 0) << x;
    }
  }
}

// Reused blurs must follow the shape, its place and the colour asked for.
TEST(ZTShadowTest, RepeatedShadowsFollowShapeAndColour) {
  QImage image(100, 60, QImage::Format_ARGB32_Premultiplied);
  // The painter ends when the lambda returns, so the image has no active painter when its pixels
  // are read or it is filled again.
  auto draw = [&](const QRectF& rect, const QColor& colour) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QPainterPath shape;
    shape.addRect(rect);
    ZTShadow::DrawDropShadow(painter, shape, {colour, QSizeF(0, 0), 4});
  };
  draw({10, 10, 20, 20}, Qt::red);
  // The middle is 10 points from the edges of the square, more than the 6 that a blur of 4 may
  // reach, so the colour there is exact.
  EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::red));
  // Same shape, new colour: a blur kept from the red call must not bring its colour along.
  draw({10, 10, 20, 20}, Qt::blue);
  EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::blue));
  // Same size and colour, new place: the old spot must be empty and the new one filled.
  draw({60, 10, 20, 20}, Qt::blue);
  EXPECT_EQ(image.pixelColor(20, 20).alpha(), 0);
  EXPECT_EQ(image.pixelColor(70, 20), QColor(Qt::blue));
}

TEST(ZTShadowTest, InnerShadowsDarkenTheEdgeInsideTheShapeOnly) {
  QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  QPainterPath shape;
  shape.addRect(20, 20, 60, 60);
  ZTShadow::DrawInnerShadow(painter, shape, Qt::black, 6);
  painter.end();
  EXPECT_GT(qAlpha(image.pixel(20, 50)), 100);
  // The shadow fades inwards from the edge at 20. Column 50 is 30 points from either side and gets
  // none of it, and column 18 lies outside the shape.
  EXPECT_GT(qAlpha(image.pixel(21, 50)), qAlpha(image.pixel(26, 50)));
  EXPECT_EQ(qAlpha(image.pixel(50, 50)), 0);
  EXPECT_EQ(qAlpha(image.pixel(18, 50)), 0);
}

// One radius and corner mask with the corners expected to stay square. In the mask 1 is the top
// left, 4 the bottom right, and 10 the other two together; 15 rounds all four.
struct ShapeCase {
  const char* name;
  double radius;
  int mask;
  bool topLeft, topRight, bottomLeft, bottomRight;  // corner pixels filled
};

TEST(LShadowRoundCornerColorViewTest, CornersAreRoundedByMaskUnlessTheRadiusOrMaskIsZero) {
  const ShapeCase cases[] = {
      {"radius 0", 0, 15, true, true, true, true},        {"mask 0", 10, 0, true, true, true, true},
      {"all", 10, 15, false, false, false, false},         {"top-left", 10, 1, false, true, true, true},
      {"bottom-right", 10, 4, true, true, true, false},    {"top-right and bottom-left", 10, 10, true, false, false, true},
  };
  LShadowRoundCornerColorView view;
  view.resize(60, 40);
  view.setBackgroundColor(Qt::red);
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The view is shared by the cases, so both settings are made anew each time.
    view.setCornerRadius(c.radius);
    view.setCornerPosition(c.mask);
    const QImage image = controltest::GrabTranslucent(view);
    // With radius 10 the corner pixel is out of the arc: even its inner corner (1, 1) is about
    // 12.7 from the arc's centre at (10, 10). A rounded corner therefore shows no red there.
    EXPECT_EQ(image.pixelColor(0, 0) == QColor(Qt::red), c.topLeft);
    EXPECT_EQ(image.pixelColor(59, 0) == QColor(Qt::red), c.topRight);
    EXPECT_EQ(image.pixelColor(0, 39) == QColor(Qt::red), c.bottomLeft);
    EXPECT_EQ(image.pixelColor(59, 39) == QColor(Qt::red), c.bottomRight);
    EXPECT_EQ(image.pixelColor(30, 20), QColor(Qt::red));
  }
}

TEST(LShadowRoundCornerColorViewTest, EdgeLinesAreSeparateUnlessAllFourAreChosen) {
  const QRectF r(2, 2, 56, 36);
  // The last integer picks the edges: 7 has three bits set and gives three strokes, 15 joins the
  // four edges into a single outline, and 0 gives an empty path.
  EXPECT_EQ(CountMoves(LShadowRoundCornerColorView::OuterLinesPath(r, 6, 15, 7)), 3);
  EXPECT_EQ(CountMoves(LShadowRoundCornerColorView::InnerLinesPath(r, 6, 15, 7, 0.5)), 3);
  EXPECT_EQ(CountMoves(LShadowRoundCornerColorView::OuterLinesPath(r, 6, 15, 15)), 1);
  EXPECT_TRUE(LShadowRoundCornerColorView::OuterLinesPath(r, 6, 15, 0).isEmpty());

  // Outer lines 0.5 outside the filled rectangle: top, left and bottom, not right.
  LShadowRoundCornerColorView view;
  view.resize(60, 40);
  // Insets of 2 leave a fill over columns 2 to 57 and rows 2 to 37. A one-point line centred 0.5
  // outside it covers exactly column 1, row 1 or row 38, so those pixels have the pure line
  // colour.
  view.setInsets(QMarginsF(2, 2, 2, 2));
  view.setBackgroundColor(Qt::red);
  view.setOuterShadowColor(Qt::white);
  view.setOuterShadowPosition(LShadowRoundCornerColorView::kTop | LShadowRoundCornerColorView::kLeft |
                              LShadowRoundCornerColorView::kBottom);
  QImage image = controltest::GrabTranslucent(view);
  EXPECT_EQ(image.pixelColor(1, 20), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(30, 1), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(30, 38), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(58, 20).alpha(), 0);
  EXPECT_EQ(image.pixelColor(2, 20), QColor(Qt::red));

  // Inner lines lie inside the fill: hidden by an opaque background, shown without one.
  view.setOuterShadowPosition(0);
  view.setInnerShadowColor(Qt::green);
  view.setInnerShadowPosition(15);
  EXPECT_EQ(controltest::GrabTranslucent(view).pixelColor(2, 20), QColor(Qt::red));
  // An invalid colour means no fill, which uncovers the inner line at column 2 and leaves the
  // middle transparent.
  view.setBackgroundColor(QColor());
  image = controltest::GrabTranslucent(view);
  EXPECT_EQ(image.pixelColor(2, 20), QColor(Qt::green));
  EXPECT_EQ(image.pixelColor(30, 20).alpha(), 0);

  // The image form draws its inner lines one point in (across pixels 2 and 3), after the fill.
  const QImage drawn = LShadowRoundCornerImage(Qt::red, 0, Qt::green, 15, QColor(), 0, QSizeF(60, 40), 0,
                                               QMarginsF(2, 2, 2, 2));
  // A line centred on x 3 covers half of column 2 and half of column 3, so each mixes about 128 of
  // green into the red. The limit of 100 leaves room for rounding.
  EXPECT_GT(drawn.pixelColor(3, 20).green(), 100);
  EXPECT_GT(drawn.pixelColor(2, 20).green(), 100);
  EXPECT_EQ(drawn.pixelColor(4, 20), QColor(Qt::red));
  EXPECT_EQ(drawn.pixelColor(1, 20).alpha(), 0);
}

TEST(LShadowRoundCornerColorViewNewTest, ShadowOffsetsShapeTheDrawingRectangle) {
  LShadowRoundCornerColorViewNew view;
  view.resize(100, 50);
  // An offset takes its size off the rectangle: -1 leaves a height of 49, 2 leaves 48 and moves y
  // to 2, and -3 across leaves a width of 97 and moves x to 3. The last check also shows that the
  // outer offset still counts once an inner one is set.
  view.setOuterShadow({Qt::black, QSizeF(0, -1), 4});
  EXPECT_EQ(view.drawingRect(), QRectF(0, 0, 100, 49));  // one less at the top
  view.setOuterShadow({Qt::black, QSizeF(0, 2), 4});
  EXPECT_EQ(view.drawingRect(), QRectF(0, 2, 100, 48));  // lifted by 2
  view.setInnerShadow({Qt::black, QSizeF(-3, 0), 4});
  EXPECT_EQ(view.drawingRect(), QRectF(3, 2, 97, 48));
}

TEST(LShadowRoundCornerColorViewNewTest, TheShapeIsFilledTwiceEachFillCastingTheLastShadowSet) {
  LShadowRoundCornerColorViewNew view;
  view.resize(60, 30);
  view.setBackgroundColor(QColor(255, 0, 0, 128));
  // The second fill covers 128/255 of what the first let through: 1 - 0.498 * 0.498 is about
  // 0.752, or 192 of 255.
  EXPECT_NEAR(controltest::GrabTranslucent(view).pixelColor(30, 15).alpha(), 192, 2);  // two half-covering fills

  // The shadow shows in the 6 points the offset keeps free at the right.
  view.setBackgroundColor(Qt::red);
  const ZTShadowStyle shadow{QColor(0, 0, 0, 128), QSizeF(6, 0), 0.5};
  view.setOuterShadow(shadow);
  // The fill ends at x 54, so column 57 is in the middle of the free strip and shows shadow alone.
  // Set as the outer shadow it is cast once, for 128; set as the inner one it is cast by both
  // fills, which add up to 192 as above.
  const int once = controltest::GrabTranslucent(view).pixelColor(57, 15).alpha();
  // The outer shadow is cleared first, or its own layer would add to the inner one's.
  view.setOuterShadow({});
  view.setInnerShadow(shadow);
  const int twice = controltest::GrabTranslucent(view).pixelColor(57, 15).alpha();
  EXPECT_NEAR(once, 128, 3);
  EXPECT_NEAR(twice, 192, 3);
}

TEST(ZTShadowViewTest, TheBaseDrawsNothingAndThePanelsDrawTheirShadows) {
  ZTShadowView base;
  base.resize(40, 40);
  QImage image = controltest::GrabTranslucent(base);
  for (int x = 0; x < 40; x += 4)
    for (int y = 0; y < 40; y += 4) ASSERT_EQ(image.pixelColor(x, y).alpha(), 0);
  EXPECT_EQ(base.cornerRadius(), 5);
  // The expected colours are looked up by name, so the test holds whatever values those names
  // have.
  EXPECT_EQ(base.shadowColor(), ZTNamedColor("OptionOuterShadowColor"));

  ZTInShadowView in;
  in.resize(60, 60);
  EXPECT_EQ(in.shadowColor(), ZTNamedColor("OptionInnerShadowColor"));
  image = controltest::GrabTranslucent(in);
  EXPECT_EQ(image.pixelColor(30, 30), ZTNamedColor("OptionParamsBackground"));
  // Column 6 is near the panel's edge, where the inner shadow darkens the fill; column 2 is in the
  // clear margin around the panel.
  EXPECT_LT(image.pixelColor(6, 30).lightness(), image.pixelColor(30, 30).lightness());
  EXPECT_EQ(image.pixelColor(2, 30).alpha(), 0);

  ZTOutShadowView out;
  out.resize(60, 60);
  image = controltest::GrabTranslucent(out);
  EXPECT_EQ(image.pixelColor(30, 30), ZTNamedColor("OptionParamsBackground"));
  EXPECT_GT(image.pixelColor(3, 30).alpha(), 0);  // the shadow round the panel
}

TEST(ZTShadowViewTest, OptionAreaPanelsDrawTheirStripAndFill) {
  ZTMainOptionShadowView tab;
  tab.resize(80, 60);
  QImage image = controltest::GrabTranslucent(tab);
  // The right strip runs from grey 55 at the top to 77 at the bottom.
  EXPECT_NEAR(image.pixelColor(77, 0).red(), 55, 2);
  EXPECT_NEAR(image.pixelColor(77, 59).red(), 77, 2);
  EXPECT_EQ(image.pixelColor(30, 30), ZTNamedColor("OptionParamsBackground"));

  ZTMainOptionTopView top;
  top.resize(80, 40);
  image = controltest::GrabTranslucent(top);
  EXPECT_EQ(image.pixelColor(40, 30), ZTNamedColor("OptionParamsBackground"));
  EXPECT_LE(image.pixelColor(79, 1).red(), 22);  // the dark ground right of the panel
}

}  // namespace
