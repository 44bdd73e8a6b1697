/*
 * Checks the geometry of the scroll knob and where wheel motion ends up. Synthetic wheel events
 * are sent straight to a view's viewport, and the scroll bar values, or the count kept by a parent
 * widget, show who handled them. The views are shown and exposed first, so that their layout and
 * scroll ranges exist when the first event arrives.
 */
#include "custom-ui/TransScrollView.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWheelEvent>

namespace {

// Fills in both the pixel delta and an angle delta of eight times that, at a fixed point (10, 10).
// sendEvent delivers synchronously, so the result can be read on the next line.
void Wheel(QWidget& target, QPoint pixels) {
  QWheelEvent event(QPointF(10, 10), target.mapToGlobal(QPointF(10, 10)), pixels, pixels * 8, Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&target, &event);
}

TEST(TransScrollerTest, KnobThicknessInsetAndAdoption) {
  // The width is passed as a variable because KnobPath can write it back. A value of 6 gives a
  // path 5 wide, centred in the 16 wide slot: (16 - 5) / 2 = 5.5.
  double knobWidth = 6;
  QPainterPath path = TransScroller::KnobPath(QRectF(0, 40, 16, 100), false, knobWidth);
  EXPECT_EQ(path.boundingRect(), QRectF(5.5, 40, 5, 100));
  EXPECT_TRUE(path.contains(QPointF(8, 41.5)));
  EXPECT_FALSE(path.contains(QPointF(5.6, 40.1)));  // a rounded corner (radius 2.4)
  // Zero asks for the full thickness: the variable comes back as 14, the height of this horizontal
  // slot, and the corners are square.
  knobWidth = 0;
  path = TransScroller::KnobPath(QRectF(30, 0, 80, 14), true, knobWidth);
  EXPECT_EQ(knobWidth, 14);
  EXPECT_EQ(path.boundingRect(), QRectF(30, 0, 80, 14));
  EXPECT_TRUE(path.contains(QPointF(30.2, 0.2)));  // plain rectangle
  EXPECT_EQ(TransScroller::scrollerWidthForControlSize(TransScroller::kRegular), 16);
  EXPECT_EQ(TransScroller::scrollerWidthForControlSize(TransScroller::kSmall), 14);
  EXPECT_EQ(TransScroller::scrollerWidthForControlSize(TransScroller::kMini), 14);
}

// Stands in as the parent and counts the wheel events that reach it. Accepting them ends their
// propagation here.
class WheelCounter : public QWidget {
 public:
  int wheels = 0;

 protected:
  void wheelEvent(QWheelEvent* event) override {
    ++wheels;
    event->accept();
  }
};

TEST(TransScrollViewTest, DisabledScrollHandsVerticalMotionToTheContainer) {
  // Declared before the view so that the child is destroyed first; a parent destroyed first would
  // delete a stack object.
  WheelCounter container;
  TransScrollView view(&container);
  view.resize(100, 100);
  auto* content = new QWidget;
  content->resize(400, 400);
  view.setWidget(content);
  container.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&container));
  Wheel(*view.viewport(), {0, -30});
  EXPECT_EQ(container.wheels, 0);
  EXPECT_GT(view.verticalScrollBar()->value(), 0);
  view.disableScroll = true;
  const int before = view.verticalScrollBar()->value();
  Wheel(*view.viewport(), {0, -30});
  EXPECT_EQ(container.wheels, 1);
  EXPECT_EQ(view.verticalScrollBar()->value(), before);
  // The horizontal part, 30, outweighs the vertical 5, so the view keeps the event even with
  // disableScroll set.
  Wheel(*view.viewport(), {-30, 5});  // mostly horizontal: scrolls here
  EXPECT_EQ(container.wheels, 1);
  EXPECT_GT(view.horizontalScrollBar()->value(), 0);
}

// Vertical motion is subtracted from the horizontal position and clamped to the bar's range: from
// 0, a dy of 40 stays at 0, -40 gives 40, and -1000 stops at the maximum.
TEST(HorizontalScrollViewTest, VerticalMotionScrollsSidewaysWithinTheDocument) {
  HorizontalScrollView view;
  view.resize(100, 60);
  auto* content = new QWidget;
  content->resize(300, 40);
  view.setWidget(content);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  QScrollBar* bar = view.horizontalScrollBar();
  Wheel(*view.viewport(), {0, 40});  // at 0, a positive dy stays at 0
  EXPECT_EQ(bar->value(), 0);
  Wheel(*view.viewport(), {0, -40});
  EXPECT_EQ(bar->value(), 40);
  Wheel(*view.viewport(), {0, -1000});
  EXPECT_EQ(bar->value(), bar->maximum());
  Wheel(*view.viewport(), {0, -40});
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

}  // namespace
