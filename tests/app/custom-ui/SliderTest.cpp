/*
 * Drives two sliders with pointer and key input and compares their values, signals and pixels with
 * positions worked out from the track. The fixtures fix the width and range so that a point on the
 * track converts to a value in round numbers. A press, its drags and its release belong together:
 * in between, the slider holds its own value against the host. The last slider tests cover calls
 * from other threads, which take effect when the event loop runs.
 */
#include "custom-ui/ColorUICustomSlider.h"
#include "custom-ui/ZTSliderBar.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <thread>

#include "ControlTestSupport.h"

using namespace controltest;

namespace {

// 202 points wide: the knob's travel is 200 points, so 0..100 is half a point per unit.
class ZTSliderBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bar.resize(202, 20);
    bar.setCurrValue(50);
  }
  ZTSliderBar bar;
};

TEST_F(ZTSliderBarTest, KnobFollowsTheValueAndEmptyRangesDrawAtTheStart) {
  // The value 50 is 100 points along the travel, and the knob's left edge is 1.5 points before
  // that, at 98.5.
  EXPECT_EQ(bar.KnobRect(), QRectF(98.5, 0, 5, 20));
  bar.setCurrValue(0.3);  // 0.6 points rounds to 1
  EXPECT_EQ(bar.KnobRect().x(), -0.5);
  // The range is now 0 to 0. The value is pulled down to 0, the knob sits at the start, and
  // pointer input changes and reports nothing.
  bar.setMaxValue(0);
  EXPECT_EQ(bar.currValue(), 0);
  EXPECT_EQ(bar.KnobRect().x(), -1.5);
  QSignalSpy changes(&bar, &ZTSliderBar::sliderBarValueChange);
  Press(bar, {150, 10});
  Drag(bar, {190, 10});
  Release(bar, {190, 10});
  EXPECT_EQ(changes.size(), 0);
  EXPECT_EQ(bar.currValue(), 0);
}

TEST_F(ZTSliderBarTest, ABarClickJumpsAtTheReleaseAndAKnobDragMovesByTheTravel) {
  QSignalSpy changes(&bar, &ZTSliderBar::sliderBarValueChange);
  // Away from the knob the press alone does nothing; the value jumps and is reported at the
  // release. 25 of 100 units is 50 points along the 200-point travel.
  Press(bar, {50.5, 10});
  EXPECT_EQ(changes.size(), 0);
  Release(bar, {50.5, 10});
  ASSERT_EQ(changes.size(), 1);
  EXPECT_DOUBLE_EQ(changes[0][0].toDouble(), 25);

  bar.setCurrValue(50);
  // Drops the signals recorded so far, so the count below covers the drag alone.
  changes.clear();
  Press(bar, {100, 10});  // on the knob, 1.5 points right of the value's position
  Drag(bar, {120.2, 10});
  // The press leaves the value alone and the drag adds to it. 20.2 points would be 10.1 units, but
  // the knob moves by whole points, so 20 points give exactly 10.
  EXPECT_DOUBLE_EQ(bar.currValue(), 60);
  bar.setCurrValue(5);  // the host waits for the release
  EXPECT_DOUBLE_EQ(bar.currValue(), 60);
  // Far beyond the end the value stops at 100. The two signals are the moves to 60 and to 100.
  Drag(bar, {400, 10});
  Release(bar, {400, 10});
  EXPECT_DOUBLE_EQ(bar.currValue(), 100);
  EXPECT_EQ(changes.size(), 2);  // the release found the value unchanged
  // After the release the host can set the value again, and it is held to the range.
  bar.setCurrValue(-30);
  EXPECT_EQ(bar.currValue(), 0);
}

// The drag moves silently; the release must still tell the host where it went.
TEST_F(ZTSliderBarTest, WithoutContinuesOnlyTheReleaseReports) {
  bar.setContinues(false);
  QSignalSpy changes(&bar, &ZTSliderBar::sliderBarValueChange);
  Press(bar, {100, 10});
  Drag(bar, {110.1, 10});
  Drag(bar, {120.2, 10});
  EXPECT_EQ(changes.size(), 0);
  Release(bar, {120.2, 10});
  ASSERT_EQ(changes.size(), 1);
  EXPECT_DOUBLE_EQ(changes[0][0].toDouble(), 60);
}

