#include "others/ZTZentiqDataWrapper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QVariant>

#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>

#include "Base/BVException.h"
#include "Base/CJsonConfigurations.h"
#include "Base/EventManager.h"
#include "Base/StoreNotice.h"
#include "Decoder/Resource.h"
#include "EnhanceTask/CZentiqData.h"
#include "EnhanceTask/DecoderManager.h"
#include "ResourceTree/Cell.h"
#include "ResourceTree/LoadingResourceProgress.h"
#include "ResourceTree/LocalResourceFolder.h"
#include "ResourceTree/LocalResourceManager.h"
#include "ResourceTree/PackResource.h"
#include "ResourceTree/ProjectResource.h"
#include "Utilities/ZTAssets.h"
#include "Utilities/ZTFileNames.h"
#include "Utilities/ZTMainQueue.h"
#include "Utilities/ZTSettings.h"
#include "Utilities/ZTTextFormats.h"
#include "Utilities/ZTUserDefaults.h"
#include "Utilities/ZTUtilities.h"
#include "fs/ApplicationFolders.h"
#include "fs/FileSystem.h"
#include "model_mgr/AppConfWrapper.h"
#include "others/ZTHostImageDecoders.h"
#include "others/ZTLogFile.h"
#include "others/ZTResourceNode.h"
#include "others/ZTVideoTaskManager.h"

namespace {

constexpr const char* kLoadMediaResource = "LoadMediaResource";

std::vector<std::shared_ptr<Cell>> CellsOf(const std::vector<std::shared_ptr<ZTResourceNode>>& nodes) {
  std::vector<std::shared_ptr<Cell>> cells;
  cells.reserve(nodes.size());
  for (const auto& node : nodes) cells.push_back(node ? node->c_cell() : nullptr);
  return cells;
}

std::shared_ptr<LocalResourceFolder> LibraryFolderOf(const std::shared_ptr<ZTResourceNode>& node) {
  return node ? std::dynamic_pointer_cast<LocalResourceFolder>(node->c_cell()) : nullptr;
}

}  // namespace

ZTZentiqDataWrapper::ZTZentiqDataWrapper(ZTZentiqAppDataLoadDelgate* delegate)
    : delegate_(delegate), alive_(std::make_shared<ZTZentiqDataWrapper*>(this)) {}

ZTZentiqDataWrapper::~ZTZentiqDataWrapper() {
  Release();
  // The log stays open through Release, for the last lines of the shutdown; kept open past the
  // wrapper it would take the lines of a later one to a folder that may be gone.
  if (openedLogFile_) ZTCloseLogFile();
}

void ZTZentiqDataWrapper::Start() {
  // Before any plug-in can ask for pictures. The SVG form also installs the one release
  // function the engine keeps: both decoders allocate alike.
  CZentiqData::SetHostImageCallbacks(&ZTDecodeImageFile, &ZTReleaseImagePixels);
  CZentiqData::SetHostImageCallbacks(&ZTRenderSVGData, &ZTReleaseSVGPixels);
  data_ = CZentiqData::GetInstance();
  if (!data_) {
    CZentiqData::SetInstance(CZentiqData::Create());
    data_ = CZentiqData::GetInstance();
  }
  data_->Init(ZTApplicationDataFolder());
  // Stores the engine could not read (the settings, at once) reach the window on the main thread.
  std::weak_ptr<ZTZentiqDataWrapper*> noticed = alive_;
  data_->SetStoreNoticeCallback([noticed] {
    ZTDispatchMainAsync([noticed] {
      if (std::shared_ptr<ZTZentiqDataWrapper*> self = noticed.lock()) (*self)->deliverStoreNotices();
    });
  });

  std::shared_ptr<CJsonConfigurations> store = configure();
  if (!store) throw ApplicationException("the configuration store is missing", "Start", __FILE__, __LINE__);
  std::string logFolder = store->GetString("SaveLogPath", "");
  if (logFolder.empty() || !FileExistsCocoa(logFolder)) {
    logFolder = ZTLogFolder();
    store->SetString("SaveLogPath", logFolder);
  }
  currentLogFile_ = ZTOpenLogFile(logFolder);
  openedLogFile_ = true;
  // Tasks make their temporary folders under this root and the AI picture store keeps its files
  // there: without it every export fails at its start.
  if (store->GetString("STORAGED_IMAGE_PATH", "").empty()) {
    store->SetString("STORAGED_IMAGE_PATH", ZTApplicationDataFolder() + "/Cache");
  }
  // Exports need a folder from the first start on; a failed creation is reported when a task
  // is added.
  if (store->GetString("OutPath", "").empty()) {
    const std::string outPath = ZTDefaultOutputFolder();
    if (!outPath.empty()) {
      store->SetString("OutPath", outPath);
      if (!IsDirectoryCocoa(outPath)) CreateFolderCocoa(outPath);
    }
  }

  // The engine's loading thread holds only a weak reference: reports after the wrapper has gone
  // find nothing to call.
  std::weak_ptr<ZTZentiqDataWrapper*> weak = alive_;
  data_->initPluginEnvironment(
      [weak](const ProgressBase* report, void*) {
        handleAppDataInitialization(report, weak);
        return true;
      },
      this);
  if (!IsDirectoryCocoa(logFolder)) CreateFolderCocoa(logFolder);
}

