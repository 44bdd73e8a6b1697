// Title-bar buttons, the update check, the home page, menu validation and the task menu.
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QUrl>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

#include "MainWindow/MainViewController.h"
#include "Utilities/ZTAssets.h"
#include "Utilities/ZTOpenLink.h"
#include "Utilities/ZTMainQueue.h"
#include "Utilities/ZTRoundedRectImage.h"
#include "Utilities/ZTRevealInFinder.h"
#include "Utilities/ZTSettings.h"
#include "Utilities/ZTUtilities.h"
#include "WindowControllers/UpgradeWindowController.h"
#include "fs/FileSystem.h"
#include "model_mgr/ZTUpdateInformation.h"
#include "others/UPParser.h"
#include "others/ZTResourceNode.h"
#include "others/ZTVideoTask.h"
#include "others/ZTZentiqDataWrapper.h"

namespace {

// The buttons keep to the right edge as the strip's width changes (a flexible left margin).
class TitleBarResizeWatcher : public QObject {
 public:
  // Parented to the title bar, so it is deleted together with it and no one has to keep a pointer
  // to it.
  TitleBarResizeWatcher(QWidget* titleBar, std::function<void()> relayout)
      : QObject(titleBar), relayout_(std::move(relayout)) {
    titleBar->installEventFilter(this);
  }
  // Qt sends Resize after the new geometry is set, so relayout_ already reads the new width.
  // Returning false lets the title bar handle the event as well.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) relayout_();
    return false;
  }

 private:
  std::function<void()> relayout_;
};

QFont SmallSystemFont(const QWidget* widget) {
  QFont font = widget->font();
  font.setPointSizeF(11);
  return font;
}

}  // namespace

// Both buttons start hidden and without a position; setupTitleBarButtonsState places and shows
// them. Their widths are settled here, because the layout later sets position and height but keeps
// each button's width.
void MainViewController::buildTitleBarButtons(QWidget* titleBar) {
  titleBarView = titleBar;
  const int h = static_cast<int>(TitleBarButtonHeight(kTitleBarHeight));

  titlebarUpgradeBtn = new ZTUpdateButton(ZTLocalizedString("Update available"), titleBar);
  titlebarUpgradeBtn->setObjectName(QStringLiteral("titlebarUpgradeBtn"));
  titlebarUpgradeBtn->setFont(SmallSystemFont(titleBar));
  titlebarUpgradeBtn->resize(titlebarUpgradeBtn->sizeHint() + QSize(6, 0));
  connect(titlebarUpgradeBtn, &QPushButton::clicked, this, [this] { onCheckUpdateAction(true); });

  titlebarHomeBtn = new ZTOverlapImageButton(ZTLocalizedString("Home"), titleBar);
  titlebarHomeBtn->setObjectName(QStringLiteral("titlebarHomeBtn"));
  titlebarHomeBtn->setFont(SmallSystemFont(titleBar));
  titlebarHomeBtn->setFlat(true);
  // At least 45 wide, so a short translation still gives a usable button: a hint of 30 gives 45, a
  // hint of 50 gives 56. The background image below is drawn for exactly this size, so the width
  // has to be known first.
  const int w = std::max(45, titlebarHomeBtn->sizeHint().width() + 6);
  titlebarHomeBtn->resize(w, h);
  titlebarHomeBtn->setImage(ZTRoundedRectImage(ZTNamedColor(QStringLiteral("ApplicationThemeColorBlue")), w, h, 2,
                                               titleBar->devicePixelRatioF()));
  titlebarHomeBtn->setTitleColor(Qt::white);
  connect(titlebarHomeBtn, &QPushButton::clicked, this, [this] { onHomeButtonAction(); });

  titlebarUpgradeBtn->hide();
  titlebarHomeBtn->hide();
  // Repeats the last layout with the remembered flags, without animation, so the buttons stay with
  // the edge while the window is dragged.
  new TitleBarResizeWatcher(titleBar, [this] {
    setupTitleBarButtonsState(titleBarUpdateShown_, titleBarHomeShown_, false);
  });
}

