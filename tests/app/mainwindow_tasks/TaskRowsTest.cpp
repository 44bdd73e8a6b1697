// The task rows' buttons, hover and menu, clicked where the rows draw them in the window's table.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QAbstractButton>
#include <QPushButton>
#include <QScrollArea>
#include <QFile>
#include <QFileInfo>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QUrl>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "app/mainwindow_tasks/MainWindowTestSupport.h"
#include "app/options/WidgetEvents.h"
#include "app/support/UrlRecorder.h"
#include "custom-ui/LCollectionView.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTVideoTaskItemDelegate.h"
#include "custom-ui/ZTVideoTaskView.h"
#include "EnhanceTask/EnhanceTask.h"
#include "EnhanceTask/EnhanceTaskManager.h"
#include "Encoder/AudioEnhancer/AudioEncoder.h"
#include "Encoder/AudioEnhancer/AudioEncoderTesting.h"
#include "Encoder/Video/VideoEncoder.h"
#include "Encoder/Video/VideoEncoderTesting.h"
#include "options/ZTSuperResolutionOpt.h"

namespace {

using namespace mainwindowtest;

class TaskRowsTest : public MainWindowTest {
 protected:
  ZTVideoTaskItemDelegate* Rows() const { return controller_->taskRowDelegate(); }
  QWidget* Viewport() const { return controller_->taskProcessingTableView->viewport(); }
  QModelIndex Row(int row) const { return controller_->taskListModel()->index(row, 0); }
  QRect Button(int row, ZTVideoTaskItemDelegate::RowButton which) const { return Rows()->buttonRect(Row(row), which); }
  void Click(const QRect& rect, Qt::MouseButton button = Qt::LeftButton) {
    ASSERT_FALSE(rect.isEmpty());
    QTest::mouseClick(Viewport(), button, Qt::NoModifier, rect.center());
  }
  QString OperationTitle(int row) const { return Rows()->rowView(Row(row))->taskOperationButton->text(); }
  // A press beside the row's buttons.
  void ClickRowBody(int row) {
    const QRect rect = controller_->taskProcessingTableView->visualRect(Row(row));
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(rect.center().x(), rect.top() + 5));
  }
  void Settle() {
    QCoreApplication::processEvents();
    QTest::qWait(20);
  }
  void ExportCurrentAfterClearAll(bool runFirst);

  // A 12 s clip exported as H.264 without super-resolution, from the window, once its task has
  // made progress.
  ZTVideoTaskPtr StartAnH264ExportOfALongClip() {
    Load({Clip("stuck.mp4", "160x90", 25, 12)});
    ClickTile(0);
    if (controller_->playerWrapper()->isEnhancerExportEnabled())
      QTest::mouseClick(controller_->superResolutionOpt()->optionEnableCheck(), Qt::LeftButton);
    if (controller_->playerWrapper()->isEnhancerExportEnabled() ||
        !optionstest::ChooseText(controller_->videoCodecList, "H.264")) {
      ADD_FAILURE() << "super-resolution stays on, or no H.264 to choose";
      return nullptr;
    }
    QTest::mouseClick(controller_->singleExportButton, Qt::LeftButton);
    ZTVideoTaskManager* manager = data_->taskManager();
    if (!PumpUntil([&] { return manager->numberOfTasks() == 1; }, 5000)) {
      ADD_FAILURE() << "no task added";
      return nullptr;
    }
    ZTVideoTaskPtr task = manager->taskAtIndex(0);
    if (!PumpUntil([&] { return task->status() == kZTTaskProcessing && task->processingProgress() > 0; }, 120000)) {
      ADD_FAILURE() << "the task never made progress: status " << task->status();
      return nullptr;
    }
    return task;
  }
};

}  // namespace

