/*
 * Drives the bar with host setters and simulated mouse events, then checks times, signals,
 * rectangles and painted pixels. The bar tests share a fixture whose starting scale puts a time at
 * x = 14 + ms / 5, so a mouse position can be turned into the time it must produce. A gesture runs
 * as press, drags and release, and where it starts decides whether it seeks, moves a handle or
 * shifts the trim range. Signal spies tell what was reported from what merely changed. The text
 * cache is tested on its own, without a bar.
 */
#include "custom-ui/ZTProgressBar.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ControlTestSupport.h"

using namespace controltest;

namespace {

// A 228-point-wide bar: the time line B is (14, 10, 200, 22), so 1000 ms are 5 ms per point.
class ZTProgressBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bar.resize(228, 60);
    bar.setMaxTime(1000);
  }
  ZTProgressBar bar;
};

TEST(ZTTextCacheTest, FormatsMinutesBelowAnHourAndCachesPerTime) {
  const struct {
    qint64 ms;
    const char* text;
  } cases[] = {{0, "00:00"}, {59999, "00:59"}, {3599999, "59:59"}, {3600000, "01:00:00"}, {36061000, "10:01:01"}};
  for (const auto& c : cases) EXPECT_EQ(ZTTextCache::Format(c.ms), QString::fromLatin1(c.text)) << c.ms;

  ZTTextCache cache;
  QFont font;
  font.setPixelSize(9);
  // In mode 0 the text ends 2 points left of the anchor and sits above it. Asking again for the
  // same time must reuse the text, so the count stays at 1.
  const QPointF left = cache.Place(5000, font, {100, 10}, 0);
  cache.Place(5000, font, {100, 10}, 0);
  EXPECT_EQ(cache.Formats(), 1);
  const double w = cache.TextSize().width(), h = cache.TextSize().height();
  EXPECT_DOUBLE_EQ(left.x(), 100 - w - 2);
  EXPECT_DOUBLE_EQ(left.y(), 10 - h);
  // An anchor at x 1 would put the text at a negative x, so it is held at 0; the last argument,
  // 110, likewise bounds the right edge in mode 1.
  EXPECT_DOUBLE_EQ(cache.Place(5000, font, {1, 10}, 0).x(), 0);
  EXPECT_DOUBLE_EQ(cache.Place(5000, font, {100, 10}, 1, 110).x(), 110 - w);
  EXPECT_DOUBLE_EQ(cache.Place(5000, font, {100, 10}, 2).x(), 100 - w / 2 - 2);
  EXPECT_DOUBLE_EQ(cache.Place(5000, font, {100, 10}, 2).y(), 10);
  cache.Place(6000, font, {100, 10}, 2);
  EXPECT_EQ(cache.Formats(), 2);
}

