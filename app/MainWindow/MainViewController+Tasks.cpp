// Adding tasks and exporting, the task table with its header and drops, and the task manager's
// reports.
#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "MainWindow/MainViewController.h"
#include "Utilities/ZTAssets.h"
#include "Utilities/ZTRevealInFinder.h"
#include "Utilities/ZTUtilities.h"
#include "WindowControllers/ZTShutdownWndCtler.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTVideoTaskItemDelegate.h"
#include "options/ZTMediaInfoOpt.h"
#include "others/ZTResourceNode.h"
#include "others/ZTVideoTask.h"
#include "others/ZTZentiqDataWrapper.h"

namespace {

// An inclusive range test on the status numbers, so it depends on their order: a status numbered
// between kZTTaskQueued and kZTTaskProcessing counts as running, and one added there later would
// too.
bool IsRunning(qint64 status) { return status >= kZTTaskQueued && status <= kZTTaskProcessing; }

}  // namespace

// Expects the container to have a QVBoxLayout already, since the cast is not checked, and the data
// wrapper to exist. The widgets are created with a Qt parent, which deletes them.
void MainViewController::buildTaskArea() {
  auto* layout = static_cast<QVBoxLayout*>(taskManagementContainerView->layout());
  layout->setContentsMargins(4, 0, 4, 4);
  taskHeaderView = new LTableHeaderView(taskManagementContainerView);
  taskHeaderView->setFixedHeight(25);
  taskProcessingTableView = new LTableView(taskManagementContainerView);
  taskProcessingTableView->setObjectName(QStringLiteral("taskProcessingTableView"));
  taskProcessingTableView->setHeaderView(taskHeaderView);
  taskProcessingTableView->verticalHeader()->hide();
  taskProcessingTableView->horizontalHeader()->setStretchLastSection(true);
  taskProcessingTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
  taskProcessingTableView->setSelectionMode(QAbstractItemView::SingleSelection);
  taskProcessingTableView->setShowGrid(false);
  taskProcessingTableView->setAlternatingRowColors(false);
  taskProcessingTableView->setAcceptDrops(true);
  taskProcessingTableView->viewport()->setAcceptDrops(true);
  // An item view gets its mouse and drop events on the viewport, not on the table itself, so the
  // filter and the second setAcceptDrops go there.
  taskProcessingTableView->viewport()->installEventFilter(this);
  taskProcessingTableView->setMenuDelegate(this);
  // One delegate, with one action view, serves the rows of the table. Its signals are therefore
  // connected once here, and the handlers ask the view they are given which task it stands for at
  // that moment.
  auto* rows = new ZTVideoTaskItemDelegate(taskProcessingTableView);
  taskProcessingTableView->setItemDelegate(rows);
  taskProcessingTableView->verticalHeader()->setDefaultSectionSize(ZTVideoTaskItemDelegate::kRowHeight);
  // A press on a row (not on its buttons) selects its task through the row view delegate.
  rows->actionView()->setDelegate(this);
  connect(rows->actionView(), &ZTVideoTaskView::trashClicked, this, [this](ZTVideoTaskView* row) { trashTask(row); });
  connect(rows->actionView(), &ZTVideoTaskView::operationButtonClicked, this,
          [this](ZTVideoTaskView* row) { taskOperationButtonAction(row); });
  connect(rows->actionView(), &ZTVideoTaskView::openTemporaryFileClicked, this,
          [this](ZTVideoTaskView* row) { taskOpenTemporaryFileButtonAction(row); });
  // Without a task manager the table gets no model and taskListModel_ is not set here, which is
  // why the later methods test it before use.
  if (ZTVideoTaskManager* manager = dataWrapper_->taskManager()) {
    taskListModel_ = new ZTVideoTaskListModel(manager, this);
    taskProcessingTableView->setModel(taskListModel_);
  }
  taskEmptyPlaceholder = new QLabel(ZTLocalizedString("No active export tasks. Click 'Add Task' to start."),
                                    taskManagementContainerView);
  taskEmptyPlaceholder->setAlignment(Qt::AlignCenter);
  // The stretch factor of 1 gives the spare height to the table, while the placeholder takes just
  // its own height below it.
  layout->addWidget(taskProcessingTableView, 1);
  layout->addWidget(taskEmptyPlaceholder);

  connect(taskHeaderView->startAllButton(), &QAbstractButton::clicked, this, [this] { startAllTasks(); });
  connect(taskHeaderView->stopAllButton(), &QAbstractButton::clicked, this, [this] { stopAllTasks(); });
  connect(taskHeaderView->clearAllButton(), &QAbstractButton::clicked, this, [this] { clearAllTasks(); });
  connect(taskHeaderView->deleteCompletedButton(), &QAbstractButton::clicked, this, [this] { deleteCompletedTasks(); });
}