TEST_F(TaskRowsTest, HoverShowsTheTrashWhichRemovesAfterAskingUnlessFinished) {
  Load({Clip("a.mp4"), Clip("b.mp4")});
  auto first = AddTask(0);
  auto second = AddTask(1);
  ASSERT_TRUE(first && second);
  Settle();

  const QRect trash = Button(RowOf(first), ZTVideoTaskItemDelegate::TrashButton);
  ASSERT_TRUE(Viewport()->rect().contains(trash));
  QTest::mouseMove(Viewport(), Button(RowOf(second), ZTVideoTaskItemDelegate::OperationButton).center());
  Settle();
  EXPECT_EQ(Rows()->hoveredRow(), RowOf(second));
  const QImage without = Viewport()->grab(trash).toImage();
  QTest::mouseMove(Viewport(), trash.center() + QPoint(0, 20));
  Settle();
  EXPECT_EQ(Rows()->hoveredRow(), RowOf(first));
  EXPECT_NE(Viewport()->grab(trash).toImage(), without) << "the row under the pointer draws its trash";

  const ZTVideoTaskPtr previewed = controller_->playerWrapper()->currentTask();
  {
    Alerts alerts;
    alerts.answers = {kZTAlertFirstButtonReturn};
    Click(trash);
    EXPECT_EQ(alerts.messages, QStringList({"Remove Task"}));
    EXPECT_EQ(alerts.texts, QStringList({"This task has not finished. Are you sure you want to remove this task?"}))
        << "a task waiting to start is not running";
    EXPECT_EQ(controller_->taskListModel()->rowCount(), 2) << "Cancel keeps the task";
    EXPECT_EQ(controller_->playerWrapper()->currentTask(), previewed) << "a button press does not select its row";
  }
  {
    Alerts alerts;
    alerts.answers = {kZTAlertSecondButtonReturn};
    Click(trash);
    EXPECT_EQ(alerts.messages, QStringList({"Remove Task"}));
    ASSERT_TRUE(PumpUntil([&] { return controller_->taskListModel()->rowCount() == 1; }));
    EXPECT_EQ(controller_->taskListModel()->taskAt(0), second);
  }

  // A finished task goes at once; the preview showing it keeps its file, as a plain file.
  ClickRowBody(0);
  ASSERT_EQ(controller_->playerWrapper()->currentTask(), second);
  second->setStatus(kZTTaskFinished);
  Alerts alerts;
  Click(Button(0, ZTVideoTaskItemDelegate::TrashButton));
  EXPECT_TRUE(alerts.messages.isEmpty());
  ASSERT_TRUE(PumpUntil([&] { return controller_->taskListModel()->rowCount() == 0; }));
  EXPECT_FALSE(controller_->playerWrapper()->currentTask());
  ASSERT_TRUE(controller_->playerWrapper()->currentResource());
  EXPECT_EQ(controller_->playerWrapper()->currentResource()->path(), Clip("b.mp4"));
}

// The brightest red in a part of the table as it is drawn.
int BrightestRed(QWidget* viewport, const QRect& area) {
  const QImage picture = viewport->grab(area).toImage();
  int brightest = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) brightest = std::max(brightest, picture.pixelColor(x, y).red());
  return brightest;
}

