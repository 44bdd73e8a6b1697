// The speed a running task's row shows, read off the row every time it is drawn anew.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <vector>

#include "app/mainwindow_tasks/MainWindowTestSupport.h"
#include "custom-ui/ZTVideoTaskItemDelegate.h"
#include "custom-ui/ZTVideoTaskView.h"

namespace {

using namespace mainwindowtest;

class TaskSpeedTest : public MainWindowTest {};

}  // namespace

// Once a speed is known it stays near the real one until the task is done: no "FPS: 0.0" when a
// pass or its mux begins, and no tiny figure from the encoder's start-up.
TEST_F(TaskSpeedTest, TheRowsSpeedStaysNearTheWorksOnceKnown) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer slows the encoder's start-up far more than the pass, so the "
                  "first figures measure the sanitizer";
#endif
  if (!HasConvertedModels()) GTEST_SKIP() << "no converted models (scripts/install-models.sh)";
  data_->taskManager()->setModelStore(ConvertedModelStore());
  // Slow enough for the encoder's first packets to come well over a second after its first frames.
  Load({Clip("speed.mp4", "48x28", 25, 2)});
  ZTVideoTaskPtr task = AddTask(0);
  ASSERT_TRUE(task);
  ASSERT_TRUE(task->isSuperResolutionEnabled());

  ZTVideoTaskListModel* rows = controller_->taskListModel();
  const QRegularExpression speed(QStringLiteral("FPS: (?:<[^>]*>)*([0-9.]+)"));
  std::vector<double> shown;
  auto read = [&] {
    if (task->status() != kZTTaskProcessing || !task->receivedProgress()) return;
    ZTVideoTaskView* row = controller_->taskRowDelegate()->rowView(rows->index(RowOf(task), 0));
    const QRegularExpressionMatch match = row ? speed.match(row->taskProcessingFPSLabel->text()) : QRegularExpressionMatch();
    if (match.hasMatch()) shown.push_back(match.captured(1).toDouble());
  };
  const QMetaObject::Connection reading = QObject::connect(rows, &QAbstractItemModel::dataChanged, controller_, read);
  data_->taskManager()->startTask(task);
  ASSERT_TRUE(PumpUntil([&] { return task->status() == kZTTaskFinished || task->status() == kZTTaskFailed; }, 120000));
  ASSERT_EQ(task->status(), kZTTaskFinished) << task->errorInfo().toStdString();
  QObject::disconnect(reading);

  const auto known = std::find_if(shown.begin(), shown.end(), [](double f) { return f > 0; });
  ASSERT_NE(known, shown.end()) << "no speed was ever shown";
  std::vector<double> sorted(known, shown.end());
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  for (auto f = known; f != shown.end(); ++f)
    EXPECT_GE(*f, median / 4) << "report " << (f - shown.begin()) << " of " << shown.size() << ", median " << median;
}
