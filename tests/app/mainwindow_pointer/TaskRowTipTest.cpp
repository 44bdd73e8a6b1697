// A failed task's row under the real pointer on an X display: its tip comes up as any widget's
// does, about 0.7 s after the pointer comes to rest, whichever way it came.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include "app/mainwindow_tasks/MainWindowTestSupport.h"
#include "custom-ui/LTableView.h"
#include "custom-ui/ZTVideoTaskItemDelegate.h"
#include "custom-ui/ZTVideoTaskView.h"
#include "others/ZTVideoTaskListModel.h"

using namespace mainwindowtest;

using TaskRowTipTest = MainWindowTest;

// The row is repainted all along, as progress reports and thumbnails repaint rows: a paint of the
// row under the pointer must not cost it its tip.
TEST_F(TaskRowTipTest, AFailedRowsTipShowsUnderTheRestingPointerWhereverItCameFrom) {
  Load({Clip("tip-a.mp4"), Clip("tip-b.mp4")});
  ZTVideoTaskPtr failed = AddTask(0);
  ZTVideoTaskPtr other = AddTask(1);
  ASSERT_TRUE(failed && other);
  const QString error = "The finished video could not be moved to \"/home/someone/Videos/outC\": Not a directory. "
                        "Choose another output folder, then start the task again.";
  failed->setErrorInfo(error);
  failed->setStatus(kZTTaskFailed);
  ASSERT_TRUE(MakeActive(controller_->window()));

  LTableView* table = controller_->taskProcessingTableView;
  QWidget* viewport = table->viewport();
  const QModelIndex index = controller_->taskListModel()->index(RowOf(failed), 0);
  const QRect rowRect = table->visualRect(index);
  const QLabel* line = controller_->taskRowDelegate()->rowView(index)->taskProcessingInfoLabel;
  const QPoint rest = line->geometry().translated(rowRect.topLeft()).center();
  QTimer reports;
  QObject::connect(&reports, &QTimer::timeout, [&] { controller_->taskListModel()->taskChanged(failed); });
  reports.start(60);

  const struct {
    const char* from;
    QPoint at;
  } paths[] = {
      {"outside the list", viewport->mapFrom(controller_, controller_->rect().center())},
      {"another row", table->visualRect(controller_->taskListModel()->index(RowOf(other), 0)).center()},
      {"elsewhere in the row", rowRect.topLeft() + QPoint(rowRect.width() / 2, 10)},
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path.from);
    QToolTip::hideText();
    QTest::mouseMove(viewport, path.at);
    // Long enough for the tips to fall asleep: the next one waits its full delay again.
    QTest::qWait(2500);
    ASSERT_FALSE(QToolTip::isVisible());
    const int steps = 12;
    for (int i = 1; i <= steps; ++i) {
      QTest::mouseMove(viewport, path.at + (rest - path.at) * i / steps);
      QTest::qWait(15);
    }
    QElapsedTimer rested;
    rested.start();
    const bool shown = QTest::qWaitFor([&] { return QToolTip::isVisible() && QToolTip::text().contains(error); }, 4000);
    EXPECT_TRUE(shown) << "no tip within 4 s of the pointer resting";
    if (shown) {
      EXPECT_LT(rested.elapsed(), 2000) << "the tip came late";
    }
  }
  QToolTip::hideText();
}
