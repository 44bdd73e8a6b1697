// The output folder and the installed models, checked before a task is added or started.

#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QToolTip>
#include <QTest>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/mainwindow_tasks/MainWindowTestSupport.h"
#include "EnhanceTask/EnhanceTask.h"
#include "custom-ui/LTableView.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTPathField.h"
#include "custom-ui/ZTVideoTaskItemDelegate.h"
#include "custom-ui/ZTVideoTaskView.h"
#include "others/ZTVideoTaskListModel.h"
#include "model_mgr/AIModelManager.h"
#include "model_mgr/CocoaModelKey.h"
#include "options/ZTFrameInsertionOpt.h"
#include "options/ZTSuperResolutionOpt.h"

namespace {

using namespace mainwindowtest;

class OutputFolderTest : public MainWindowTest {
 protected:
  void TearDown() override {
    SetOutPath(MainWindowEnvironment::OutputFolder());
    MainWindowTest::TearDown();
  }
  void SetOutPath(const std::string& folder) { data_->configure()->SetString("OutPath", folder); }
  void ClickAddTask() {
    controller_->resourceManagementCollectionSelectItemAtIndex(0);
    QTest::mouseClick(controller_->addTaskButton, Qt::LeftButton);
  }
  ZTVideoTaskManager* Tasks() const { return data_->taskManager(); }
  // A task of the library's file at position with a plain pass: no model is needed.
  ZTVideoTaskPtr PlainTask(int position) {
    controller_->resourceManagementCollectionSelectItemAtIndex(position);
    if (controller_->playerWrapper()->isEnhancerExportEnabled())
      QTest::mouseClick(controller_->superResolutionOpt()->optionEnableCheck(), Qt::LeftButton);
    EXPECT_FALSE(controller_->playerWrapper()->isEnhancerExportEnabled());
    return AddTask(position);
  }
  // "Start task" from the row's menu, the row selected first.
  void StartWithRowMenu(const ZTVideoTaskPtr& task) {
    const int row = RowOf(task);
    const QRect rect = controller_->taskProcessingTableView->visualRect(controller_->taskListModel()->index(row, 0));
    QTest::mouseClick(controller_->taskProcessingTableView->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(rect.center().x(), rect.top() + 5));
    QMenu* menu = controller_->tableviewMenuForRow(controller_->taskProcessingTableView, row);
    ASSERT_TRUE(menu);
    bool started = false;
    for (QAction* action : menu->actions()) {
      if (action->text() != "Start task") continue;
      ASSERT_TRUE(action->isEnabled());
      action->trigger();
      started = true;
    }
    delete menu;
    ASSERT_TRUE(started);
  }
  // The status line of the task's row, as the table shows it.
  std::string RowStatus(const ZTVideoTaskPtr& task) {
    ZTVideoTaskView* row = controller_->taskRowDelegate()->rowView(controller_->taskListModel()->index(RowOf(task), 0));
    return row ? row->taskProcessingInfoLabel->text().toStdString() : std::string();
  }
  TempFolder folder_;
};

}  // namespace

