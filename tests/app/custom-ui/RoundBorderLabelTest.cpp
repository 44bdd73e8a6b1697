/*
 * Checks small custom widgets by the pixels they paint and the events they take.
 * controltest::Paint turns a widget into an image whose pixels are then read, while input is sent
 * straight to the widget under test. The order of calls within a test matters, since later checks
 * build on the state that earlier ones left.
 */
#include "custom-ui/RoundBorderLabel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include "ControlTestSupport.h"

namespace {

TEST(RoundBorderLabelTest, OutlineWithoutBackgroundAndNothingWhenNotAsked) {
  RoundBorderLabel label;
  label.resize(40, 20);
  EXPECT_EQ(controltest::Paint(label).pixelColor(20, 0).alpha(), 0);
  label.drawBorder = true;
  label.radius = 4;
  // Column 20 is halfway along the top edge, clear of the 4-point corners. Row 10 is the middle,
  // which stays transparent until a background colour is set.
  EXPECT_GT(controltest::Paint(label).pixelColor(20, 0).alpha(), 0);
  EXPECT_EQ(controltest::Paint(label).pixelColor(20, 10).alpha(), 0);
  label.backgroundColor = Qt::blue;
  EXPECT_EQ(controltest::Paint(label).pixelColor(20, 10), QColor(Qt::blue));
}

TEST(TrackItemViewTest, ClickTriggersTheItemOnlyWhenSomeoneListens) {
  QWidget top;
  top.show();
  top.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&top));
  TrackItemView view(QRect(0, 0, 120, 24), Qt::red, QStringLiteral("Track 1"), &top);
  EXPECT_EQ(view.trackViewColor(), QColor(Qt::red));
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(&view, &enter);
  EXPECT_TRUE(view.isEntered());
  EXPECT_EQ(controltest::Paint(view).pixelColor(2, 2).rgb(), TrackItemView::HighlightBlue().rgb());
  QAction item;
  view.setMenuItem(&item);
  QTest::mouseClick(&view, Qt::LeftButton);  // no receiver: nothing, the highlight stays
  EXPECT_TRUE(view.isEntered());
  // The spy is itself a receiver of triggered, so it must be connected after the click that
  // expects no listener.
  QSignalSpy triggered(&item, &QAction::triggered);
  QTest::mouseClick(&view, Qt::LeftButton);
  EXPECT_FALSE(view.isEntered());
  EXPECT_EQ(triggered.count(), 0);  // queued
  // Runs the event loop once so that the queued trigger is delivered; before this the count must
  // still be 0.
  QCoreApplication::processEvents();
  EXPECT_EQ(triggered.count(), 1);
}

TEST(MouseOverBGImageViewTest, BackgroundFollowsStatesAndFirstImageIsTheBackground) {
  MouseOverBGImageView view;
  const QImage first = controltest::Filled(Qt::red, 4), second = controltest::Filled(Qt::green, 4), nor = controltest::Filled(Qt::gray, 4), on = controltest::Filled(Qt::white, 4),
               selected = controltest::Filled(Qt::blue, 4);
  view.setImage(first);
  view.setImage(second);
  EXPECT_EQ(view.currentBackground(), first);
  EXPECT_EQ(view.foreground(), second);
  view.setNorImage(nor);
  EXPECT_EQ(view.currentBackground(), nor);
  EXPECT_EQ(view.foreground(), second);
  view.onImage = on;
  view.selectedImage = selected;
  view.setEntered(true);
  EXPECT_EQ(view.currentBackground(), on);
  view.setSelected(true);
  // Entered again while selected: the selected image wins over onImage. Deselecting then goes back
  // to nor, although the last setEntered was true.
  view.setEntered(true);
  EXPECT_EQ(view.currentBackground(), selected);
  view.setSelected(false);
  EXPECT_EQ(view.currentBackground(), nor);
}

// Counts the presses, releases and wheel turns that get through. Qt hands a mouse or wheel event
// that a child ignores on to its parent, so a count above 0 means the child let one pass.
class Recorder : public QWidget {
 public:
  int events = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++events; }
  void mouseReleaseEvent(QMouseEvent*) override { ++events; }
  void wheelEvent(QWheelEvent*) override { ++events; }
};

TEST(BlockClickViewTest, NothingReachesTheViewBehindAndTheLineIsEtched) {
  Recorder behind;
  behind.resize(50, 50);
  BlockClickView block(&behind);
  block.resize(50, 50);
  behind.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&behind));
  QTest::mouseClick(&block, Qt::LeftButton);
  QWheelEvent wheel(QPointF(5, 5), block.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&block, &wheel);
  EXPECT_EQ(behind.events, 0);
  // A fifth of full opacity is 51 of 255; the tolerance of 0.01 leaves about two levels for
  // rounding.
  EXPECT_NEAR(controltest::Paint(block).pixelColor(10, 10).alphaF(), 0.2, 0.01);

  JLineView line;
  line.resize(20, 4);
  const QImage picture = controltest::Paint(line);
  EXPECT_EQ(picture.pixelColor(5, 0), QColor(191, 191, 191));
  EXPECT_EQ(picture.pixelColor(5, 1), QColor(Qt::white));
}

}  // namespace
