/*
 * Checks the shared option panel on its own, built with a null player, since folding, the enable
 * check and the title layout are used here without one. Clicks go to the header, the fold button
 * or the check, and the results are read from geometry, state and the count of posted size
 * changes.
 */
#include "options/ZTOptionBaseViewController.h"

#include <gtest/gtest.h>

#include <QTest>

#include "app/options/OptionsTestSupport.h"
#include "app/options/WidgetEvents.h"
#include "custom-ui/DragView.h"
#include "custom-ui/LCircleView.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTSliderBar.h"

using optionstest::Click;
using optionstest::SizeChanges;

TEST(ZTOptionBaseViewController, FoldsByHeaderOrButtonOncePostedEachAndKeepsTheControls) {
  ZTOptionBaseViewController panel(nullptr);
  panel.resize(300, 200);
  panel.optionParamsContainer()->resize(288, 150);
  auto* slider = new ZTSliderBar(panel.optionParamsContainer());
  slider->setCurrValue(0.25);
  panel.show();
  // Two clicks return to the same fold state but make the panel compute its own height: header 32
  // plus container 150 gives 182, not the 200 set by hand.
  Click(panel.paramFoldExpandBtn());
  Click(panel.paramFoldExpandBtn());
  const int start = panel.height();
  EXPECT_EQ(start, 32 + 150);

  // Created after those two clicks, so they are not counted.
  SizeChanges changes;
  const QImage unfolded = panel.paramFoldExpandBtn()->image();
  Click(panel.optionHeaderContainer());
  EXPECT_TRUE(panel.isParamsFold());
  EXPECT_EQ(panel.height(), 32);
  EXPECT_TRUE(panel.optionParamsContainer()->isHidden());
  // Without this, a missing unfolded image would also differ from the folded one and the next
  // check would pass.
  EXPECT_FALSE(unfolded.isNull());
  EXPECT_NE(panel.paramFoldExpandBtn()->image(), unfolded) << "the folded images";
  EXPECT_EQ(changes.count, 1);
  Click(panel.paramFoldExpandBtn());
  EXPECT_FALSE(panel.isParamsFold());
  EXPECT_EQ(panel.height(), start);
  EXPECT_EQ(changes.count, 2);
  // The container sits directly below the header, with 6 left on each side of its 288 in a width
  // of 300.
  EXPECT_EQ(panel.optionParamsContainer()->geometry(), QRect(6, 32, 288, 150));
  EXPECT_DOUBLE_EQ(slider->currValue(), 0.25);
}

TEST(ZTOptionBaseViewController, TheEnableCheckTurnsOnAndOffWithClicks) {
  ZTOptionBaseViewController panel(nullptr);
  panel.resize(300, 200);
  panel.show();
  auto* check = panel.optionEnableCheck();
  // The third click shows that the check can be turned on again after being off.
  for (int expected : {1, 0, 1}) {
    Click(check);
    EXPECT_EQ(check->state(), expected);
  }
}

TEST(ZTOptionBaseViewController, LongTitleMovesTheDot) {
  ZTOptionBaseViewController panel(nullptr);
  panel.updateOptionTitle("A title much longer than the label was at first");
  const QRect label = panel.optionTitleLabel()->geometry();
  EXPECT_EQ(label.height(), 16);
  // The dot keeps a gap of 8 after the label: a label at x 20 with width 300 puts it at 328.
  EXPECT_EQ(panel.editStateView()->x(), label.x() + label.width() + 8);
}