TEST_F(OutputFolderTest, AddTaskIsRefusedWithAnAlertNamingAnUnusableFolder) {
  Load({Clip("out-a.mp4")});
  std::ofstream(folder_ / "file") << "a file of the user";
  struct Case {
    std::string folder;
    QString says;
  };
  const Case cases[] = {
      {"", "No output folder is set."},
      {"relative/out", "\"relative/out\" is not an absolute path"},
      {folder_ / "file/out", QString::fromStdString("\"" + (folder_ / "file/out") + "\" cannot be created")},
      {folder_ / "file", QString::fromStdString("\"" + (folder_ / "file") + "\" is not a folder")},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // The system's administrator writes anywhere: a read-only folder refuses only other users.
  if (::geteuid() != 0) {
    std::filesystem::create_directories(folder_ / "locked");
    std::filesystem::permissions(folder_ / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    all.push_back({folder_ / "locked", QString::fromStdString("\"" + (folder_ / "locked") + "\" is not writable")});
  }
  for (const Case& c : all) {
    SCOPED_TRACE(c.folder);
    SetOutPath(c.folder);
    Alerts alerts;
    ClickAddTask();
    ASSERT_EQ(alerts.messages, QStringList({"Output Folder Unavailable"}));
    EXPECT_TRUE(alerts.texts.front().contains(c.says)) << alerts.texts.front().toStdString();
    EXPECT_EQ(Tasks()->numberOfTasks(), 0);
  }
  EXPECT_FALSE(QDir(QStringLiteral("relative")).exists()) << "nothing is made in the working directory";

  // A folder that is missing is made, and the task goes there.
  SetOutPath(folder_ / "new/out");
  Alerts alerts;
  ClickAddTask();
  EXPECT_TRUE(alerts.messages.isEmpty());
  ASSERT_TRUE(PumpUntil([&] { return Tasks()->numberOfTasks() == 1; }, 5000));
  EXPECT_EQ(Tasks()->taskAtIndex(0)->c_task()->GetAttribute().exportPath, folder_ / "new/out");
  EXPECT_TRUE(QDir(QString::fromStdString(folder_ / "new/out")).exists());
}

TEST_F(OutputFolderTest, AFileInALibraryFolderGetsNoFolderBuiltOnAnEmptyOutputPath) {
  const std::string library = folder_ / "holiday";
  std::filesystem::create_directories(library);
  std::filesystem::copy_file(Clip("out-e.mp4").toStdString(), library + "/e.mp4");
  Load({QString::fromStdString(library)});
  controller_->openFolderAt(0);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::create_directories(folder_ / "cwd");
  std::filesystem::current_path(folder_ / "cwd");
  SetOutPath("");
  {
    Alerts alerts;
    ClickAddTask();
    std::filesystem::current_path(before);
    EXPECT_EQ(alerts.messages, QStringList({"Output Folder Unavailable"}));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "cwd/holiday")) << "nothing is made in the working directory";
    EXPECT_EQ(Tasks()->numberOfTasks(), 0);
  }
  SetOutPath(folder_ / "out");
  ClickAddTask();
  ASSERT_TRUE(PumpUntil([&] { return Tasks()->numberOfTasks() == 1; }, 5000));
  EXPECT_EQ(Tasks()->taskAtIndex(0)->c_task()->GetAttribute().exportPath, folder_ / "out/holiday");
  controller_->resourceManageButton->click();
}

TEST_F(OutputFolderTest, StartIsRefusedWhileNeitherTheTasksNorTheCurrentFolderIsUsable) {
  SetOutPath(folder_ / "gone");
  Load({Clip("out-d.mp4")});
  auto task = AddTask(0);
  ASSERT_TRUE(task);
  // The task's folder has been replaced by a file, and the current one cannot be made either.
  std::filesystem::remove_all(folder_ / "gone");
  std::ofstream(folder_ / "gone") << "x";
  SetOutPath(folder_ / "gone/again");
  {
    Alerts alerts;
    QTest::mouseClick(controller_->taskHeaderView->startAllButton(), Qt::LeftButton);
    PumpUntil([] { return false; }, 300);
    ASSERT_EQ(alerts.messages, QStringList({"Output Folder Unavailable"}));
    EXPECT_TRUE(alerts.texts.front().contains(QString::fromStdString("\"" + (folder_ / "gone/again") + "\"")))
        << alerts.texts.front().toStdString();
    EXPECT_EQ(task->status(), kZTTaskUnstart);
    EXPECT_EQ(task->c_task()->GetAttribute().exportPath, folder_ / "gone");
  }
  // A usable current folder: the task takes it and starts.
  SetOutPath(folder_ / "now");
  Alerts alerts;
  QTest::mouseClick(controller_->taskHeaderView->startAllButton(), Qt::LeftButton);
  EXPECT_TRUE(alerts.messages.isEmpty()) << alerts.texts.join(" | ").toStdString();
  EXPECT_EQ(task->c_task()->GetAttribute().exportPath, folder_ / "now");
  ASSERT_TRUE(PumpUntil([&] { return task->status() != kZTTaskUnstart; }, 5000));
}