// The row under the pointer draws its status line in white, and the "View Clip" link under the
// pointer its title; leaving gives both their own colours back.
TEST_F(TaskRowsTest, HoverTurnsTheStatusLineAndViewClipWhite) {
  // A plain conversion, paused once it has begun writing: stopped with output to look at.
  Load({Clip("plain.mp4", "96x54", 12, 20)});
  controller_->resourceManagementCollectionSelectItemAtIndex(0);
  controller_->superResolutionOpt()->optionEnableCheck()->click();
  ASSERT_FALSE(controller_->playerWrapper()->isEnhancerExportEnabled());
  auto task = AddTask(0);
  ASSERT_TRUE(task);
  data_->taskManager()->startTask(task);
  ASSERT_TRUE(PumpUntil([&] { return task->status() == kZTTaskProcessing && task->processingProgress() > 0; }, 60000))
      << task->status();
  Settle();
  Click(Button(RowOf(task), ZTVideoTaskItemDelegate::OperationButton));
  ASSERT_TRUE(PumpUntil([&] { return task->status() == kZTTaskStopped; }, 60000)) << task->status();
  // What the pass wrote so far (a pass this short may have flushed nothing yet).
  const QString partial = task->outputPath();
  ASSERT_FALSE(partial.isEmpty());
  if (!QFileInfo::exists(partial)) {
    QFile file(partial);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  ASSERT_TRUE(task->hasOutputFiles());
  Settle();
  const int row = RowOf(task);
  ZTVideoTaskView* view = Rows()->rowView(Row(row));
  ASSERT_TRUE(view && !view->taskProcessingInfoLabel->text().isEmpty());
  const QRect rowRect = controller_->taskProcessingTableView->visualRect(Row(row));
  const QRect status(view->taskProcessingInfoLabel->mapTo(view, QPoint()) + rowRect.topLeft(),
                     view->taskProcessingInfoLabel->size());
  const QRect link = Button(row, ZTVideoTaskItemDelegate::OpenFileButton);
  ASSERT_FALSE(link.isEmpty()) << "a stopped task with output shows View Clip";

  // Away from the table, over an empty part of the window (a button's tip would cover the table).
  QWidget* away = controller_->videoPropertyBackgroundView->viewport();
  auto moveAway = [&] { QTest::mouseMove(away, QPoint(away->width() - 4, away->height() - 4)); };
  moveAway();
  Settle();
  ASSERT_EQ(Rows()->hoveredRow(), -1);
  const int statusAway = BrightestRed(Viewport(), status);
  const int linkAway = BrightestRed(Viewport(), link);
  EXPECT_LE(statusAway, 0xA4) << "TaskInfoTextColor";
  EXPECT_LE(linkAway, 0xB3);

  QTest::mouseMove(Viewport(), QPoint(rowRect.left() + 10, rowRect.center().y()));
  Settle();
  ASSERT_EQ(Rows()->hoveredRow(), row);
  EXPECT_GT(BrightestRed(Viewport(), status), 0xE0) << "white under the pointer";
  EXPECT_LE(BrightestRed(Viewport(), link), 0xB3) << "the link only under the pointer";

  QTest::mouseMove(Viewport(), link.center());
  Settle();
  EXPECT_GT(BrightestRed(Viewport(), link), 0xE0);

  moveAway();
  Settle();
  EXPECT_EQ(Rows()->hoveredRow(), -1);
  EXPECT_EQ(BrightestRed(Viewport(), status), statusAway);
  EXPECT_EQ(BrightestRed(Viewport(), link), linkAway);
}

TEST_F(TaskRowsTest, APressSelectsItsRowAndModifyThenApplyEndsTheModification) {
  Load({Clip("c.mp4"), Clip("d.mp4")});
  auto first = AddTask(0);
  auto second = AddTask(1);
  ASSERT_TRUE(first && second);
  Settle();

  ClickRowBody(RowOf(first));
  EXPECT_EQ(controller_->playerWrapper()->currentTask(), first);
  ClickRowBody(RowOf(second));
  EXPECT_EQ(controller_->playerWrapper()->currentTask(), second);

  // Waiting to start: "Modify" begins a modification with the task's trim.
  EXPECT_EQ(OperationTitle(RowOf(first)), "Modify");
  Click(Button(RowOf(first), ZTVideoTaskItemDelegate::OperationButton));
  EXPECT_EQ(controller_->currentEditTask(), first);
  EXPECT_EQ(controller_->addTaskButton->text(), "Apply");
  EXPECT_EQ(controller_->trimProgressBar->trimStopTime(), static_cast<qint64>(first->timeRange().length));
  // Being modified: the same button applies.
  controller_->notifyVideoTaskStatusDidChange(first, kZTTaskModifying, QString());
  EXPECT_EQ(OperationTitle(RowOf(first)), "Apply");
  Click(Button(RowOf(first), ZTVideoTaskItemDelegate::OperationButton));
  EXPECT_FALSE(controller_->currentEditTask());
  EXPECT_EQ(controller_->addTaskButton->text(), "Add Task");
}

TEST_F(TaskRowsTest, OperationButtonStopsResumesAndOpensTheResult) {
  if (!HasConvertedModels()) GTEST_SKIP() << "no converted models (scripts/install-models.sh)";
  data_->taskManager()->setModelStore(ConvertedModelStore());
  Load({Clip("two.mp4", "96x54", 12, 2)});
  auto task = AddTask(0);
  ASSERT_TRUE(task);
  data_->taskManager()->startTask(task);
  ASSERT_TRUE(PumpUntil([&] { return task->status() == kZTTaskProcessing; }, 120000)) << task->status();
  Settle();
  EXPECT_EQ(OperationTitle(0), "Pause");
  Click(Button(0, ZTVideoTaskItemDelegate::OperationButton));
  // A pause is carried out at the first progress above 0, which a short pass may only report
  // near its end: on a slow machine that is most of the pass.
  ASSERT_TRUE(PumpUntil([&] { return task->status() == kZTTaskStopped; }, 120000)) << task->status();
  EXPECT_EQ(OperationTitle(0), "Resume");

  UrlRecorder recorder;
  const QUrl folder = QUrl::fromLocalFile(QFileInfo(task->outputPath()).absolutePath());
  if (task->hasOutputFiles()) {
    // What was made before the stop can be looked at.
    Click(Button(0, ZTVideoTaskItemDelegate::OpenFileButton));
    EXPECT_EQ(recorder.urls, QList<QUrl>({folder}));
    recorder.urls.clear();
  } else {
    EXPECT_TRUE(Button(0, ZTVideoTaskItemDelegate::OpenFileButton).isEmpty());
  }

  Click(Button(0, ZTVideoTaskItemDelegate::OperationButton));
  ASSERT_TRUE(PumpUntil([&] { return task->status() == kZTTaskFinished; }, 120000))
      << "status " << task->status() << ", engine error " << task->c_task()->GetErrorCode() << ": "
      << task->errorInfo().toStdString();
  Settle();
  EXPECT_EQ(OperationTitle(0), "Open");
  ASSERT_TRUE(QFileInfo::exists(task->outputPath())) << task->outputPath().toStdString();
  // Off the button it went down on, a press clicks nothing.
  const QRect open = Button(0, ZTVideoTaskItemDelegate::OperationButton);
  QTest::mousePress(Viewport(), Qt::LeftButton, Qt::NoModifier, open.center());
  QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier, open.center() + QPoint(0, 200));
  EXPECT_TRUE(recorder.urls.isEmpty());
  Click(open);
  EXPECT_EQ(recorder.urls, QList<QUrl>({QUrl::fromLocalFile(QFileInfo(task->outputPath()).absolutePath())}));
}

