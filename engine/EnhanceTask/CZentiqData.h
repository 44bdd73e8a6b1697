#pragma once
// CZentiqData: the engine-side root of the application's data. One instance per process,
// registered with SetInstance; it owns the configuration store, the hardware table, the task
// manager and the resource library, and keeps the recovery snapshot "Recovery.bak" (crash-safe
// form) in the data folder: "Resources", "CommonExportPath", "RunningTask", "Tasks",
// "ClipSettings".
//
// Backups: RequestBackup wakes the "Backup thread", which saves once per burst of requests.
// Every save writes the whole snapshot, so saves are spaced by what the last one cost (its
// processor time and its size, see BackupSpacingLocked): requests in between join the next save.
// A running task's progress (RequestProgressBackup) waits longer than a change of the list or of
// a task's state. FlushBackup and StopBackupThread write what is pending at once.
// Requests are dropped while suspended (SuspendBackup nests), while a restore runs, and from Init
// until the restore question is settled (DoesAnyLocalTaskSaved answering false,
// LoadBackupTasks or RemoveBackupFile), so a snapshot is never replaced before it was offered.
//
// A store of its own that cannot be read (the backup, the settings) is never written over: it is
// kept aside (KeepStoreAside) and a StoreNotice is queued for the application to show; a restore
// that brought back only part of the backup keeps it aside too, before backups resume.
//
// Threads: Init, Uninit and the restore question run on the main thread; RequestBackup,
// RequestProgressBackup and the notice calls from any thread, taking only the backup thread's wait
// mutex (or the notices' own); FlushBackup from any thread but the backup thread. Lock order:
// dataMutex_ (held by every save and by the restore's whole read) before the task manager's
// locks, which a save holds only to copy the list. Shutdown: Uninit joins the plug-in environment's start,
// cancels and joins the restore thread, stops and joins the library's loader, stops the backup
// thread after writing what is pending, then releases the task manager.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Base/ProgressBase.h"

#include "Base/HostServices.h"
#include "Base/SerializationBase.h"
#include "Base/StoreNotice.h"

class AppPluginManager;
class BuildInEffectPluginManagerInterface;
class Cell;
struct PluginPlatformServices;
class CJsonConfigurations;
class DecoderManager;
class EnhanceTaskManager;
class IDecoderPlugin;
class LocalResourceManager;
class Resource;

namespace HardWare {
class HardwareManager;
}

// The plug-in environment's start report: 1 started, 2 a plug-in loading report arrived,
// 3 finished, 4 failed (message set when an exception caused it).
class ApplicationInitProgress : public ProgressBase {
 public:
  using ProgressBase::ProgressBase;
  void SetPluginProgress(const ProgressBase* report) {
    std::lock_guard<std::mutex> guard(reportMutex_);
    pluginReport_ = report;
  }
  const ProgressBase* GetPluginProgress() const {
    std::lock_guard<std::mutex> guard(reportMutex_);
    return pluginReport_;
  }
  bool succeeded = true;  // false when BeginPluginLoading refused the start

 private:
  mutable std::mutex reportMutex_;
  const ProgressBase* pluginReport_ = nullptr;
};

class BuildInEffectManager;

// A restore report. kind 0: saved resources, 1: saved tasks, -1: the whole restore (1 started,
// 4 failed, 3 finished).
class BackupLoadingProgress : public ProgressBase {
 public:
  BackupLoadingProgress(ProgressCallback callback, void* userData, int32_t kind)
      : ProgressBase(std::move(callback), userData), kind_(kind) {}
  int32_t GetKind() const { return kind_; }
  const ProgressBase* GetInnerProgress() const { return inner_; }
  void SetInnerProgress(const ProgressBase* inner) { inner_ = inner; }

 private:
  const ProgressBase* inner_ = nullptr;
  int32_t kind_;
};

class CZentiqData : public SerializationBase, public std::enable_shared_from_this<CZentiqData> {
 public:
  static std::shared_ptr<CZentiqData> Create();
  ~CZentiqData() override;
  CZentiqData(const CZentiqData&) = delete;
  CZentiqData& operator=(const CZentiqData&) = delete;

  // The process-wide instance, or empty.
  static std::shared_ptr<CZentiqData> GetInstance();
  // Stores instance unless one is stored already.
  static void SetInstance(std::shared_ptr<CZentiqData> instance);

  // Loads the configuration store from dataFolder + "/config.json" (not saved here), makes the
  // task manager, loads the hardware table from dataFolder + "/hardEncodec.json" and starts the
  // backup thread. Throws ApplicationException when the configuration cannot be loaded.
  void Init(const std::string& dataFolder);
  // Joins the restore thread (cancelling it), stops the backup thread, releases the task manager.
  void Uninit();