TEST_F(OutputFolderTest, AFailedTaskTakesTheCurrentFolderWhenResumed) {
  if (!HasConvertedModels()) GTEST_SKIP() << "no converted models (scripts/install-models.sh)";
  Tasks()->setModelStore(ConvertedModelStore());
  Load({Clip("out-b.mp4")});
  auto task = AddTask(0);
  ASSERT_TRUE(task);
  // A task made when no folder was set (as a saved list can bring back) fails at its start while
  // no usable folder is set either.
  TaskAttribute attribute(task->c_task()->GetAttribute());
  attribute.exportPath.clear();
  task->c_task()->UpdateAttribute(attribute);
  std::ofstream(folder_ / "file") << "x";
  SetOutPath(folder_ / "file/out");
  task->c_task()->Start();
  ASSERT_TRUE(PumpUntil([&] { return task->status() == kZTTaskFailed; }, 5000)) << task->status();
  EXPECT_EQ(task->c_task()->GetErrorCode(), 23);

  auto resume = [&] {
    const QRect row = controller_->taskProcessingTableView->visualRect(controller_->taskListModel()->index(0, 0));
    QTest::mouseClick(controller_->taskProcessingTableView->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(row.center().x(), row.top() + 5));
    QMenu* menu = controller_->tableviewMenuForRow(controller_->taskProcessingTableView, 0);
    ASSERT_TRUE(menu);
    for (QAction* action : menu->actions())
      if (action->text() == "Resume task") action->trigger();
    delete menu;
  };
  // No usable folder now either: refused with the alert, nothing runs.
  {
    Alerts alerts;
    resume();
    EXPECT_EQ(alerts.messages, QStringList({"Output Folder Unavailable"}));
    EXPECT_EQ(task->status(), kZTTaskFailed);
  }
  SetOutPath(folder_ / "later");
  Alerts alerts;
  resume();
  EXPECT_TRUE(alerts.messages.isEmpty());
  EXPECT_EQ(task->c_task()->GetAttribute().exportPath, folder_ / "later");
  ASSERT_TRUE(PumpUntil([&] { return task->status() == kZTTaskFinished; }, 120000))
      << task->status() << " " << task->errorInfo().toStdString();
  EXPECT_TRUE(task->outputPath().startsWith(QString::fromStdString(folder_ / "later/"))) << task->outputPath().toStdString();
  EXPECT_TRUE(QFileInfo::exists(task->outputPath()));
}