// Also connects the Add Task button and the trim bar, so both must have been created before this
// runs. The container needs a QVBoxLayout, as in buildTaskArea().
void MainViewController::buildExportButtons(QWidget* container) {
  auto* layout = static_cast<QVBoxLayout*>(container->layout());
  layout->setContentsMargins(8, 2, 8, 8);
  exportFinishShutdownBtn = new QCheckBox(ZTLocalizedString("Shut down after active tasks are completed"), container);
  singleExportButton = new QPushButton(ZTLocalizedString("Export Current"), container);
  singleExportButton->setObjectName(QStringLiteral("singleExportButton"));
  ZTSetButtonImages(singleExportButton, QStringLiteral("ZESingleExportNor"), QStringLiteral("ZESingleExportOn"),
                    QStringLiteral("ZESingleExportDown"));
  batchExportButton = new QPushButton(ZTLocalizedString("Batch Export"), container);
  batchExportButton->setObjectName(QStringLiteral("batchExportButton"));
  auto* row = new QHBoxLayout();
  row->addWidget(singleExportButton);
  row->addWidget(batchExportButton);
  layout->addWidget(exportFinishShutdownBtn);
  layout->addLayout(row);
  connect(singleExportButton, &QPushButton::clicked, this, [this] { singleExportButtonAction(); });
  connect(batchExportButton, &QPushButton::clicked, this, [this] { batchExportButtonAction(); });
  // Connected to clicked, which Qt emits for the user's action but not for setChecked(). The
  // handler can therefore untick the box without calling itself again.
  connect(exportFinishShutdownBtn, &QCheckBox::clicked, this, [this] { shutdownAfterExportFinishBtnAction(); });
  connect(addTaskButton, &QPushButton::clicked, this, [this] { mainCtrlAddTaskAction(); });
  // A request from the trim bar takes the same path as the button, so it also applies an open edit
  // instead of adding a task.
  connect(trimProgressBar, &ZTProgressBar::timeCtrlRequstAddTask, this, [this] { mainCtrlAddTaskAction(); });
}

// A bar set from 2000 to 5000 gives {2000, 5000}, not {2000, 3000}. Callers pass the pair straight
// on to the task manager.
std::pair<qint64, qint64> MainViewController::trimRange() const {
  // The stop time, not a length, travels in the second field.
  return {trimProgressBar->trimStartTime(), trimProgressBar->trimStopTime()};
}

// Turns the selection into video nodes, in the order of the selected indexes. A selected folder is
// opened one level deep: its direct videos are taken and its other entries dropped. Batch export
// and drops on the task table go through subfolders as well.
std::vector<std::shared_ptr<ZTResourceVideoNode>> MainViewController::selectedMediaNodes() const {
  std::vector<std::shared_ptr<ZTResourceVideoNode>> nodes;
  for (const QModelIndex& index : resourceManagementCollectionView->selectionModel()->selectedIndexes()) {
    auto node = resourceModel_->nodeAt(index.row());
    if (!node) continue;
    if (node->isFolder()) {
      for (const auto& child : std::static_pointer_cast<ZTResourceFolder>(node)->contents())
        if (auto video = std::dynamic_pointer_cast<ZTResourceVideoNode>(child)) nodes.push_back(video);
    } else if (auto video = std::dynamic_pointer_cast<ZTResourceVideoNode>(node)) {
      nodes.push_back(video);
    }
  }
  return nodes;
}

// The button has two jobs. While a task is being edited it applies the edit and returns, otherwise
// it adds tasks from the selection.
void MainViewController::mainCtrlAddTaskAction() {
  ZTVideoTaskManager* manager = dataWrapper_->taskManager();
  if (!manager) return;
  // Both conditions are needed: the manager must be in its modify state and this controller must
  // know the task, since finishEdit() writes the trim into currentEditTask_.
  if (manager->isInModifyState() && currentEditTask_) {
    ZTLogPrint(1, __FILE__, __LINE__, "Confirm task edit.");
    finishEdit(true);
    trimProgressBar->setHighlightRange(trimProgressBar->trimStartTime(), trimProgressBar->trimStopTime());
    setupAddTaskState(0);
    return;
  }
  ZTLogPrint(1, __FILE__, __LINE__, "Use current params to create new export task.");
  // An open crop is finished before the selection becomes a task. The two export buttons do the
  // same first.
  if (playerWrapper_ && playerWrapper_->isInCropState()) playerWrapper_->finishEditCrop(true);
  const QModelIndexList selected = resourceManagementCollectionView->selectionModel()->selectedIndexes();
  if (selected.isEmpty()) {
    alertNoClipSelected(ZTLocalizedString("Add Task"));
  } else if (selected.size() >= 2) {
    manager->addVideoTasks(selectedMediaNodes(), false, false);
  } else if (selected.size() == 1) {
    auto node = resourceModel_->nodeAt(selected.front().row());
    if (node && node->isFolder()) {
      // A single folder is handled like a multiple selection, through its direct videos and
      // without the trim range.
      manager->addVideoTasks(selectedMediaNodes(), false, false);
    } else if (auto video = std::dynamic_pointer_cast<ZTResourceVideoNode>(node)) {
      // Cleared before the add, because the insert notice reads this flag in a later turn of the
      // event loop and would start the new task if an earlier export had left it true.
      startTaskRightNow_ = false;
      // A true result leads to the question about a duplicate. The argument false means that the
      // task is added there without being exported at once.
      if (manager->addVideoTask(video, trimRange())) notifyVideoTaskAlreadyExistAndAutoStart(false);
    }
  }
  // Reached after adding, and also when nothing was selected or the user declined the duplicate,
  // but not after applying an edit, which returned above.
  trimProgressBar->resetProgressModify();
}

// Acts on the preview's task. With none, the selection is exported; a running one is cancelled,
// matching the button's "Stop Current" text; one that is already stopping is left alone, so a
// second click has no effect; in other states it is started.
void MainViewController::singleExportButtonAction() {
  if (playerWrapper_ && playerWrapper_->isInCropState()) playerWrapper_->finishEditCrop(true);
  ZTVideoTaskPtr current = playerWrapper_ ? playerWrapper_->currentTask() : nullptr;
  if (!current) {
    startSingleExport(true);
  } else if (IsRunning(current->status())) {
    cancelExportTask(current);
  } else if (current->status() != kZTTaskStopping) {
    startSingleExport(true);
  }
}