// The trim points are exact to the millisecond, and a short range keeps both labels readable.
TEST_F(ZTProgressBarTest, TrimLabelsShowMillisecondsAndStayApartOnAShortRange) {
  EXPECT_EQ(ZTTextCache::Format(6933, true), "00:06.933");
  EXPECT_EQ(ZTTextCache::Format(3723004, true), "01:02:03.004");
  bar.setMaxTime(10000);
  bar.setEnableTrim(true);
  for (const auto& [start, stop] : {std::pair<qint64, qint64>{6933, 6973}, {0, 40}, {9960, 10000}, {2000, 8000}}) {
    SCOPED_TRACE(std::to_string(start) + "-" + std::to_string(stop));
    // The stop is set both before and after the start because the previous pair still holds: a
    // start of 9960 lies past the old stop of 40, while a stop of 40 lies before the old start of
    // 6933.
    bar.setTrimStopTime(stop);
    bar.setTrimStartTime(start);
    bar.setTrimStopTime(stop);
    bar.grab();  // drawn, as the window shows it
    const auto [left, right] = bar.TrimLabelOrigins();
    QFont font = bar.font();
    font.setPixelSize(9);
    const QFontMetricsF metrics(font);
    const double leftWidth = metrics.horizontalAdvance(ZTTextCache::Format(start, true));
    const double rightWidth = metrics.horizontalAdvance(ZTTextCache::Format(stop, true));
    EXPECT_LT(left.x() + leftWidth, right.x()) << "the labels run together";
    EXPECT_GE(left.x(), 0);
    EXPECT_LE(right.x() + rightWidth, bar.width());
  }
  // Dragged by the user: the right handle pushed onto the left one.
  bar.setTrimStartTime(6933);
  bar.setTrimStopTime(9000);
  // Pulled to x 0, the handle must stop 40 ms after the start of 6933, at 6973.
  const QRectF handle = bar.RightHandleRect();
  Press(bar, handle.center());
  Drag(bar, {0, handle.center().y()});
  Release(bar, {0, handle.center().y()});
  ASSERT_EQ(bar.trimStopTime(), 6973);
  const QImage drawn = Paint(bar);
  const auto [left, right] = bar.TrimLabelOrigins();
  QFont font = bar.font();
  font.setPixelSize(9);
  EXPECT_LT(left.x() + QFontMetricsF(font).horizontalAdvance("00:06.933"), right.x());
  // Both labels are drawn in the handles' blue below the bar (its lowest 10 points): on either
  // side of the gap between them.
  auto blueIn = [&](double from, double to) {
    for (int y = bar.height() - 10; y < bar.height(); ++y)
      for (int x = int(from); x < int(to); ++x)
        if (QColor(drawn.pixel(x * drawn.devicePixelRatio(), y * drawn.devicePixelRatio())).blue() > 150 &&
            QColor(drawn.pixel(x * drawn.devicePixelRatio(), y * drawn.devicePixelRatio())).red() < 120)
          return true;
    return false;
  };
  EXPECT_TRUE(blueIn(left.x(), left.x() + 10));
  // Skipping the width of "00:06.9" leaves the right label's last digits, so these must have been
  // painted too.
  EXPECT_TRUE(blueIn(right.x() + QFontMetricsF(font).horizontalAdvance("00:06.9"), right.x() + 40));
}

TEST_F(ZTProgressBarTest, GeometryFollowsTheTimes) {
  bar.setCurrTime(500);
  bar.setTrimStartTime(201);
  bar.setTrimStopTime(799);
  EXPECT_EQ(bar.BarRect(), QRectF(14, 10, 200, 22));
  EXPECT_EQ(bar.PlayheadRect(), QRectF(111.5, 10, 5, 22));
  // 201 ms is 40.2 points: the handles round, the range widens to whole points.
  EXPECT_EQ(bar.LeftHandleRect(), QRectF(40, 10, 14, 21));
  // 799 ms is 159.8 points, at x 173.8: the handle rounds to 174, and the range from 54.2 to 173.8
  // grows to 54 to 174.
  EXPECT_EQ(bar.RightHandleRect(), QRectF(174, 10, 14, 21));
  EXPECT_EQ(bar.TrimRangeRect(), QRectF(54, 10, 120, 22));
  // The strip reaches 25 points to each side of the playhead's centre at x 114.
  EXPECT_EQ(bar.PlayheadStrip(bar.PlayheadRect()), QRectF(89, 0, 50, 52));
}

TEST_F(ZTProgressBarTest, HostValuesAreClampedAndRanged) {
  bar.setCurrTime(5000);
  EXPECT_EQ(bar.currTime(), 1000);
  bar.setTrimStartTime(-5);
  EXPECT_EQ(bar.trimStartTime(), 0);
  // The ends come in the wrong order and one is past the end: 5000 is cut to 1000 and the two are
  // swapped.
  bar.setHighlightRange(5000, 200);
  EXPECT_EQ(bar.highlightStart(), 200);
  EXPECT_EQ(bar.highlightStop(), 1000);
  EXPECT_FALSE(bar.HighlightRect().isEmpty());
  bar.setHighlightRange(-1, -1);
  EXPECT_TRUE(bar.HighlightRect().isEmpty());
  bar.setTrimStopTime(600);
  // A new length puts the trim stop at its end, dropping the 600 set before; a shorter one also
  // pulls the current time back inside.
  bar.setMaxTime(2000);
  EXPECT_EQ(bar.trimStopTime(), 2000);
  bar.setMaxTime(500);
  EXPECT_EQ(bar.currTime(), 500);
}

