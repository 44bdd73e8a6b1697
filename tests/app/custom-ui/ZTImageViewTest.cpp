/*
 * Covers image fitting and the views that draw images with borders, markers, hover playback or
 * stretched slices. Solid-colour sources make each painted region recognisable from a single
 * pixel. Pure size rules are tested as plain functions, while the views are painted into an image
 * or sent pointer events. The hover test needs an active window, a real file on disk and a running
 * event loop, since its frames come from a movie.
 */
#include "custom-ui/ZTButtonCells.h"
#include "custom-ui/ZTImageView.h"

#include <gtest/gtest.h>

#include <QMovie>
#include <QTemporaryDir>
#include <QTest>

#include "ControlTestSupport.h"
#include "Utilities/ZTImageUtilities.h"

namespace {

using controltest::Filled;

TEST(FitImageSizeTest, RuleTable) {
  // The threshold is compared with the image's own width / height once it exceeds the bounds. 125
  // / 100 at 1.25 does not pass it, so the height is filled; 400 / 300 at 1.02 does, so the width
  // becomes 200 and the height 300 * 200 / 400 = 150, even in bounds 50 high.
  struct Case {
    QSizeF bounds, image;
    double threshold;
    QSizeF expected;
    bool scaled;
  } cases[] = {
      {{100, 100}, {50, 40}, 1.02, {50, 40}, false},   // smaller both ways: own size
      {{100, 100}, {101, 40}, 1.02, {100, 100 * 40.0 / 101}, true},
      {{100, 100}, {50, 101}, 1.02, {100 * 50.0 / 101, 100}, true},
      {{100, 100}, {102, 100}, 1.02, {102, 100}, true},  // exactly the threshold fills the height
      {{100, 100}, {125, 100}, 1.25, {125, 100}, true},
      {{200, 50}, {400, 300}, 1.02, {200, 150}, true},  // wide into wide can exceed the height
      {{100, 100}, {0, 40}, 1.02, {}, false},  // no width: no image
      {{100, 100}, {40, 0}, 1.25, {}, false},
  };
  for (const Case& c : cases) {
    // Starts as true so that an expected false proves the function wrote the flag, also for an
    // image without a width or height.
    bool scaled = true;
    const QSizeF fitted = ZTFitImageSize(c.bounds, c.image, c.threshold, &scaled);
    EXPECT_NEAR(fitted.width(), c.expected.width(), 1e-9) << c.image.width() << "x" << c.image.height();
    EXPECT_NEAR(fitted.height(), c.expected.height(), 1e-9);
    EXPECT_EQ(scaled, c.scaled);
  }
}

// Selection takes precedence over hover when both are set, and clearing it reveals the hover
// colour. The outer pixel carries the colour and the next one in is black.
TEST(RealTimeImageViewTest, BorderFollowsSelectionThenHoverAndTheMarkerSitsAtTheFraction) {
  RealTimeImageView view;
  view.resize(60, 40);
  view.setImage(Filled(Qt::red, {20, 10}));
  view.selectedColor = Qt::green;
  view.hoverColor = Qt::yellow;
  QImage picture = controltest::Paint(view);
  EXPECT_EQ(picture.pixelColor(30, 20), QColor(Qt::red));
  EXPECT_EQ(picture.pixelColor(5, 20), QColor(Qt::black));  // the letterbox
  view.setMouseHover(true);
  view.setSelected(true);
  EXPECT_EQ(controltest::Paint(view).pixelColor(0, 20), QColor(Qt::green));
  view.setSelected(false);
  picture = controltest::Paint(view);
  EXPECT_EQ(picture.pixelColor(0, 20), QColor(Qt::yellow));
  EXPECT_EQ(picture.pixelColor(1, 20), QColor(Qt::black));  // the inner black line
  view.display(true, 0.5);
  // The marker is at 0.5 * 60 = 30. Row 5 lies above the image, so white there can only come from
  // the marker.
  EXPECT_EQ(controltest::Paint(view).pixelColor(30, 5), QColor(Qt::white));
}

// One view gets an image without width and the other one without height. Both must still paint
// their black background instead of dividing by a zero side.
TEST(RealTimeImageViewTest, ZeroSizedImageCountsAsNone) {
  RealTimeImageView view;
  view.resize(20, 20);
  view.setImage(QImage(0, 5, QImage::Format_ARGB32_Premultiplied));
  view.setClearBackground(false);
  EXPECT_EQ(controltest::Paint(view).pixelColor(10, 10), QColor(Qt::black));  // drawn as no image, no crash
  LRoundCornerImageView round;
  round.resize(20, 20);
  round.setImage(QImage(7, 0, QImage::Format_ARGB32_Premultiplied));
  EXPECT_EQ(controltest::Paint(round).pixelColor(10, 10), QColor(Qt::black));
}

TEST(LMouseOverImageViewTest, HoverPlaysTheFileOnceStoredAndRestoresTheOriginal) {
  QTemporaryDir dir;
  // A one-pixel red GIF.
  const QByteArray gif = QByteArray::fromHex(
      "47494638396101000100800000ff0000000000"
      "21f90400000000002c00000000010001000002024401003b");
  const QString path = dir.filePath(QStringLiteral("hover.gif"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(gif);
  // Closing writes the buffered bytes out before the view opens the file by its path.
  file.close();
  QWidget top;
  top.resize(100, 100);
  top.show();
  top.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&top));
  LMouseOverImageView view(&top);
  view.resize(40, 40);
  const QImage original = Filled(Qt::blue, {4, 4});
  view.setImage(original);
  // Limits both hover and clicks: x = 10 is inside and x = 30 outside, though both points are on
  // the view.
  view.clickEventRect = QRectF(0, 0, 20, 40);  // the left half
  controltest::Hover(view, QPointF(10, 20));  // no source: nothing changes
  EXPECT_EQ(view.image(), original);
  // Leaves the region before the source is set, so the next hover is a new entry.
  controltest::Hover(view, QPointF(30, 20));
  view.mouseOverImgSource = path;
  controltest::Hover(view, QPointF(10, 20));
  // The frame arrives through the event loop, so the test polls for up to two seconds. The 1 by 1
  // size identifies it, since the original is 4 by 4.
  EXPECT_TRUE(QTest::qWaitFor([&] { return view.image().size() == QSize(1, 1); }, 2000));
  EXPECT_EQ(view.originImg, original);
  controltest::Hover(view, QPointF(30, 20));
  EXPECT_EQ(view.image(), original);
  // Entering again must not store a movie frame as the original, or leaving would restore the
  // wrong image.
  controltest::Hover(view, QPointF(10, 20));  // the stored original stays the first one
  EXPECT_EQ(view.originImg, original);

  int clicks = 0;
  controltest::Press(view, QPointF(10, 20));  // no handler: ignored
  view.clickHandler = [&](QMouseEvent*) { ++clicks; };
  controltest::Press(view, QPointF(30, 20));
  controltest::Press(view, QPointF(10, 20));
  // Of the three presses, the first had no handler and the second was outside the rectangle, so
  // one remains.
  EXPECT_EQ(clicks, 1);
}

TEST(J9ImageViewTest, SlicesIntoThirdsAndKeepsCornersWhenStretched) {
  J9ImageView view;
  QImage source(90, 60, QImage::Format_ARGB32_Premultiplied);
  source.fill(Qt::white);
  // The temporary painter is destroyed at the end of the statement, so the drawing is finished
  // before the image is handed to the view.
  QPainter(&source).fillRect(0, 0, 30, 20, Qt::red);  // the top-left third
  view.setImage(source);
  EXPECT_EQ(view.LT.size(), QSize(30, 20));
  EXPECT_EQ(view.LT.pixelColor(15, 10), QColor(Qt::red));
  EXPECT_EQ(view.LB.pixelColor(15, 10), QColor(Qt::white));
  view.resize(200, 100);
  const QImage picture = controltest::Paint(view);
  // The corner keeps its 30 by 20 size in the 200 by 100 view, so red ends just after (29, 19) and
  // (31, 21) is already white.
  EXPECT_EQ(picture.pixelColor(29, 19), QColor(Qt::red));
  EXPECT_EQ(picture.pixelColor(31, 21), QColor(Qt::white));
  view.setImage(QImage());
  EXPECT_TRUE(view.CC.isNull());
  J9ImageView odd;
  // 100 does not divide by three, but the height still does: 60 / 3 = 20.
  odd.setImage(Filled(Qt::red, {100, 60}));
  EXPECT_EQ(odd.CC.height(), 20);  // 33.3 x 20 pieces
}

TEST(ImageAdditionsTest, AspectFillTakesTheCentredRegionAndResolutionTruncates) {
  // The largest square in 400 by 200 is 200 wide, and centring it leaves (400 - 200) / 2 = 100 on
  // either side. The tall image gives the same on the y axis.
  EXPECT_EQ(ZTAspectFillSourceRect({400, 200}, {100, 100}), QRectF(100, 0, 200, 200));
  EXPECT_EQ(ZTAspectFillSourceRect({200, 400}, {100, 100}), QRectF(0, 100, 200, 200));
  EXPECT_EQ(ZTAspectFillImage(Filled(Qt::red, {400, 200}), {50, 30}).size(), QSize(50, 30));
  EXPECT_EQ(ZTResolutionText(1920.9, 1080.2), QString::fromUtf8("1920 × 1080"));
  // Numbers shorter than four digits are padded with spaces on the left, so the texts line up.
  EXPECT_EQ(ZTResolutionText(64, 48), QString::fromUtf8("  64 ×   48"));
}

// The title carries red, which the cell must override. The black ground lets both colours be
// looked for pixel by pixel.
TEST(JWhiteButtonCellTest, TitleIsAlwaysWhite) {
  QWidget control;
  JWhiteButtonCell cell;
  QImage picture(60, 20, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::black);
  ZTAttributedTitle title = ZTAttributedTitle::Plain(QStringLiteral("OK"));
  title.colour = QColor(Qt::red);
  {
    QPainter painter(&picture);
    cell.drawTitle(painter, title, QRectF(0, 0, 60, 20), &control);
  }
  bool white = false, red = false;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) {
      const QColor c = picture.pixelColor(x, y);
      white |= c == QColor(Qt::white);
      // The limits also catch a red softened by antialiasing, not just the pure colour.
      red |= c.red() > 200 && c.green() < 50;
    }
  EXPECT_TRUE(white);
  EXPECT_FALSE(red);
}

}  // namespace
