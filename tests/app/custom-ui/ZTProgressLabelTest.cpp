/*
 * Grabs the labels into images and probes single pixels to check their shapes and fills, and asks
 * the cut-corner label for its rectangles and paths directly. The widgets have a translucent
 * background, so a pixel that nothing painted has alpha 0 and stands apart from the painted ones.
 * Cut sizes follow the 20-point height: 10 for masks 9 and 15, and 20 for mask 4. A label keeps
 * its state through a test, so later steps build on earlier ones.
 */
#include "custom-ui/ZTProgressLabel.h"

#include <gtest/gtest.h>

namespace {

const QColor kFill(200, 40, 40);

// A 60 x 20 tag: Qt rows run downwards, as the label's own coordinates do.
class CutCornerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    label.resize(60, 20);
    label.setAttribute(Qt::WA_TranslucentBackground);
    label.setBackgroundColor(kFill);
    label.setBorderColor(kFill);
    label.setCornerRadius(4);
  }
  // A partly covered, blended pixel would pass neither this check nor Outside, so probes must keep
  // off the edges.
  bool Inside(const QImage& image, int x, int y) { return image.pixelColor(x, y) == kFill; }
  bool Outside(const QImage& image, int x, int y) { return image.pixelColor(x, y).alpha() == 0; }
  ZTCutCornerProgressLabel label;
};

struct CornerProbe {
  int x, y;
  bool inside;
};

TEST_F(CutCornerTest, MasksFourNineAndFifteenCutTheirCorners) {
  const struct {
    int mask;
    std::vector<CornerProbe> probes;
  } cases[] = {
      // One slant from the bottom-right corner to 20 left of the top-right; the left end rounded.
      {4, {{58, 18, true}, {58, 2, false}, {38, 2, true}, {44, 2, false}, {0, 0, false}, {2, 10, true}, {57, 17, true}}},
      // The left end a point at mid-height; the right corners rounded.
      {9, {{3, 10, true}, {2, 2, false}, {2, 17, false}, {12, 2, true}, {59, 0, false}, {59, 19, false}, {56, 10, true}}},
      // An octagon with cuts of 10.
      {15, {{3, 10, true}, {4, 2, false}, {12, 2, true}, {56, 2, false}, {56, 17, false}, {30, 10, true}, {56, 10, true}}},
  };
  // For mask 4 the slant runs from (60, 20) to (40, 0): in row 2 it crosses x 42, so 38 is inside
  // and 44 outside.
  for (const auto& c : cases) {
    label.setCutCorner(c.mask);
    const QImage image = label.grab().toImage();
    for (const CornerProbe& p : c.probes) {
      SCOPED_TRACE(testing::Message() << "mask " << c.mask << " at " << p.x << "," << p.y);
      if (p.inside) EXPECT_TRUE(Inside(image, p.x, p.y));
      else EXPECT_TRUE(Outside(image, p.x, p.y));
    }
  }
}

TEST_F(CutCornerTest, TextShiftsAwayFromASingleCutEndAndMakesRoomForTheIcon) {
  label.setText("SR");
  label.setCutCorner(0);
  const QRectF centred = label.TextRect();
  label.setCutCorner(9);
  EXPECT_DOUBLE_EQ(label.CutSize(), 10);
  // The text moves by a quarter of the cut: 10 / 4 = 2.5 right for mask 9, 20 / 4 = 5 left for
  // mask 4. Mask 15 cuts both ends alike, so nothing shifts.
  EXPECT_DOUBLE_EQ(label.TextRect().x(), centred.x() + 2.5);
  label.setCutCorner(4);
  EXPECT_DOUBLE_EQ(label.CutSize(), 20);
  EXPECT_DOUBLE_EQ(label.TextRect().x(), centred.x() - 5);
  label.setCutCorner(15);
  EXPECT_DOUBLE_EQ(label.TextRect().x(), centred.x());

  QImage icon(10, 6, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::white);
  label.setLabelIcon(icon);
  // Icon and text are centred as one group, so the text moves by half of the icon's 10 plus the
  // 8-point gap: 9.
  EXPECT_DOUBLE_EQ(label.TextRect().x(), centred.x() + 9);
  const QRectF iconRect = label.IconRect();
  EXPECT_DOUBLE_EQ(iconRect.right() + 8, label.TextRect().x());
  EXPECT_DOUBLE_EQ(iconRect.center().y(), label.TextRect().center().y());
}