// Lays the shown buttons out from the right edge leftwards, "Update" first, with 16 to the right
// of each. In a bar 800 wide with buttons of 120 and 56, "Update" lands at 800 - 136 = 664 and
// "Home" at 664 - 72 = 592. With "Update" hidden, "Home" moves up to 728.
void MainViewController::setupTitleBarButtonsState(bool update, bool home, bool animate) {
  if (!titleBarView || !titlebarUpgradeBtn || !titlebarHomeBtn) return;
  titleBarUpdateShown_ = update;
  titleBarHomeShown_ = home;
  // A slide still running would go on writing its old geometry over the frames worked out below.
  if (titleBarAnimation_) titleBarAnimation_->stop();
  const QRect bar = titleBarView->rect();
  const int h = static_cast<int>(TitleBarButtonHeight(kTitleBarHeight));
  const int y = static_cast<int>(std::floor((bar.height() - h) / 2.0));
  int x = bar.width();
  titlebarUpgradeBtn->setHidden(!update);
  titlebarHomeBtn->setHidden(!home);
  std::vector<std::pair<QWidget*, QRect>> frames;
  for (auto [button, shown] : {std::pair<QWidget*, bool>{titlebarUpgradeBtn, update}, {titlebarHomeBtn, home}}) {
    if (shown) {
      x -= button->width() + 16;
      frames.emplace_back(button, QRect(x, y, button->width(), h));
    } else {
      // A hidden button is parked 8 beyond the right edge at its present size, so that its next
      // animated appearance slides in from there.
      frames.emplace_back(button, QRect(QPoint(bar.x() + bar.width() + 8, y), button->geometry().size()));
    }
  }
  if (!animate) {
    for (const auto& [button, frame] : frames) button->setGeometry(frame);
    return;
  }
  if (!titleBarAnimation_) titleBarAnimation_ = new QParallelAnimationGroup(this);
  // The group is reused between calls; clear() deletes the slides of the previous run, which would
  // otherwise play again beside the new ones.
  titleBarAnimation_->clear();
  for (const auto& [button, frame] : frames) {
    // No start value is set, so the slide begins at the button's geometry when the group starts,
    // also when an earlier slide was stopped half-way. A button being hidden has already
    // disappeared by then; its move just parks it.
    auto* slide = new QPropertyAnimation(button, "geometry", titleBarAnimation_);
    slide->setDuration(250);
    slide->setEndValue(frame);
    titleBarAnimation_->addAnimation(slide);
  }
  titleBarAnimation_->start();
}

// Null is accepted and counts as no update. The two buttons exclude each other here: a found
// version shows "Update" and hides "Home".
void MainViewController::setNewUpdateInfo(std::shared_ptr<UPParser> info) {
  updateInfo_ = std::move(info);
  const bool found = updateInfo_ && updateInfo_->foundNewVerion();
  // "Home" only where there is something to open: never a dead button.
  setupTitleBarButtonsState(found, !found && (!homePage_.isEmpty() || !InstallationReadme().isEmpty()), true);
}

// The first candidate that is a regular file wins. The canonical path resolves the ".." and any
// symbolic links; an empty result tells the callers that there is nothing to open.
QString MainViewController::InstallationReadme() {
  const QDir resources(QString::fromStdString(BundlePath()));
  for (const QString& candidate : {resources.filePath(QStringLiteral("README.md")),
                                   resources.filePath(QStringLiteral("../README.md"))}) {
    const QFileInfo file(candidate);
    if (file.isFile()) return file.canonicalFilePath();
  }
  return QString();
}

void MainViewController::onHomeButtonAction() {
  if (!homePage_.isEmpty()) {
    ZTOpenTrackedLinkClick(homePage_, QStringLiteral("mainui"));
  } else if (const QString readme = InstallationReadme(); !readme.isEmpty()) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(readme));
  }
  ZTLogPrint(1, __FILE__, __LINE__, "Open application homepage on main window.");
}