TEST_F(OutputFolderTest, AnEnhancementWithoutItsModelCannotBeSwitchedOnNorItsTaskAdded) {
  Load({Clip("out-c.mp4")});
  controller_->resourceManagementCollectionSelectItemAtIndex(0);
  ZTFrameInsertionOpt* panel = controller_->frameInsertOpt();
  ASSERT_TRUE(panel);
  EXPECT_FALSE(panel->optionEnableCheck()->isEnabled());
  EXPECT_TRUE(panel->optionTitleLabel()->text().contains("not installed"));
  {
    Alerts said;
    QTest::mouseClick(panel->optionEnableCheck(), Qt::LeftButton);
    EXPECT_EQ(said.messages, QStringList({"Frame Interpolation cannot be turned on."}));
  }
  EXPECT_FALSE(controller_->playerWrapper()->isInterpolationEnabled());

  // Switched on some other way (a saved setting): the task is refused before any stage runs.
  controller_->playerWrapper()->setInterpolationEnabled(true);
  Alerts alerts;
  ClickAddTask();
  ASSERT_EQ(alerts.messages, QStringList({"Models Not Installed"}));
  EXPECT_TRUE(alerts.texts.front().contains("Frame Interpolation")) << alerts.texts.front().toStdString();
  EXPECT_FALSE(alerts.texts.front().contains("Super Resolution"));
  // The set-up runs with Zentiq closed: the advice given with the window open says so.
  EXPECT_TRUE(alerts.texts.front().contains("quit Zentiq")) << alerts.texts.front().toStdString();
  EXPECT_EQ(Tasks()->numberOfTasks(), 0);
  {
    // A model that is there but cannot be used is not told as not installed.
    auto previous = ZTSetModelTypeProblemOverride([](int64_t type) {
      return type == kZTModelTypeInterpolation ? ZTModelFileProblem::kDamagedInside : ZTModelFileProblem::kNone;
    });
    Alerts unusable;
    ClickAddTask();
    ZTSetModelTypeProblemOverride(std::move(previous));
    ASSERT_EQ(unusable.messages, QStringList({"Models Cannot Be Used"}));
    const std::string text = unusable.texts.front().toStdString();
    EXPECT_EQ(text.find("not installed"), std::string::npos) << text;
    EXPECT_NE(text.find("there but cannot be used (damaged, or set up for another installation): Frame Interpolation."),
              std::string::npos) << text;
    EXPECT_NE(text.find("quit Zentiq"), std::string::npos) << text;
    EXPECT_EQ(Tasks()->numberOfTasks(), 0);
  }
  controller_->playerWrapper()->setInterpolationEnabled(false);
}

