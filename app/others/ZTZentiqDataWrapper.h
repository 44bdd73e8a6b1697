#pragma once
// ZTZentiqDataWrapper: the application's owner of the engine's process-wide data (CZentiqData).
// The application delegate makes exactly one when launching has finished; Start brings the
// engine up: the host image decoders, the application data, this run's log file and the loading
// of the plug-ins. Once the plug-ins are loaded it holds the root of the resource list model and
// keeps it in step with the engine's library ("LoadMediaResource" events).
//
// Threads: every operation on the main thread. The engine reports plug-in loading and tree
// changes on its own threads; the wrapper copies each report and applies it on the main thread
// (main queue), so the model is only ever changed there. Load progress handlers are called on
// the engine's loader thread, as the engine reports; they must move window work themselves.
// A load asked while another runs is refused (false) and leaves the running load's handlers in
// place: every load keeps its own handlers. The delegate is borrowed and must outlive the
// wrapper; reports still queued when the wrapper goes are dropped.

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Base/StoreNotice.h"

class AppConfWrapper;
class CZentiqData;
class CJsonConfigurations;
class EventParams;
class LocalResourceManager;
class ProgressBase;
class SerializationBase;
class ZTResourceFolder;
class ZTResourceNode;
class ZTZentiqDataWrapper;
class ZTVideoTaskManager;

// What the wrapper reports of plug-in loading and the library to the application delegate, on
// the main thread.
class ZTZentiqAppDataLoadDelgate {
 public:
  virtual ~ZTZentiqAppDataLoadDelgate() = default;
  virtual void appWrapperStartLoadPlugin(ZTZentiqDataWrapper* wrapper) = 0;
  virtual void appWrapperLoadPluginProgress(ZTZentiqDataWrapper* wrapper, double fraction, const QString& message) = 0;
  virtual void appWrapperFinishedLoadPlugin(ZTZentiqDataWrapper* wrapper) = 0;
  // The engine moved resources; node is the first moved one.
  virtual void dataWrapperResourcesReordered(ZTZentiqDataWrapper*, const std::shared_ptr<ZTResourceNode>&) {}
};

// Notification of a node made by a load: object the node (std::shared_ptr<ZTResourceNode>),
// user info {"ResourceNodeChangedReason": "ResourceNodeChangedLoaded"}.
inline constexpr const char* kResourceNodeChanged = "ResourceNodeChanged";

class ZTZentiqDataWrapper {
 public:
  using StartHandler = std::function<void()>;
  using UpdateHandler = std::function<void(const QString& file, bool success, const QString& message, double percent)>;
  using EndHandler = std::function<void()>;
  using RemovedHandler = std::function<void(const std::vector<std::shared_ptr<ZTResourceNode>>& removed)>;

  explicit ZTZentiqDataWrapper(ZTZentiqAppDataLoadDelgate* delegate);
  // Releases, then closes the run's log file when Start opened it.
  ~ZTZentiqDataWrapper();
  ZTZentiqDataWrapper(const ZTZentiqDataWrapper&) = delete;
  ZTZentiqDataWrapper& operator=(const ZTZentiqDataWrapper&) = delete;

  // Registers (or takes) the process-wide CZentiqData, initialises it over the application data
  // folder, opens this run's log file in the folder "SaveLogPath" names (the default log folder
  // when that is empty or missing, stored back) and starts loading the plug-ins. Throws the
  // engine's exception when a step fails; what ran before stays in place for Release.
  void Start();
  // Stops listening to the engine and drops the application data; the wrapper is unusable
  // afterwards.
  void Release();