void MainViewController::startSingleExport(bool start) {
  ZTVideoTaskManager* manager = dataWrapper_->taskManager();
  if (!manager || !currentDisplayFolder_ || currentDisplayFolder_->contents().empty()) return;
  // A task already attached to the preview goes before the selection. It is started as it is, so
  // exporting the same clip again does not add a second task.
  if (ZTVideoTaskPtr current = playerWrapper_ ? playerWrapper_->currentTask() : nullptr) {
    manager->startTask(current);
    return;
  }
  const QModelIndexList selected = resourceManagementCollectionView->selectionModel()->selectedIndexes();
  if (selected.size() == 1) {
    auto node = resourceModel_->nodeAt(selected.front().row());
    if (node && node->isFolder()) {
      manager->addVideoTasks(selectedMediaNodes(), true, false);
    } else if (auto video = std::dynamic_pointer_cast<ZTResourceVideoNode>(node)) {
      // Set before the add. The task is not started here but in notifyVideoTaskInsertAtIndex(),
      // which reads the flag once the row is in the list.
      startTaskRightNow_ = start;
      manager->addVideoTask(video, trimRange());
    }
  } else if (!selected.isEmpty()) {
    manager->addVideoTasks(selectedMediaNodes(), start, false);
  } else {
    // The button's own label is passed in, so that the message names the button the user has to
    // click again.
    alertNoClipSelected(ZTLocalizedString("Export Current"));
  }
}

void MainViewController::alertNoClipSelected(const QString& button) {
  // A click in the list's empty space leaves nothing selected while the preview still shows a
  // clip: the button would otherwise do nothing at all.
  ZTLogPrint(1, __FILE__, __LINE__, "No clip selected for %s.", qPrintable(button));
  ZTRunAlertButtons(ZTLocalizedString("No Clip Selected"),
                    ZTLocalizedString("Select a clip in the media list, then click %1 again.").arg(button),
                    {ZTLocalizedString("OK")});
}

void MainViewController::cancelExportTask(const ZTVideoTaskPtr& task) {
  ZTVideoTaskManager* manager = dataWrapper_->taskManager();
  if (!manager || !task) return;
  // In these two stages a model download may be behind the task, so that is cancelled as well. In
  // the other stages skipTask() is enough.
  if (task->status() == kZTTaskDownloadingModels || task->status() == kZTTaskLoadingModels)
    networkManager()->cancelDownload(task);
  manager->skipTask(task);
  // The label changes at once instead of waiting for the manager's report. The next status change
  // sets it again from the preview's task.
  singleExportButton->setText(ZTLocalizedString("Export Current"));
}

// Exports the whole folder on display, whatever is selected, including the videos in its
// subfolders. An empty folder or a missing manager ends it without a message.
void MainViewController::batchExportButtonAction() {
  if (playerWrapper_ && playerWrapper_->isInCropState()) playerWrapper_->finishEditCrop(true);
  ZTVideoTaskManager* manager = dataWrapper_->taskManager();
  if (!manager || !currentDisplayFolder_ || currentDisplayFolder_->contents().empty()) return;
  std::vector<std::shared_ptr<ZTResourceVideoNode>> nodes;
  for (const auto& node : currentDisplayFolder_->allContentsIncludeSubfolderContents())
    if (auto video = std::dynamic_pointer_cast<ZTResourceVideoNode>(node)) nodes.push_back(video);
  manager->addVideoTasks(nodes, true, true);
}

// Asked after addVideoTask() reported a duplicate. Any answer but "Add Anyway" leaves the list as
// it is.
void MainViewController::notifyVideoTaskAlreadyExistAndAutoStart(bool exportAfterAdding) {
  const int answer = ZTRunAlertButtons(
      ZTLocalizedString("Task Already Exists"),
      ZTLocalizedString("A task with the same content already exists in the list. Do you want to add this task anyway?"),
      {ZTLocalizedString("Cancel"), ZTLocalizedString("Add Anyway")});
  if (answer != kZTAlertSecondButtonReturn) return;
  ZTVideoTaskManager* manager = dataWrapper_->taskManager();
  // The clip is looked up after the alert has closed, and the trim range is read after that too,
  // so the task is built from what is selected at that point. If that is no longer a video,
  // nothing is added.
  auto video = std::dynamic_pointer_cast<ZTResourceVideoNode>(resourceManagementCollectionCurrentSelectedResource());
  if (!manager || !video) return;
  manager->forceAddAlreadyExistsTask(video, trimRange());
  if (exportAfterAdding) singleExportButtonAction();
}

// Puts the manager, the player and this controller into the edit state, in that order.
// finishEdit() is the way back.
void MainViewController::startEditTask(const ZTVideoTaskPtr& task) {
  ZTVideoTaskManager* manager = dataWrapper_->taskManager();
  if (!manager || !task) return;
  manager->editTask(task);
  if (playerWrapper_) playerWrapper_->enterTaskEditState(task);
  // Must be set before the reload below, which returns at once while there is no edited task.
  currentEditTask_ = task;
  reloadCurrentEditTaskInterface();
  // The reload sets the button from the task's status and does nothing without a list model. This
  // call makes the button read "Apply" in either case.
  setupAddTaskState(1);
}

