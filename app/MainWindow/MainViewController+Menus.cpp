// Title-bar buttons, the update check, menu validation and the task menu.
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QUrl>
#include <QWidgetAction>

#include "MainWindow/MainViewController.h"
#include "Utilities/ZTAssets.h"
#include "Utilities/ZTRevealInFinder.h"
#include "Utilities/ZTSettings.h"
#include "Utilities/ZTUtilities.h"
#include "others/ZTResourceNode.h"
#include "others/ZTVideoTask.h"
#include "others/ZTZentiqDataWrapper.h"

void MainViewController::buildTitleBarButtons(QWidget* titleBar) {
  auto* layout = qobject_cast<QHBoxLayout*>(titleBar->layout());
  titlebarUpgradeBtn = new QPushButton(ZTLocalizedString("Update available"), titleBar);
  titlebarHomeBtn = new QPushButton(ZTLocalizedString("Home"), titleBar);
  titlebarHomeBtn->setFlat(true);
  if (layout) {
    layout->addStretch(1);
    layout->addWidget(titlebarUpgradeBtn);
    layout->addSpacing(16);
    layout->addWidget(titlebarHomeBtn);
  }
  connect(titlebarUpgradeBtn, &QPushButton::clicked, this, [this] { onCheckUpdateAction(); });
  setupTitleBarButtonsState(false, false);
}

void MainViewController::setupTitleBarButtonsState(bool update, bool home) {
  if (titlebarUpgradeBtn) titlebarUpgradeBtn->setVisible(update);
  if (titlebarHomeBtn) titlebarHomeBtn->setVisible(home);
}

void MainViewController::onCheckUpdateAction() {
  ZTSettings().setValue(QStringLiteral("UpdateDateAuto"), QDateTime::currentDateTime());
  // There is no update server: the check never gets an answer and ends here.
}

bool MainViewController::validateMenuItem(int tag, const ZTVideoTaskPtr& task) {
  ZTVideoTaskManager* manager = dataWrapper_->taskManager();
  const qint64 selected = resourceManagementCollectionView->selectionModel()->selectedIndexes().size();
  const qint64 shown = currentDisplayFolder_ ? static_cast<qint64>(currentDisplayFolder_->contents().size()) : 0;
  const qint64 status = task ? task->status() : -1;
  switch (tag) {
    case 200:
      return selected != shown;
    case 201:
    case 202:
    case 210:
      return selected == 1;
    case 104:
      return !task || status == kZTTaskUnstart || status == kZTTaskQueued || status == kZTTaskStopped ||
             status == kZTTaskFailed;
    case 100:
      return !task || status == kZTTaskUnstart;
    case 102:
      return !task || status == kZTTaskProcessing;
    case 110:
      return !task || task->hasOutputFiles();
    case 101:
      return !task || !manager || manager->taskIndex(task) != 0;
    case 103:
      return !task || status == kZTTaskStopped || status == kZTTaskFailed;
    case 121:
      return manager && manager->numberOfFinishedTasks() > 0;
    case 120:
      return manager && manager->numberOfUnstartTasks() > 0;
    default:
      return true;
  }
}

QMenu* MainViewController::tableviewMenuForRow(LTableView*, int row) {
  // No row menu while a task is being modified.
  if (row >= 0 && anyTaskInEditState()) return nullptr;
  ZTVideoTaskPtr task = taskListModel_ ? taskListModel_->taskAt(row) : nullptr;
  auto* menu = new QMenu(QStringLiteral("RightMenu"), this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  auto add = [&](const char* title, int tag) {
    const char* icon = tag == 100   ? "ZERightMenuItemExportTask"
                       : tag == 111 ? "ZERightMenuItemDelete"
                       : tag == 120 ? "ZERightMenuItemExportAllTask"
                       : tag == 110 ? "ZERightMenuItemShowInFinder"
                                    : nullptr;
    QAction* action = menuItemViewWithFrame(menu, ZTLocalizedString(title), icon, validateMenuItem(tag, task));
    action->setData(tag);
    connect(action, &QAction::triggered, this, [this, tag, weak = std::weak_ptr<ZTVideoTask>(task)] {
      taskMenuAction(tag, weak.lock());
    });
  };
  if (task && task->status() == kZTTaskFailed && !task->errorInfo().isEmpty()) {
    // The row's line has room for the start of the reason only: here it is whole, wrapped.
    auto* reason = new QLabel(task->errorInfo());
    reason->setObjectName(QStringLiteral("taskErrorReason"));
    reason->setWordWrap(true);
    reason->setTextFormat(Qt::PlainText);
    reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    reason->setContentsMargins(12, 6, 12, 6);
    reason->setFixedWidth(380);
    reason->setMinimumHeight(reason->heightForWidth(380));
    auto* item = new QWidgetAction(menu);
    item->setText(task->errorInfo());
    item->setDefaultWidget(reason);
    menu->addAction(item);
    menu->addSeparator();
  }
  if (task) {
    add("Start task", 100);
    add("Stop", 102);
    add("Resume task", 103);
    add("Move to top", 101);
    menu->addSeparator();
    add("Modify task", 104);
    add("Remove", 111);
    menu->addSeparator();
  }
  add("Start all tasks", 120);
  add("Clear completed tasks", 121);
  add("Clear All Tasks", 122);
  if (task) {
    menu->addSeparator();
    add("Show in File Manager", 110);
  }
  return menu;
}

void MainViewController::taskMenuAction(int tag, const ZTVideoTaskPtr& task) {
  ZTVideoTaskManager* manager = dataWrapper_->taskManager();
  if (!manager) return;
  switch (tag) {
    case 100:
      if (task) singleExportButtonAction();
      break;
    case 101:
      if (task) {
        const qint64 index = manager->taskIndex(task);
        if (index > 0) manager->moveTaskAt(index, 0);
        layoutRightSidePropertyArea();
      }
      break;
    case 102:
      if (task) manager->skipTask(task);
      break;
    case 103:
      if (task) resumeTask(task);
      break;
    case 104:
      if (task) {
        startEditTask(task);
        refreshPreviewViewPortInfo();
      }
      break;
    case 110:
      if (task) ZTRevealInFinder(task->outputPath());
      break;
    case 111:
      if (task) {
        const qint64 status = task->status();
        if (status == kZTTaskDownloadingModels || status == kZTTaskLoadingModels || status == kZTTaskProcessing ||
            status == kZTTaskStopped) {
          const int answer = ZTRunAlertButtons(ZTLocalizedString("Remove Task"), removeTaskQuestion(status),
                                               {ZTLocalizedString("Cancel"), ZTLocalizedString("Remove")});
          if (answer != kZTAlertSecondButtonReturn) break;
        }
        if (task == currentEditTask_) finishEdit(false);
        releasePreviewFromTask(task);
        manager->removeTasks({task});
      }
      break;
    case 120:
      if (currentDisplayFolder_ && !currentDisplayFolder_->contents().empty()) manager->startAllTask();
      break;
    case 121:
      if (ZTVideoTaskPtr current = rightMenuVideoTask(); current && current->status() == kZTTaskFinished)
        releasePreviewFromTask(current);
      manager->removeFinishedTasks();
      break;
    case 122:
      releasePreviewFromTask(rightMenuVideoTask());
      clearAllTasks();
      break;
    default:
      break;
  }
}