TEST_F(OutputFolderTest, AFinishedFileThatCouldNotBeMovedGoesOnRetryToTheFolderChosenSinceWithoutEncoding) {
  if (!HasConvertedModels()) GTEST_SKIP() << "no converted models (scripts/install-models.sh)";
  Tasks()->setModelStore(ConvertedModelStore());
  const std::string out = folder_ / "out";
  SetOutPath(out);
  Load({Clip("out-move.mp4", "96x54", 12, 2)});
  // No enhancement: the plain export keeps no stage of its own to resume from.
  controller_->resourceManagementCollectionSelectItemAtIndex(0);
  ZTSuperResolutionOpt* sr = controller_->superResolutionOpt();
  ASSERT_TRUE(sr);
  if (controller_->playerWrapper()->isEnhancerExportEnabled()) QTest::mouseClick(sr->optionEnableCheck(), Qt::LeftButton);
  ASSERT_FALSE(controller_->playerWrapper()->isEnhancerExportEnabled());
  auto task = AddTask(0);
  ASSERT_TRUE(task);
  QTest::mouseClick(controller_->taskHeaderView->startAllButton(), Qt::LeftButton);
  ASSERT_EQ(task->c_task()->GetAttribute().exportPath, out);
  // Usable when the task started; by the time its file is done a file of the user stands there.
  std::filesystem::remove_all(out);
  std::ofstream(out) << "in the way";
  ASSERT_TRUE(PumpUntil([&] { return task->status() == kZTTaskFailed || task->status() == kZTTaskFinished; }, 120000))
      << task->status();
  ASSERT_EQ(task->status(), kZTTaskFailed);
  EXPECT_EQ(task->c_task()->GetErrorCode(), 24);
  // The row says where to, why and what to do, in a sentence of its own.
  const std::string shown = task->errorInfo().toStdString();
  EXPECT_EQ(shown.rfind("The finished video could not be moved to \"" + out + "\": Not a directory.", 0), 0u) << shown;
  EXPECT_NE(shown.find("choose another output folder, then start the task again."), std::string::npos) << shown;
  // Its line has room for the start only: under the pointer the whole sentence is its tip, and it
  // heads the row's menu, wrapped.
  QWidget* viewport = controller_->taskProcessingTableView->viewport();
  const QModelIndex index = controller_->taskListModel()->index(RowOf(task), 0);
  ZTVideoTaskView* row = controller_->taskRowDelegate()->rowView(index);
  const QRect rowRect = controller_->taskProcessingTableView->visualRect(index);
  const QRect line(row->taskProcessingInfoLabel->mapTo(row, QPoint()) + rowRect.topLeft(),
                   row->taskProcessingInfoLabel->size());
  EXPECT_TRUE(row->taskProcessingInfoLabel->text().contains(QChar(0x2026))) << "the line is elided";
  // The pointer comes to rest on the line, in the active window.
  ASSERT_TRUE(MakeActive(controller_->window()));
  const QPoint rest = line.center() + QPoint(line.width() / 4, 0);
  QTest::mouseMove(viewport, rest - QPoint(0, 3));
  QTest::mouseMove(viewport, rest);
  ASSERT_TRUE(PumpUntil([] { return QToolTip::isVisible(); }, 5000)) << "no tip under the pointer";
  EXPECT_TRUE(QToolTip::text().contains(QString::fromStdString(shown))) << QToolTip::text().toStdString();
  QToolTip::hideText();
  const QPoint at = line.center();
  QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, at);
  QContextMenuEvent request(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
  QApplication::sendEvent(viewport, &request);
  QTest::mouseRelease(viewport, Qt::RightButton, Qt::NoModifier, at);
  ASSERT_TRUE(PumpUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 5000));
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  auto* reason = menu->findChild<QLabel*>(QStringLiteral("taskErrorReason"));
  ASSERT_TRUE(reason);
  EXPECT_EQ(reason->text().toStdString(), shown);
  EXPECT_TRUE(reason->isVisible());
  EXPECT_GE(reason->height(), reason->heightForWidth(reason->width())) << "every wrapped line shows";
  EXPECT_GT(reason->height(), 2 * reason->fontMetrics().height()) << "wrapped, not one cut line";
  menu->close();
  const std::string finished = task->c_task()->GetExportFilePath();
  ASSERT_TRUE(std::filesystem::exists(finished)) << finished;
  // Dated back: a file encoded again would be new.
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  std::filesystem::last_write_time(finished, old);

  SetOutPath(folder_ / "other");
  Alerts alerts;
  QTest::mouseClick(controller_->taskHeaderView->startAllButton(), Qt::LeftButton);
  EXPECT_TRUE(alerts.messages.isEmpty()) << alerts.texts.join(" | ").toStdString();
  ASSERT_TRUE(PumpUntil([&] { return task->status() == kZTTaskFinished; }, 30000))
      << task->status() << " " << task->errorInfo().toStdString();
  const std::string output = task->outputPath().toStdString();
  EXPECT_EQ(output.rfind(folder_ / "other/", 0), 0u) << output;
  EXPECT_EQ(std::filesystem::last_write_time(output), old) << "the file was encoded again";
  EXPECT_FALSE(std::filesystem::exists(finished)) << "the finished file stays in the cache";
  const std::string decode = "ffmpeg -nostdin -v error -xerror -i '" + output + "' -f null - 2>/dev/null";
  EXPECT_EQ(std::system(decode.c_str()), 0) << output;
}

// "Browse" says at once when the chosen folder cannot be written to, and keeps the folder there was.
TEST_F(OutputFolderTest, BrowseRefusesAFolderThatCannotBeWrittenTo) {
  Load({Clip("out-browse.mp4")});
  // The administrator writes anywhere but in a process's own folder under /proc.
  std::string locked = "/proc/1";
  if (::geteuid() != 0) {
    locked = folder_ / "locked";
    std::filesystem::create_directories(locked);
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  const QString shown = controller_->exportPathTextField->path();
  const std::string kept = data_->configure()->GetString("OutPath", "");
  Alerts alerts;
  WhenFolderPanel(QString::fromStdString(locked), "exportFolderDialog");
  ASSERT_TRUE(controller_->exportBrowseBtn->isEnabled());
  QTest::mouseClick(controller_->exportBrowseBtn, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return !alerts.messages.isEmpty(); }, 10000)) << "nothing was said";
  EXPECT_EQ(alerts.messages, QStringList({"Output Folder Unavailable"}));
  EXPECT_TRUE(alerts.texts.front().contains("is not writable")) << alerts.texts.front().toStdString();
  EXPECT_EQ(controller_->exportPathTextField->path(), shown);
  EXPECT_EQ(data_->configure()->GetString("OutPath", ""), kept);
}