// Closes the edit in the task, the player and the buttons. It can be called with no edited task:
// the trim step and the row refresh are then skipped and the buttons still go back to normal.
void MainViewController::finishEdit(bool apply) {
  if (currentEditTask_) {
    // The second argument tells the two ends apart, false for the start and true for the stop.
    // With the bar at 1000 and 4000, the task gets 1000 first and then 4000.
    currentEditTask_->updateTaskTrim(trimProgressBar->trimStartTime(), false);
    currentEditTask_->updateTaskTrim(trimProgressBar->trimStopTime(), true);
  }
  if (playerWrapper_ && playerWrapper_->isAnyTaskInEditStatus()) playerWrapper_->exitTaskEditState(apply);
  reloadCurrentEditTaskInterface();
  // Leaving the task's settings: the panels show the preview's own again.
  refreshPropertyInfos();
  // The reload above may have left "Apply" in place if the task still reports the modifying
  // status, so the normal state is set explicitly.
  setupAddTaskState(0);
  setupSingleExportButtonEnabled(true);
  setupBatchExportButtonEnabled(true);
  // Cleared last, because the trim step and reloadCurrentEditTaskInterface() both need the
  // pointer.
  currentEditTask_ = nullptr;
}

// Refreshes the edited task's row and lets the button follow the task's real status. It does
// nothing without an edited task or a list model.
void MainViewController::reloadCurrentEditTaskInterface() {
  if (!currentEditTask_ || !taskListModel_) return;
  taskListModel_->taskChanged(currentEditTask_);
  setupAddTaskState(currentEditTask_->status() == kZTTaskModifying ? 1 : 0);
}

// Mode 1 is editing, and any other value is the normal state. The text, the images and the trim
// bar change together here. Mode 1 gives the image names mainctrl_mdf_nor, mainctrl_mdf_hover and
// mainctrl_mdf_down.
void MainViewController::setupAddTaskState(int mode) {
  addTaskButton->setText(ZTLocalizedString(mode == 1 ? "Apply" : "Add Task"));
  const QString base = mode == 1 ? QStringLiteral("mainctrl_mdf") : QStringLiteral("mainctrl_add");
  ZTSetButtonImages(addTaskButton, base + QStringLiteral("_nor"), base + QStringLiteral("_hover"),
                    base + QStringLiteral("_down"));
  trimProgressBar->setProgressModifyState(mode == 1);
}

// Called on status reports, so the widget is touched just when the value really changes. The batch
// button below works the same way.
void MainViewController::setupSingleExportButtonEnabled(bool enabled) {
  if (singleExportButton->isEnabled() != enabled) singleExportButton->setEnabled(enabled);
}

void MainViewController::setupBatchExportButtonEnabled(bool enabled) {
  if (batchExportButton->isEnabled() != enabled) batchExportButton->setEnabled(enabled);
}

void MainViewController::shutdownAfterExportFinishBtnAction() {
  // A check box has already changed when clicked arrives, so this is the state the user has just
  // chosen.
  const bool on = exportFinishShutdownBtn->isChecked();
  if (on) {
    const int answer = ZTRunAlertButtons(
        ZTLocalizedString("Auto-Shutdown Activated"),
        ZTLocalizedString("'Shut down after active tasks are completed' is enabled. The system will power off "
                          "automatically once all active tasks finish."),
        {ZTLocalizedString("OK"), ZTLocalizedString("Cancel")});
    // OK is the first button here, unlike in the removal questions where Cancel is. Any other
    // answer takes the tick away again.
    if (answer != kZTAlertFirstButtonReturn) exportFinishShutdownBtn->setChecked(false);
  }
  ZTLogPrint(1, __FILE__, __LINE__, "%s `shut-down` action after export finished.", on ? "Enable" : "Disable");
}

void MainViewController::displayShutdownTipWindowController() {
  // The box is read when the tasks end, not when they start, so the user can still change it
  // during an export.
  if (!exportFinishShutdownBtn->isChecked()) return;
  ZTShutdownWndCtler* countdown = shutdownWindow();
  // Draws attention to the window through the desktop if it is not the active one, since the user
  // may be working elsewhere when the countdown begins.
  QApplication::alert(window());
  countdown->showAndStart();
}

ZTShutdownWndCtler* MainViewController::shutdownWindow() {
  // Created on first use and kept, so that later countdowns use the same window.
  if (!shutdownWndCtrler_) shutdownWndCtrler_ = new ZTShutdownWndCtler(window());
  return shutdownWndCtrler_;
}

// The result means "stay", not "something is running": false lets the application exit. With two
// tasks processing, "Exit" gives false and "Cancel" gives true. When nothing is at work it returns
// false without asking.
bool MainViewController::isAnyProgress() {
  ZTVideoTaskManager* manager = dataWrapper_->taskManager();
  int answer;
  if (manager && manager->numberOfProcessingTasks() > 0) {
    answer = ZTRunAlertButtons(ZTLocalizedString("Exit Confirmation"),
                               ZTLocalizedString("There are unprocessed videos. Are you sure you want to exit?"),
                               {ZTLocalizedString("Exit"), ZTLocalizedString("Cancel")});
  } else if (playerWrapper_ && playerWrapper_->isInferencing()) {
    answer = ZTRunAlertButtons(ZTLocalizedString("Player is inferencing..."),
                               ZTLocalizedString("Force quit application may cause crash."),
                               {ZTLocalizedString("OK"), ZTLocalizedString("Cancel")});
  } else {
    return false;
  }
  // Both alerts put the button that leaves first, so a single test serves them. Any other answer
  // counts as staying.
  return answer != kZTAlertFirstButtonReturn;
}