TEST_F(ZTProgressBarTest, ClicksSeekAnywhereUntilTrimmedThenOnlyOnTheBar) {
  QSignalSpy seeks(&bar, &ZTProgressBar::timeChange);
  QSignalSpy ends(&bar, &ZTProgressBar::timeCtrlChangeEnd);
  // Nothing trimmed: a click above the bar seeks.
  Press(bar, {64, 50});
  Release(bar, {64, 50});
  ASSERT_EQ(seeks.size(), 1);
  EXPECT_EQ(seeks[0][0].toLongLong(), 250);
  EXPECT_EQ(ends.size(), 1);

  bar.setTrimStartTime(100);
  // With a trim set, y 50 is off the bar, so this click gives neither a seek nor an end signal.
  Press(bar, {164, 50});
  Release(bar, {164, 50});
  EXPECT_EQ(seeks.size(), 1);
  EXPECT_EQ(ends.size(), 1);
  EXPECT_EQ(bar.currTime(), 250);
  // On the bar outside the trim range it seeks again; a release with no change still ends.
  Press(bar, {16, 20});
  Release(bar, {16, 20});
  EXPECT_EQ(bar.currTime(), 10);
  Press(bar, {16, 20});
  Release(bar, {16, 20});
  EXPECT_EQ(seeks.size(), 2);
  EXPECT_EQ(ends.size(), 3);
}

TEST_F(ZTProgressBarTest, TrimRangeSeeksOnAShortPressAndMovesWholeBeyondEightPoints) {
  bar.setTrimStartTime(200);
  bar.setTrimStopTime(600);
  QSignalSpy seeks(&bar, &ZTProgressBar::timeChange);
  QSignalSpy shifts(&bar, &ZTProgressBar::trimTimeChange);
  // The range covers x 54 to 134. Six points stay under the threshold, so nothing moves until the
  // release, which seeks to the pointer: (106 - 14) * 5 = 460.
  Press(bar, {100, 20});
  Drag(bar, {106, 20});
  EXPECT_EQ(seeks.size(), 0);
  Release(bar, {106, 20});
  ASSERT_EQ(seeks.size(), 1);
  EXPECT_EQ(seeks[0][0].toLongLong(), 460);
  EXPECT_EQ(shifts.size(), 0);

  // Left by 60 points (300 ms) stops at the start, keeping the 400 ms length.
  Press(bar, {100, 20});
  Drag(bar, {40, 20});
  Release(bar, {40, 20});
  EXPECT_EQ(bar.trimStartTime(), 0);
  EXPECT_EQ(bar.trimStopTime(), 400);
  EXPECT_EQ(bar.currTime(), 0);
  ASSERT_GE(shifts.size(), 1);
  EXPECT_EQ(shifts.back()[0].toLongLong(), 0);
  EXPECT_EQ(shifts.back()[1].toLongLong(), 400);
  // Right past the end stops there.
  Press(bar, {60, 20});
  // The range now covers x 14 to 94. Moving 170 points asks for 850 ms, but only 600 remain before
  // the end.
  Drag(bar, {230, 20});
  Release(bar, {230, 20});
  EXPECT_EQ(bar.trimStopTime(), 1000);
  EXPECT_EQ(bar.trimStartTime(), 600);
}

TEST_F(ZTProgressBarTest, HandlesKeepFortyMillisecondsAndThePlayheadFollows) {
  bar.setTrimStartTime(200);
  bar.setTrimStopTime(600);
  QSignalSpy starts(&bar, &ZTProgressBar::trimStartTimeChange);
  QSignalSpy stops(&bar, &ZTProgressBar::trimStopTimeChange);
  // The left handle lies left of 200 ms (x 54): press on it and drag far right.
  Press(bar, {50, 15});
  // The pointer ends past the stop, so the start is held at 600 - 40 = 560.
  Drag(bar, {200, 15});
  EXPECT_EQ(bar.trimStartTime(), 560);
  EXPECT_EQ(bar.currTime(), 560);
  Release(bar, {200, 15});
  EXPECT_EQ(starts.back()[0].toLongLong(), 560);

  Press(bar, {137, 15});  // right handle: x 134 to 148
  Drag(bar, {0, 15});
  Release(bar, {0, 15});
  EXPECT_EQ(bar.trimStopTime(), 600);  // 560 + 40
  EXPECT_EQ(stops.size(), 0);          // unchanged: already there
}

