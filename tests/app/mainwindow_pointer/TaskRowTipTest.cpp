// A failed task's row under the real pointer on an X display: its tip comes up as any widget's
// does, when Qt asks for one once the pointer has come to rest, whichever way it came.

#include <gtest/gtest.h>

#include <QEvent>
#include <QHelpEvent>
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

namespace {

// Notes where Qt asks a widget for its tip (QEvent::ToolTip, some 0.7 s after the pointer comes to
// rest; later on a loaded machine).
class TipRequests : public QObject {
 public:
  int count = 0;
  QPoint at;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ToolTip) {
      ++count;
      at = static_cast<QHelpEvent*>(event)->pos();
    }
    return false;
  }
};

}  // namespace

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
  TipRequests requests;
  viewport->installEventFilter(&requests);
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
    const int asked = requests.count;
    const int steps = 12;
    for (int i = 1; i <= steps; ++i) {
      QTest::mouseMove(viewport, path.at + (rest - path.at) * i / steps);
      QTest::qWait(15);
    }
    // The clock says nothing here: a loaded machine delivers the request late. The tip must answer
    // the request that comes once the pointer rests, however late that is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.count > asked && requests.at == rest; }, 60000))
        << "Qt never asked for a tip where the pointer rests";
    EXPECT_TRUE(QToolTip::isVisible() && QToolTip::text().contains(error))
        << "the request at rest brought no tip: " << QToolTip::text().toStdString();
  }
  viewport->removeEventFilter(&requests);
  QToolTip::hideText();
}