void ZTZentiqDataWrapper::Release() {
  taskManager_.reset();
  if (listening_ && data_) {
    // After Remove returns no event callback runs (the manager calls them under its mutex).
    if (std::shared_ptr<LocalResourceManager> manager = data_->GetResourceManager()) {
      manager->GetEventManager()->Remove(static_cast<void*>(this));
    }
    listening_ = false;
  }
  alive_.reset();
  storeNoticeHandler_ = nullptr;
  if (data_) data_->SetStoreNoticeCallback({});
  configuration_.reset();
  // Stops the task threads and the backup before the data goes.
  if (data_) data_->Uninit();
  data_.reset();
}

ZTVideoTaskManager* ZTZentiqDataWrapper::taskManager() {
  if (!taskManager_ && data_ && data_->GetTaskManager()) {
    taskManager_ = std::make_unique<ZTVideoTaskManager>(data_->GetTaskManager());
    taskManager_->setConfigure(configure());
    taskManager_->setDataRootFolderProvider([this] { return dataRootFolder_; });
  }
  return taskManager_.get();
}

std::shared_ptr<CJsonConfigurations> ZTZentiqDataWrapper::configure() const {
  return data_ ? data_->GetConfigurations().lock() : nullptr;
}

std::shared_ptr<AppConfWrapper> ZTZentiqDataWrapper::appConfigure() {
  if (!configuration_) {
    if (std::shared_ptr<CJsonConfigurations> store = configure()) {
      configuration_ = std::make_shared<AppConfWrapper>(store, std::make_shared<ZTUserDefaults>());
      // The proxy settings read these from the first start on.
      configuration_->ApplyFirstStartDefaults();
    }
  }
  return configuration_;
}

bool ZTZentiqDataWrapper::isEnableCoreML() const {
  std::shared_ptr<CJsonConfigurations> store = configure();
  return !store || store->GetString("AccelerationComputeMode", "") != "CPU";
}

void ZTZentiqDataWrapper::postToMain(std::function<void(ZTZentiqDataWrapper*)> job) {
  std::weak_ptr<ZTZentiqDataWrapper*> weak = alive_;
  ZTDispatchMainAsync([weak, job = std::move(job)] {
    if (std::shared_ptr<ZTZentiqDataWrapper*> self = weak.lock()) job(*self);
  });
}

void ZTZentiqDataWrapper::changeLibrary(const std::function<void(LocalResourceManager&)>& change) {
  std::shared_ptr<LocalResourceManager> manager = data_ ? data_->GetResourceManager() : nullptr;
  if (!manager) return;
  deferring_ = true;
  try {
    change(*manager);
  } catch (...) {
    deferring_ = false;
    pendingEvents_.clear();
    throw;
  }
  deferring_ = false;
  std::vector<std::shared_ptr<EventParams>> events;
  events.swap(pendingEvents_);
  for (const auto& event : events) applyResourceEvent(event, false);
  // A change the windows asked for shows in the task list's copy at once.
  if (taskManager_ && !events.empty()) taskManager_->refreshLibrarySnapshot();
  // Renames raise no event: every change the windows asked for is saved here, once.
  saveLibraryIfKept();
}

// ---- plug-in loading --------------------------------------------------------------------------