// Two tasks started together: the first runs, the second waits its turn. Their folder becomes
// unusable and another one is chosen with Browse before the second starts: the second goes to
// the new folder; the first, running, keeps the one it started with.
TEST_F(OutputFolderTest, AQueuedTaskTakesTheFolderChosenWithBrowseBeforeItStarts) {
  const std::string first = folder_ / "first";
  const std::string chosen = folder_ / "chosen";
  std::filesystem::create_directories(chosen);
  SetOutPath(first);
  Load({Clip("queue-long.mp4", "320x180", 25, 60), Clip("queue-short.mp4")});
  // A new task joins the list at its top, and the list runs from the top.
  auto queued = PlainTask(1);
  auto running = PlainTask(0);
  ASSERT_TRUE(running && queued);
  ASSERT_EQ(RowOf(running), 0);
  QTest::mouseClick(controller_->taskHeaderView->startAllButton(), Qt::LeftButton);
  // Started, and past the start of its run, where a task whose folder is unusable takes the one
  // set now: its first progress comes after that.
  ASSERT_TRUE(PumpUntil([&] {
    return running->status() == kZTTaskProcessing && running->processingProgress() > 0 && queued->status() == kZTTaskQueued;
  }, 60000)) << running->status() << " " << running->processingProgress() << " " << queued->status();

  std::filesystem::remove_all(first);
  std::ofstream(first) << "a file of the user";
  Alerts alerts;
  WhenFolderPanel(QString::fromStdString(chosen), "exportFolderDialog");
  QTest::mouseClick(controller_->exportBrowseBtn, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return controller_->exportPathTextField->path() == QString::fromStdString(chosen); }, 10000));
  EXPECT_TRUE(alerts.messages.isEmpty()) << alerts.texts.join(" | ").toStdString();
  ASSERT_EQ(queued->status(), kZTTaskQueued) << "the second task started too soon for this test";
  // Checked while it runs: once paused it starts again after the second, and then, its own folder
  // being a file, rightly takes the chosen one.
  EXPECT_EQ(running->c_task()->GetAttribute().exportPath, first) << "a task that had started keeps its folder";

  // The first task is paused with its row's button, so that the second starts now.
  const QRect pause = controller_->taskRowDelegate()->buttonRect(controller_->taskListModel()->index(0, 0),
                                                                 ZTVideoTaskItemDelegate::OperationButton);
  QTest::mouseClick(controller_->taskProcessingTableView->viewport(), Qt::LeftButton, Qt::NoModifier, pause.center());
  ASSERT_TRUE(PumpUntil([&] { return queued->status() == kZTTaskFinished || queued->status() == kZTTaskFailed; }, 120000))
      << queued->status();
  ASSERT_EQ(queued->status(), kZTTaskFinished) << queued->errorInfo().toStdString();
  const std::string output = queued->outputPath().toStdString();
  EXPECT_EQ(output.rfind(chosen + "/", 0), 0u) << output;
  const std::string decode = "ffmpeg -nostdin -v error -xerror -i '" + output + "' -f null - 2>/dev/null";
  EXPECT_EQ(std::system(decode.c_str()), 0) << output;
  EXPECT_EQ(RowStatus(queued), "Status: Finished. Its output folder could not be used: saved in \"" + chosen + "\".");
}