TEST_F(CutCornerTest, ShadowOffsetsShrinkTheDrawingRectangle) {
  label.setOuterShadow({QColor(0, 0, 0, 128), QSizeF(0, -1), 2});
  EXPECT_EQ(label.drawingRect(), QRectF(0, 0, 60, 19));
  // The outer shadow's 1 point stays reserved at the bottom while the inner one takes 2 at the
  // left and 3 at the top: 20 - 1 - 3 = 16.
  label.setInnerShadow({QColor(0, 0, 0, 128), QSizeF(-2, 3), 2});
  EXPECT_EQ(label.drawingRect(), QRectF(2, 3, 58, 16));
}

TEST_F(CutCornerTest, ProgressFillsFollowTheMask) {
  label.setProgress(0);
  EXPECT_TRUE(label.progressPath().boundingRect().width() == 0);
  label.setCutCorner(9);
  label.setProgress(0.5);
  EXPECT_TRUE(label.progressPath().isEmpty());  // no fill for two-corner masks
  label.setCutCorner(15);
  label.setProgress(0.1);  // xp = 6, inside the left point
  const QPainterPath fill = label.progressPath();
  EXPECT_NEAR(fill.boundingRect().right(), 6, 1e-9);
  EXPECT_TRUE(fill.contains(QPointF(5, 10)));
  // At y 3 the shape itself begins at x 7, so this point is outside although it lies left of the
  // fill's edge at 6.
  EXPECT_FALSE(fill.contains(QPointF(2, 3)));
  label.setProgress(1.5);
  EXPECT_EQ(label.progressPath(), label.borderPath());
  // Mask 4 rounds its left end: a fill within the radius squeezes both corners into it.
  label.setCutCorner(4);
  label.setProgress(0.05);  // xp = 3
  EXPECT_NEAR(label.progressPath().boundingRect().right(), 3, 1e-9);
  EXPECT_TRUE(label.progressPath().contains(QPointF(1.5, 10)));
}

TEST_F(CutCornerTest, WithoutABackgroundNothingIsDrawn) {
  label.setBackgroundColor(QColor());
  label.setText("SR");
  label.setCutCorner(15);
  const QImage image = label.grab().toImage();
  for (int x = 0; x < 60; x += 3)
    for (int y = 0; y < 20; y += 3) ASSERT_EQ(image.pixelColor(x, y).alpha(), 0) << x << "," << y;
}

TEST(ZTProgressLabelTest, ProgressBeyondOneFillsExactlyTheInsetRectangle) {
  ZTProgressLabel label;
  label.resize(40, 12);
  label.setAttribute(Qt::WA_TranslucentBackground);
  label.setProgressColor(Qt::blue);
  label.setProgress(1.5);
  const QImage image = label.grab().toImage();
  EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::blue));
  EXPECT_EQ(image.pixelColor(38, 10), QColor(Qt::blue));
  EXPECT_EQ(image.pixelColor(39, 5).alpha(), 0);
  EXPECT_EQ(image.pixelColor(0, 5).alpha(), 0);
  // The inset rectangle runs from x 1 to 39, so half of its 38 points ends at x 20, between the
  // probes at 18 and 21.
  label.setProgress(0.5);
  const QImage half = label.grab().toImage();
  EXPECT_EQ(half.pixelColor(18, 5), QColor(Qt::blue));
  EXPECT_EQ(half.pixelColor(21, 5).alpha(), 0);
}

}  // namespace