  // Starts the plug-in environment on a thread of its own and returns at once: a new resource
  // library, the application plug-in manager with the FFmpeg decoder, the built-in text items,
  // reported through callback as ApplicationInitProgress. A null userData only prepares.
  void initPluginEnvironment(ProgressCallback callback, void* userData);
  // Creates every item of every plug-in of manager.
  static void LoadBuildInEffect(BuildInEffectManager* manager, std::shared_ptr<CZentiqData> data);
  virtual bool PreparePluginEnvironment() { return true; }
  virtual bool BeginPluginLoading() { return true; }
  virtual void OnPluginsLoaded() {}
  bool IsPluginEnvironmentStarted() const { return pluginEnvironmentStarted_; }

  std::shared_ptr<EnhanceTaskManager> GetTaskManager() const { return taskManager_; }
  // The data folder + "/tasks"; throws BVException without an instance.
  static std::string GetTaskStoragePath();

  // Recovery backup.
  void RequestBackup();
  // A running task's progress, on the process-wide instance: saved with the next save, or on its
  // own once the longer progress spacing has passed.
  static void RequestProgressBackup();
  // Writes a pending request now, whatever the spacing, and returns once a save that began after
  // the call has ended (at once when nothing is pending). Any thread but the backup thread.
  void FlushBackup();
  // On the process-wide instance; true suspends, false resumes (never below 0).
  static void SuspendBackup(bool suspend);
  bool DoesAnyLocalTaskSaved();
  void RemoveBackupFile();
  // Restores the snapshot on a thread of its own; reports through callback (BackupLoadingProgress).
  bool LoadBackupTasks(int maxWidth, int maxHeight, ProgressCallback callback, void* userData);
  void CancelBackupLoading();
  // Saves now (the backup thread's work; the caller holds no lock).
  void SaveBackupNow();
  std::string GetBackupPath() const { return dataFolder_ + "/Recovery.bak"; }
  // Hands a loader's report on to the restore's callback as one step of kind (0 resources, 1 tasks).
  void ForwardLoadReport(const ProgressBase* report, int32_t kind);

  // Stores that could not be read and were kept aside, for the application to tell the user.
  // Any thread; the callback runs on the adding thread after each notice, outside every lock.
  void AddStoreNotice(StoreNotice notice);
  std::vector<StoreNotice> TakeStoreNotices();
  void SetStoreNoticeCallback(std::function<void()> callback);

  // The plug-in environment's start stores the manager it created; set before workers look
  // plug-ins up and kept for the life of the object.
  void SetPluginManager(std::shared_ptr<AppPluginManager> manager);
  std::shared_ptr<AppPluginManager> GetAppPluginManager() const { return pluginManager_; }
  // The plug-in host record (version, registration and service entries) of the plug-in manager;
  // null without one.
  PluginPlatformServices* GetPluginManager() const;
  // The text plug-in manager of the plug-in manager; null without one.
  BuildInEffectPluginManagerInterface* GetTextPluginManager() const;
  // The decoder registry of the process-wide instance's plug-in manager, sharing the manager's
  // lifetime; empty without an instance or a plug-in manager.
  static std::shared_ptr<DecoderManager> GetDecoderPluginManager();
  // The decoder plug-ins registered for the extension (DecoderManager::GetDecoderPlugins); empty
  // without an instance or a plug-in manager. The plug-ins live as long as the instance.
  static std::vector<IDecoderPlugin*> GetDecoderPluginsForExtension(const std::string& extension);

  // The resource library; made by the plug-in environment's start.
  void SetResourceManager(std::shared_ptr<LocalResourceManager> manager);
  std::shared_ptr<LocalResourceManager> GetResourceManager() const { return resourceManager_; }
  // The resource the instance's library holds for the file at path; empty when none.
  static std::shared_ptr<Resource> FindResourceByPath(const std::string& path);
  // The library node (top level or one folder down) whose media is resource, in the library's
  // order; position counts the entries passed before it, a folder's own entries included, and
  // every entry when there is none (empty result).
  static std::shared_ptr<Cell> FindResourceCell(const std::shared_ptr<Resource>& resource, int32_t& position);

  std::weak_ptr<CJsonConfigurations> GetConfigurations() const { return configurations_; }
  // The hardware table loaded by Init, or empty before it.
  std::shared_ptr<HardWare::HardwareManager> GetHardwareManager() const { return hardwareManager_; }
  // The process-wide instance's store, or empty.
  static std::shared_ptr<CJsonConfigurations> GetGlobalConfigurations();

  // Installed by the platform layer before plug-ins run. The SVG form overwrites the release
  // function with its own.
  static void SetHostImageCallbacks(HostImageOpenFunction open, HostPixelReleaseFunction release);
  static void SetHostImageCallbacks(HostSvgRenderFunction render, HostPixelReleaseFunction release);
  static HostImageOpenFunction GetHostImageOpenFunction();
  static HostSvgRenderFunction GetHostSvgRenderFunction();
  static HostPixelReleaseFunction GetHostPixelReleaseFunction();

