/*
 * Checks a dashed frame, a three-part image strip and a font wrapper through their getters and
 * through grabbed pictures. Image rows run downwards, while the segment rectangles count y from
 * the bottom, so the same cap has a high y in a rectangle and a low row in a picture.
 */
#include "custom-ui/ZT3SegmentsView.h"
#include "custom-ui/ZTCocoaFont.h"
#include "custom-ui/ZTDashBorderView.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "ControlTestSupport.h"
#include "TextEngine/ICharFont.h"

using namespace controltest;

namespace {

QImage Solid(int w, int h, QColor colour) {
  // A new QImage has undefined pixels until it is filled.
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return image;
}

TEST(ZTDashBorderViewTest, DrawsADashedFrameInsideTheBoundsOnlyWhenAsked) {
  ZTDashBorderView view;
  view.resize(100, 40);
  // A white ground makes any ink show up as a drop in lightness.
  view.setAutoFillBackground(true);
  QPalette palette;
  palette.setColor(QPalette::Window, Qt::white);
  view.setPalette(palette);
  // The 1-point line on y 2 below the top covers Qt rows 1 and 2 by half each.
  auto inkedColumns = [&](int qtRow) {
    const QImage image = view.grab().toImage();
    int inked = 0;
    for (int x = 0; x < image.width(); ++x)
      inked += image.pixelColor(x, qtRow).lightness() < 250 || image.pixelColor(x, qtRow + 1).lightness() < 250;
    return inked;
  };
  EXPECT_EQ(inkedColumns(1), 0);
  view.setDisplayBorder(true);
  // The top edge runs from x 15 to 85 (10 in, then the 5-point corner), half drawn, half skipped.
  const int inked = inkedColumns(1);
  // The edge is 70 points long, so dashes over half of it ink about 35 columns; the limits allow
  // for soft dash ends and the corners.
  EXPECT_GT(inked, 30);
  EXPECT_LT(inked, 55);
  EXPECT_LE(inkedColumns(3), 2);  // only the corners' curves
  const QImage image = view.grab().toImage();
  EXPECT_EQ(image.pixelColor(5, 20), QColor(Qt::white));  // left of the frame
}

// A layout number with the rectangles expected for it. 0 runs left to right, 1 top to bottom, 2
// right to left and 3 bottom to top.
struct SegmentCase {
  int layout;
  QRectF first, middle, last;
};

// A 100 x 30 view; caps of 10 x 30 (horizontal) or 100 x 8 (vertical).
TEST(ZT3SegmentsViewTest, CapsSitAtTheLayoutsEndsAndTheMiddleFillsTheGap) {
  ZT3SegmentsView view;
  view.resize(100, 30);
  // The middle gets what the caps leave: 100 - 10 - 10 = 80 points across, or 30 - 8 - 8 = 14
  // points high starting at y 8. Reversing the direction swaps the caps and leaves the middle in
  // place.
  const SegmentCase withCaps[] = {
      {0, {0, 0, 10, 30}, {10, 0, 80, 30}, {90, 0, 10, 30}},
      {2, {90, 0, 10, 30}, {10, 0, 80, 30}, {0, 0, 10, 30}},
      {1, {0, 22, 100, 8}, {0, 8, 100, 14}, {0, 0, 100, 8}},
      {3, {0, 0, 100, 8}, {0, 8, 100, 14}, {0, 22, 100, 8}},
  };
  for (const SegmentCase& c : withCaps) {
    SCOPED_TRACE(c.layout);
    // Odd layouts stack the parts, so their caps are made as wide as the view and 8 high.
    const bool vertical = c.layout % 2 == 1;
    view.setFirstPart(Solid(vertical ? 100 : 10, vertical ? 8 : 30, Qt::red));
    view.setLastPart(Solid(vertical ? 100 : 10, vertical ? 8 : 30, Qt::blue));
    view.setLayout(c.layout);
    EXPECT_EQ(view.firstPartRect(), c.first);
    EXPECT_EQ(view.middlePartRect(), c.middle);
    EXPECT_EQ(view.lastPartRect(), c.last);
  }
  // Without cap images the middle takes the whole view, whichever way the layout runs.
  view.setFirstPart({});
  view.setLastPart({});
  for (int layout = 0; layout < 4; ++layout) {
    view.setLayout(layout);
    EXPECT_EQ(view.middlePartRect(), QRectF(0, 0, 100, 30)) << layout;
  }
  // 4 is outside the known layouts 0 to 3: the middle, which filled the view a moment ago, becomes
  // null.
  view.setLayout(4);
  EXPECT_TRUE(view.middlePartRect().isNull());
  EXPECT_TRUE(view.firstPartRect().isNull());
}

TEST(ZT3SegmentsViewTest, DrawsCapsAtTheTopLeftAndBottomLeftForTopToBottom) {
  ZT3SegmentsView view;
  view.resize(40, 30);
  view.setFirstPart(Solid(10, 8, Qt::red));
  view.setLastPart(Solid(10, 8, Qt::blue));
  view.setMiddlePart(Solid(2, 2, Qt::green));
  view.setLayout(1);
  const QImage image = view.grab().toImage();
  EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::red));     // Qt rows run downwards
  // The last cap fills the bottom 8 of the 30 rows, 22 to 29. The caps are 10 wide in a view of
  // 40, so column 30 is clear of them.
  EXPECT_EQ(image.pixelColor(2, 27), QColor(Qt::blue));
  EXPECT_EQ(image.pixelColor(30, 15), QColor(Qt::green));
}