void ZTZentiqDataWrapper::handleAppDataInitialization(const ProgressBase* report,
                                                      const std::weak_ptr<ZTZentiqDataWrapper*>& weak) {
  // The library made during the start reports through the same callback: only the start's own
  // reports count here.
  if (weak.expired() || !dynamic_cast<const ApplicationInitProgress*>(report)) return;
  const int state = report->GetProgress();
  // Every report goes to the main thread, where the wrapper and its delegate live.
  auto post = [&weak](std::function<void(ZTZentiqDataWrapper*)> job) {
    ZTRunOnMainThread([weak, job = std::move(job)] {
      std::shared_ptr<ZTZentiqDataWrapper*> self = weak.lock();
      if (self && (*self)->delegate_) job(*self);
    });
  };
  switch (state) {
    case 1:
      post([](ZTZentiqDataWrapper* self) { self->delegate_->appWrapperStartLoadPlugin(self); });
      break;
    case 2: {
      int done = 0;
      int total = 0;
      report->GetCounts(done, total);
      const double fraction = total != 0 ? static_cast<double>(done) / total : 0.0;
      post([fraction](ZTZentiqDataWrapper* self) {
        self->delegate_->appWrapperLoadPluginProgress(self, fraction, QString::asprintf("%.1lf", fraction));
      });
      break;
    }
    case 3:
      post([](ZTZentiqDataWrapper* self) { self->finishPluginLoading(); });
      break;
    default:
      break;
  }
}

void ZTZentiqDataWrapper::finishPluginLoading() {
  std::shared_ptr<LocalResourceManager> manager = data_ ? data_->GetResourceManager() : nullptr;
  if (manager && !listening_) {
    manager->GetEventManager()->Add(&ZTZentiqDataWrapper::loadResourceEventCallback, this, kLoadMediaResource);
    listening_ = true;
    dataRootFolder_ = ZTResourceFolder::initWithCResource(manager->GetVideoRoot());
    if (taskManager_) taskManager_->refreshLibrarySnapshot();
  }
  if (delegate_) delegate_->appWrapperFinishedLoadPlugin(this);
}

// ---- loads ------------------------------------------------------------------------------------

QString ZTZentiqDataWrapper::LoadResultMessage(int result) {
  switch (result) {
    case 4: return ZTLocalizedString("   Not a supported video file format.");
    case 5: return ZTLocalizedString("   Resolution limit exceeded.");
    case 6: return ZTLocalizedString("   Existing file.");
    case 7: return ZTLocalizedString("   is an empty folder.");
    case 8: return ZTLocalizedString("   The file path exceeds the maximum length limit.");
    case 9: return ZTLocalizedString("   The file no longer exists.");
    case 10: return ZTLocalizedString("Resource limit reached. Unable to add more resources.");
    default: return {};
  }
}

namespace {

// What the sheet says of a file that did not open, from the cause the library found; any other
// text (an extension no plug-in reads among them) keeps the general message.
QString NotOpenedMessage(const std::string& cause) {
  static const std::pair<const char*, const char*> kCauses[] = {
      {"the file does not exist", "   The file does not exist."},
      {"the file is empty", "   The file is empty."},
      {"the file cannot be read", "   The file cannot be read."},
      {"the file is not a regular file", "   The file is not a regular file."},
      {"not a supported media format", "   Not a supported media format."},
      {"the file is damaged or incomplete", "   The file is damaged or incomplete."},
      {"the file holds a single picture, not a video", "   The file holds a single picture, not a video."},
  };
  for (const auto& [found, shown] : kCauses)
    if (cause == found) return ZTLocalizedString(shown);
  return ZTZentiqDataWrapper::LoadResultMessage(4);
}

// The full library's line: the general sentence for a full library, then how many of the load's
// files it took and what to do.
QString LibraryFullMessage(const LoadingResourceProgress& progress) {
  int added = 0;
  int leftOut = 0;
  progress.GetLimitCounts(added, leftOut);
  const QString full = ZTZentiqDataWrapper::LoadResultMessage(10);
  if (leftOut <= 0) return full;
  return full + QLatin1Char(' ') +
         ZTLocalizedString("The library holds at most %1 videos: %2. Remove videos you no longer need, then add the "
                           "others again.")
             .arg(LocalResourceManager::kMaxResources)
             .arg(ZTAddedOfOfferedText(added, qint64(added) + leftOut));
}

}  // namespace

