// The task row's width classes and a few frames of each class's layout.

#include <gtest/gtest.h>

#include "custom-ui/ZTTaskRowLayout.h"

namespace {

ZTTaskRowContentSizes Sizes() {
  ZTTaskRowContentSizes s;
  s.trimStart = s.trimEnd = QSizeF(40, 13);
  s.beforeFormatIcon = s.beforeResolutionIcon = s.beforeFramerateIcon = QSizeF(12, 12);
  s.afterFormatIcon = s.afterResolutionIcon = s.afterFramerateIcon = s.afterDurationIcon = QSizeF(12, 12);
  s.beforeFormat = s.afterFormat = QSizeF(30, 13);
  s.beforeResolution = s.afterResolution = QSizeF(70, 13);
  s.beforeFramerate = s.afterFramerate = QSizeF(50, 13);
  s.afterScale = QSizeF(20, 13);
  s.afterDuration = QSizeF(40, 13);
  return s;
}

TEST(TaskRowLayout, WidthClassesTakeTheLargerClassAtTheirBoundary) {
  const struct {
    double width;
    qint64 sizeClass;
    const char* name;
  } cases[] = {{1129.9, 0, "Mini"}, {1130, 1, "Small"}, {1280, 2, "Medium"}, {1421, 3, "Big"}, {1801, 4, "Large"}, {3000, 4, "Large"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ZTTaskRowDisplaySize(c.width), c.sizeClass) << c.width;
    EXPECT_STREQ(ZTTaskRowDisplaySizeName(c.sizeClass), c.name);
  }
}

TEST(TaskRowLayout, FramesPerClass) {
  const struct {
    double width;
    double arrowX, afterBoxX, afterBoxW, modelX, buttonX, backOffset;
  } cases[] = {
      {1000, 312.3333, 412.3333, 252.6667, 682, 902, 98},
      {1130, 370, 470, 317, 804, 1020, 110},
      {1205, 370 + 0.15555 * 75, 470 + 2 * 0.15555 * 75, 317, 804 + 2 * 0.15555 * 75, 1205 - 110 - 6, 135},
      {1280, 420, 570, 317, 904, 1165, 132},
      {1421, 420, 590, 317, 915, 1311, 132},
      {1801, 453.5, 623.5, 317, 1081.5, 1691, 132},
  };
  for (const auto& c : cases) {
    const qint64 sizeClass = ZTTaskRowDisplaySize(c.width);
    const ZTTaskRowLayout l = ZTLayoutTaskRow(QSizeF(c.width, 90), sizeClass, Sizes());
    EXPECT_NEAR(l.arrow.x(), c.arrowX, 1e-3) << c.width;
    EXPECT_NEAR(l.afterBox.x(), c.afterBoxX, 1e-3) << c.width;
    EXPECT_NEAR(l.afterBox.width(), c.afterBoxW, 1e-3) << c.width;
    EXPECT_NEAR(l.modelBox.x(), c.modelX, 1e-3) << c.width;
    EXPECT_NEAR(l.operationButton.x(), c.buttonX, 1e-3) << c.width;
    EXPECT_NEAR(l.backOffset, c.backOffset, 1e-3) << c.width;
    // Common to every class.
    EXPECT_EQ(l.statusDot, QRectF(14, 5, 8, 8));
    EXPECT_EQ(l.trash, QRectF(c.width - 20, 70, 16, 16));
    EXPECT_EQ(l.stateLabel, QRectF(l.operationButton.x(), 20, 90, 13));
    EXPECT_NEAR(l.progressLine.width(), c.width - l.backOffset - l.modelBox.x(), 1e-9);
    EXPECT_NEAR(l.statusLine.width(), l.modelBox.right() - 30, 1e-9);
    // Left of the centred "Stopping" (no text given here: the button's middle).
    EXPECT_NEAR(l.spinner.right(), l.operationButton.center().x() - 4, 1e-9);
    EXPECT_NEAR(l.outputCaption.x(), l.afterBox.x(), 1e-9);
  }
}

TEST(TaskRowLayout, ThumbnailsAndBoxArrangements) {
  const ZTTaskRowContentSizes s = Sizes();
  ZTTaskRowLayout mini = ZTLayoutTaskRow(QSizeF(900, 90), 0, s);
  EXPECT_EQ(mini.startThumbnail, QRectF(8, 31, 84, 48));
  EXPECT_EQ(mini.endThumbnail, QRectF(264, 31, 84, 48));
  EXPECT_EQ(mini.beforeBox, QRectF(96, 33, 164, 33));
  EXPECT_EQ(mini.trimStart, QRectF(10, 16, 40, 13));  // ends at the thumbnail's middle
  EXPECT_EQ(mini.trimEnd, QRectF(286, 16, 40, 13));   // centred under the end thumbnail
  // Two-line output: badge at the right, resolution and its icon to its left; duration under them
  // where that leaves the frame rate clear, else just after it.
  EXPECT_EQ(mini.afterScale, QRectF(186 - 24, 17, 20, 13));
  EXPECT_EQ(mini.afterResolution.right(), mini.afterScale.x() - 4);
  EXPECT_EQ(mini.afterDurationIcon.x(), mini.afterFramerate.right() + 6);
  EXPECT_EQ(mini.afterDuration.x(), mini.afterDurationIcon.right() + 4);
  ZTTaskRowContentSizes narrow = s;
  narrow.afterResolution = QSizeF(40, 13);
  const ZTTaskRowLayout roomy = ZTLayoutTaskRow(QSizeF(900, 90), 0, narrow);
  EXPECT_EQ(roomy.afterDurationIcon.x(), roomy.afterResolutionIcon.x());
  EXPECT_EQ(mini.superResolutionChip, QRectF(2, 23, 138, 20));

  ZTTaskRowLayout big = ZTLayoutTaskRow(QSizeF(1421, 90), 3, s);
  EXPECT_EQ(big.endThumbnail, QRectF(336, 26, 100, 56));
  EXPECT_EQ(big.startThumbnail, QRectF(10, 26, 100, 56));
  EXPECT_EQ(big.trimEnd, QRectF(292, 26, 40, 13));
  // One-line output: three equal gaps around the two middle groups.
  const double g = big.afterResolutionIcon.x() - big.afterFormat.right();
  EXPECT_NEAR(big.afterDurationIcon.x() - big.afterFramerate.right(), g, 1e-9);
  EXPECT_NEAR(big.afterFramerateIcon.x() - big.afterScale.right(), g, 1e-9);
  EXPECT_EQ(big.interpolationChip, QRectF(125, 2, 138, 20));
  EXPECT_EQ(big.audioDenoiseChip, QRectF(271, 2, 86, 20));
  // One-line source: the resolution group centred between format and frame rate.
  const double left = big.beforeResolutionIcon.x() - big.beforeFormat.right();
  const double right = big.beforeFramerateIcon.x() - big.beforeResolution.right();
  EXPECT_NEAR(left, right, 1e-9);
}

}  // namespace