TEST_F(ZTSliderBarTest, DisabledBarsIgnoreThePointerAndDrawGrey) {
  // Column 101 is the middle of the knob, which is 5 wide from 98.5.
  EXPECT_EQ(Pixel(bar, {101, 10}), QColor(26, 140, 255));
  bar.setEnabled(false);
  QSignalSpy changes(&bar, &ZTSliderBar::sliderBarValueChange);
  QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_EQ(changes.size(), 0);
  EXPECT_EQ(Pixel(bar, {35, 10}), QColor(56, 56, 56));  // between the hairlines
  EXPECT_EQ(Pixel(bar, {101, 10}), QColor(170, 170, 170));
}

TEST_F(ZTSliderBarTest, ArrowKeysStepAHundredthOfTheRange) {
  EXPECT_EQ(bar.focusPolicy(), Qt::StrongFocus);
  QSignalSpy changes(&bar, &ZTSliderBar::sliderBarValueChange);
  QTest::keyClick(&bar, Qt::Key_Right);
  QTest::keyClick(&bar, Qt::Key_Right);
  QTest::keyClick(&bar, Qt::Key_Down);
  ASSERT_EQ(changes.size(), 3);
  // A step is 100 / 100 = 1: two up and one down from 50 give 51, each with its own signal.
  EXPECT_DOUBLE_EQ(bar.currValue(), 51);
}

class ColorUICustomSliderTest : public ::testing::Test {
 protected:
  // The range of 200 units over 200 points makes one unit per point: x 5 is -100, x 105 is 0 and x
  // 205 is 100.
  void SetUp() override {
    slider.resize(210, 24);  // a 200-point track from x 5
    slider.setMinValue(-100);
    slider.setMaxValue(100);
  }
  ColorUICustomSlider slider;
};

TEST_F(ColorUICustomSliderTest, EachPhaseSendsTheActionSoHostsCanTellThemApart) {
  std::vector<std::pair<int, double>> actions;
  // The phase and value are read while the signal is being sent, so each entry holds the state the
  // host would see at that moment.
  QObject::connect(&slider, &ColorUICustomSlider::action,
                   [&] { actions.emplace_back(slider.slidePhase(), slider.value()); });
  QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(55, 12));
  // A move is caused by no button, so the held left button goes in the event's buttons argument.
  QMouseEvent drag(QEvent::MouseMove, QPointF(155, 12), slider.mapToGlobal(QPointF(155, 12)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&slider, &drag);
  slider.setValue(3);  // ignored while pressed
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(400, 12));
  // 1001 is the press, 1002 the drag and 1003 the release. x 55 gives 55 - 5 - 100 = -50, x 155
  // gives 50, and x 400 is held at the end, 100. The setValue in between leaves no trace.
  const std::vector<std::pair<int, double>> expected = {{1001, -50}, {1002, 50}, {1003, 100}};
  EXPECT_EQ(actions, expected);

  slider.setContinuous(false);
  actions.clear();
  QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(5, 12));
  QCoreApplication::sendEvent(&slider, &drag);
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(105, 12));
  // Without continuous sending the drag is silent, but the press and the release still report.
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[1], std::make_pair(1003, 0.0));
}

TEST_F(ColorUICustomSliderTest, ArrowKeysStepAHundredthAndTheTitleNamesIt) {
  slider.setTitle(QStringLiteral("Temperature"));
  EXPECT_EQ(slider.accessibleName(), QStringLiteral("Temperature"));
  EXPECT_EQ(slider.focusPolicy(), Qt::StrongFocus);
  QSignalSpy actions(&slider, &ColorUICustomSlider::action);
  QTest::keyClick(&slider, Qt::Key_Right);
  QTest::keyClick(&slider, Qt::Key_Up);
  EXPECT_EQ(actions.size(), 2);
  // A hundredth of the 200-unit range is 2, so two steps from 0 give 4. A key step reports the
  // release phase, as a finished change does.
  EXPECT_DOUBLE_EQ(slider.value(), 4);
  EXPECT_EQ(slider.slidePhase(), ColorUICustomSlider::kPhaseRelease);
}

TEST_F(ColorUICustomSliderTest, AnEmptyRangeDrawsAtTheStartAndIgnoresDrags) {
  slider.setMinValue(3);
  slider.setMaxValue(3);
  slider.setValue(7);
  // With no range to divide by, the position is the start of the track. The value 7 is kept as
  // set, and the mouse does not alter it.
  EXPECT_EQ(slider.ValueX(7), 5);
  QSignalSpy actions(&slider, &ColorUICustomSlider::action);
  QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(150, 12));
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(180, 12));
  EXPECT_EQ(slider.value(), 7);
  EXPECT_EQ(actions.size(), 0);
}