void ZTZentiqDataWrapper::loadMediaFileCallback(const ProgressBase* report, const LoadHandlers& handlers) {
  const auto* progress = dynamic_cast<const LoadingResourceProgress*>(report);
  if (!progress) return;
  const int state = progress->GetProgress();
  const int result = progress->GetStage();
  if (state == 3) {
    if (handlers.end) handlers.end();
  } else if (state == 1 && result == 1) {
    if (handlers.start) handlers.start();
  } else if (state == 2) {
    const std::string path = progress->GetText();
    if (path.empty()) return;
    int done = 0;
    int total = 0;
    progress->GetCounts(done, total);
    const double percent = total != 0 ? static_cast<double>(done) * 100.0 / total : 0.0;
    const QString file = ZTShownPath(ZTPathFromBytes(path));
    if (result == 1) {
      if (handlers.update) handlers.update(file, true, QString(), percent);
    } else if (result >= 4 && result <= 10) {
      const QString message = result == 4 && progress->HasMessage() ? NotOpenedMessage(progress->GetMessage())
                              : result == 10                        ? LibraryFullMessage(*progress)
                                                                    : LoadResultMessage(result);
      if (handlers.update) handlers.update(file, false, message, percent);
    }
  }
}

bool ZTZentiqDataWrapper::loadMediaFiles(const QStringList& paths, const std::shared_ptr<ZTResourceFolder>& destFolder,
                                         StartHandler start, UpdateHandler update, EndHandler end) {
  std::shared_ptr<LocalResourceManager> manager = data_ ? data_->GetResourceManager() : nullptr;
  if (!manager) return false;
  if (manager->IsLoading()) {
    ZTLogPrint(2, __FILE__, __LINE__, "A load runs already: the new one is refused.");
    return false;
  }
  std::vector<std::string> files;
  files.reserve(static_cast<size_t>(paths.size()));
  for (const QString& path : paths) files.push_back(ZTPathStdString(path));
  auto handlers =
      std::make_shared<LoadHandlers>(LoadHandlers{std::move(start), std::move(update), std::move(end), {}});
  manager->StartLoad(files, static_cast<int32_t>(maxSize_.width()), static_cast<int32_t>(maxSize_.height()),
                     LibraryFolderOf(destFolder), true,
                     [handlers](const ProgressBase* report, void*) {
                       loadMediaFileCallback(report, *handlers);
                       return true;
                     },
                     this);
  return true;
}

void ZTZentiqDataWrapper::cancelCurrentLoadingProcess() {
  if (std::shared_ptr<LocalResourceManager> manager = data_ ? data_->GetResourceManager() : nullptr) {
    manager->StopLoading();
  }
}

void ZTZentiqDataWrapper::removeMediaFiles(const std::vector<std::shared_ptr<ZTResourceNode>>& nodes,
                                           const std::shared_ptr<ZTResourceFolder>& folder, RemovedHandler finished) {
  removeFileFinishedHandler_ = std::move(finished);
  std::vector<std::shared_ptr<Cell>> cells = CellsOf(nodes);
  changeLibrary([&](LocalResourceManager& manager) { manager.RemoveResources(cells, LibraryFolderOf(folder)); });
}

// ---- saved resources and backup ---------------------------------------------------------------

namespace {
// The saved list's path, created neither as a file nor as a store.
std::string LibraryStorePath() { return ZTApplicationDataFolder() + "/loaded_resources.json"; }
}  // namespace

std::string ZTZentiqDataWrapper::ZTLoadedResourcesFile() {
  const std::string path = LibraryStorePath();
  if (!FileExistsCocoa(path)) {
    QFile file(QString::fromStdString(path));
    if (file.open(QIODevice::WriteOnly)) file.write("{}");
  }
  return path;
}

void ZTZentiqDataWrapper::saveCurrentUserAddedResources() {
  std::shared_ptr<LocalResourceManager> manager = data_ ? data_->GetResourceManager() : nullptr;
  if (!manager || libraryStoreBlocked_) return;
  // Nothing may have read the list in this run yet: a list that cannot be read goes aside
  // instead of being replaced unread.
  checkSavedLibrary();
  if (libraryStoreBlocked_) return;
  try {
    // A crash or a power cut while writing leaves the previous list readable.
    manager->SaveCrashSafe(ZTLoadedResourcesFile());
  } catch (const std::exception& e) {
    ZTLogPrint(3, __FILE__, __LINE__, "Saving the resource list failed: %s", e.what());
  }
}