// A pass whose first frame takes seconds: "Stop Current" pressed before any progress came reaches
// the engine at once, and the row leaves "Stopping" as soon as the pass has returned.
TEST_F(TaskRowsTest, StopCurrentBeforeTheFirstProgressReachesTheEngineAtOnce) {
  if (!HasConvertedModels()) GTEST_SKIP() << "no converted models (scripts/install-models.sh)";
  data_->taskManager()->setModelStore(ConvertedModelStore());
  Load({Clip("slow.mp4", "480x270", 12, 2)});
  auto task = AddTask(0);
  ASSERT_TRUE(task);
  Settle();
  ClickRowBody(RowOf(task));
  ASSERT_EQ(controller_->playerWrapper()->currentTask(), task);
  QPushButton* button = controller_->singleExportButton;
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return task->status() == kZTTaskProcessing; }, 120000)) << task->status();
  Settle();
  ASSERT_EQ(button->text(), "Stop Current");
  ASSERT_FALSE(task->receivedProgress()) << "the first frame came too soon for this test";

  const auto pressed = std::chrono::steady_clock::now();
  QTest::mouseClick(button, Qt::LeftButton);
  const EnhanceTaskState engine = task->c_task()->GetState();
  EXPECT_TRUE(engine == TASK_STOPPING || engine == TASK_STOPPED) << "the engine was not told: state " << engine;
  EXPECT_EQ(task->status(), kZTTaskStopping);
  ASSERT_TRUE(PumpUntil([&] { return task->status() == kZTTaskStopped; }, 120000)) << task->status();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed).count();
  EXPECT_LT(ms, 5000) << "the row stayed \"Stopping\"";
  std::printf("[ measured ] Stop Current to stopped row: %lld ms\n", static_cast<long long>(ms));
  Settle();
  EXPECT_EQ(button->text(), "Export Current");
  // The user stopped it now: nothing interrupted it, and it is no longer running.
  const QString status = Rows()->rowView(Row(RowOf(task)))->taskProcessingInfoLabel->text();
  EXPECT_TRUE(status.startsWith("Status: Stopped")) << status.toStdString();
  Alerts alerts;
  alerts.answers = {kZTAlertFirstButtonReturn};
  Click(Button(RowOf(task), ZTVideoTaskItemDelegate::TrashButton));
  EXPECT_EQ(alerts.texts, QStringList({"This task has not finished. Are you sure you want to remove this task?"}));
  EXPECT_EQ(controller_->taskListModel()->rowCount(), 1) << "Cancel keeps the task";
}