// Shows finished tasks against the total, so two finished out of five reads "2/5". Without a
// manager it shows "0/0" and the placeholder appears.
void MainViewController::refreshTaskInfo() {
  ZTVideoTaskManager* manager = dataWrapper_->taskManager();
  qint64 finished = 0, total = 0;
  if (manager) {
    total = manager->numberOfTasks();
    for (const auto& task : manager->taskArray()) finished += task->status() == kZTTaskFinished ? 1 : 0;
  }
  taskHeaderView->informationLabel()->setText(ZTLocalizedString("Task list: ") + QStringLiteral("%1/%2").arg(finished).arg(total));
  displayEmptyTaskPlaceholder(total == 0);
}

void MainViewController::refreshTaskSelection() {
  ZTVideoTaskPtr current = playerWrapper_ ? playerWrapper_->currentTask() : nullptr;
  // The rows are painted by the delegate, so repainting the viewport is enough to redraw them.
  taskProcessingTableView->viewport()->update();
  if (current) {
    singleExportButton->setText(ZTLocalizedString(IsRunning(current->status()) ? "Stop Current" : "Export Current"));
    // A finished task has nothing left to export or stop. Without a task the button stays enabled,
    // because it then creates one from the selection.
    singleExportButton->setEnabled(current->status() != kZTTaskFinished);
  } else {
    singleExportButton->setText(ZTLocalizedString("Export Current"));
    singleExportButton->setEnabled(true);
  }
}

// Makes a task from the list the one in the preview. It returns early if the task is already
// current, so a repeated press does not load the clip again.
void MainViewController::makeTaskAsSelected(const ZTVideoTaskPtr& task) {
  if (!task || !playerWrapper_ || playerWrapper_->currentTask() == task) return;
  refreshProgressBarParamsWith(task->resource(), task);
  const bool automatic = automaticallyRender();
  if (playerWrapper_->isInCropState()) playerWrapper_->finishEditCrop(true);
  if (currentEditTask_ && currentEditTask_ != task) finishEdit(true);
  playerWrapper_->setCurrentResource(task->resource(), automatic, task, true);
  if (currentDisplayFolder_) {
    const auto& contents = currentDisplayFolder_->contents();
    // Selects the clip in the media list if the shown folder holds it directly. The distance from
    // the beginning is its row, so the third entry gives 2. For a clip in another folder the
    // selection stays as it was.
    auto found = std::find(contents.begin(), contents.end(), task->resource());
    if (found != contents.end()) resourceManagementCollectionSelectItemAtIndex(static_cast<int>(found - contents.begin()));
  }
  // Asks the player which task and clip it really took, and loads the trim bar from those.
  if (ZTVideoTaskPtr current = playerWrapper_->currentTask())
    refreshProgressBarParamsWith(playerWrapper_->currentResource(), current);
  refreshTaskSelection();
  if (videoInfoOpt_) videoInfoOpt_->setWithSource(playerWrapper_->currentResource());
  layoutRightSidePropertyArea();
  refreshPropertyInfos();
}

void MainViewController::displayEmptyTaskPlaceholder(bool show) { taskEmptyPlaceholder->setVisible(show); }

// Reads a list position from drag data, accepting plain digits below the limit. With a limit of
// 20, "12" gives 12, while "20", "-1", " 3" and an empty text give no value. A limit of 0 refuses
// everything.
std::optional<int> MainViewController::ParseIndex(const QByteArray& text, int limit) {
  // Nine digits reach at most 999999999, which fits a 32-bit int, so toInt() cannot overflow.
  if (text.isEmpty() || text.size() > 9) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  const int value = text.toInt();
  if (value >= limit) return std::nullopt;
  return value;
}

// Handles two kinds of drop, told apart by source widget and format: a task row moved within the
// table, and media dragged in from the list. Anything else returns false, as does data that does
// not parse.
bool MainViewController::taskTableAcceptDrop(const QMimeData* data, QObject* source, int row) {
  ZTVideoTaskManager* manager = dataWrapper_->taskManager();
  if (!data || !manager) return false;
  const int count = static_cast<int>(manager->numberOfTasks());
  // The source is checked along with the format, so the same format coming from another widget or
  // program is not taken as a row of this table.
  if (source == taskProcessingTableView && data->hasFormat(QString::fromLatin1(kZTTaskMimeType))) {
    const std::optional<int> from = ParseIndex(data->data(QString::fromLatin1(kZTTaskMimeType)), count);
    // The row is a gap between rows, so the count itself is valid and means the end of the list.
    if (!from || row < 0 || row > count) return false;
    int to = row;
    // Taking the row out moves the later ones up by one. In a list of five, moving row 1 to gap 4
    // gives target 3, while moving row 3 to gap 1 keeps target 1.
    if (*from < to) --to;
    if (to >= count) to = count - 1;
    return manager->moveTaskAt(*from, to);
  }
  if (source == resourceManagementCollectionView && data->hasFormat(QString::fromLatin1(kZTResourceMimeType)) &&
      currentDisplayFolder_) {
    const int size = static_cast<int>(currentDisplayFolder_->contents().size());
    std::vector<std::shared_ptr<ZTResourceVideoNode>> nodes;
    // The data is a comma-separated list of positions in the shown folder, such as "0,2".
    for (const QByteArray& part : data->data(QString::fromLatin1(kZTResourceMimeType)).split(',')) {
      const std::optional<int> position = ParseIndex(part, size);
      // One bad position refuses the whole drop. Tasks are added after the loop, so nothing has
      // been added by then.
      if (!position) return false;
      auto node = currentDisplayFolder_->contents()[static_cast<size_t>(*position)];
      if (node->isFolder()) {
        // A dropped folder brings the videos of its subfolders too, unlike a folder that is
        // selected and added with the button.
        for (const auto& child : std::static_pointer_cast<ZTResourceFolder>(node)->allContentsIncludeSubfolderContents())
          if (auto video = std::dynamic_pointer_cast<ZTResourceVideoNode>(child)) nodes.push_back(video);
      } else if (auto video = std::dynamic_pointer_cast<ZTResourceVideoNode>(node)) {
        nodes.push_back(video);
      }
    }
    // A drop without a single video, for example an empty folder, is refused.
    if (nodes.empty()) return false;
    manager->addVideoTasks(nodes, false, false);
    return true;
  }
  return false;
}