  std::shared_ptr<CZentiqData> c_data() const { return data_; }
  std::shared_ptr<CZentiqData> getZentiqDataObject() const { return data_; }
  // The application data's configuration store, or empty before Start.
  std::shared_ptr<CJsonConfigurations> configure() const;
  // The application's one AppConfWrapper: the configuration store above and the user defaults;
  // made on first call once the store exists (null before Start) with the first-start defaults
  // in place, shared with the model manager and the panels.
  std::shared_ptr<AppConfWrapper> appConfigure();
  const std::string& currentLogFile() const { return currentLogFile_; }
  // False when "AccelerationComputeMode" is "CPU".
  bool isEnableCoreML() const;
  void setPlayerSupportedMaxSize(const QSizeF& size) { maxSize_ = size; }
  // The model's root; empty until the plug-ins are loaded.
  std::shared_ptr<ZTResourceFolder> dataRootFolder() const { return dataRootFolder_; }
  void setDataRootFolder(std::shared_ptr<ZTResourceFolder> folder) { dataRootFolder_ = std::move(folder); }
  ZTZentiqAppDataLoadDelgate* delegate() const { return delegate_; }
  // The task list's bridge over the application data's task manager, made on first use with this
  // wrapper's configuration and library; null before Start.
  ZTVideoTaskManager* taskManager();
  void setDelegate(ZTZentiqAppDataLoadDelgate* delegate) { delegate_ = delegate; }

  // Loads files and folders (folders expanded) into destFolder (the root when empty or not a
  // library folder). False, and nothing called, when a load runs already or there is no library.
  bool loadMediaFiles(const QStringList& paths, const std::shared_ptr<ZTResourceFolder>& destFolder,
                      StartHandler start, UpdateHandler update, EndHandler end);
  // The running load stops at its next file.
  void cancelCurrentLoadingProcess();
  // Removes the nodes' resources from folder (the root when empty); finished receives the
  // removed nodes (a folder left empty goes too, alone) before this returns, after the engine
  // has released its locks. Nothing removed: not called.
  void removeMediaFiles(const std::vector<std::shared_ptr<ZTResourceNode>>& nodes,
                        const std::shared_ptr<ZTResourceFolder>& folder, RemovedHandler finished);

  // "loaded_resources.json" in the application data folder (crash-safe form): written, read,
  // reloaded. A list that cannot be read is moved aside (KeepStoreAside) and the user told, never
  // written over: the first save of a run reads the list first when nothing has read it yet.
  void saveCurrentUserAddedResources();
  // Once on, every library change is saved as it is applied (a load once it has ended). Off
  // until the start-up offer has run, so the list kept from the last run is never replaced by
  // an empty library before the user was asked about it.
  void setKeepsLibrary(bool keeps) { keepsLibrary_ = keeps; }
  bool keepsLibrary() const { return keepsLibrary_; }
  void saveLibraryIfKept() {
    if (keepsLibrary_) saveCurrentUserAddedResources();
  }
  bool doesAnyLocalResourcesSaved();
  // Reads the saved list once in the run, unless something has read it already (a list that cannot
  // be read goes aside, the user told), leaving the library as it is.
  void checkSavedLibrary();
  // Reloads the saved list; false, and nothing called, when a load runs or the list holds
  // nothing (no end would come).
  bool loadCurrentUserAddedResources(StartHandler start, UpdateHandler update, EndHandler end);
  // Whether the library's loader runs now.
  bool isLoadingMedia() const;

  bool doesAnyLocalTaskSaved();
  void removeLocalTaskSavedBackupFile();
  // Restores the recovery backup on the engine's restore thread; when nothing of it could be
  // read, the saved list of videos is loaded instead, through the same handlers. start, update
  // and end follow the reload of its media; restored is called once the whole restore (media and
  // tasks) has ended, failed or not, on the restore thread, and is the only report a restore that
  // fails before its media always makes.
  bool loadBackupVideoExportTasks(StartHandler start, UpdateHandler update, EndHandler end,
                                  EndHandler restored = {});

  // Saved stores that could not be read (the preferences, the settings, the backup, the list of
  // videos) and where each was kept: handed to handler on the main thread, those that came
  // before it included.
  using StoreNoticeHandler = std::function<void(const std::vector<StoreNotice>& notices)>;
  void setStoreNoticeHandler(StoreNoticeHandler handler);