bool ZTZentiqDataWrapper::readSavedLibrary(SerializationBase& into) {
  std::optional<StoreNotice> unread =
      LoadOwnStore(into, LibraryStorePath(), "Your list of videos from the last run", &LocalResourceManager::SavedFormError);
  libraryStoreChecked_ = true;
  if (!unread) return true;
  libraryStoreBlocked_ = unread->keptPath.empty() && !unread->moveError.empty();
  // Nothing there to keep (the list could not even be made): nothing to tell either.
  if (data_ && (!unread->keptPath.empty() || !unread->moveError.empty())) data_->AddStoreNotice(std::move(*unread));
  return false;
}

void ZTZentiqDataWrapper::checkSavedLibrary() {
  if (libraryStoreChecked_ || libraryStoreBlocked_) return;
  if (!SerializationBase::FileExists(LibraryStorePath())) {
    libraryStoreChecked_ = true;
    return;
  }
  // Read into nothing: the library's own records stay what the backup or the user made them.
  struct Discard : SerializationBase {
    rapidjson::Value Serialize(rapidjson::Document&) override { return rapidjson::Value(); }
    void Unserialize(const rapidjson::Value&) override {}
  } reader;
  readSavedLibrary(reader);
}

bool ZTZentiqDataWrapper::doesAnyLocalResourcesSaved() {
  std::shared_ptr<LocalResourceManager> manager = data_ ? data_->GetResourceManager() : nullptr;
  if (!manager) return false;
  ZTLoadedResourcesFile();
  // The library reads its saved list as records that a reload turns into nodes.
  return readSavedLibrary(*manager) && !manager->GetVideoRoot()->GetSavedRecords().empty();
}

void ZTZentiqDataWrapper::setStoreNoticeHandler(StoreNoticeHandler handler) {
  storeNoticeHandler_ = std::move(handler);
  deliverStoreNotices();
}

void ZTZentiqDataWrapper::deliverStoreNotices() {
  // The settings file is checked before the window (and the engine) exist: its notice waits here.
  for (StoreNotice& notice : ZTTakeSettingsNotices()) pendingStoreNotices_.push_back(std::move(notice));
  if (data_) {
    for (StoreNotice& notice : data_->TakeStoreNotices()) pendingStoreNotices_.push_back(std::move(notice));
  }
  if (!storeNoticeHandler_ || pendingStoreNotices_.empty()) return;
  const std::vector<StoreNotice> notices = std::exchange(pendingStoreNotices_, {});
  storeNoticeHandler_(notices);
}

bool ZTZentiqDataWrapper::loadCurrentUserAddedResources(StartHandler start, UpdateHandler update, EndHandler end) {
  std::shared_ptr<LocalResourceManager> manager = data_ ? data_->GetResourceManager() : nullptr;
  if (!manager) return false;
  if (manager->IsLoading()) {
    ZTLogPrint(2, __FILE__, __LINE__, "A load runs already: the reload is refused.");
    return false;
  }
  // The engine starts no reload of an empty list, and then reports nothing.
  if (manager->GetVideoRoot()->GetSavedRecords().empty()) return false;
  auto handlers =
      std::make_shared<LoadHandlers>(LoadHandlers{std::move(start), std::move(update), std::move(end), {}});
  manager->StartLoadIntoFolder(ZTLoadedResourcesFile(), static_cast<int32_t>(maxSize_.width()),
                               static_cast<int32_t>(maxSize_.height()),
                               [handlers](const ProgressBase* report, void*) {
                                 loadMediaFileCallback(report, *handlers);
                                 return true;
                               },
                               this);
  return true;
}

bool ZTZentiqDataWrapper::isLoadingMedia() const {
  std::shared_ptr<LocalResourceManager> manager = data_ ? data_->GetResourceManager() : nullptr;
  return manager && manager->IsLoading();
}

bool ZTZentiqDataWrapper::doesAnyLocalTaskSaved() { return data_ ? data_->DoesAnyLocalTaskSaved() : false; }

void ZTZentiqDataWrapper::removeLocalTaskSavedBackupFile() {
  if (data_) data_->RemoveBackupFile();
}

