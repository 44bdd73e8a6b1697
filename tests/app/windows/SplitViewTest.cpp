/*
 * Checks the split view's divider rectangles, its hover state and drawing choices, and the limits
 * a delegate puts on divider positions. MakeView builds a shown view of known size with two-pixel
 * dividers, and MainLimits acts as its delegate, answering the limit questions and recording the
 * hover calls. The expected positions follow from the view size, the thickness and the delegate's
 * numbers, so changing one of these shifts the asserted values.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSplitterHandle>
#include <QTest>

#include "WindowControllers/ZTSplitView.h"

namespace {

// The main window's limits: a right column of 370, a preview of at least 450 over a task list of
// at least 230.
struct MainLimits : ZTSplitViewDelegate {
  // Tells the two layouts apart by address: this view gets the pinned right column, and a view
  // that differs gets the 450 and 230 limits.
  ZTSplitView* main = nullptr;
  int overCalls = 0, exitCalls = 0;
  QSet<int> lastIndexes;
  double constrainMinCoordinate(ZTSplitView* view, double, int) override {
    // Equal to the maximum below for the main view, which leaves its divider a single allowed
    // place.
    return view == main ? view->width() - 370 : 450;
  }
  double constrainMaxCoordinate(ZTSplitView* view, double proposed, int) override {
    // The proposed value is the furthest position the view offers: at height 1000 with a divider
    // of 2 that is 998, which leaves 768.
    return view == main ? view->width() - 370 : proposed - 230;
  }
  void splitViewMouseOverDivider(ZTSplitView*, const QSet<int>& indexes) override {
    ++overCalls;
    lastIndexes = indexes;
  }
  void splitViewMouseExitDivider(ZTSplitView*) override { ++exitCalls; }
};

ZTSplitView* MakeView(Qt::Orientation orientation, int widgets, QSize size) {
  auto* view = new ZTSplitView(orientation);
  for (int i = 0; i < widgets; ++i) view->addWidget(new QLabel(QString::number(i)));
  view->setSplitlineThickness(2);
  view->resize(size);
  view->show();
  // Delivers the pending show and resize events, so the geometry is settled before a test reads
  // it.
  QApplication::processEvents();
  return view;
}

}  // namespace

TEST(ZTSplitView, DividerRectanglesAndTheirIndexes) {
  std::unique_ptr<ZTSplitView> none(MakeView(Qt::Horizontal, 0, {300, 200}));
  EXPECT_EQ(none->dividerRectAtIndex(0), QRect());
  EXPECT_EQ(none->dividerCount(), 0);
  std::unique_ptr<ZTSplitView> one(MakeView(Qt::Horizontal, 1, {300, 200}));
  EXPECT_EQ(one->dividerCount(), 0);
  EXPECT_EQ(one->rectForDividerIndex(one->dividerRectAtIndex(0)), -1);

  std::unique_ptr<ZTSplitView> side(MakeView(Qt::Horizontal, 2, {300, 200}));
  const QRect first = side->widget(0)->geometry();
  // Uses x + width because QRect::right() is one pixel less, the last column of the widget itself.
  EXPECT_EQ(side->dividerRectAtIndex(0), QRect(first.x() + first.width(), 0, 2, 200));
  EXPECT_EQ(side->dividerRectAtIndex(-1), QRect());
  EXPECT_EQ(side->dividerRectAtIndex(2), QRect());
  EXPECT_EQ(side->rectForDividerIndex(side->dividerRectAtIndex(0)), 0);
  // The lookup needs an exact match: one extra pixel of width already gives -1.
  EXPECT_EQ(side->rectForDividerIndex(side->dividerRectAtIndex(0).adjusted(0, 0, 1, 0)), -1);

  std::unique_ptr<ZTSplitView> stacked(MakeView(Qt::Vertical, 3, {300, 400}));
  const QRect top = stacked->widget(1)->geometry();
  EXPECT_EQ(stacked->dividerRectAtIndex(1), QRect(0, top.y() + top.height(), 300, 2));
}

TEST(ZTSplitView, PointerOverDividersAndTheirDrawing) {
  std::unique_ptr<ZTSplitView> view(MakeView(Qt::Horizontal, 2, {300, 200}));
  MainLimits delegate;
  view->setDelegate(&delegate);
  EXPECT_TRUE(view->dividerFill(0).baseDrawing);  // no line colour: the style draws it

  view->setSplitlineColor(QColor(Qt::darkGray));
  const QRect divider = view->dividerRectAtIndex(0);
  view->mouseEnteredDivider(0, divider.center());
  EXPECT_TRUE(view->drawKnob());
  EXPECT_EQ(delegate.lastIndexes, QSet<int>{0});
  // Hovered without a hover colour: still the plain line; vertical dividers get the end image.
  ZTSplitView::DividerFill fill = view->dividerFill(0);
  EXPECT_FALSE(fill.gradient);
  EXPECT_EQ(fill.plain, QColor(Qt::darkGray));
  EXPECT_TRUE(fill.endImage);
  view->setSplitlineHoverColor(QColor(Qt::white));
  fill = view->dividerFill(0);
  EXPECT_TRUE(fill.gradient);
  EXPECT_EQ(fill.edge, QColor(Qt::darkGray));
  EXPECT_EQ(fill.centre, QColor(Qt::white));

  view->mouseExitedDivider(0);
  EXPECT_FALSE(view->drawKnob());
  EXPECT_EQ(delegate.exitCalls, 1);
  EXPECT_FALSE(view->dividerFill(0).gradient);

  // Outside the grown area the delegate still hears of it, without the divider.
  view->mouseEnteredDivider(0, QPoint(divider.x() - 20, 10));
  // The count runs from the first enter above; leaving the divider raised only exitCalls.
  EXPECT_EQ(delegate.overCalls, 2);
  EXPECT_TRUE(delegate.lastIndexes.isEmpty());
  // 5 points beyond an end still count.
  view->mouseEnteredDivider(0, QPoint(divider.x(), divider.bottom() + 4));
  EXPECT_EQ(delegate.lastIndexes, QSet<int>{0});

  std::unique_ptr<ZTSplitView> stacked(MakeView(Qt::Vertical, 2, {300, 200}));
  stacked->setSplitlineColor(QColor(Qt::darkGray));
  EXPECT_FALSE(stacked->dividerFill(0).endImage);
  // The delegate is declared after the view and so is destroyed first; the view must let go of it
  // before that.
  view->setDelegate(nullptr);
}

TEST(ZTSplitView, LimitsHoldWhileDraggingAndAfterResizes) {
  MainLimits delegate;
  std::unique_ptr<ZTSplitView> main(MakeView(Qt::Horizontal, 2, {1280, 800}));
  delegate.main = main.get();
  main->setDelegate(&delegate);
  main->applyConstraints();
  EXPECT_EQ(main->dividerRectAtIndex(0).x(), 910);
  main->moveDivider(0, 600);  // pinned
  EXPECT_EQ(main->dividerRectAtIndex(0).x(), 910);
  main->resize(1400, 800);
  // No applyConstraints here: the view has to restore the limit itself while handling the resize,
  // giving 1400 - 370 = 1030.
  QApplication::processEvents();
  EXPECT_EQ(main->dividerRectAtIndex(0).x(), 1030);

  std::unique_ptr<ZTSplitView> left(MakeView(Qt::Vertical, 2, {900, 1000}));
  left->setDelegate(&delegate);
  struct Case {
    int proposed, expected;
  } cases[] = {{100, 450}, {600, 600}, {990, 1000 - 2 - 230}};
  for (const Case& c : cases) {
    left->moveDivider(0, c.proposed);
    EXPECT_EQ(left->dividerRectAtIndex(0).y(), c.expected) << c.proposed;
    // The query must agree with the move for the same proposal.
    EXPECT_EQ(left->constrainedPosition(0, c.proposed), c.expected);
  }
  // A drag on the handle stops at the same limits.
  left->moveDivider(0, 600);
  // Qt numbers a splitter's handles from the hidden one before the first widget, so divider 0 is
  // handle 1.
  QSplitterHandle* handle = left->handle(1);
  QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, QPoint(5, 1));
  // Positions are relative to the handle at 600, so this asks for about 199, well under the
  // minimum of 450.
  QTest::mouseMove(handle, QPoint(5, -400));
  QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, QPoint(5, -400));
  EXPECT_EQ(left->dividerRectAtIndex(0).y(), 450);
  main->setDelegate(nullptr);
  left->setDelegate(nullptr);
}