TEST_F(TaskRowsTest, RightClickOpensTheTaskMenuUnlessATaskIsBeingModified) {
  Load({Clip("e.mp4")});
  auto task = AddTask(0);
  ASSERT_TRUE(task);
  Settle();
  auto menuTitles = [&] {
    QStringList titles;
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (QAction* action : menu->actions())
        if (!action->isSeparator()) titles << action->text();
      menu->close();
    }
    return titles;
  };
  const QRect row = controller_->taskProcessingTableView->visualRect(Row(0));
  const QPoint at(row.center().x(), row.top() + 5);
  // A right press, and the context-menu request the platform makes of it.
  auto rightClick = [&] {
    QTest::mousePress(Viewport(), Qt::RightButton, Qt::NoModifier, at);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, Viewport()->mapToGlobal(at));
    QApplication::sendEvent(Viewport(), &request);
    QTest::mouseRelease(Viewport(), Qt::RightButton, Qt::NoModifier, at);
    Settle();
  };
  controller_->playerWrapper()->setCurrentResource(task->resource(), false, nullptr, false);
  ASSERT_FALSE(controller_->rightMenuVideoTask());
  rightClick();
  EXPECT_EQ(menuTitles(), QStringList({"Start task", "Stop", "Resume task", "Move to top", "Modify task", "Remove",
                                       "Start all tasks", "Clear completed tasks", "Clear All Tasks",
                                       "Show in File Manager"}));
  EXPECT_EQ(controller_->rightMenuVideoTask(), task) << "the right press selected the row first";

  controller_->startEditTask(task);
  ASSERT_TRUE(controller_->anyTaskInEditState());
  rightClick();
  EXPECT_TRUE(menuTitles().isEmpty());
  controller_->finishEdit(false);
}

TEST_F(TaskRowsTest, HeaderButtonsAskWhileTasksAreUnfinished) {
  Load({Clip("f.mp4"), Clip("g.mp4")});
  auto waiting = AddTask(0);
  auto done = AddTask(1);
  ASSERT_TRUE(waiting && done);
  LTableHeaderView* header = controller_->taskHeaderView;
  {
    Alerts alerts;
    alerts.answers = {kZTAlertFirstButtonReturn};
    header->clearAllButton()->click();
    EXPECT_EQ(alerts.messages, QStringList({"Clear All Tasks"})) << "a task waits to start";
    EXPECT_EQ(data_->taskManager()->numberOfTasks(), 2) << "Cancel keeps them";
    alerts.answers = {kZTAlertFirstButtonReturn};
    header->stopAllButton()->click();
    EXPECT_EQ(alerts.messages.last(), "Stop All");
  }
  {
    Alerts alerts;
    data_->taskManager()->removeTasks({waiting});
    ASSERT_TRUE(PumpUntil([&] { return data_->taskManager()->numberOfTasks() == 1; }));
    done->setStatus(kZTTaskFinished);
    header->clearAllButton()->click();
    EXPECT_TRUE(alerts.messages.isEmpty()) << "only finished tasks: cleared at once";
    EXPECT_TRUE(PumpUntil([&] { return data_->taskManager()->numberOfTasks() == 0; }));
  }
}

// "Clear All" takes the cleared task from the preview, whether it waited (the list asks first) or
// had finished (cleared at once): the file chosen again and "Export Current" pressed make a new
// task, which runs.
void TaskRowsTest::ExportCurrentAfterClearAll(bool runFirst) {
  if (!HasConvertedModels()) GTEST_SKIP() << "no converted models (scripts/install-models.sh)";
  data_->taskManager()->setModelStore(ConvertedModelStore());
  QPushButton* exportButton = controller_->singleExportButton;
  Load({Clip(runFirst ? "cleared-finished.mp4" : "cleared-waiting.mp4")});
  auto cleared = AddTask(0);
  ASSERT_TRUE(cleared);
  ASSERT_TRUE(PumpUntil([&] { return controller_->playerWrapper()->currentTask() == cleared; }, 5000));
  if (runFirst) {
    Settle();
    QTest::mouseClick(exportButton, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return cleared->status() == kZTTaskFinished; }, 120000)) << cleared->status();
    Settle();
    ASSERT_EQ(controller_->playerWrapper()->currentTask(), cleared);
  }
  {
    Alerts alerts;
    alerts.answers = {kZTAlertSecondButtonReturn};
    QTest::mouseClick(controller_->taskHeaderView->clearAllButton(), Qt::LeftButton);
    EXPECT_EQ(alerts.messages.size(), runFirst ? 0 : 1);
    ASSERT_TRUE(PumpUntil([&] { return data_->taskManager()->numberOfTasks() == 0; }));
  }
  Settle();
  EXPECT_FALSE(controller_->playerWrapper()->currentTask());
  EXPECT_TRUE(exportButton->isEnabled()) << "the cleared task still holds the button";
  LCollectionView* library = controller_->resourceManagementCollectionView;
  const QRect clip = library->visualRect(library->model()->index(0, 0));
  QTest::mouseClick(library->viewport(), Qt::LeftButton, Qt::NoModifier, clip.center());
  Settle();
  ASSERT_EQ(exportButton->text(), "Export Current");
  ASSERT_TRUE(exportButton->isEnabled());
  QTest::mouseClick(exportButton, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return data_->taskManager()->numberOfTasks() == 1; }, 5000)) << "no task was made";
  const ZTVideoTaskPtr made = data_->taskManager()->taskArray().front();
  EXPECT_NE(made, cleared);
  EXPECT_TRUE(PumpUntil([&] { return made->status() == kZTTaskFinished; }, 120000)) << made->status();
}