TEST(ZT3SegmentsViewTest, AColourLeavesTheBottomRowAndAGradientRunsAlongTheMiddle) {
  ZT3SegmentsView view;
  view.resize(100, 20);
  // Keeps Qt from painting the window background, so what the picture shows comes from the view
  // itself.
  view.setAttribute(Qt::WA_NoSystemBackground);
  view.setFillBackground(Qt::red);
  QImage image = view.grab().toImage();
  EXPECT_EQ(image.pixelColor(50, 0), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(50, 18), QColor(Qt::red));
  EXPECT_NE(image.pixelColor(50, 19), QColor(Qt::red));

  view.setLayout(2);  // right to left: the first stop at the right
  view.updateBackgroundWithGradient({{0, Qt::black}, {1, Qt::white}});
  image = view.grab().toImage();
  // Column 98 is about 1.5% of the way from the right end, so nearly black, and column 1 is nearly
  // white. Row 19 is read because the gradient, unlike the plain colour, covers it.
  EXPECT_LT(image.pixelColor(98, 19).lightness(), 15);
  EXPECT_GT(image.pixelColor(1, 19).lightness(), 240);
}

TEST(ZTCocoaFontTest, AnswersTheRecordsNamesAndA13PixelFont) {
  brevanto::ICharFont record;
  record.SetFaceData("/fonts/x.ttf", "DejaVu Sans", "Bold", "DejaVuSans-Bold", 0, 0, 700, 0);
  // The line breaks around the name must be gone from displayName.
  record.SetName("\n\rDejaVu Sans Bold\n");
  // The font keeps the pointer to the record, as c_font shows, so the record is declared first and
  // outlives it.
  ZTCocoaFont font(&record);
  EXPECT_EQ(font.c_font(), &record);
  EXPECT_EQ(font.displayName(), QStringLiteral("DejaVu Sans Bold"));
  EXPECT_EQ(font.fontFamilyName(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(font.fontStyleName(), QStringLiteral("Bold"));
  EXPECT_EQ(font.fontUUID(), QString::fromStdString(record.Identity()));
  EXPECT_EQ(font.fontUUID().size(), 34);
  EXPECT_FALSE(font.isFavorite());
  font.setFavorite(true);
  EXPECT_TRUE(font.isFavorite());
  const QFont qfont = font.nsFont();
  EXPECT_EQ(qfont.family(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(qfont.styleName(), QStringLiteral("Bold"));
  EXPECT_EQ(qfont.pixelSize(), 13);

  brevanto::ICharFont unnamed;
  // A record without names falls back to the application's font family, still at 13 pixels. The
  // QFont is a value and outlives the temporary wrapper.
  const QFont fallback = ZTCocoaFont(&unnamed).nsFont();
  EXPECT_EQ(fallback.family(), QApplication::font().family());
  EXPECT_EQ(fallback.pixelSize(), 13);
}

}  // namespace