namespace {

// A task keeps the folder it was queued with while it can write there: a folder chosen with
// Browse since does not move it. Only a task whose own folder can no longer be used takes the
// chosen one, and its row says where its result went.
TEST_F(OutputFolderTest, AQueuedTaskKeepsItsFolderWhileItCanBeUsed) {
  const std::string queuedTo = folder_ / "queued";
  const std::string chosen = folder_ / "chosen";
  std::filesystem::create_directories(queuedTo);
  std::filesystem::create_directories(chosen);
  SetOutPath(queuedTo);
  Load({Clip("keep-a.mp4"), Clip("keep-b.mp4")});
  auto second = PlainTask(1);
  auto first = PlainTask(0);
  ASSERT_TRUE(first && second);

  WhenFolderPanel(QString::fromStdString(chosen), "exportFolderDialog");
  QTest::mouseClick(controller_->exportBrowseBtn, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return controller_->exportPathTextField->path() == QString::fromStdString(chosen); }, 10000));

  auto finish = [&](const ZTVideoTaskPtr& task) {
    StartWithRowMenu(task);
    ASSERT_TRUE(PumpUntil([&] { return task->status() == kZTTaskFinished || task->status() == kZTTaskFailed; }, 120000))
        << task->status();
    ASSERT_EQ(task->status(), kZTTaskFinished) << task->errorInfo().toStdString();
  };
  ASSERT_NO_FATAL_FAILURE(finish(first));
  std::string output = first->outputPath().toStdString();
  EXPECT_EQ(output.rfind(queuedTo + "/", 0), 0u) << output;
  EXPECT_EQ(RowStatus(first), "Status: Finished");

  // Its folder has become a file of the user since the second task was queued.
  std::filesystem::remove_all(queuedTo);
  std::ofstream(queuedTo) << "a file of the user";
  ASSERT_NO_FATAL_FAILURE(finish(second));
  output = second->outputPath().toStdString();
  EXPECT_EQ(output.rfind(chosen + "/", 0), 0u) << output;
  const std::string decode = "ffmpeg -nostdin -v error -xerror -i '" + output + "' -f null - 2>/dev/null";
  EXPECT_EQ(std::system(decode.c_str()), 0) << output;
  EXPECT_EQ(RowStatus(second), "Status: Finished. Its output folder could not be used: saved in \"" + chosen + "\".");
}

}  // namespace

// "Open" beside the output path: where nothing on the desktop opens folders (as on this test
// display), or the folder is not there yet, the user is told so, with the folder.
TEST_F(OutputFolderTest, OpenBesideTheOutputPathNamesTheFolderWhenNothingShowsIt) {
  const std::string shown = folder_ / "shown";
  std::filesystem::create_directories(shown);
  WhenFolderPanel(QString::fromStdString(shown), "exportFolderDialog");
  QTest::mouseClick(controller_->exportBrowseBtn, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return controller_->exportPathTextField->path() == QString::fromStdString(shown); }, 10000));
  {
    Alerts alerts;
    QTest::mouseClick(controller_->exportOpenBtn, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return !alerts.messages.isEmpty(); }, 5000)) << "nothing was said";
    EXPECT_EQ(alerts.messages, QStringList({"The folder could not be opened."}));
    EXPECT_TRUE(alerts.texts.front().contains(QString::fromStdString(shown))) << alerts.texts.front().toStdString();
  }
  std::filesystem::remove_all(shown);
  Alerts alerts;
  QTest::mouseClick(controller_->exportOpenBtn, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return !alerts.messages.isEmpty(); }, 5000)) << "nothing was said";
  EXPECT_TRUE(alerts.texts.front().contains("does not exist yet")) << alerts.texts.front().toStdString();
  EXPECT_TRUE(alerts.texts.front().contains(QString::fromStdString(shown))) << alerts.texts.front().toStdString();
}
