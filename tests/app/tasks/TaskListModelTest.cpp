// The list model's repaint rate: a burst of reports repaints a row once per 40 ms.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QSignalSpy>

#include "TaskTestSupport.h"
#include "app/support/TaskTable.h"
#include "custom-ui/LTableView.h"
#include "custom-ui/ZTVideoTaskItemDelegate.h"
#include "custom-ui/ZTVideoTaskView.h"
#include "others/ZTVideoTaskListModel.h"

namespace tasktest {
namespace {

TEST_F(BridgeTest, ABurstRepaintsARowOncePer40Ms) {
  auto records = Listed({NewTask(), NewTask()});
  ZTVideoTaskListModel model(bridge_.get());
  QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);
  QElapsedTimer clock;
  clock.start();
  int sent = 0;
  while (clock.elapsed() < 200) {
    model.taskChanged(records[0]);
    ++sent;
    QCoreApplication::processEvents();
  }
  QTest::qWait(60);
  EXPECT_GT(sent, 100);
  // 200 ms of reports: one at once, then at most one per 40 ms, and the last state shown. On a
  // busy machine the timer fires late, so fewer: only the first and the last are sure.
  EXPECT_GE(spy.size(), 2);
  EXPECT_LE(spy.size(), 1 + clock.elapsed() / 40);
  for (const auto& args : spy) EXPECT_EQ(args.at(0).toModelIndex().row(), bridge_->taskIndex(records[0]));
  // Another row is not held back by the first.
  const int before = int(spy.size());
  model.taskChanged(records[1]);
  EXPECT_EQ(spy.size(), before + 1);
}

TEST_F(BridgeTest, AModelOutlivingItsBridgeEmpties) {
  Listed({NewTask(), NewTask()});
  ZTVideoTaskListModel model(bridge_.get());
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(model.rowCount(), 2);
  bridge_.reset();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_FALSE(model.taskAt(0));
}

TEST_F(BridgeTest, TheTablePaintsItsRowsThroughOneReusedRowView) {
  TaskList tasks;
  for (int i = 0; i < 20; ++i) tasks.push_back(NewTask());
  Listed(tasks);
  ZTVideoTaskListModel model(bridge_.get());
  LTableView table;
  auto* rows = SetUpTaskTable(table, model, 1280, 400);
  table.show();
  const QImage picture = table.grab().toImage();
  EXPECT_GT(rows->paintCount(), 0);
  EXPECT_LE(rows->paintCount(), 20) << "only the visible rows";
  EXPECT_EQ(table.findChildren<ZTVideoTaskView*>().size(), 0) << "no row view per task";
  EXPECT_FALSE(rows->cellView()->videoTask()) << "the reused view holds no task between paints";
  EXPECT_EQ(rows->cellView()->width(), table.viewport()->width());
}

}  // namespace
}  // namespace tasktest