void ZTZentiqDataWrapper::loadSavedFilesAndTasksCallback(const ProgressBase* report, const LoadHandlers& handlers) {
  const auto* progress = dynamic_cast<const BackupLoadingProgress*>(report);
  if (!progress) return;
  const int phase = progress->GetKind();
  const int state = progress->GetProgress();
  // The whole restore's end, after a failure too.
  if (phase == -1 && state == 3 && handlers.restored) handlers.restored();
  if (phase != 0 && phase != 1) return;
  static const char* const kLines[2][4] = {
      {"Start loading saved resources.", "Processing loading saved resources.", "Finish loading saved resources.",
       "Loading saved resources has exception."},
      {"Start loading saved tasks.", "Processing loading saved tasks.", "Finish loading saved tasks.",
       "Loading saved tasks has exception."}};
  if (state < 1 || state > 4) return;
  ZTLogPrint(state == 4 ? 2 : 1, __FILE__, __LINE__, "%s", kLines[phase][state - 1]);
  if (phase == 0 && state == 2 && progress->GetInnerProgress()) {
    loadMediaFileCallback(progress->GetInnerProgress(), handlers);
  }
}

bool ZTZentiqDataWrapper::loadBackupVideoExportTasks(StartHandler start, UpdateHandler update, EndHandler end,
                                                     EndHandler restored) {
  if (!data_) return false;
  auto handlers = std::make_shared<LoadHandlers>(
      LoadHandlers{std::move(start), std::move(update), std::move(end), std::move(restored)});
  // Restored tasks make their temporary folders under the configured root.
  if (ZTVideoTaskManager* tasks = taskManager()) tasks->checkOutputTemraryPath();
  // The library now comes from the backup, not from the saved list, which the first save
  // replaces: the list is read again now, so one that cannot be read is named in the run that
  // met it, not at a save that may come only at quit.
  libraryStoreChecked_ = false;
  checkSavedLibrary();
  std::weak_ptr<ZTZentiqDataWrapper*> weak = alive_;
  auto failed = std::make_shared<std::atomic<bool>>(false);
  return data_->LoadBackupTasks(
      static_cast<int>(maxSize_.width()), static_cast<int>(maxSize_.height()),
      [handlers, weak, failed](const ProgressBase* report, void*) {
        const auto* whole = dynamic_cast<const BackupLoadingProgress*>(report);
        if (whole && whole->GetKind() == -1) {
          if (whole->GetProgress() == 4) *failed = true;
          // Nothing of the backup could be read: the list of videos saved beside it may be.
          if (whole->GetProgress() == 3 && *failed) {
            ZTDispatchMainAsync([weak, handlers] {
              std::shared_ptr<ZTZentiqDataWrapper*> self = weak.lock();
              if (self) (*self)->loadLibraryAfterFailedRestore(*handlers);
            });
          }
        }
        loadSavedFilesAndTasksCallback(report, *handlers);
        return true;
      },
      this);
}

void ZTZentiqDataWrapper::loadLibraryAfterFailedRestore(const LoadHandlers& handlers) {
  std::shared_ptr<LocalResourceManager> manager = data_ ? data_->GetResourceManager() : nullptr;
  std::shared_ptr<LocalResourceFolder> root = manager ? manager->GetVideoRoot() : nullptr;
  if (!root) return;
  // Sample pictures do not count: they are not the user's.
  for (const std::shared_ptr<Cell>& child : std::static_pointer_cast<Cell>(root)->GetChildren()) {
    auto file = std::dynamic_pointer_cast<ProjectResource>(child);
    std::shared_ptr<PackResource> pack = file ? file->GetPackResource() : nullptr;
    if (!pack || !pack->IsTransient()) return;
  }
  if (!doesAnyLocalResourcesSaved()) return;
  ZTLogPrint(1, __FILE__, __LINE__, "The backup could not be read: loading the saved list of videos.");
  loadCurrentUserAddedResources(handlers.start, handlers.update, handlers.end);
}

// ---- folder operations ------------------------------------------------------------------------

void ZTZentiqDataWrapper::newFolder(const QString& name) {
  changeLibrary([&](LocalResourceManager& manager) { manager.NewFolder(name.toStdString(), 0, true); });
}

void ZTZentiqDataWrapper::rename(const QString& newName, const std::shared_ptr<ZTResourceFolder>& folder) {
  if (!folder) return;
  changeLibrary([&](LocalResourceManager& manager) {
    manager.RenameFolder(ZTPathStdString(folder->name()), ZTPathStdString(newName));
  });
}

void ZTZentiqDataWrapper::moveMedias(const std::vector<std::shared_ptr<ZTResourceNode>>& nodes,
                                     const std::shared_ptr<ZTResourceFolder>& toFolder, const QString& newName) {
  std::shared_ptr<LocalResourceFolder> target = LibraryFolderOf(toFolder);
  changeLibrary([&](LocalResourceManager& manager) {
    manager.MoveMediaToFolder(CellsOf(nodes), target ? std::string() : newName.toStdString(), 2, target);
  });
}