// Hides the placeholder at once and leaves the rest to a queued call. The controller is the
// timer's context object, so the call is dropped if the controller is destroyed first.
void MainViewController::notifyVideoTaskInsertAtIndex(const ZTVideoTaskPtr& task, qint64, bool finished) {
  displayEmptyTaskPlaceholder(false);
  // After the row is in: the model learns of it from the bridge first.
  QTimer::singleShot(0, this, [this, weak = std::weak_ptr<ZTVideoTask>(task), finished] {
    // The queued call holds a weak pointer, so it does not keep a removed task alive. If the task
    // is gone by now, there is nothing to select or start.
    ZTVideoTaskPtr t = weak.lock();
    if (!t) return;
    if (finished && t->resource()) {
      // With no folder on display an empty list stands in, so the search simply finds nothing.
      const auto& contents = currentDisplayFolder_ ? currentDisplayFolder_->contents()
                                                   : std::vector<std::shared_ptr<ZTResourceNode>>{};
      auto found = std::find(contents.begin(), contents.end(), t->resource());
      if (found != contents.end()) resourceManagementCollectionSelectItemAtIndex(static_cast<int>(found - contents.begin()));
      // The trim bar follows the preview to the task's file, in a folder not shown too (tasks put
      // back at a start): it would go on giving the range of the file shown before.
      refreshProgressBarParamsWith(t->resource(), t);
      if (playerWrapper_) playerWrapper_->setCurrentResource(t->resource(), automaticallyRender(), t, true);
      // The preview now shows the task's file: the information and the panels show it too.
      refreshInfosWhenSelectedResourceDidChange();
    }
    refreshTaskInfo();
    refreshTaskSelection();
    // Read now and not when the task was inserted. startSingleExport() sets the flag and adding a
    // single clip clears it, which decides whether the new task starts by itself.
    if (startTaskRightNow_) {
      if (ZTVideoTaskManager* manager = dataWrapper_->taskManager()) manager->startTask(t);
    }
  });
}

void MainViewController::notifyVideoTaskRemoveAtIndex(const ZTVideoTaskPtr& task, qint64, bool) {
  // Every way a task leaves the list ends here, some of which (clearing finished tasks) never
  // released the preview: a removed task left current would take "Export Current" for itself.
  releasePreviewFromTask(task);
  // The preview is released at once, but the counter and the button wait for the next turn of the
  // event loop, after this notice has returned.
  QTimer::singleShot(0, this, [this] {
    refreshTaskInfo();
    refreshTaskSelection();
  });
}

// Tells which of the manager's reports this controller wants. An operation not listed falls to the
// default and answers false, so a new one needs its own case here.
bool MainViewController::respondsTo(ZTVideoTaskManagerDelegateOp op) const {
  switch (op) {
    // Without it the bridge never hears progress back, and a stop asked of a running task (which
    // waits for its next progress report) is never carried out.
    case ZTVideoTaskManagerDelegateOp::UsedTimeEstimatedTime:
    case ZTVideoTaskManagerDelegateOp::StatusDidChange:
    case ZTVideoTaskManagerDelegateOp::AlreadyExist:
    case ZTVideoTaskManagerDelegateOp::Reordered:
    case ZTVideoTaskManagerDelegateOp::IntoCopyEditStatus:
    case ZTVideoTaskManagerDelegateOp::NumberReachedLimitation:
    case ZTVideoTaskManagerDelegateOp::TaskRefused:
    case ZTVideoTaskManagerDelegateOp::DownloadModel:
      return true;
    default:
      return false;
  }
}

// The time values are not used here. Reporting the task as changed makes the model refresh its
// row.
void MainViewController::notifyVideoTaskUsedTimeEstimatedTime(const ZTVideoTaskPtr& task, qint64, qint64) {
  if (taskListModel_ && task) taskListModel_->taskChanged(task);
}