  void newFolder(const QString& name);
  void rename(const QString& newName, const std::shared_ptr<ZTResourceFolder>& folder);
  void moveMedias(const std::vector<std::shared_ptr<ZTResourceNode>>& nodes,
                  const std::shared_ptr<ZTResourceFolder>& toFolder, const QString& newName);
  void moveResources(const std::vector<std::shared_ptr<ZTResourceNode>>& nodes,
                     const std::shared_ptr<ZTResourceNode>& target, bool isPrevious,
                     const std::shared_ptr<ZTResourceFolder>& inTarget);
  // Adds the bundle's sample pictures not listed under "PresetImageRemoved", then rebuilds the
  // root's nodes, all marked as samples.
  void loadPresetImageFiles();
  // The video extensions of the decoder plug-ins, without the dot, each once.
  QStringList supportedFileExtensions() const;

  // The message the user sees for a load's per-file result (4 to 10); empty for the others.
  static QString LoadResultMessage(int result);
  // The saved-resources file, created holding "{}" when missing.
  static std::string ZTLoadedResourcesFile();

 private:
  struct LoadHandlers {
    StartHandler start;
    UpdateHandler update;
    EndHandler end;
    EndHandler restored;  // the whole restore has ended
  };

  static void handleAppDataInitialization(const ProgressBase* report, const std::weak_ptr<ZTZentiqDataWrapper*>& weak);
  static void loadMediaFileCallback(const ProgressBase* report, const LoadHandlers& handlers);
  static void loadSavedFilesAndTasksCallback(const ProgressBase* report, const LoadHandlers& handlers);
  static void loadResourceEventCallback(void* userData, std::shared_ptr<EventParams> params);
  // Main thread: one library change, from a copy of the engine's event; saved as it is applied
  // unless save is off (the caller saves once for several).
  void applyResourceEvent(const std::shared_ptr<EventParams>& params, bool save = true);
  // The task list's copy of the library follows it, once after the changes queued now.
  void scheduleLibrarySnapshotRefresh();
  void finishPluginLoading();
  // Queues job for the main thread; it runs while this wrapper lives.
  void postToMain(std::function<void(ZTZentiqDataWrapper*)> job);
  // Runs a library change the windows asked for and applies the events it raised once the
  // engine has returned (and released its event lock).
  void changeLibrary(const std::function<void(LocalResourceManager&)>& change);
  // After a restore that read nothing: the saved list of videos, when there is one and the
  // library is still empty.
  void loadLibraryAfterFailedRestore(const LoadHandlers& handlers);
  // Reads the saved list into into; false when it could not be read (moved aside, the user told).
  bool readSavedLibrary(SerializationBase& into);
  // Main thread: takes the engine's new notices and hands every waiting one to the handler.
  void deliverStoreNotices();

  ZTZentiqAppDataLoadDelgate* delegate_;
  std::shared_ptr<CZentiqData> data_;
  std::shared_ptr<AppConfWrapper> configuration_;
  std::string currentLogFile_;
  bool openedLogFile_ = false;
  QSizeF maxSize_;
  std::shared_ptr<ZTResourceFolder> dataRootFolder_;
  std::unique_ptr<ZTVideoTaskManager> taskManager_;
  RemovedHandler removeFileFinishedHandler_;
  bool listening_ = false;
  bool keepsLibrary_ = false;
  bool snapshotRefreshPending_ = false;  // main thread only
  // Main thread only: events of the library change running now, applied when it returns.
  bool deferring_ = false;
  std::vector<std::shared_ptr<EventParams>> pendingEvents_;
  // Main thread only: the saved list of videos was read, found absent or moved aside in this run,
  // so a save may replace what is there; blocked: it could not be read nor moved, never save.
  bool libraryStoreChecked_ = false;
  bool libraryStoreBlocked_ = false;
  StoreNoticeHandler storeNoticeHandler_;
  std::vector<StoreNotice> pendingStoreNotices_;
  // Posted jobs hold it weakly: a job finding it gone does nothing.
  std::shared_ptr<ZTZentiqDataWrapper*> alive_;
};