TEST_F(TaskRowsTest, ExportCurrentAfterClearingAWaitingTaskMakesANewTask) { ExportCurrentAfterClearAll(false); }

TEST_F(TaskRowsTest, ExportCurrentAfterClearingAFinishedTaskMakesANewTask) { ExportCurrentAfterClearAll(true); }

// "Add Task" on several files near the full list: a file whose task has other settings takes a
// place, one whose task is equal is skipped on purpose, and the notice counts what the full list
// left out of the others.
TEST_F(TaskRowsTest, AddTaskOnSeveralFilesNearTheLimitCountsWhatTheFullListLeftOut) {
  Load({Clip("near-a.mp4"), Clip("near-b.mp4"), Clip("near-c.mp4")});
  ZTVideoTaskManager* manager = data_->taskManager();
  // Every file has a task with super-resolution; the first one a plain task too.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(AddTask(i));
  controller_->resourceManagementCollectionSelectItemAtIndex(0);
  ASSERT_TRUE(controller_->playerWrapper()->isEnhancerExportEnabled());
  QTest::mouseClick(controller_->superResolutionOpt()->optionEnableCheck(), Qt::LeftButton);
  ASSERT_FALSE(controller_->playerWrapper()->isEnhancerExportEnabled());
  ASSERT_TRUE(AddTask(0));
  std::vector<std::shared_ptr<EnhanceTask>> filler;
  for (int i = 0; i < 995; ++i) filler.push_back(std::make_shared<EnhanceTask>());
  manager->c_manager()->AddTasks(filler, false, true);
  ASSERT_TRUE(PumpUntil([&] { return manager->numberOfTasks() == 999; }));

  // The three tiles, the first clicked and then all selected with Ctrl+A; the first's plain
  // settings are what is added.
  LCollectionView* library = controller_->resourceManagementCollectionView;
  const QRect first = library->visualRect(library->model()->index(0, 0));
  QTest::mouseClick(library->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
  QTest::keyClick(library->viewport(), Qt::Key_A, Qt::ControlModifier);
  ASSERT_EQ(library->selectionModel()->selectedIndexes().size(), 3);
  ASSERT_FALSE(controller_->playerWrapper()->isEnhancerExportEnabled());
  Alerts alerts;
  QTest::mouseClick(controller_->addTaskButton, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return !alerts.messages.isEmpty(); }, 5000)) << "the file left out went unnoticed";
  EXPECT_TRUE(PumpUntil([&] { return manager->numberOfTasks() == 1000; }, 5000)) << manager->numberOfTasks();
  EXPECT_EQ(alerts.messages, QStringList({"The task list is full"}));
  EXPECT_EQ(alerts.texts.value(0).toStdString(),
            "The task list holds at most 1000 tasks: 1 of the 2 videos was added and 1 was not. Remove finished tasks, "
            "then add the others again.");
}