// The drag moves the playhead silently; the release must still report where it went.
TEST_F(ZTProgressBarTest, WithoutContinuesOnlyTheReleaseReportsAndHostCallsWaitForIt) {
  bar.setContinues(false);
  QSignalSpy seeks(&bar, &ZTProgressBar::timeChange);
  const double playheadX = bar.PlayheadRect().center().x();
  Press(bar, {playheadX, 20});
  Drag(bar, {playheadX + 20, 20});
  Drag(bar, {playheadX + 40, 20});
  EXPECT_EQ(seeks.size(), 0);
  EXPECT_EQ(bar.currTime(), 200);
  // While the button is held, host calls change nothing: the time stays at the dragged 200 and the
  // trim start at 0.
  bar.setCurrTime(900);
  bar.setTrimStartTime(300);
  EXPECT_EQ(bar.currTime(), 200);
  EXPECT_EQ(bar.trimStartTime(), 0);
  Release(bar, {playheadX + 40, 20});
  ASSERT_EQ(seeks.size(), 1);
  EXPECT_EQ(seeks[0][0].toLongLong(), 200);
  bar.setCurrTime(900);
  EXPECT_EQ(bar.currTime(), 900);
}

TEST_F(ZTProgressBarTest, HoverPicksTheHandleImage) {
  bar.setTrimStartTime(200);
  EXPECT_EQ(bar.HandleImageIndex(false), 0);
  Hover(bar, {50, 15});
  EXPECT_TRUE(bar.isLeftInside());
  EXPECT_EQ(bar.HandleImageIndex(false), 2);
  bar.setProgressModifyState(true);
  EXPECT_EQ(bar.HandleImageIndex(false), 5);
  // The argument picks the right handle, which is not under the pointer, so hovering the left one
  // must not light it.
  EXPECT_EQ(bar.HandleImageIndex(true), 9);
  Hover(bar, {100, 50});
  EXPECT_FALSE(bar.isLeftInside());
  EXPECT_STREQ(ZTProgressBar::TrimImageNames()[bar.HandleImageIndex(false)], "trim_left_mdf_nor");
}

TEST_F(ZTProgressBarTest, EmptyTimeLineDrawsAtTheStartAndDragsChangeNothing) {
  bar.setMaxTime(0);
  // With a length of 0 there is no time per point, so the playhead stays centred on the bar's left
  // edge: 14 - 2.5 = 11.5.
  EXPECT_EQ(bar.PlayheadRect().x(), 11.5);
  QSignalSpy seeks(&bar, &ZTProgressBar::timeChange);
  Press(bar, {100, 20});
  Drag(bar, {150, 20});
  Release(bar, {150, 20});
  EXPECT_EQ(seeks.size(), 0);
  EXPECT_EQ(bar.currTime(), 0);
}

TEST_F(ZTProgressBarTest, TrimRangeIsTintedBlueAndAnEmptyRangeIsNot) {
  bar.setTrimStartTime(200);
  bar.setTrimStopTime(600);
  // These two pixels lie inside and outside the range's x 54 to 134, clear of the playhead at time
  // 0. Comparing blue with red tests the tint without fixing exact colours.
  const QColor inside = Pixel(bar, {100.5, 20.5});
  const QColor outside = Pixel(bar, {180.5, 20.5});
  EXPECT_GT(inside.blue() - inside.red(), 50) << inside.name().toStdString();
  EXPECT_LT(std::abs(outside.blue() - outside.red()), 10) << outside.name().toStdString();
  bar.setTrimStopTime(200);
  const QColor empty = Pixel(bar, {100.5, 20.5});
  EXPECT_LT(std::abs(empty.blue() - empty.red()), 10);
  // The playhead line is white.
  bar.setCurrTime(100);
  const double x = std::floor(bar.PlayheadRect().x() + 2.5);
  EXPECT_EQ(Pixel(bar, {x + 0.5, 21.5}), QColor(Qt::white));
}

}  // namespace