TEST_F(ColorUICustomSliderTest, HostValuesAreStoredUnclampedAndRoundedHalvesAwayFromZero) {
  slider.setValue(250);
  EXPECT_EQ(slider.value(), 250);
  // 5 + (250 + 100) = 355, well past the track's end at 205: the position is not held to the track
  // either.
  EXPECT_EQ(slider.ValueX(250), 355);
  const struct {
    double value;
    // The case -2.5 tells this rounding from adding a half and rounding down, which would give -2.
    int rounded;
  } cases[] = {{2.5, 3}, {-2.5, -3}, {2.49, 2}, {-0.4, 0}};
  for (const auto& c : cases) {
    slider.setDoubleValue(c.value);
    EXPECT_EQ(slider.intValue(), c.rounded) << c.value;
  }
}

// The text is remade only when the value moves by more than 0.0049.
TEST_F(ColorUICustomSliderTest, ValueTextFollowsOnlyRealMoves) {
  slider.setValue(1.0);
  // The text is made while painting, so each check needs a grab first.
  slider.grab();
  EXPECT_EQ(slider.valueStr(), QStringLiteral("1.00"));
  slider.setValue(1.0049);
  slider.grab();
  EXPECT_EQ(slider.valueStr(), QStringLiteral("1.00"));
  EXPECT_EQ(slider.lastValue(), 1.0);
  // Compared with the 1.0 the text was last made from, the move is 0.006 and counts. Measured from
  // 1.0049 it would be 0.0011, so lastValue must stay put on skipped updates or slow changes would
  // never show.
  slider.setValue(1.006);
  slider.grab();
  EXPECT_EQ(slider.valueStr(), QStringLiteral("1.01"));
}

TEST_F(ColorUICustomSliderTest, DrawsElevenTicksAndATwoTriangleKnob) {
  // This width puts the marks 11 points apart, at 5, 16, 27 and so on up to 115, each on a whole
  // pixel column.
  slider.resize(121, 24);
  const QList<double> ticks = slider.TickXs();
  ASSERT_EQ(ticks.size(), 11);
  EXPECT_EQ(ticks.front(), 5);
  EXPECT_EQ(ticks.back(), 115);
  slider.setValue(0);  // x 60.5 on the 111-point track: knob line at 61.5
  const QImage image = slider.grab().toImage();
  // Marks hang from 3 points below the top: Qt rows 3 to 7 (short) or 3 to 11 (long).
  EXPECT_EQ(image.pixelColor(16, 5), QColor(Qt::white));
  // Column 16 has a short mark that ends above row 9, while the one at 27 is long and still white
  // there.
  EXPECT_NE(image.pixelColor(16, 9), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(27, 9), QColor(Qt::white));
  EXPECT_TRUE(slider.knobPath().contains(QPointF(61.5, 1)));
  EXPECT_TRUE(slider.knobPath().boundingRect().contains(QPointF(66, 23.5)));
}

// A setter called on another thread is posted to the GUI thread, never run on the caller's.
TEST_F(ColorUICustomSliderTest, SettersFromOtherThreadsArePostedToTheGuiThread) {
  std::thread worker([&] {
    for (int i = 1; i <= 100; ++i) slider.setValue(i);
  });
  worker.join();
  // The calls are queued and the loop has not run yet, so the value is untouched even though the
  // worker is done. They then run in the order posted, which leaves 100.
  EXPECT_EQ(slider.value(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(slider.value(), 100);

  // A call that arrives during a press is dropped like a direct one.
  QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(105, 12));
  std::thread late([&] { slider.setValue(-70); });
  late.join();
  QCoreApplication::processEvents();
  EXPECT_EQ(slider.value(), 0);
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(105, 12));
}

TEST(ZTGradientSliderTest, DrawsNothingOfItsOwn) {
  ZTGradientSlider view;
  view.resize(10, 10);
  // Without this Qt would paint the window background and the pixel would not be transparent.
  view.setAttribute(Qt::WA_NoSystemBackground);
  EXPECT_EQ(view.grab().toImage().pixelColor(5, 5).alpha(), 0);
}

}  // namespace
