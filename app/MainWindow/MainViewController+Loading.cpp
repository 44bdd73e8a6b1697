// Loading media into the shown folder, the loading sheet, and the start-up offer to bring back
// the previous run's videos or tasks.
#include <QCheckBox>
#include <algorithm>
#include <utility>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSet>
#include <QDir>
#include <QTimer>
#include <QUrl>

#include "Base/CJsonConfigurations.h"
#include "Utilities/ZTFileNames.h"
#include "MainWindow/MainViewController.h"
#include "Utilities/ZTAssets.h"
#include "Utilities/ZTMainQueue.h"
#include "Utilities/ZTQuitState.h"
#include "Utilities/ZTSettings.h"
#include "Utilities/ZTUtilities.h"
#include "WindowControllers/ZTResMediaLoadProgressWC.h"
#include "model_mgr/AIModelManager.h"
#include "model_mgr/AppConfWrapper.h"
#include "model_mgr/CocoaModelKey.h"
#include "custom-ui/MouseOverButton.h"
#include "options/ZTSuperResolutionOpt.h"
#include "others/ZTResourceNode.h"
#include "others/ZTStoreNotices.h"
#include "others/ZTZentiqDataWrapper.h"

namespace {

// Handlers run on the loader thread; each reaches the controller on the main queue, if it lives.
void OnMain(const std::weak_ptr<MainViewController*>& weak, std::function<void(MainViewController*)> job) {
  ZTDispatchMainAsync([weak, job = std::move(job)] {
    auto alive = weak.lock();
    if (alive && *alive) job(*alive);
  });
}

}  // namespace

namespace {

// Qt's dialog takes files only: "Open" on a selected folder walks into it. Here a folder among
// the chosen items is taken as it is (a double click still walks into it). The dialog names a
// file whose name is not UTF-8 with U+FFFD: it is looked up on disk, where Qt cannot see it.
class ZTOpenMediaDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  void accept() override {
    const QStringList shown = selectedFiles();
    const QStringList chosen = ZTPathsOnDisk(shown);
    const bool anyFolder = std::any_of(chosen.begin(), chosen.end(), [](const QString& path) {
      bool isFolder = false;
      return ZTPathExists(path, &isFolder) && isFolder;
    });
    // Qt's own accept would say that a file it named with U+FFFD is not found.
    if (anyFolder || chosen != shown) {
      QDialog::accept();
      return;
    }
    QFileDialog::accept();
  }
};

}  // namespace

QString MainViewController::mediaDialogFolder() const {
  const QString last = ZTSettings().value(QStringLiteral("LastPicturesSelectedFolder")).toString();
  // The first time, the user's home: the working directory is wherever the program was started.
  return last.isEmpty() ? QDir::homePath() : QUrl(last).toLocalFile();
}

void MainViewController::openResourceToDisplay() {
  ZTLogPrint(1, __FILE__, __LINE__, "Open folder to load resources.");
  finishEdit(false);
  // The dialog reads Qt's own settings file as it is made.
  ZTCheckQtSettingsFile();
  ZTOpenMediaDialog dialog(window());
  dialog.setObjectName(QStringLiteral("openResourceDialog"));
  // Qt's own dialog: the same on every desktop, and tests can drive it.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  ZTSettings settings;
  dialog.setDirectory(mediaDialogFolder());
  QStringList patterns;
  for (const QString& extension : dataWrapper_->supportedFileExtensions()) patterns << QStringLiteral("*.") + extension;
  dialog.setNameFilters({ZTLocalizedString("Videos") + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                             QLatin1Char(')'),
                         ZTLocalizedString("All files") + QStringLiteral(" (*)")});
  if (dialog.exec() != QDialog::Accepted) return;
  const QStringList shown = dialog.selectedFiles();
  if (shown.isEmpty()) return;
  // The folder as the dialog names it, where it opens next time.
  const QString folder = QUrl::fromLocalFile(QFileInfo(shown.front()).absolutePath()).toString();
  if (folder.isEmpty()) ZTLogPrint(1, __FILE__, __LINE__, "Folder is empty, please check.");
  settings.setValue(QStringLiteral("LastPicturesSelectedFolder"), folder);
  loadResource(ZTPathsOnDisk(shown));
}

void MainViewController::loadResource(const QStringList& paths) {
  if (paths.isEmpty()) return;
  if (!startupSettled_ || dataWrapper_->isLoadingMedia()) {
    ZTLogPrint(1, __FILE__, __LINE__, "%lld files wait for %s", static_cast<long long>(paths.size()),
               startupSettled_ ? "the running load" : "the start-up offer");
    heldMedias_ += paths;
    return;
  }
  prepareToLoadMedias_ = paths;
  std::weak_ptr<MainViewController*> weak = alive_;
  dataWrapper_->loadMediaFiles(
      paths, currentDisplayFolder_, [weak] { OnMain(weak, [](MainViewController* self) { self->startLoadingMedia(); }); },
      [weak](const QString& file, bool success, const QString& reason, double percent) {
        OnMain(weak, [=](MainViewController* self) { self->displayMediaLoadProgress(percent, file, success, reason); });
      },
      [weak] { OnMain(weak, [](MainViewController* self) { self->loadMediaFinished(); }); });
}