void MainViewController::notifyVideoTaskStatusDidChange(const ZTVideoTaskPtr& task, qint64 status, const QString&) {
  if (!task) return;
  // Stored first, because the code below reads the status back from the task, for the button and
  // for the count of finished tasks.
  task->setStatus(status);
  // An edit reported by the manager sets the same task pointer and button state as startEditTask()
  // does.
  if (status == kZTTaskModifying) {
    currentEditTask_ = task;
    setupAddTaskState(1);
  }
  // The buttons follow the task in the preview, which need not be the one reported. They stay
  // disabled while the player has a task in edit, whatever the status.
  if (ZTVideoTaskPtr current = playerWrapper_ ? playerWrapper_->currentTask() : nullptr) {
    singleExportButton->setText(ZTLocalizedString(IsRunning(current->status()) ? "Stop Current" : "Export Current"));
    const bool editing = playerWrapper_->isAnyTaskInEditStatus();
    setupSingleExportButtonEnabled(current->status() != kZTTaskFinished && !editing);
    setupBatchExportButtonEnabled(current->status() != kZTTaskModifying && !editing);
  }
  if (taskListModel_) taskListModel_->taskChanged(task);
  refreshTaskInfo();
  ZTVideoTaskManager* manager = dataWrapper_->taskManager();
  // A finish that leaves other tasks processing does nothing more. The one that brings the count
  // to 0 opens the countdown if the box is ticked. A stop or a failure does not open it, even as
  // the last event.
  if (status == kZTTaskFinished && manager && manager->numberOfProcessingTasks() == 0)
    displayShutdownTipWindowController();
}