// With an update already known, a press of the button shows it at once without fetching. Otherwise
// a thread fetches the log and FinishUpdateCheck carries on from a queued call. The time is stored
// first, so both ways count as a check.
void MainViewController::onCheckUpdateAction(bool fromButton) {
  ZTSettings().setValue(QStringLiteral("UpdateDateAuto"), QDateTime::currentDateTime());
  if (fromButton && updateInfo_) {
    UpgradeWindowController window(this);
    window.showUpgradeWindowNoProgress(updateInfo_);
    ZTLogPrint(1, __FILE__, __LINE__, "Check application update on main window.");
    return;
  }
  // A check under way answers this request too.
  if (checkingUpdate_) return;
  checkingUpdate_ = true;
  // The previous thread may have finished but is still joinable, and assigning to a joinable
  // std::thread terminates the program. The wait is short: checkingUpdate_ was cleared by the call
  // that thread queued as its last step.
  if (updateCheck_.joinable()) updateCheck_.join();
  // Shared by the controller, the thread and the queued call, so the flag stays valid for
  // whichever of them ends last.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  updateCheckCancel_ = cancel;
  // Read here: the settings and the language belong to the main thread.
  updateCheck_ = std::thread([this, cancel, addresses = ZTUpdateInfoAddresses(),
                              language = ZTCurrentLanguageCode().toStdString(), limit = updateCheckTimeLimit_] {
    // Without addresses nothing is fetched, but the empty result is still queued, because
    // FinishUpdateCheck has to clear checkingUpdate_.
    std::optional<ZTUpgradeLogEntry> entry =
        addresses.empty() ? std::nullopt : ZTFetchUpgradeLog(addresses, language, ZTFetchLimits::Within(limit, cancel.get()));
    ZTInvokeQueued(this, [this, cancel, entry] {
      // Tested when the queued call runs, not when it is posted: a result already waiting when
      // StopUpdateChecks sets the flag is dropped.
      if (!cancel->load()) FinishUpdateCheck(entry);
    });
  });
}

void MainViewController::FinishUpdateCheck(const std::optional<ZTUpgradeLogEntry>& entry) {
  // Cleared before the early return, or one failed fetch would block all later checks.
  checkingUpdate_ = false;
  if (!entry) return;
  if (!entry->homePage.empty()) setHomePage(QString::fromStdString(entry->homePage));
  // The window is a child of this controller and may be destroyed while it is being shown. The
  // QPointer then turns null, and the function returns without touching the window or its own
  // members.
  QPointer<UpgradeWindowController> window = new UpgradeWindowController(this);
  window->setUpgradeInfoURLs(entry->addresses);
  window->showUpgradeWindow();
  if (!window) return;
  // Taken before the window is deleted. If it is not null, the next press of the button shows it
  // without another fetch.
  updateInfo_ = window->upgradeInfo();
  delete window;
  ZTLogPrint(1, __FILE__, __LINE__, "Check application update on main window.");
}

// The thread stays joinable after its work is done, until StopUpdateChecks joins it, so further
// calls before that return here and their callback is not run.
void MainViewController::checkUpdateInBackground(AfterUpdateCheck then) {
  if (backgroundCheck_.joinable()) return;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  backgroundCheckCancel_ = cancel;
  backgroundCheck_ = std::thread([this, cancel, then = std::move(then), addresses = ZTUpdateInfoAddresses(),
                                  language = ZTCurrentLanguageCode().toStdString(),
                                  running = QCoreApplication::applicationVersion().toStdString()] {
    ZTUpdateCheckResult result =
        ZTCheckForUpdate(addresses, language, running, ZTFetchLimits::Within(kBackgroundUpdateCheckTime, cancel.get()));
    if (result.homePage || result.info) {
      ZTInvokeQueued(this, [this, cancel, result] {
        if (cancel->load()) return;
        // The home page goes first: setNewUpdateInfo reads homePage_ to decide whether "Home" is
        // shown.
        if (result.homePage && !result.homePage->empty()) setHomePage(QString::fromStdString(*result.homePage));
        if (result.info) setNewUpdateInfo(result.info);
      });
    }
    // Runs on the background thread, possibly before the queued call above, and also after a
    // cancel. It gets an empty version when there is no update. The flag pointer is valid for the
    // duration of the call; a long callback should watch it, since StopUpdateChecks waits for this
    // thread.
    if (then) then(result.info ? result.info->version : std::string(), cancel.get());
  });
}

// Both flags are set before either join, so the two threads wind down at the same time. Both
// capture this controller, so they must have ended before it is destroyed.
void MainViewController::StopUpdateChecks() {
  for (const auto& cancel : {updateCheckCancel_, backgroundCheckCancel_})
    if (cancel) cancel->store(true);
  if (updateCheck_.joinable()) updateCheck_.join();
  if (backgroundCheck_.joinable()) backgroundCheck_.join();
}