void MainViewController::startLoadingMedia() {
  loadFinished_ = false;
  if (!mediaLoadingController_) {
    mediaLoadingController_ = new ZTResMediaLoadProgressWC(window());
    mediaLoadingController_->holderWindow = window();
    connect(mediaLoadingController_, &QDialog::finished, this, [this](int code) {
      if (code == 0) dataWrapper_->cancelCurrentLoadingProcess();
      if (mediaLoadingController_) mediaLoadingController_->hide();
    });
  }
  mediaLoadingController_->beginSheet();
  mediaLoadingController_->startLoadingResource();
}

void MainViewController::displayMediaLoadProgress(double progress, const QString& file, bool succeed,
                                                  const QString& failedReason) {
  if (!mediaLoadingController_) return;
  mediaLoadingController_->setProgress(progress / 100.0);
  mediaLoadingController_->addResource(file, succeed, failedReason);
}

void MainViewController::loadMediaFinished() {
  loadFinished_ = true;
  if (mediaLoadingController_) mediaLoadingController_->loadResourceFinished();
  resourceModel_->reload();
  // Queued for the end of this one: the selection below is this load's.
  if (!heldMedias_.isEmpty()) QTimer::singleShot(0, this, [this] { loadHeldMedias(); });
  if (!currentDisplayFolder_) return;
  const auto& contents = currentDisplayFolder_->contents();
  // A set: thousands of requested paths against thousands of tiles.
  const QSet<QString> requested(prepareToLoadMedias_.begin(), prepareToLoadMedias_.end());
  int position = -1;
  for (size_t i = 0; i < contents.size() && position < 0; ++i) {
    if (requested.contains(contents[i]->path())) position = static_cast<int>(i);
  }
  if (position < 0) {
    if (contents.empty()) return;
    position = 0;
  }
  resourceManagementCollectionSelectItemAtIndex(position);
  auto resource = resourceManagementCollectionCurrentSelectedResource();
  refreshProgressBarParamsWith(resource, firstTaskOf(resource));
  showResource(resource, false, firstTaskOf(resource));
  setupAddTaskButtonEnabled(resource != nullptr);
  refreshInfosWhenSelectedResourceDidChange();
  auto conf = dataWrapper_->appConfigure();
  CConfigurations* defaults = conf ? conf->Settings() : nullptr;
  if (superResolutionOpt_ && (!defaults || !defaults->GetBool("FirstChangeModelTipDisplayed", false)))
    superResolutionOpt_->displayModelDetails(superResolutionOpt_->paramStyleInfoBtn());
}

bool MainViewController::alertMissingModels() {
  // Interpolation and HDR may well be missing on their own: their panels say so. Without
  // super-resolution the application cannot do its main job, and the user is told at once.
  if (ZTIsModelTypeInstalled(kZTModelTypeSuperResolution)) return false;
  // Models on disk that cannot be used are installed, not missing: the start's notice names them
  // and how to set them up again.
  if (ZTModelTypeProblem(kZTModelTypeSuperResolution) != ZTModelFileProblem::kMissing) {
    ZTLogPrint(2, __FILE__, __LINE__, "Super-resolution models on disk cannot be used");
    return true;
  }
  QStringList missing{ZTModelTypeTitle(kZTModelTypeSuperResolution)};
  for (int64_t type : {kZTModelTypeInterpolation, kZTModelTypeHDR}) {
    if (ZTModelTypeProblem(type) == ZTModelFileProblem::kMissing) missing << ZTModelTypeTitle(type);
  }
  ZTLogPrint(2, __FILE__, __LINE__, "Models not installed: %s", qPrintable(missing.join(QStringLiteral(", "))));
  ZTRunAlertButtons(ZTLocalizedString("Models Not Installed"),
                    ZTLocalizedString("No model is installed for: %1. Quit Zentiq, then run scripts/run: it installs "
                                      "the models that ship with Zentiq and starts Zentiq again.")
                        .arg(missing.join(QStringLiteral(", "))),
                    {ZTLocalizedString("OK")});
  return true;
}

void MainViewController::setupAddTaskButtonEnabled(bool selected) {
  addTaskButton->setEnabled(selected && ZTIsModelTypeInstalled(kZTModelTypeSuperResolution));
}

void MainViewController::loadResourcesAtStartup() {
  holdMediaUntilStartupSettled();
  alertMissingModels();
  auto store = dataWrapper_->configure();
  needDisplayUserResourceLoadAlert_ = store && store->GetBool("ask_load_last_resource", true);
  if (QWidget* top = window()) {
    top->raise();
    top->activateWindow();
  }
  displayLoadLastResourcesTip();
  // Once the question is settled: stores that could not be read are named, now and as found.
  std::weak_ptr<MainViewController*> weak = alive_;
  dataWrapper_->setStoreNoticeHandler([weak](const std::vector<StoreNotice>& notices) {
    if (auto alive = weak.lock(); alive && *alive) ZTShowStoreNotices(notices);
  });
}