void MainViewController::notifyVideoTaskAlreadyExist(const ZTVideoTaskPtr& task) {
  // A view without a model has no selection model either, so this test must come before the loop
  // uses it.
  if (!taskListModel_) return;
  for (int row = 0; row < taskListModel_->rowCount(); ++row) {
    if (taskListModel_->taskAt(row) == task)
      taskProcessingTableView->selectionModel()->select(taskListModel_->index(row, 0),
                                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}

void MainViewController::notifyVideoTaskReordered(const ZTVideoTaskPtr&) {
  taskProcessingTableView->viewport()->update();
}

void MainViewController::notifyVideoTaskNumberReachedLimitation() {
  ZTRunAlertButtons(QString(), ZTLocalizedString("Task limit reached. Unable to add more tasks. "),
                    {ZTLocalizedString("Close")});
}

void MainViewController::notifyVideoTaskRefused(const QString& title, const QString& text) {
  ZTRunAlertButtons(title, text, {ZTLocalizedString("OK")});
}

// ---- header buttons ----

void MainViewController::startAllTasks() {
  ZTVideoTaskManager* manager = dataWrapper_->taskManager();
  // The same condition as for the export buttons: with no folder on display, or an empty one,
  // nothing is started.
  if (manager && currentDisplayFolder_ && !currentDisplayFolder_->contents().empty()) manager->startAllTask();
}

void MainViewController::stopAllTasks() {
  const int answer = ZTRunAlertButtons(ZTLocalizedString("Stop All"), ZTLocalizedString("Are you sure you want to stop all tasks?"),
                                       {ZTLocalizedString("Cancel"), ZTLocalizedString("Confirm Stop")});
  // Cancel comes first, so the tasks are stopped just for the second button.
  if (answer != kZTAlertSecondButtonReturn) return;
  if (ZTVideoTaskManager* manager = dataWrapper_->taskManager()) manager->stopAllTasks();
  displayInferenceStep(0);
}

void MainViewController::clearAllTasks() {
  ZTVideoTaskManager* manager = dataWrapper_->taskManager();
  if (!manager) return;
  // With no waiting and no processing tasks there is no pending work to lose, so the list is
  // cleared without a question.
  if (manager->numberOfUnstartTasks() <= 0 && manager->numberOfProcessingTasks() <= 0) {
    manager->clearAllTasks();
    return;
  }
  const int answer = ZTRunAlertButtons(ZTLocalizedString("Clear All Tasks"),
                                       ZTLocalizedString("There are unfinished tasks in the list. Continue to clear all tasks?"),
                                       {ZTLocalizedString("Cancel"), ZTLocalizedString("Confirm")});
  if (answer != kZTAlertSecondButtonReturn) return;
  // The edit is closed while its task still exists, since finishEdit() writes into that task and
  // then drops the pointer.
  if (currentEditTask_) finishEdit(false);
  // This is the task in the preview, or null, which the release ignores. It is detached before the
  // list is cleared.
  releasePreviewFromTask(rightMenuVideoTask());
  manager->clearAllTasks();
}

void MainViewController::deleteCompletedTasks() {
  // Needs no release of its own, because the removal notice detaches the preview from a task that
  // leaves the list.
  if (ZTVideoTaskManager* manager = dataWrapper_->taskManager()) manager->removeFinishedTasks();
}

// ---- row buttons ----

ZTVideoTaskItemDelegate* MainViewController::taskRowDelegate() const {
  // Gives null if the table has been given a delegate of another type.
  return qobject_cast<ZTVideoTaskItemDelegate*>(taskProcessingTableView->itemDelegate());
}

// Finds the row by the view's task, as the shared view belongs to no fixed row. Without a manager
// or a view the index is -1.
QMenu* MainViewController::menuForTaskCellView(ZTVideoTaskView* row) {
  ZTVideoTaskManager* manager = dataWrapper_->taskManager();
  const qint64 index = manager && row ? manager->taskIndex(row->videoTask()) : -1;
  return tableviewMenuForRow(taskProcessingTableView, static_cast<int>(index));
}

void MainViewController::makeTaskCellViewTaskAsSelected(ZTVideoTaskView* row) {
  if (row) makeTaskAsSelected(row->videoTask());
}

bool MainViewController::anyTaskInEditState() { return playerWrapper_ && playerWrapper_->isAnyTaskInEditStatus(); }

// Despite the name, this is the task in the preview and not the row under the pointer. It is null
// without a player or a current task.
ZTVideoTaskPtr MainViewController::rightMenuVideoTask() const {
  return playerWrapper_ ? playerWrapper_->currentTask() : nullptr;
}

// Keeps the clip in the preview and takes away just its task. It does nothing for a task that is
// not current, so it can be called for any task, and again from the removal notice.
void MainViewController::releasePreviewFromTask(const ZTVideoTaskPtr& task) {
  if (!task || !playerWrapper_ || playerWrapper_->currentTask() != task) return;
  playerWrapper_->setCurrentResource(task->resource(), automaticallyRender(), nullptr, false);
}

void MainViewController::trashTask(ZTVideoTaskView* row) {
  ZTVideoTaskManager* manager = dataWrapper_->taskManager();
  // Read now: the alert below runs the event loop, and the row view serves other rows meanwhile.
  ZTVideoTaskPtr task = row ? row->videoTask() : nullptr;
  if (!manager || !task) return;
  // Ending the edit also clears currentEditTask_, so it does not go on pointing to a task that is
  // about to be removed.
  if (task == currentEditTask_) finishEdit(false);
  // A finished task is removed without a question.
  if (task->status() != kZTTaskFinished) {
    const int answer = ZTRunAlertButtons(ZTLocalizedString("Remove Task"), removeTaskQuestion(task->status()),
                                         {ZTLocalizedString("Cancel"), ZTLocalizedString("Remove")});
    if (answer != kZTAlertSecondButtonReturn) return;
  }
  // Detached before the removal, so the player does not keep a task that is no longer in the list.
  releasePreviewFromTask(task);
  manager->removeTasks({task});
}

QString MainViewController::removeTaskQuestion(qint64 status) {
  // Said of a task at work only: one that waits, was stopped or failed is not running.
  switch (status) {
    case kZTTaskDownloadingModels:
    case kZTTaskLoadingModels:
    case kZTTaskProcessing:
    case kZTTaskCreatingPartial:
    case kZTTaskMovingOutput:
    case kZTTaskStopping:
      return ZTLocalizedString("The current task is running. Are you sure you want to remove this task?");
    default:
      return ZTLocalizedString("This task has not finished. Are you sure you want to remove this task?");
  }
}

// One button whose meaning depends on the status: stop, edit, resume, show the output or apply the
// edit. The panels are refreshed at the end even when there was no task to act on.
void MainViewController::taskOperationButtonAction(ZTVideoTaskView* row) {
  ZTVideoTaskManager* manager = dataWrapper_->taskManager();
  ZTVideoTaskPtr task = row ? row->videoTask() : nullptr;
  if (manager && task) {
    const qint64 status = task->status();
    refreshProgressBarParamsWith(task->resource(), task);
    switch (status) {
      case kZTTaskDownloadingModels:
      case kZTTaskLoadingModels:
      case kZTTaskProcessing:
        cancelExportTask(task);
        break;
      case kZTTaskUnstart:
      case kZTTaskFailed: {
        startEditTask(task);
        // The length field holds the stop time, as in trimRange(). With location 1000 and length
        // 4000 the bar runs from 1000 to 4000. It is set after startEditTask(), so the task's own
        // range is what the edit begins with.
        const ZTTaskTimeRange range = task->timeRange();
        trimProgressBar->setTrimStartTime(static_cast<qint64>(range.location));
        trimProgressBar->setTrimStopTime(static_cast<qint64>(range.length));
        break;
      }
      case kZTTaskQueued:
      case kZTTaskStopped:
        resumeTask(task);
        break;
      case kZTTaskCreatingPartial:
        // No model download is involved at this stage, so the task is skipped directly instead of
        // through cancelExportTask().
        manager->skipTask(task);
        break;
      case kZTTaskFinished:
        ZTRevealInFinder(task->outputPath());
        break;
      case kZTTaskModifying:
        // A second press on a task being edited applies the changes, like the "Apply" button.
        finishEdit(true);
        break;
      default:
        break;
    }
  }
  refreshPropertyInfos();
  layoutRightSidePropertyArea();
}

// Restarts a task. If it had been stopped, the unstarted tasks after it in the list are started
// too, so the queue carries on from there. With A finished, B stopped, C unstarted, D failed and E
// unstarted, resuming B also starts C and E.
void MainViewController::resumeTask(const ZTVideoTaskPtr& task) {
  ZTVideoTaskManager* manager = dataWrapper_->taskManager();
  if (!manager || !task) return;
  // Read before the restart, which may change the status.
  const bool stopped = task->status() == kZTTaskStopped;
  manager->restartTask(task);
  if (!stopped) return;
  // The loop runs over a copy of the list, so its iterators stay valid if starting a task changes
  // the manager's own list.
  const std::vector<ZTVideoTaskPtr> tasks = manager->taskArray();
  auto at = std::find(tasks.begin(), tasks.end(), task);
  if (at == tasks.end()) return;
  for (++at; at != tasks.end(); ++at) {
    if (*at && (*at)->status() == kZTTaskUnstart) manager->startTask(*at);
  }
}

void MainViewController::taskOpenTemporaryFileButtonAction(ZTVideoTaskView* row) {
  ZTVideoTaskPtr task = row ? row->videoTask() : nullptr;
  // The output is shown just when the task reports output files, so a task that has written none
  // ignores the click.
  if (task && task->hasOutputFiles()) ZTRevealInFinder(task->outputPath());
}