namespace {

// ffprobe's codec name and decoded frame count of the file's first video stream.
std::string VideoCodecAndFrames(const QString& file) {
  const std::string command = "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                              "stream=codec_name,nb_read_frames -of csv=p=0 '" + file.toStdString() + "' 2>&1";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

bool DecodesWithoutAnError(const QString& file) {
  const std::string command = "ffmpeg -nostdin -v error -xerror -i '" + file.toStdString() + "' -f null - 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

}  // namespace

// A plain AV1 conversion started with "Export Current", stopped from its row past its first
// restart point and resumed from its row goes on from what the stop kept (its row never shows
// less) and reaches "Finished" with every frame in AV1. Resumed, the AV1 writer once set its
// cache aside and hung in the release of the encoder it had just opened.
TEST_F(TaskRowsTest, AnAV1TaskStoppedAndResumedFromItsRowReachesFinished) {
  if (avcodec_find_encoder_by_name("libsvtav1") == nullptr) GTEST_SKIP() << "this FFmpeg build has no libsvtav1";
  constexpr int kRate = 25;
  constexpr int kSeconds = 16;
  Load({Clip("av1.mp4", "320x180", kRate, kSeconds)});
  ClickTile(0);
  if (controller_->playerWrapper()->isEnhancerExportEnabled())
    QTest::mouseClick(controller_->superResolutionOpt()->optionEnableCheck(), Qt::LeftButton);
  ASSERT_FALSE(controller_->playerWrapper()->isEnhancerExportEnabled());
  ASSERT_TRUE(optionstest::ChooseText(controller_->videoCodecList, "AV1"));
  QTest::mouseClick(controller_->singleExportButton, Qt::LeftButton);
  ZTVideoTaskManager* manager = data_->taskManager();
  ASSERT_TRUE(PumpUntil([&] { return manager->numberOfTasks() == 1; }, 5000));
  ZTVideoTaskPtr task = manager->taskAtIndex(0);
  // Past the first restart point (5 s of 16), so that the stop keeps a part.
  ASSERT_TRUE(PumpUntil([&] { return task->status() == kZTTaskProcessing && task->processingProgress() > 0.4; }, 120000))
      << task->status() << " at " << task->processingProgress();
  Settle();
  ASSERT_EQ(OperationTitle(RowOf(task)), "Pause");
  Click(Button(RowOf(task), ZTVideoTaskItemDelegate::OperationButton));
  ASSERT_TRUE(PumpUntil([&] { return task->status() == kZTTaskStopped; }, 60000)) << task->status();
  Settle();
  const ZTTaskResumePoint kept = task->resumePoint();
  ASSERT_TRUE(kept.known && kept.anyKept) << "the stop kept nothing to resume from";
  ASSERT_GT(kept.keptFraction, 0.2);
  ASSERT_LT(kept.keptFraction, 1.0);

  ASSERT_EQ(OperationTitle(RowOf(task)), "Resume");
  Click(Button(RowOf(task), ZTVideoTaskItemDelegate::OperationButton));
  double lowest = 1.0;
  ASSERT_TRUE(PumpUntil([&] {
    if (task->status() == kZTTaskProcessing && task->receivedProgress()) lowest = std::min(lowest, task->processingProgress());
    return task->status() == kZTTaskFinished || task->status() == kZTTaskFailed;
  }, 120000)) << "the resumed task stays \"" << Rows()->rowView(Row(RowOf(task)))->taskProcessingInfoLabel->text().toStdString()
              << "\" at " << task->processingProgress();
  ASSERT_EQ(task->status(), kZTTaskFinished) << task->errorInfo().toStdString();
  EXPECT_GE(lowest, kept.keptFraction - 0.01) << "the resumed run started over";
  Settle();
  EXPECT_TRUE(Rows()->rowView(Row(RowOf(task)))->taskProcessingInfoLabel->text().startsWith("Status: Finished"))
      << Rows()->rowView(Row(RowOf(task)))->taskProcessingInfoLabel->text().toStdString();
  EXPECT_EQ(VideoCodecAndFrames(task->outputPath()), "av1," + std::to_string(kRate * kSeconds));
  EXPECT_TRUE(DecodesWithoutAnError(task->outputPath())) << task->outputPath().toStdString();
}

// An encoder whose library never returns from its close: the row's stop still ends, within the
// stop wait, and the stopped row names the encoder left running; the task list still quits.
TEST_F(TaskRowsTest, AStopWhoseEncoderNeverLetsGoEndsAndTheRowNamesTheEncoder) {
  VideoEncoder::SetStopWaitMs(500);
  struct Restore {
    ~Restore() {
      VideoEncoderTesting::HoldCloses(false);
      VideoEncoder::SetStopWaitMs(20000);
    }
  } restore;
  const ZTVideoTaskPtr task = StartAnH264ExportOfALongClip();
  ASSERT_TRUE(task);
  VideoEncoderTesting::HoldCloses(true);
  Settle();
  const auto pressed = std::chrono::steady_clock::now();
  Click(Button(RowOf(task), ZTVideoTaskItemDelegate::OperationButton));
  ASSERT_TRUE(PumpUntil([&] { return task->status() == kZTTaskStopped; }, 20000))
      << "the row stays \"" << Rows()->rowView(Row(RowOf(task)))->taskProcessingInfoLabel->text().toStdString() << "\"";
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed).count();
  EXPECT_LT(ms, 5000) << "the stop waited past the stop wait";
  Settle();
  const QString status = Rows()->rowView(Row(RowOf(task)))->taskProcessingInfoLabel->text();
  EXPECT_TRUE(status.startsWith("Status: Stopped")) << status.toStdString();
  EXPECT_TRUE(status.contains("The video encoder libx264 did not stop within 0.5 s and is left running until the "
                              "application quits."))
      << status.toStdString();
  // The next run says nothing of it.
  VideoEncoderTesting::HoldCloses(false);
  Click(Button(RowOf(task), ZTVideoTaskItemDelegate::OperationButton));
  ASSERT_TRUE(PumpUntil([&] { return task->status() == kZTTaskFinished || task->status() == kZTTaskFailed; }, 120000))
      << task->status();
  EXPECT_EQ(task->status(), kZTTaskFinished) << task->errorInfo().toStdString();
  EXPECT_TRUE(task->stopNotice().isEmpty()) << task->stopNotice().toStdString();
}

// The audio encoder's library never returns from closing its encoders (AAC): the row's stop
// still ends within the stop wait and names the encoder left running; at the export's natural
// end, without a stop, the row fails within that wait and says why.
TEST_F(TaskRowsTest, AnAudioEncoderThatNeverClosesIsToldAtAStopAndAtTheEnd) {
  AudioEncoder::SetStopWaitMs(500);
  struct Restore {
    ~Restore() {
      AudioEncoderTesting::HoldCloses(false);
      AudioEncoder::SetStopWaitMs(20000);
    }
  } restore;
  const ZTVideoTaskPtr task = StartAnH264ExportOfALongClip();
  ASSERT_TRUE(task);
  auto shown = [&] { return Rows()->rowView(Row(RowOf(task)))->taskProcessingInfoLabel; };
  AudioEncoderTesting::HoldCloses(true);
  Settle();
  const auto pressed = std::chrono::steady_clock::now();
  Click(Button(RowOf(task), ZTVideoTaskItemDelegate::OperationButton));
  ASSERT_TRUE(PumpUntil([&] { return task->status() == kZTTaskStopped; }, 20000))
      << "the row stays \"" << shown()->text().toStdString() << "\"";
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed).count(),
            5000)
      << "the stop waited past the stop wait";
  Settle();
  EXPECT_TRUE(shown()->text().startsWith("Status: Stopped")) << shown()->text().toStdString();
  EXPECT_TRUE(shown()->text().contains(
      "The audio encoder aac did not stop within 0.5 s and is left running until the application quits."))
      << shown()->text().toStdString();

  // Run again to the end, the hold still on: the last sound's close never returns.
  Click(Button(RowOf(task), ZTVideoTaskItemDelegate::OperationButton));
  // A failure first makes the partial file of what was kept, then shows failed.
  ASSERT_TRUE(PumpUntil([&] {
    const EnhanceTaskState state = task->c_task()->GetState();
    return (state == TASK_FINISHED || state == TASK_ERROR) && task->status() == state;
  }, 120000)) << "the row stays \"" << shown()->text().toStdString() << "\"";
  Settle();
  ASSERT_EQ(task->status(), kZTTaskFailed);
  const QString tip = shown()->toolTip();
  EXPECT_TRUE(tip.startsWith("Status: Errors occured\n")) << tip.toStdString();
  EXPECT_TRUE(tip.contains("The audio encoder aac did not finish within 0.5 s of the last sound and is left running "
                           "until the application quits."))
      << tip.toStdString();
}
