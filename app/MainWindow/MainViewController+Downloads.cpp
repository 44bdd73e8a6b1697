// Model downloads for the preview and for tasks, through the network manager's queue.
#include <QThread>

#include "MainWindow/MainViewController.h"
#include "Utilities/ZTMainQueue.h"
#include "Utilities/ZTUtilities.h"
#include "model_mgr/AIModelManager.h"
#include "model_mgr/ZTModelHelper.h"
#include "others/ZTVideoTask.h"
#include "others/ZTZentiqDataWrapper.h"

// Made on first use when nothing has set networkManager_ yet. ownNetworkManager_ holds the
// ownership and networkManager_ is just the pointer in use, so a manager set from elsewhere is
// used without being owned. The delegate is set on each call, so callbacks come here whichever
// manager it is.
ZTNetworkMgr* MainViewController::networkManager() {
  if (!networkManager_) {
    ownNetworkManager_ = std::make_unique<ZTNetworkMgr>(ZTMainQueue(),
                                                        [] { return ZTModelHelper::defaultHelper().GetProxyValue(); });
    networkManager_ = ownNetworkManager_.get();
  }
  networkManager_->setDelegate(this);
  return networkManager_;
}

void MainViewController::notifyDownloadModel(const CocoaModelKey& key) {
  const auto downloader = AIModelManager::ins().modelDownloaderURL(key, nullptr);
  // alive_ shares a pointer to this controller. The posted call may run after the controller is
  // gone, and an expired or nulled pointer then ends it before any member is touched.
  std::weak_ptr<MainViewController*> weak = alive_;
  // Posted, never waited for: a worker the main thread waits on must not wait for it in turn.
  auto start = [weak, key, downloader] {
    auto alive = weak.lock();
    if (!alive || !*alive) return;
    MainViewController* self = *alive;
    self->previewDownloadingModel_ = std::make_shared<CocoaModelKey>(key);
    self->currentDownloadingModel_ = self->previewDownloadingModel_;
    self->playerInferenceStatus(1, QString());
    // Null user data marks a preview download. The callbacks below branch on it: null goes to the
    // preview's inference display, anything else is cast to ZTVideoTask.
    if (downloader) self->networkManager()->addDownloadHighestPriority(*downloader, nullptr);
  };
  if (QThread::currentThread() == thread()) start();
  else ZTDispatchMainAsync(start);
}

void MainViewController::notifyCancelCurretnDownload() {
  if (!previewDownloadingModel_) return;
  // The first server URL identifies the queued download. The key is dropped even when no URL is
  // found, so a second cancel returns at once.
  if (const auto downloader = AIModelManager::ins().modelDownloaderURL(*previewDownloadingModel_, nullptr);
      downloader && !downloader->servURLs.empty())
    networkManager()->cancelDownloadURL(downloader->servURLs.front());
  previewDownloadingModel_.reset();
}

void MainViewController::notifyVideoTaskDownloadModel(const ZTVideoTaskPtr& task,
                                                     const std::shared_ptr<CocoaModelKey>& key) {
  if (!task || !key) return;
  currentDownloadingModel_ = key;
  const auto downloader = AIModelManager::ins().modelDownloaderURL(*key, nullptr);
  // With nothing to download, the task hears of the failure here, through the same call
  // downloadFailed makes, as no callback will follow.
  if (!downloader) {
    task->setModelDownloadFinished(false);
    return;
  }
  networkManager()->addDownload(*downloader, task);
}

void MainViewController::downloadStart(ZTNetworkMgr*, const std::shared_ptr<void>& ud) {
  if (!ud) displayInferenceStep(1);
}

void MainViewController::downloadUpdate(ZTNetworkMgr*, const std::shared_ptr<void>& ud, double progress) {
  if (ud) {
    // The cast is unchecked, so user data given to addDownload must be a ZTVideoTask or null.
    auto task = std::static_pointer_cast<ZTVideoTask>(ud);
    task->setStatus(kZTTaskDownloadingModels);
    task->setModelDownloadProgress(progress);
    if (taskListModel_) taskListModel_->taskChanged(task);
  } else if (inferenceTipVC_ && inferenceTipVC_->isVisible()) {
    inferenceTipVC_->updateLoadingModelProgress(progress, 1, 1);
  }
}

void MainViewController::downloadFailed(ZTNetworkMgr*, const std::shared_ptr<void>& ud, const ZTNetworkError& error) {
  ZTLogPrint(2, __FILE__, __LINE__, "Download model for Task(%p) failed %s", ud.get(), error.text.c_str());
  if (ud) std::static_pointer_cast<ZTVideoTask>(ud)->setModelDownloadFinished(false);
  else displayInferenceStep(2);
}

void MainViewController::downloadFinished(ZTNetworkMgr*, const std::shared_ptr<void>& ud, const std::string& file) {
  ZTLogPrint(1, __FILE__, __LINE__, "Download model for Task(%p) finished at %s.", ud.get(), file.c_str());
  if (ud) {
    auto task = std::static_pointer_cast<ZTVideoTask>(ud);
    ZTVideoTaskManager* manager = dataWrapper_->taskManager();
    if (!manager) return;
    const auto& tasks = manager->taskArray();
    // A task taken off the list while its model was loading is left alone: it is neither marked
    // finished nor redrawn.
    if (std::find(tasks.begin(), tasks.end(), task) == tasks.end()) return;
    task->setModelDownloadProgress(100.0);
    task->setModelDownloadFinished(true);
    if (taskListModel_) taskListModel_->taskChanged(task);
  } else {
    // Cleared before the player is told, so a cancel made from there finds no download to stop.
    previewDownloadingModel_.reset();
    if (playerWrapper_) playerWrapper_->downloadModelFinished();
  }
}