void MainViewController::displayLoadLastResourcesTip() {
  if (needDisplayUserResourceLoadAlert_) {
    displayAlertForUserToLoadSavedResources();
    return;
  }
  // Not asked: the answer once given with "Don't show this again"; without one (the offer
  // switched off in the preferences) the last work goes on, as "Yes" would have it. Either way
  // the saved work is settled here, so this run's library and backup never replace it unseen.
  auto store = dataWrapper_->configure();
  const bool yes = !store || !store->HasKey("load_last_resource_option") || store->GetBool("load_last_resource_option", true);
  continueLastWork(dataWrapper_->doesAnyLocalTaskSaved(), yes);
}

void MainViewController::continueLastWork(bool tasks, bool yes) {
  // The two reloads settle the offer once they have ended; everything else settles it now.
  if (tasks) {
    if (yes) {
      loadBackupedExpotVideoTasksDirectly();
      return;
    }
    dataWrapper_->removeLocalTaskSavedBackupFile();
  } else if (yes && dataWrapper_->doesAnyLocalResourcesSaved()) {
    loadLastResourceDirectly();
    return;
  }
  // Where nothing above read the saved list of videos, a list that cannot be read is named now,
  // not by the first save (which may come only at quit, with no window to tell).
  dataWrapper_->checkSavedLibrary();
  settleStartup();
}

void MainViewController::settleStartup() {
  if (startupSettled_) return;
  startupSettled_ = true;
  dataWrapper_->setKeepsLibrary(true);
  loadHeldMedias();
}

void MainViewController::loadHeldMedias() {
  if (heldMedias_.isEmpty() || !startupSettled_ || dataWrapper_->isLoadingMedia()) return;
  ZTLogPrint(1, __FILE__, __LINE__, "Loading the %lld files that waited", static_cast<long long>(heldMedias_.size()));
  loadResource(std::exchange(heldMedias_, {}));
}

void MainViewController::displayAlertForUserToLoadSavedResources() {
  const bool tasks = dataWrapper_->doesAnyLocalTaskSaved();
  if (!tasks && !dataWrapper_->doesAnyLocalResourcesSaved()) {
    needDisplayUserResourceLoadAlert_ = false;
    settleStartup();
    return;
  }
  const QString message =
      ZTLocalizedString(tasks ? "Continue with your last work?" : "Continue with your last videos?");
  const QString informative =
      tasks ? ZTLocalizedString("Click 'Yes' to load your previous work.") + QLatin1Char('\n') +
                  ZTLocalizedString("Press 'No' and the backup files will be deleted!")
            : ZTLocalizedString("Click 'Yes' to load your previous videos.");
  bool suppress = false;
  // "No" deletes the saved tasks: an Escape or a closed window must not answer it.
  const int answer = ZTRunAlertButtons(message, informative,
                                       {ZTLocalizedString("Yes"), ZTLocalizedString("No")},
                                       ZTLocalizedString("Don't show this again"), &suppress, tasks ? 1 : -1);
  // Quitting by a signal ends the question unanswered: the saved work stays for the next start.
  if (ZTQuitRequested()) return;
  needSaveLastTipOption_ = suppress;
  const bool yes = answer == kZTAlertFirstButtonReturn;
  if (auto store = dataWrapper_->configure()) {
    store->SetBool("ask_load_last_resource", !suppress);
    if (suppress) store->SetBool("load_last_resource_option", yes);
  }
  continueLastWork(tasks, yes);
  needDisplayUserResourceLoadAlert_ = false;
}

void MainViewController::loadLastResourceDirectly() {
  std::weak_ptr<MainViewController*> weak = alive_;
  const bool started = dataWrapper_->loadCurrentUserAddedResources(
      [weak] { OnMain(weak, [](MainViewController* self) { self->startLoadingMedia(); }); },
      [weak](const QString& file, bool success, const QString& reason, double percent) {
        OnMain(weak, [=](MainViewController* self) { self->displayMediaLoadProgress(percent, file, success, reason); });
      },
      [weak] {
        OnMain(weak, [](MainViewController* self) {
          self->loadMediaFinished();
          self->settleStartup();
        });
      });
  if (!started) settleStartup();
}

void MainViewController::loadBackupedExpotVideoTasksDirectly() {
  std::weak_ptr<MainViewController*> weak = alive_;
  // The media's end comes before the tasks are back; the offer settles after both, also when
  // the restore failed part-way (the files that waited are still added).
  const bool started = dataWrapper_->loadBackupVideoExportTasks(
      [weak] { OnMain(weak, [](MainViewController* self) { self->startLoadingMedia(); }); },
      [weak](const QString& file, bool success, const QString& reason, double percent) {
        OnMain(weak, [=](MainViewController* self) { self->displayMediaLoadProgress(percent, file, success, reason); });
      },
      [weak] { OnMain(weak, [](MainViewController* self) { self->loadMediaFinished(); }); },
      [weak] { OnMain(weak, [](MainViewController* self) { self->settleStartup(); }); });
  if (!started) settleStartup();
}
