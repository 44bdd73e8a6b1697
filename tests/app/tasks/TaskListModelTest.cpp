// The list model's repaint rate: a burst of reports repaints a row once per 40 ms.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>

#include "TaskTestSupport.h"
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
  // 200 ms of reports: one at once, then at most one per 40 ms, and the last state shown.
  EXPECT_GE(spy.size(), 4);
  EXPECT_LE(spy.size(), 7);
  for (const auto& args : spy) EXPECT_EQ(args.at(0).toModelIndex().row(), bridge_->taskIndex(records[0]));
  // Another row is not held back by the first.
  const int before = int(spy.size());
  model.taskChanged(records[1]);
  EXPECT_EQ(spy.size(), before + 1);
}

}  // namespace
}  // namespace tasktest