bool MainViewController::validateMenuItem(int tag, const ZTVideoTaskPtr& task) {
  ZTVideoTaskManager* manager = dataWrapper_->taskManager();
  const qint64 selected = resourceManagementCollectionView->selectionModel()->selectedIndexes().size();
  const qint64 shown = currentDisplayFolder_ ? static_cast<qint64>(currentDisplayFolder_->contents().size()) : 0;
  // -1 stands for no task. The row commands below test for a missing task first and count as
  // enabled then.
  const qint64 status = task ? task->status() : -1;
  switch (tag) {
    case 200:
      // Off once everything shown is selected, and also for an empty folder, where 0 equals 0.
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
      // Index 0 is already the top of the list, so there is nowhere to move.
      return !task || !manager || manager->taskIndex(task) != 0;
    case 103:
      return !task || status == kZTTaskStopped || status == kZTTaskFailed;
    case 121:
      return manager && manager->numberOfFinishedTasks() > 0;
    case 120:
      return manager && manager->numberOfUnstartTasks() > 0;
    default:
      // Tags without a rule, such as 111 and 122 from the row menu, stay enabled.
      return true;
  }
}

QMenu* MainViewController::tableviewMenuForRow(LTableView*, int row) {
  // No row menu while a task is being modified.
  if (row >= 0 && anyTaskInEditState()) return nullptr;
  ZTVideoTaskPtr task = taskListModel_ ? taskListModel_->taskAt(row) : nullptr;
  auto* menu = new QMenu(QStringLiteral("RightMenu"), this);
  // The menu deletes itself when closed, along with its actions, so the caller must not delete it
  // or keep the pointer.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  auto add = [&](const char* title, int tag) {
    const char* icon = tag == 100   ? "ZERightMenuItemExportTask"
                       : tag == 111 ? "ZERightMenuItemDelete"
                       : tag == 120 ? "ZERightMenuItemExportAllTask"
                       : tag == 110 ? "ZERightMenuItemShowInFinder"
                                    : nullptr;
    QAction* action = menuItemViewWithFrame(menu, ZTLocalizedString(title), icon, validateMenuItem(tag, task));
    action->setData(tag);
    // Held weakly, so an open menu does not keep a removed task alive. taskMenuAction then gets
    // null and skips the row commands, while those for the whole list still work.
    connect(action, &QAction::triggered, this, [this, tag, weak = std::weak_ptr<ZTVideoTask>(task)] {
      taskMenuAction(tag, weak.lock());
    });
  };
  if (task && task->status() == kZTTaskFailed && !task->errorInfo().isEmpty()) {
    // The row's line has room for the start of the reason only: here it is whole, wrapped.
    auto* reason = new QLabel(task->errorInfo());
    reason->setObjectName(QStringLiteral("taskErrorReason"));
    reason->setWordWrap(true);
    // Error text may contain characters that look like markup; plain text shows them as they are.
    reason->setTextFormat(Qt::PlainText);
    reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    reason->setContentsMargins(12, 6, 12, 6);
    reason->setFixedWidth(380);
    // A wrapped label's height depends on its width, so it is worked out for the same 380 to keep
    // long reasons from being cut off.
    reason->setMinimumHeight(reason->heightForWidth(380));
    auto* item = new QWidgetAction(menu);
    item->setText(task->errorInfo());
    // The action takes ownership of the label, and the menu owns the action, so both go with the
    // menu.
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

// The menu was validated when it was built and things may have changed since, so the task and
// several conditions are checked again here.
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
        // These states ask first; others, such as queued or failed, are removed without a
        // question.
        if (status == kZTTaskDownloadingModels || status == kZTTaskLoadingModels || status == kZTTaskProcessing ||
            status == kZTTaskStopped) {
          const int answer = ZTRunAlertButtons(ZTLocalizedString("Remove Task"), removeTaskQuestion(status),
                                               {ZTLocalizedString("Cancel"), ZTLocalizedString("Remove")});
          // "Remove" is the second button; any other answer leaves the task alone.
          if (answer != kZTAlertSecondButtonReturn) break;
        }
        // The edit and the preview let go of the task before the manager removes it, so neither is
        // left working on a removed task.
        if (task == currentEditTask_) finishEdit(false);
        releasePreviewFromTask(task);
        manager->removeTasks({task});
      }
      break;
    case 120:
      if (currentDisplayFolder_ && !currentDisplayFolder_->contents().empty()) manager->startAllTask();
      break;
    case 121:
      // Just finished tasks are removed here, so a preview showing a task in another state is
      // kept.
      if (ZTVideoTaskPtr current = rightMenuVideoTask(); current && current->status() == kZTTaskFinished)
        releasePreviewFromTask(current);
      manager->removeFinishedTasks();
      break;
    case 122:
      // Every task goes, so the preview is released whatever the task's status.
      releasePreviewFromTask(rightMenuVideoTask());
      clearAllTasks();
      break;
    default:
      break;
  }
}
