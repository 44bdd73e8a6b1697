/*
 * Drives a segmented control with synthetic presses, arrow keys and hovers, then checks the
 * selection index, the number of selection signals and single pixels of the rendered widget. The
 * layout functions are also called directly with plain rectangles, which separates a wrong
 * rectangle from wrong painting. Tests that need three segments build a fresh Three, so no
 * selection or disabled set passes from one test to another. Inside a test the steps build on each
 * other, and the signal counts are cumulative.
 */
#include "custom-ui/LSegmentedControl.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include "ControlTestSupport.h"

using namespace controltest;

namespace {

// Three title segments, each 100 x 30.
struct Three {
  // The empty last argument means no images, so the segments show titles only.
  Three() : control(QRectF(0, 0, 300, 30), {"One", "Two", "Three"}, {}) {}
  LSegmentedControl control;
};

TEST(LSegmentedControlTest, ClicksSelectAvailableSegmentsAndReportEveryTime) {
  Three t;
  QSignalSpy reports(&t.control, &LSegmentedControl::segmentedControlDidChangeSelection);
  Press(t.control, {150, 15});
  EXPECT_EQ(t.control.currentSelectedIndex(), 1);
  Press(t.control, {150, 15});
  EXPECT_EQ(reports.size(), 2);  // reselection reports again

  // Segment 2 spans x 200 to 300, so the press at 250 lands inside it and is still refused: the
  // selection stays 1 and the count stays 2.
  t.control.disableSomeIndexes({2});
  Press(t.control, {250, 15});
  EXPECT_EQ(t.control.currentSelectedIndex(), 1);
  EXPECT_EQ(reports.size(), 2);
  // A disabled segment and a point beyond the 300-point width both give -1, so the hit test alone
  // does not tell the two apart.
  EXPECT_EQ(t.control.mouseDownInSegIndex({250, 15}), -1);
  EXPECT_EQ(t.control.mouseDownInSegIndex({350, 15}), -1);

  t.control.setEnabled(false);
  // Segment 0 is available, so the missing report is due to the disabled widget alone.
  Press(t.control, {50, 15});
  EXPECT_EQ(reports.size(), 2);

  // A default-constructed control has no segments, so even a point within its 100 x 20 area hits
  // nothing.
  LSegmentedControl empty;
  empty.resize(100, 20);
  EXPECT_EQ(empty.mouseDownInSegIndex({10, 10}), -1);
  EXPECT_EQ(empty.DrawingMode(), LSegmentedControl::kEmpty);
}

TEST(LSegmentedControlTest, ArrowsMoveToTheNextAvailableSegment) {
  Three t;
  // With 1 disabled, Right passes over it to 2 and Left passes over it back to 0. The Right at the
  // end changes nothing and sends no signal, hence two reports for three keys.
  t.control.disableSomeIndexes({1});
  QSignalSpy reports(&t.control, &LSegmentedControl::segmentedControlDidChangeSelection);
  QTest::keyClick(&t.control, Qt::Key_Right);
  EXPECT_EQ(t.control.currentSelectedIndex(), 2);
  QTest::keyClick(&t.control, Qt::Key_Right);  // nothing further
  EXPECT_EQ(t.control.currentSelectedIndex(), 2);
  QTest::keyClick(&t.control, Qt::Key_Left);
  EXPECT_EQ(t.control.currentSelectedIndex(), 0);
  EXPECT_EQ(reports.size(), 2);
}

TEST(LSegmentedControlTest, SelectedHoverAndUnavailableBackgrounds) {
  Three t;
  t.control.setCurrentSelectedIndex(0);
  t.control.disableSomeIndexes({2});
  Hover(t.control, {150, 15});
  EXPECT_EQ(t.control.currentHoverIndex(), 1);
  // The sample is taken 2.5 points from the edge to stay clear of the title glyphs. Grey 75 is the
  // selected background, 55 the hover background and 26 the bare control.
  EXPECT_EQ(Pixel(t.control, {50.5, 2.5}), QColor(75, 75, 75));
  EXPECT_EQ(Pixel(t.control, {150.5, 2.5}), QColor(55, 55, 55));
  Hover(t.control, {250, 15});
  EXPECT_EQ(t.control.currentHoverIndex(), 2);  // hovered, but no background drawn
  EXPECT_EQ(Pixel(t.control, {250.5, 2.5}), QColor(26, 26, 26));
  // Leaving segment 1 has to take its hover background away, even though the segment now hovered
  // draws none.
  EXPECT_EQ(Pixel(t.control, {150.5, 2.5}), QColor(26, 26, 26));
  // A selection past the end after the list shrinks draws no segment selected.
  t.control.setCurrentSelectedIndex(5);
  EXPECT_EQ(Pixel(t.control, {50.5, 2.5}), QColor(26, 26, 26));

  LSegmentedControl one(QRectF(0, 0, 100, 30), {"Only"}, {});
  one.cornerRadius = 6;
  Hover(one, {50, 15});
  EXPECT_EQ(Pixel(one, {50.5, 2.5}), QColor(75, 75, 75));
  one.setCurrentSelectedIndex(-1);
  EXPECT_EQ(Pixel(one, {50.5, 2.5}), QColor(26, 26, 26));  // no hover background with one segment
}

TEST(LSegmentedControlTest, MarkLinePlacement) {
  Three t;
  t.control.cornerRadius = 6;
  // Position 0 gives no line, 1 a line at y 0, 2 a line at y 29, and 7 lands where 1 does. The
  // outer segments give up half the corner radius on their outer side: with radius 6, segment 0
  // starts at 3 and segment 2 ends at 297, while segment 1 keeps its full 100.
  const struct {
    int selected;
    qlonglong position;
    QRectF expected;
  } cases[] = {{0, 0, QRectF()},
               {0, 1, QRectF(3, 0, 97, 1)},
               {1, 2, QRectF(100, 29, 100, 1)},
               {2, 1, QRectF(200, 0, 97, 1)},
               {1, 7, QRectF(100, 0, 100, 1)}};
  for (const auto& c : cases) {
    t.control.setCurrentSelectedIndex(c.selected);
    t.control.highlightedMarkPosition = c.position;
    EXPECT_EQ(t.control.MarkLineRect(c.selected, t.control.SegmentRect(c.selected)), c.expected)
        << c.selected << " " << c.position;
  }
  // The loop ends with segment 1 selected and position 7, so the empty result shows that an
  // unselected segment gets no line.
  EXPECT_TRUE(t.control.MarkLineRect(0, t.control.SegmentRect(0)).isEmpty());
  t.control.setCurrentSelectedIndex(1);
  t.control.highlightedMarkPosition = 2;
  // The point lies inside the one-point line from y 29 to 30, which ties the computed rectangle to
  // what is painted.
  EXPECT_EQ(Pixel(t.control, {150.5, 29.5}), QColor(255, 0, 0));
}

TEST(LSegmentedControlTest, IconAndTitleArrangementsAndIconFit) {
  const QRectF cell(100, 0, 100, 40);
  const QSizeF icon(18, 15), title(40, 14);
  // Position 1 centres icon, a gap of 5 and title as one block: 18 + 5 + 40 = 63, so it starts at
  // 100 + (100 - 63) / 2 = 118.5 and the title at 141.5. Position 2 swaps the two. Position 4
  // stacks them with a gap of 2: 15 + 2 + 14 = 31, starting at y 4.5. Position 5 centres both on
  // the same spot, and 3 and 8 place neither.
  const struct {
    int position;
    QRectF icon, title;
  } cases[] = {{0, QRectF(), QRectF(130, 13, 40, 14)},
               {1, QRectF(118.5, 12.5, 18, 15), QRectF(141.5, 13, 40, 14)},
               {2, QRectF(163.5, 12.5, 18, 15), QRectF(118.5, 13, 40, 14)},
               {3, QRectF(), QRectF()},
               {4, QRectF(141, 4.5, 18, 15), QRectF(130, 21.5, 40, 14)},
               {5, QRectF(141, 12.5, 18, 15), QRectF(130, 13, 40, 14)},
               {7, QRectF(141, 12.5, 18, 15), QRectF()},
               {8, QRectF(), QRectF()}};
  for (const auto& c : cases) {
    QRectF iconRect, titleRect;
    LSegmentedControl::ArrangeIconAndTitle(c.position, cell, icon, title, iconRect, titleRect);
    EXPECT_EQ(iconRect, c.icon) << c.position;
    EXPECT_EQ(titleRect, c.title) << c.position;
  }
  // An image larger than the cell is scaled down keeping its aspect ratio, centred.
  EXPECT_EQ(LSegmentedControl::FitIcon(QRectF(0, 0, 100, 20), 0, QSizeF(40, 80)), QRectF(45, 0, 10, 20));
  // Here the width is the limit: 40 x 20 is halved to 20 x 10 and centred at y 45.
  EXPECT_EQ(LSegmentedControl::FitIcon(QRectF(0, 0, 20, 100), 0, QSizeF(40, 20)), QRectF(0, 45, 20, 10));
  // The middle argument shifts the result along x: 100 + (100 - 10) / 2 = 145. An image that
  // already fits keeps its size.
  EXPECT_EQ(LSegmentedControl::FitIcon(QRectF(0, 0, 100, 20), 100, QSizeF(10, 10)), QRectF(145, 5, 10, 10));
}

TEST(LSegmentedControlTest, DiamondMarksOnlyOutsideTheIconAndTitleMode) {
  Three t;
  t.control.setCurrentSelectedIndex(-1);
  t.control.resize(300, 40);
  t.control.displayMarkup(true, {0});
  const QImage marked = t.control.grab().toImage();
  t.control.displayMarkup(false, {});
  const QImage plain = t.control.grab().toImage();
  // Columns 0 to 99 cover segment 0 at a device pixel ratio of 1. Greys and white have equal red
  // and green, so they cannot pass both limits, while blended green edge pixels can.
  auto greenPixels = [](const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < 100; ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.green() > 150 && c.red() < 100) ++count;
      }
    return count;
  };
  EXPECT_GT(greenPixels(marked), 30);
  EXPECT_EQ(greenPixels(plain), 0);

  QImage icon(10, 10, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::white);
  LSegmentedControl both(QRectF(0, 0, 300, 40), {"A", "B", "C"}, {icon, icon, icon});
  // Position 1 shows icon and title side by side; in that arrangement no diamond is drawn although
  // segment 0 is marked.
  both.imagePosition = 1;
  both.displayMarkup(true, {0});
  EXPECT_EQ(greenPixels(both.grab().toImage()), 0);
}

TEST(LSegmentedControlTest, SegmentsAreTabsOfATabList) {
  Three t;
  t.control.setCurrentSelectedIndex(1);
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&t.control);
  // Fatal checks here and on the child count, because the lines below dereference the interface
  // and its children.
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->role(), QAccessible::PageTabList);
  ASSERT_EQ(list->childCount(), 3);
  EXPECT_EQ(list->child(2)->text(QAccessible::Name), QStringLiteral("Three"));
  EXPECT_EQ(list->child(2)->role(), QAccessible::PageTab);
  EXPECT_TRUE(list->child(1)->state().selected);
  EXPECT_FALSE(list->child(0)->state().selected);
  // Looking a child up by index and asking for its index must be inverse operations.
  EXPECT_EQ(list->indexOfChild(list->child(2)), 2);
  // StrongFocus accepts focus from both Tab and a click; the arrow keys reach the control only
  // while it has focus.
  EXPECT_EQ(t.control.focusPolicy(), Qt::StrongFocus);
}

}  // namespace
