/*
 * Checks the media information panel, from its text to its pixels. The formatting function is
 * static and is tested without a panel; the other tests give a panel a resource and read its
 * labels and thumbnail. The panel starts with a notice, replaces it once a source is set, and
 * returns to it when refreshed while the player has no current resource.
 */
#include "options/ZTMediaInfoOpt.h"

#include "app/options/OptionsTestSupport.h"
#include "custom-ui/ZTDashBorderView.h"
#include "custom-ui/ZTImageView.h"
#include "Decoder/HostImage.h"

#include <QFontMetrics>
#include <QImage>
#include <QLabel>

using namespace optionstest;

TEST(ZTMediaInfoOptLines, ResolutionDurationAndRate) {
  struct Case {
    double width, height;
    int64_t ms;
    double rate;
    const char* line;
  };
  // Sizes are cut to whole numbers and padded to four places, and times are cut to whole seconds:
  // 83500 ms gives 01:23, and 3599900 ms stays at 59:59 instead of becoming an hour. Rates keep up
  // to three decimals, so 23.976023976 shows as 23.976 and 25 has none.
  for (const Case& c : std::vector<Case>{{1920, 1080, 83500, 29.97, "1920 × 1080 01:23 FPS:29.97"},
                                         {640, 360, 3600000, 25, " 640 ×  360 1:00:00 FPS:25"},
                                         {640.9, 360.2, 3599900, 23.976023976, " 640 ×  360 59:59 FPS:23.976"}})
    EXPECT_EQ(ZTMediaInfoOpt::infoLine(c.width, c.height, c.ms, c.rate), QString::fromUtf8(c.line));
}

using ZTMediaInfoOptTest = PanelTest;

TEST_F(ZTMediaInfoOptTest, ShowsTheSourceOrTheNotice) {
  ZTMediaInfoOpt panel(player_.get());
  EXPECT_EQ(panel.optionParamsContainer()->y(), 0) << "no header above the information";
  EXPECT_FALSE(panel.noticeLabel()->isHidden());
  EXPECT_TRUE(panel.noticeView()->displayBorder());
  EXPECT_TRUE(panel.videoInfo1Label()->isHidden());

  panel.setWithSource(node_);
  EXPECT_TRUE(panel.noticeLabel()->isHidden());
  EXPECT_FALSE(panel.noticeView()->displayBorder());
  // Eleven characters cover the size alone: four for each padded number and three for the sign
  // with its spaces.
  EXPECT_EQ(panel.videoInfo1Label()->text().left(11), QString::fromUtf8("  96 ×   54"));
  EXPECT_TRUE(panel.videoInfo2Label()->text().endsWith(".mp4"));
  // A QLabel guesses the format by default, so a file name containing tags would be drawn as
  // markup.
  EXPECT_EQ(panel.videoInfo2Label()->textFormat(), Qt::PlainText);
  EXPECT_FALSE(panel.videoThumbView()->image().isNull());

  panel.refreshPlayerViewPort();
  EXPECT_TRUE(panel.noticeLabel()->isHidden()) << "a current resource: unchanged";
  player_->setCurrentResource(nullptr, false, nullptr, false);
  panel.refreshPlayerViewPort();
  EXPECT_FALSE(panel.noticeLabel()->isHidden());
  EXPECT_TRUE(panel.videoInfo2Label()->isHidden());
}

// The thumbnail is the file's own until the file is turned; then it is turned like the crop.
TEST_F(ZTMediaInfoOptTest, TheThumbnailIsTurnedOnlyForATurnedFile) {
  ZTMediaInfoOpt panel(player_.get());
  // Waits for the thumbnail, so that the picture taken as the reference is the finished one.
  node_->getRealResource()->GetThumbnail()->WaitReady();
  panel.setWithSource(node_);
  const QImage own = panel.videoThumbView()->image();
  ASSERT_FALSE(own.isNull());
  EXPECT_EQ(own, node_->thumb());

  player_->currentBlock()->updateCropEditEnabled(true);
  player_->currentBlock()->updateCropRotate(90);
  panel.setWithSource(node_);
  // A quarter turn swaps the sides, 96 by 54 becoming 54 by 96. Only the size is compared, not the
  // direction of the turn.
  EXPECT_EQ(panel.videoThumbView()->image().size(), own.size().transposed());
}

// A 1080p clip's line is drawn whole inside the panel, its rate included, not cut at the edge.
TEST_F(ZTMediaInfoOptTest, ALongLineIsShownWholeInsideThePanel) {
  auto wide = wrappertest::VideoNode(wrappertest::ClipResource(Clip{1920, 1080, "30", false, "0.2"}));
  ZTMediaInfoOpt panel(player_.get());
  panel.resize(276, panel.height());
  panel.show();
  panel.setWithSource(wide);
  QLabel* line = panel.videoInfo1Label();
  EXPECT_EQ(line->text(), QString::fromUtf8("1920 × 1080 00:00 FPS:30"));
  // Compares the font's measure with the label's room; the pixel scan below checks what is really
  // painted.
  EXPECT_LE(QFontMetrics(line->font()).horizontalAdvance(line->text()), line->contentsRect().width());
  // On screen: the last column of the line is clear of ink.
  const QImage shown = line->grab().toImage();
  // Takes the top right corner as background, which the text does not reach.
  const QRgb background = shown.pixel(shown.width() - 1, 0);
  // Stays at -1 when nothing is drawn. A blank label would pass the edge check, so the check for
  // more than half the width is needed as well.
  int rightmost = -1;
  for (int x = 0; x < shown.width(); ++x)
    for (int y = 0; y < shown.height(); ++y)
      if (std::abs(qGray(shown.pixel(x, y)) - qGray(background)) > 60) rightmost = std::max(rightmost, x);
  EXPECT_GT(rightmost, shown.width() / 2) << "the line is drawn";
  EXPECT_LT(rightmost, shown.width() - 1) << "the line runs into the panel's edge";
}
