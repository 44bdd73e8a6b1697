// What a running task's row says of its work, read off the row each time it is drawn anew: the
// stage it names, its percentage up to the end of the work, and its time left.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTest>

#include <string>
#include <vector>

#include "app/mainwindow_tasks/MainWindowTestSupport.h"
#include "app/support/AllModelsInstalled.h"
#include "custom-ui/LCollectionView.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTVideoTaskItemDelegate.h"
#include "custom-ui/ZTVideoTaskView.h"
#include "options/ZTFrameInsertionOpt.h"
#include "options/ZTSuperResolutionOpt.h"

namespace {

using namespace mainwindowtest;

// What one drawing of a processing row showed.
struct Reading {
  QString status;
  double percent = -1;
  QString remain;
};

class TaskProgressTest : public MainWindowTest {
 protected:

  // Adds a task with the window's settings, runs it to its end and returns every reading of its
  // row while it was processing.
  std::vector<Reading> RunAndRead() {
    ZTVideoTaskManager* manager = data_->taskManager();
    Alerts alerts;
    QTest::mouseClick(controller_->addTaskButton, Qt::LeftButton);
    if (!PumpUntil([&] { return manager->numberOfTasks() == 1; }, 5000)) {
      ADD_FAILURE() << "no task added: " << alerts.texts.join(" | ").toStdString();
      return {};
    }
    ZTVideoTaskPtr task = manager->taskAtIndex(0);
    ZTVideoTaskListModel* rows = controller_->taskListModel();
    const QRegularExpression figures(QStringLiteral("Remain: (?:<[^>]*>)*([-0-9:]+).*>([0-9.]+)%"));
    std::vector<Reading> readings;
    auto read = [&] {
      if (task->status() != kZTTaskProcessing) return;
      ZTVideoTaskView* row = controller_->taskRowDelegate()->rowView(rows->index(0, 0));
      if (!row) return;
      Reading reading;
      reading.status = row->taskProcessingInfoLabel->text();
      const QRegularExpressionMatch match = figures.match(row->taskProcessingFPSLabel->text());
      if (match.hasMatch()) {
        reading.remain = match.captured(1);
        reading.percent = match.captured(2).toDouble();
      }
      readings.push_back(reading);
    };
    const QMetaObject::Connection reading = QObject::connect(rows, &QAbstractItemModel::dataChanged, controller_, read);
    QTest::mouseClick(controller_->taskHeaderView->startAllButton(), Qt::LeftButton);
    const bool ended =
        PumpUntil([&] { return task->status() == kZTTaskFinished || task->status() == kZTTaskFailed; }, 180000);
    QObject::disconnect(reading);
    EXPECT_TRUE(ended) << "status " << task->status();
    EXPECT_EQ(task->status(), kZTTaskFinished) << task->errorInfo().toStdString();
    return readings;
  }

  void RunTask(bool interpolation);

  AllModelsInstalled installed_;
};

// Super-resolution keys are served by the converted network, the other models as installed.
ZTTaskModelStore TestModels() {
  ZTTaskModelStore store = ZTTaskModelStore::Default();
  const ZTTaskModelStore converted = ConvertedModelStore();
  const ZTTaskModelStore installed = store;
  store.exists = [=](const CocoaModelKey& key) {
    return key.categoryString() == "video_super_resolution" ? converted.exists(key) : installed.exists(key);
  };
  store.lock = [=](const CocoaModelKey& key) {
    return key.categoryString() == "video_super_resolution" ? converted.lock(key) : installed.lock(key);
  };
  return store;
}

}  // namespace

// From its first drawing to its last the row of a task names its own stage, climbs to the end of
// the frames (the writing after them is a small part of the work), and gives no time left before
// an estimate has held.
void TaskProgressTest::RunTask(bool interpolation) {
  if (!HasConvertedModels()) GTEST_SKIP() << "no converted models (scripts/install-models.sh)";
  data_->taskManager()->setModelStore(TestModels());
  const QString stage = interpolation ? "Processing Frame Interpolation" : "Processing Super Resolution";
  const QString other = interpolation ? "Super Resolution" : "Frame Interpolation";
  Load({Clip(interpolation ? "progress-fi.mp4" : "progress-sr.mp4", "48x28", 25, 2)});
  ClickTile(0);
  if (interpolation) {
    QTest::mouseClick(controller_->superResolutionOpt()->optionEnableCheck(), Qt::LeftButton);
    QTest::mouseClick(controller_->frameInsertOpt()->optionEnableCheck(), Qt::LeftButton);
  }
  const std::vector<Reading> readings = RunAndRead();
  ASSERT_GT(readings.size(), 5u);
  for (const Reading& r : readings) {
    EXPECT_TRUE(r.status.contains(stage)) << r.status.toStdString();
    EXPECT_FALSE(r.status.contains(other)) << r.status.toStdString();
  }
  // The last figure short of 100 is the end of the frames, less what a row drawn at most every
  // 40 ms misses of them before the run ends (on two loaded cores, 3 of 50 frames were): a row
  // that counted the writing as a fifth of the work would stop at 80.
  double before = -1;
  for (const Reading& r : readings)
    if (r.percent >= 0 && r.percent < 100) before = r.percent;
  EXPECT_GE(before, 90.0) << "the row reached only " << before << " % before the work was done";
  EXPECT_EQ(readings.front().remain.toStdString(), "--") << "a time left before any estimate held";
}

TEST_F(TaskProgressTest, ASuperResolutionRowNamesItsStageAndClimbsToTheEndOfTheWork) { RunTask(false); }
