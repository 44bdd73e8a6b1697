/*
 * Checks the circle view and its count badge by their geometry and by grabbed pixels: nothing is
 * drawn without a tint, the circle keeps inside the view, and the shadow follows its offset. The
 * badge test also covers how the count turns into text.
 */
#include "custom-ui/LCircleView.h"

#include <gtest/gtest.h>

#include "ControlTestSupport.h"

namespace {

TEST(LCircleViewTest, NothingWithoutATintEvenWithAShadow) {
  LCircleView view;
  view.resize(20, 12);
  view.setShadowColor(Qt::black);
  view.setShadowBlur(3);
  view.setFill(true);
  const QImage image = controltest::GrabTranslucent(view);
  for (int x = 0; x < 20; ++x)
    for (int y = 0; y < 12; ++y) ASSERT_EQ(image.pixelColor(x, y).alpha(), 0);
}

TEST(LCircleViewTest, StrokesACentredCircleInsetByHalfItsLine) {
  LCircleView view;
  view.resize(20, 12);
  view.setTintColor(Qt::red);
  // The diameter is the shorter side less the line, 12 - 1 = 11, centred: (20 - 11) / 2 = 4.5 and
  // 0.5. With a line of 4 it is 8, at 6 and 2.
  EXPECT_EQ(view.CircleRect(), QRectF(4.5, 0.5, 11, 11));
  QImage image = controltest::GrabTranslucent(view);
  EXPECT_GT(image.pixelColor(4, 6).alpha(), 200);   // the line's left end
  EXPECT_GT(image.pixelColor(15, 6).alpha(), 200);  // its right end
  EXPECT_EQ(image.pixelColor(3, 6).alpha(), 0);
  EXPECT_EQ(image.pixelColor(16, 6).alpha(), 0);
  EXPECT_EQ(image.pixelColor(10, 6).alpha(), 0);    // outlined only
  view.setFill(true);
  image = controltest::GrabTranslucent(view);
  EXPECT_EQ(image.pixelColor(10, 6), QColor(Qt::red));
  view.setLineWidth(4);
  EXPECT_EQ(view.CircleRect(), QRectF(6, 2, 8, 8));
}

TEST(LCircleViewTest, ShadowFallsBesideTheCircle) {
  LCircleView view;
  view.resize(40, 40);
  view.setTintColor(Qt::red);
  view.setFill(true);
  // When filled, the line shrinks the circle but is not stroked. The circle covers x 10 to 30 and
  // the shadow, moved by 6, 16 to 36, so x 31 holds shadow alone.
  view.setLineWidth(20);  // a 20-point circle in the middle
  view.setShadowColor(Qt::black);
  view.setShadowOffset({6, 0});
  view.setShadowBlur(2);
  const QImage image = controltest::GrabTranslucent(view);
  EXPECT_GT(image.pixelColor(31, 20).alpha(), 100);  // right of the circle: the shadow
  EXPECT_EQ(image.pixelColor(8, 20).alpha(), 0);     // left: none
}

TEST(LCountCircleViewTest, ShowsTheCountUpTo99) {
  LCountCircleView view;
  const struct {
    qint64 count;
    const char* text;
  } cases[] = {{100, "99+"}, {1000, "99+"}, {99, "99"}, {1, "1"}, {0, ""}, {-4, ""}};
  // Zero and negative counts give no text, and 99 is the last count shown in plain digits.
  for (const auto& c : cases) {
    view.setCount(c.count);
    EXPECT_EQ(view.CountText(), QString::fromLatin1(c.text)) << c.count;
  }
  view.resize(16, 16);
  view.setTintColor(Qt::red);
  view.setFill(true);
  view.setCountColor(Qt::white);
  view.setCount(8);
  const QImage image = controltest::GrabTranslucent(view);
  // Glyph shapes depend on the font, so just a few light pixels near the middle are asked for;
  // pure red has a lightness of 127 and does not count.
  int white = 0;
  for (int x = 4; x < 12; ++x)
    for (int y = 3; y < 13; ++y) white += image.pixelColor(x, y).lightness() > 200;
  EXPECT_GT(white, 3);
}

}  // namespace
