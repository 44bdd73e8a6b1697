// Frame interpolation as a new user meets it: a 60 FPS task, then slow motion for a second task of
// the same clip, with the clip selected again in between.

#include <gtest/gtest.h>

#include <QTest>

#include "app/mainwindow_tasks/MainWindowTestSupport.h"
#include "app/options/WidgetEvents.h"
#include "app/support/AllModelsInstalled.h"
#include "custom-ui/LCollectionView.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTTimeText.h"
#include "custom-ui/ZTVideoTaskItemDelegate.h"
#include "custom-ui/ZTVideoTaskView.h"
#include "options/ZTFrameInsertionOpt.h"
#include "options/ZTOptionPopup.h"
#include "Utilities/ZTAssets.h"

namespace {

using namespace mainwindowtest;

class SlowMotionTaskTest : public MainWindowTest {
 protected:
  ZTVideoTaskView* RowOf(const ZTVideoTaskPtr& task) {
    const QModelIndex index = controller_->taskListModel()->index(int(data_->taskManager()->taskIndex(task)), 0);
    return controller_->taskRowDelegate()->rowView(index);
  }
  static qint64 TrimmedLength(const ZTVideoTaskPtr& task) {
    return qint64(task->timeRange().length) - qint64(task->timeRange().location);
  }
  AllModelsInstalled installed_;
};

}  // namespace

TEST_F(SlowMotionTaskTest, TheSlowMotionChoiceStaysWithTheClipWhenItIsSelectedAgain) {
  Load({Clip("slow-a.mp4")});
  ClickTile(0);
  ZTFrameInsertionOpt* panel = controller_->frameInsertOpt();
  ASSERT_TRUE(panel->optionEnableCheck()->isEnabled());
  optionstest::Click(panel->optionEnableCheck());
  ASSERT_TRUE(optionstest::ChooseItem(panel->interpolationFPSPopup(), 60));
  ZTVideoTaskPtr sixty = ClickAddTask();
  ASSERT_TRUE(sixty);

  // The preview now shows the new task's settings; slow motion is chosen there.
  optionstest::Click(panel->slowMotionCheckBtn());
  ASSERT_TRUE(optionstest::ChooseItem(panel->interpolationFPSPopup(), 4));
  ClickTile(0);
  EXPECT_EQ(panel->slowMotionCheckBtn()->state(), 1) << "the clip keeps slow motion";
  EXPECT_EQ(panel->interpolationFPSLabel()->text(), "Speed");
  EXPECT_EQ(panel->interpolationFPSPopup()->selectedTag(), 4);

  ZTVideoTaskPtr slow = ClickAddTask();
  ASSERT_TRUE(slow);
  EXPECT_EQ(slow->slowMotionFactor(), 4);
  EXPECT_EQ(slow->destOutputFPS(), 12) << "slow motion keeps the clip's rate";
  EXPECT_EQ(sixty->slowMotionFactor(), 1);
  EXPECT_EQ(sixty->destOutputFPS(), 60);
}

// The row's output duration is the length of the file the task writes: four times the trimmed
// range in 1 / 4 slow motion, orange as a changed duration; the trimmed range itself otherwise.
TEST_F(SlowMotionTaskTest, TheRowShowsTheSlowedDownLength) {
  Load({Clip("slow-b.mp4")});
  ClickTile(0);
  ZTFrameInsertionOpt* panel = controller_->frameInsertOpt();
  optionstest::Click(panel->optionEnableCheck());
  ASSERT_TRUE(optionstest::ChooseItem(panel->interpolationFPSPopup(), 60));
  ZTVideoTaskPtr sixty = ClickAddTask();
  ASSERT_TRUE(sixty);
  optionstest::Click(panel->slowMotionCheckBtn());
  ASSERT_TRUE(optionstest::ChooseItem(panel->interpolationFPSPopup(), 4));
  ZTVideoTaskPtr slow = ClickAddTask();
  ASSERT_TRUE(slow);

  const qint64 trimmed = TrimmedLength(slow);
  ASSERT_GT(trimmed, 900);
  ZTVideoTaskView* row = RowOf(slow);
  EXPECT_EQ(row->taskAfterDurationLabel->text(), ZTFormatClipTime(4 * trimmed));
  EXPECT_EQ(row->taskAfterFramerateLabel->text(), "12 FPS");
  const QColor changed = ZTNamedColor("ApplicationThemeColorOrange");
  EXPECT_EQ(row->taskAfterDurationLabel->palette().color(QPalette::WindowText), changed);

  row = RowOf(sixty);
  EXPECT_EQ(row->taskAfterDurationLabel->text(), ZTFormatClipTime(TrimmedLength(sixty)));
  EXPECT_EQ(row->taskAfterFramerateLabel->text(), "60 FPS");
  EXPECT_NE(row->taskAfterDurationLabel->palette().color(QPalette::WindowText), changed)
      << "an untrimmed 60 FPS task keeps the clip's length";
}
