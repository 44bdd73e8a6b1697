// The task row's width classes and a few frames of each class's layout.

#include <gtest/gtest.h>

#include "custom-ui/ZTTaskRowLayout.h"

namespace {

double CompactOr(double compact, QSizeF natural) { return compact > 0 ? compact : natural.width(); }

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

// Texts in DejaVu Sans of 11 pixels, as the rows write them.
ZTTaskRowContentSizes RowTexts(const char* source, const char* output, double framerate, double duration) {
  const struct {
    const char* text;
    double natural, compact;
  } resolutions[] = {{" 160 ×   90", 66, 52}, {" 320 ×  180", 66, 59}, {"1920 × 1080", 73, 73}, {"3840 × 2160", 73, 73}};
  auto width = [&](const char* text, double ZTTaskRowContentSizes::*compact, ZTTaskRowContentSizes& s) {
    for (const auto& r : resolutions)
      if (QString::fromUtf8(r.text) == QString::fromUtf8(text)) {
        s.*compact = r.compact;
        return QSizeF(r.natural, 13);
      }
    ADD_FAILURE() << text;
    return QSizeF();
  };
  ZTTaskRowContentSizes s = Sizes();
  s.beforeFormat = s.afterFormat = QSizeF(24, 13);  // "MP4"
  s.beforeResolution = width(source, &ZTTaskRowContentSizes::beforeResolutionCompact, s);
  s.afterResolution = width(output, &ZTTaskRowContentSizes::afterResolutionCompact, s);
  s.beforeFramerate = s.afterFramerate = QSizeF(framerate, 13);
  s.afterScale = QSizeF(14, 13);  // "x2"
  s.afterDuration = QSizeF(duration, 13);
  return s;
}

// The parameter boxes' texts as rows from the narrowest window (740 with a scroll bar, 755 without)
// to wide screens meet them: texts never overlap nor leave their box, and the narrowest window
// still shows the usual ones whole.
TEST(TaskRowLayout, BoxTextsNeitherOverlapNorLeaveTheirBoxAtAnyWidth) {
  ZTTaskRowContentSizes noScale = RowTexts("1920 × 1080", "1920 × 1080", 48, 67);
  noScale.afterScale = QSizeF();
  ZTTaskRowContentSizes huge = RowTexts("3840 × 2160", "3840 × 2160", 300, 300);
  huge.beforeResolution = huge.afterResolution = QSizeF(400, 13);
  huge.beforeResolutionCompact = huge.afterResolutionCompact = 0;
  const struct {
    const char* name;
    ZTTaskRowContentSizes sizes;
    double wholeFrom;  // the least row width showing every text whole
  } texts[] = {{"small source at 25 FPS", RowTexts(" 160 ×   90", " 320 ×  180", 38, 57), 740},
               {"HD source over an hour", RowTexts("1920 × 1080", "3840 × 2160", 38, 67), 740},
               // Beside the format in the source box: a few points short in the narrowest window.
               {"59.9 FPS without scale", noScale, 800},
               {"texts no box holds", huge, 1e9}};
  for (const auto& t : texts) {
    for (double width : {740.0, 755.0, 800.0, 842.0, 900.0, 1000.0, 1129.0, 1130.0, 1200.0, 1279.0, 1280.0, 1421.0, 1801.0, 2400.0}) {
      SCOPED_TRACE(testing::Message() << t.name << " at " << width);
      const ZTTaskRowLayout l = ZTLayoutTaskRow(QSizeF(width, 90), ZTTaskRowDisplaySize(width), t.sizes);
      const struct {
        QRectF box;
        std::vector<std::pair<QRectF, double>> items;  // frame, least width to show whole
      } boxes[] = {{l.beforeBox,
                    {{l.beforeFormatIcon, 12},
                     {l.beforeFormat, t.sizes.beforeFormat.width()},
                     {l.beforeResolutionIcon, 12},
                     {l.beforeResolution, CompactOr(t.sizes.beforeResolutionCompact, t.sizes.beforeResolution)},
                     {l.beforeFramerateIcon, 12},
                     {l.beforeFramerate, t.sizes.beforeFramerate.width()}}},
                   {l.afterBox,
                    {{l.afterFormatIcon, 12},
                     {l.afterFormat, t.sizes.afterFormat.width()},
                     {l.afterResolutionIcon, 12},
                     {l.afterResolution, CompactOr(t.sizes.afterResolutionCompact, t.sizes.afterResolution)},
                     {l.afterScale, t.sizes.afterScale.width()},
                     {l.afterFramerateIcon, 12},
                     {l.afterFramerate, t.sizes.afterFramerate.width()},
                     {l.afterDurationIcon, 12},
                     {l.afterDuration, t.sizes.afterDuration.width()}}}};
      for (const auto& b : boxes) {
        const QRectF inside(QPointF(0, 0), b.box.size());
        for (size_t i = 0; i < b.items.size(); ++i) {
          const QRectF& frame = b.items[i].first;
          if (b.items[i].second <= 0) continue;
          // A text cut away whole has no frame to place.
          if (frame.width() > 0) { EXPECT_TRUE(inside.contains(frame)) << "item " << i << " out of its box"; }
          if (width >= t.wholeFrom) { EXPECT_GE(frame.width(), b.items[i].second) << "item " << i << " cut"; }
          for (size_t j = i + 1; j < b.items.size(); ++j)
            EXPECT_FALSE(frame.intersects(b.items[j].first)) << "items " << i << " and " << j << " overlap";
        }
      }
      // The output box stays clear of the end thumbnail, the model box and the status line.
      EXPECT_GT(l.afterBox.x(), l.endThumbnail.right());
      EXPECT_LT(l.afterBox.right(), l.modelBox.x());
      EXPECT_GE(l.afterBox.y(), 16.0);
    }
  }
}

}  // namespace