  // The process-wide key-text table: a key keeps its first text; a repeated key is logged.
  static void RegisterKeyText(int32_t key, const std::string& text);
  // The text of key; empty when it was never registered.
  static std::string GetKeyText(int32_t key);

  // Each library clip's own settings (a block attribute's JSON, as a task's "BlockAttr"), by the
  // clip's file path, saved with the snapshot as "ClipSettings": [{"path", "BlockAttr"}] and read
  // back before its resources. A null value forgets the clip; a save forgets every clip that is
  // no longer in the library. Any thread.
  static constexpr size_t kMaxClipSettings = 1000;
  void SetClipSettings(const std::string& path, const rapidjson::Value* settings);
  // What is kept for the clip, or empty; never changed once handed out.
  std::shared_ptr<const rapidjson::Document> GetClipSettings(const std::string& path) const;

  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // dataMutex_ held by the caller.
  void Unserialize(const rapidjson::Value& value) override;

 protected:
  CZentiqData();

 private:
  void LoadPluginEnvironment(ProgressCallback callback, void* userData);
  void BackupThreadLoop();
  void Request(bool urgent);
  // The bytes written; 0 when nothing was. dataMutex_ held.
  size_t SaveBackup();
  // How long after the last save the next one waits. backupWaitMutex_ held.
  std::chrono::steady_clock::duration BackupSpacingLocked(bool urgent) const;
  void StopBackupThread();
  void ReadBackup();
  // After a restore: keeps the snapshot aside when it failed (failure) or left tasks behind.
  void KeepUnreadBackup(const std::string& failure);
  // The "ClipSettings" list of the clips resources lists; forgets the others.
  rapidjson::Value SerializeClipSettings(const rapidjson::Value& resources, rapidjson::Document& doc);
  void UnserializeClipSettings(const rapidjson::Value& value);
  static bool ResourceProgress(const ProgressBase* report, void* userData);
  static bool TaskProgress(const ProgressBase* report, void* userData);

  std::atomic<bool> pluginEnvironmentStarted_{false};
  std::string dataFolder_;
  std::shared_ptr<CJsonConfigurations> configurations_;
  std::shared_ptr<AppPluginManager> pluginManager_;
  std::shared_ptr<LocalResourceManager> resourceManager_;
  std::shared_ptr<HardWare::HardwareManager> hardwareManager_;  // kept as loaded, never written back
  std::shared_ptr<EnhanceTaskManager> taskManager_;

  // Held by every save and by the restore's whole read, Unserialize included.
  std::mutex dataMutex_;
  // Guards the backup thread's wait (saved flag and request count changes) and the fields below
  // it; never held during a save, never taken with dataMutex_.
  std::mutex backupWaitMutex_;
  std::condition_variable backupCondition_;
  bool backupUrgent_ = false;  // a request other than progress is pending
  bool backupFlush_ = false;   // save now, whatever the spacing
  uint64_t savesStarted_ = 0;
  uint64_t savesEnded_ = 0;
  std::chrono::steady_clock::time_point lastSaveEnd_{};
  std::chrono::steady_clock::duration lastSaveCpu_{};
  size_t lastSaveBytes_ = 0;
  std::thread backupThread_;
  std::atomic<bool> backupSaved_{true};
  std::atomic<int32_t> backupRequests_{0};
  std::atomic<bool> backupStop_{false};
  ProgressCallback loadCallback_;
  void* loadUserData_ = nullptr;
  int32_t maxWidth_ = 10000;
  int32_t maxHeight_ = 10000;
  std::atomic<bool> backupEnabled_{true};
  std::atomic<int32_t> backupSuspensions_{0};
  // Until the restore question is settled, so the snapshot on disk is not replaced unseen.
  std::atomic<bool> backupAwaitingRestore_{false};
  // For the rest of the run: a snapshot that could not be read could not be moved aside either,
  // or its restore was cancelled part-way.
  std::atomic<bool> backupBlocked_{false};
  std::atomic<bool> restoreCancelled_{false};
  std::thread restoreThread_;
  std::thread pluginThread_;  // the plug-in environment's start; joined by Uninit
  // Restore thread only: the saved tasks the task loader refused during the running restore.
  int restoreTaskFailures_ = 0;
  int restoreTaskTotal_ = 0;
  std::string firstTaskFailure_;

  // Guards clipSettings_; taken alone, or inside dataMutex_ by a save and the restore.
  mutable std::mutex clipSettingsMutex_;
  std::map<std::string, std::shared_ptr<const rapidjson::Document>> clipSettings_;

  // Guards notices_ and noticeCallback_; never held while the callback runs.
  std::mutex noticeMutex_;
  std::vector<StoreNotice> notices_;
  std::function<void()> noticeCallback_;
};