void ZTZentiqDataWrapper::moveResources(const std::vector<std::shared_ptr<ZTResourceNode>>& nodes,
                                        const std::shared_ptr<ZTResourceNode>& target, bool isPrevious,
                                        const std::shared_ptr<ZTResourceFolder>& inTarget) {
  changeLibrary([&](LocalResourceManager& manager) {
    manager.MoveResources(CellsOf(nodes), target ? target->c_cell() : nullptr, isPrevious, LibraryFolderOf(inTarget));
  });
}

void ZTZentiqDataWrapper::loadPresetImageFiles() {
  auto manager = data_ ? data_->GetResourceManager() : nullptr;
  if (!manager) return;
  static const char* const kSamples[] = {"0010.png", "0011.png", "0012.jpg", "0013.png", "0014.jpg", "0015.jpg"};
  std::vector<std::string> removed;
  if (std::shared_ptr<CJsonConfigurations> store = configure()) store->GetStringList("PresetImageRemoved", removed);
  std::vector<std::string> paths;
  for (const char* name : kSamples) {
    if (std::find(removed.begin(), removed.end(), name) != removed.end()) continue;
    const std::string path = BundlePath() + "/samples/" + name;
    if (ZTIsRegularFile(path)) paths.push_back(path);
  }
  if (!paths.empty()) {
    manager->LoadFiles(paths, static_cast<int32_t>(maxSize_.width()), static_cast<int32_t>(maxSize_.height()));
  }
  // The preset files were added without events: the root's nodes come from the engine's tree.
  if (dataRootFolder_) dataRootFolder_->refreshContents(true);
  if (taskManager_) taskManager_->refreshLibrarySnapshot();
}

QStringList ZTZentiqDataWrapper::supportedFileExtensions() const {
  QStringList result;
  std::shared_ptr<DecoderManager> decoders = CZentiqData::GetDecoderPluginManager();
  if (!decoders) return result;
  for (const auto& [type, categories] : decoders->GetExtensionTable()) {
    if (type != ResourceType::VIDEO) continue;
    for (const auto& [name, extensions] : categories) {
      for (const std::string& extension : extensions) {
        if (extension.empty()) continue;
        const QString bare = QString::fromStdString(extension.substr(1));
        if (!result.contains(bare)) result.push_back(bare);
      }
    }
  }
  return result;
}

// ---- library events ---------------------------------------------------------------------------

void ZTZentiqDataWrapper::loadResourceEventCallback(void* userData, std::shared_ptr<EventParams> params) {
  auto* self = static_cast<ZTZentiqDataWrapper*>(userData);
  const auto* event = dynamic_cast<const LocalResourceManagerEventParams*>(params.get());
  if (!self || !event) return;
  // The engine may reuse or change its parameters after sending: the main thread gets a copy.
  auto copy = std::make_shared<LocalResourceManagerEventParams>(*event);
  // The engine calls listeners under its event lock: nothing is applied here. A change the
  // wrapper itself asked for on the main thread is applied as soon as the engine returns;
  // everything else is posted.
  if (self->deferring_ && QThread::currentThread() == QCoreApplication::instance()->thread()) {
    self->pendingEvents_.push_back(copy);
    return;
  }
  self->postToMain([copy](ZTZentiqDataWrapper* wrapper) { wrapper->applyResourceEvent(copy); });
}

void ZTZentiqDataWrapper::scheduleLibrarySnapshotRefresh() {
  if (snapshotRefreshPending_ || !taskManager_) return;
  snapshotRefreshPending_ = true;
  // Behind the events queued now: one copy for all of them.
  postToMain([](ZTZentiqDataWrapper* self) {
    self->snapshotRefreshPending_ = false;
    if (self->taskManager_) self->taskManager_->refreshLibrarySnapshot();
  });
}

void ZTZentiqDataWrapper::applyResourceEvent(const std::shared_ptr<EventParams>& params, bool save) {
  const auto* event = dynamic_cast<const LocalResourceManagerEventParams*>(params.get());
  const std::shared_ptr<ZTResourceFolder> root = dataRootFolder_;
  if (!event || !root) return;
  // The task names read the library from a copy: it follows every change, once per burst of
  // them (a copy per event of a large load would take time quadratic in the library's size).
  scheduleLibrarySnapshotRefresh();
  const std::shared_ptr<Cell> rootCell = root->c_cell();
  switch (event->kind) {
    case 0: {
      ZTLogPrint(1, __FILE__, __LINE__, "Add Folder");
      if (!event->folder || root->containResource(event->folder)) break;
      const std::shared_ptr<Cell> owner = event->folder->GetOwner();
      if (owner == rootCell) {
        root->addContentCResource(event->folder);
      } else if (auto ownerNode = root->findContentCResource(owner, false); ownerNode && ownerNode->isFolder()) {
        std::static_pointer_cast<ZTResourceFolder>(ownerNode)->addContentCResource(event->folder);
      }
      break;
    }
    case 2:
    case 3: {
      ZTLogPrint(1, __FILE__, __LINE__, "Add Res");
      if (!event->node) break;
      const std::shared_ptr<Cell> owner = event->node->GetOwner();
      std::shared_ptr<ZTResourceNode> added;
      if (owner == rootCell) {
        added = root->addContentCResource(event->node);
      } else if (auto ownerNode = root->findContentCResource(owner, false)) {
        if (ownerNode->isFolder()) added = std::static_pointer_cast<ZTResourceFolder>(ownerNode)->addContentCResource(event->node);
      } else if (owner) {
        auto folderNode = root->addContentCResource(owner);
        if (folderNode && folderNode->isFolder()) {
          std::static_pointer_cast<ZTResourceFolder>(folderNode)->addContentCResource(event->node);
        }
      }
      if (added) {
        ZTPostNotificationOnMainThread(
            QString::fromLatin1(kResourceNodeChanged), QVariant::fromValue(added),
            QVariantMap{{QStringLiteral("ResourceNodeChangedReason"), QStringLiteral("ResourceNodeChangedLoaded")}});
      }
      break;
    }
    case 1:
    case 4: {
      if (event->nodes.empty()) break;
      std::vector<std::shared_ptr<ZTResourceNode>> removed;
      for (const std::shared_ptr<Cell>& cell : event->nodes) {
        if (auto node = root->removeContentCResource(cell)) removed.push_back(node);
      }
      // A clip that leaves the library takes its settings with it: added again, it starts afresh.
      if (data_) {
        auto forget = [this](const std::shared_ptr<ZTResourceNode>& node) {
          std::shared_ptr<Resource> media = node && !node->isFolder() ? node->getRealResource() : nullptr;
          if (media) data_->SetClipSettings(media->GetFullPath(), nullptr);
        };
        for (const auto& node : removed) {
          forget(node);
          if (node && node->isFolder())
            for (const auto& child : std::static_pointer_cast<ZTResourceFolder>(node)->contents()) forget(child);
        }
      }
      if (removeFileFinishedHandler_) removeFileFinishedHandler_(removed);
      break;
    }
    case 6: {
      std::shared_ptr<ZTResourceFolder> folder;
      if (event->folder == rootCell) {
        folder = root;
      } else if (auto found = root->findContentCResource(event->folder, true); found && found->isFolder()) {
        folder = std::static_pointer_cast<ZTResourceFolder>(found);
      }
      if (folder) folder->refreshContents(false);
      if (event->nodes.empty()) break;
      ZTLogPrint(1, __FILE__, __LINE__, "Drag res : %p", static_cast<void*>(event->nodes.front().get()));
      ZTLogPrint(1, __FILE__, __LINE__, "Move after:");
      for (const auto& child : root->contents()) {
        ZTLogPrint(1, __FILE__, __LINE__, "> %p, %p", static_cast<void*>(child.get()),
                   static_cast<void*>(child->c_cell().get()));
      }
      if (delegate_) {
        if (auto moved = root->findContentCResource(event->nodes.front(), true)) {
          delegate_->dataWrapperResourcesReordered(this, moved);
        }
      }
      break;
    }
    case 9:
      ZTLogPrint(1, __FILE__, __LINE__, "Add Finished.\nSave task backup file.");
      if (data_) data_->RequestBackup();
      break;
    default:
      break;
  }
  if (!save || !keepsLibrary_) return;
  // A running load still changes the tree on the loader thread: its nodes are saved once its
  // end (9) arrives.
  std::shared_ptr<LocalResourceManager> manager = data_ ? data_->GetResourceManager() : nullptr;
  if (event->kind == 9 || (manager && !manager->IsLoading())) saveCurrentUserAddedResources();
}
