#include "EnhanceTask/CZentiqData.h"

#include <rapidjson/document.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "Attribute/OptionalJsonMember.h"
#include "Base/BVException.h"
#include "Base/CJsonConfigurations.h"
#include "Base/LogSink.h"
#include "Encoder/HardwareManager.h"
#include "EnhanceTask/AppPluginManager.h"
#include "EnhanceTask/ConfigurationBounds.h"
#include "EnhanceTask/DecoderManager.h"
#include "EnhanceTask/BuildInEffectManager.h"
#include "PluginManager/IEffectPlugin.h"
#include "PluginManager/PluginLoadingProgress.h"
#include "EnhanceTask/EnhanceTask.h"
#include "EnhanceTask/EnhanceTaskManager.h"
#include "Base/CrashSafeFile.h"
#include "Base/ThreadName.h"
#include "ResourceTree/Cell.h"
#include "ResourceTree/LocalResourceFolder.h"
#include "ResourceTree/ProjectResource.h"
#include "Decoder/Resource.h"
#include "ResourceTree/LocalResourceManager.h"
#include "ResourceTree/PackResource.h"

namespace {
// Set once at start-up before workers run; guarded anyway, it costs nothing.
std::mutex g_instanceMutex;
std::shared_ptr<CZentiqData> g_instance;

std::mutex g_keyTextMutex;
std::map<int32_t, std::string> g_keyTexts;

std::atomic<HostImageOpenFunction> g_openImage{nullptr};
std::atomic<HostSvgRenderFunction> g_renderSvg{nullptr};
std::atomic<HostPixelReleaseFunction> g_releasePixels{nullptr};
}  // namespace

CZentiqData::CZentiqData() = default;

std::shared_ptr<CZentiqData> CZentiqData::Create() { return std::shared_ptr<CZentiqData>(new CZentiqData()); }

std::shared_ptr<CZentiqData> CZentiqData::GetInstance() {
  std::lock_guard<std::mutex> guard(g_instanceMutex);
  return g_instance;
}

void CZentiqData::SetInstance(std::shared_ptr<CZentiqData> instance) {
  std::lock_guard<std::mutex> guard(g_instanceMutex);
  if (!g_instance) g_instance = std::move(instance);
}

void CZentiqData::Init(const std::string& dataFolder) {
  dataFolder_ = dataFolder;
  const std::string configPath = dataFolder + "/config.json";
  configurations_.reset(CJsonConfigurations::Create());
  if (!configurations_) {
    throw ApplicationException("failed to load the configuration file", "Init", __FILE__, __LINE__);
  }
  configurations_->SetFormCheck(&ConfigurationFormError);
  if (!configurations_->Load(configPath)) {
    throw ApplicationException(StringFormat("failed to load configuration file (%s)", configPath.c_str()), "Init",
                               __FILE__, __LINE__);
  }
  StoreNotice unreadSettings;
  if (configurations_->TakeUnreadNotice(unreadSettings)) AddStoreNotice(std::move(unreadSettings));
  if (configurations_->GetString("CurVersionNum", "").empty()) configurations_->Remove("MODEL_PATH");
  configurations_->SetString("CurVersionNum", "1.0");

  // The manager outlives no owner: Uninit releases it before this object goes.
  taskManager_ = std::make_shared<EnhanceTaskManager>([this] { RequestBackup(); });

  const std::string hardwarePath = dataFolder + "/hardEncodec.json";
  hardwareManager_ = std::make_shared<HardWare::HardwareManager>();
  if (!hardwareManager_) throw ApplicationException("failed to load the hardware file", "Init", __FILE__, __LINE__);
  try {
    hardwareManager_->Load(hardwarePath);
  } catch (...) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "load hard manager fail!");
  }

  backupAwaitingRestore_ = true;
  backupBlocked_ = false;
  restoreCancelled_ = false;
  {
    std::lock_guard<std::mutex> guard(backupWaitMutex_);
    backupSaved_ = true;
    backupRequests_ = 0;
    backupUrgent_ = false;
    backupFlush_ = false;
    lastSaveEnd_ = {};
    lastSaveCpu_ = {};
    lastSaveBytes_ = 0;
  }
  backupStop_ = false;
  backupThread_ = std::thread(&CZentiqData::BackupThreadLoop, this);
}


void CZentiqData::SetPluginManager(std::shared_ptr<AppPluginManager> manager) { pluginManager_ = std::move(manager); }

PluginPlatformServices* CZentiqData::GetPluginManager() const {
  return pluginManager_ ? PluginManager::GetPlatformServices(pluginManager_.get()) : nullptr;
}

BuildInEffectPluginManagerInterface* CZentiqData::GetTextPluginManager() const {
  return pluginManager_ ? &pluginManager_->GetTextPluginManager() : nullptr;
}

void CZentiqData::SetResourceManager(std::shared_ptr<LocalResourceManager> manager) {
  // The backup thread reads the library under the data lock; the one replaced goes after it.
  std::lock_guard<std::mutex> guard(dataMutex_);
  resourceManager_.swap(manager);
}

std::shared_ptr<Resource> CZentiqData::FindResourceByPath(const std::string& path) {
  std::shared_ptr<CZentiqData> instance = GetInstance();
  if (!instance || !instance->resourceManager_) return nullptr;
  // The library registers a media file under its file identity.
  std::shared_ptr<PackResource> pack = instance->resourceManager_->FindPackResource(MakeFileId(path.c_str()));
  return pack ? pack->GetResource() : nullptr;
}

std::shared_ptr<Cell> CZentiqData::FindResourceCell(const std::shared_ptr<Resource>& resource, int32_t& position) {
  position = 0;
  std::shared_ptr<CZentiqData> instance = GetInstance();
  if (!instance || !instance->resourceManager_) return nullptr;
  std::shared_ptr<LocalResourceFolder> root = instance->resourceManager_->GetVideoRoot();
  if (!root) return nullptr;
  auto holds = [&resource](const std::shared_ptr<Cell>& cell) {
    if (cell->TypeName() != "LocalResource") return false;
    std::shared_ptr<ProjectResource> node = std::dynamic_pointer_cast<ProjectResource>(cell);
    std::shared_ptr<PackResource> pack = node ? node->GetPackResource() : nullptr;
    return pack && pack->GetResource() == resource;
  };
  for (const std::shared_ptr<Cell>& child : std::static_pointer_cast<Cell>(root)->GetChildren()) {
    if (child->TypeName() == "LocalResourceFolder") {
      for (const std::shared_ptr<Cell>& inner : child->GetChildren()) {
        if (holds(inner)) return inner;
        ++position;
      }
    } else if (holds(child)) {
      return child;
    }
    ++position;
  }
  return nullptr;
}

std::shared_ptr<DecoderManager> CZentiqData::GetDecoderPluginManager() {
  std::shared_ptr<CZentiqData> instance = GetInstance();
  if (!instance || !instance->pluginManager_) return nullptr;
  const std::shared_ptr<AppPluginManager>& manager = instance->pluginManager_;
  return std::shared_ptr<DecoderManager>(manager, &manager->GetDecoderPluginManager());
}

std::vector<IDecoderPlugin*> CZentiqData::GetDecoderPluginsForExtension(const std::string& extension) {
  std::shared_ptr<DecoderManager> registry = GetDecoderPluginManager();
  return registry ? registry->GetDecoderPlugins(extension) : std::vector<IDecoderPlugin*>();
}

std::shared_ptr<CJsonConfigurations> CZentiqData::GetGlobalConfigurations() {
  std::shared_ptr<CZentiqData> instance = GetInstance();
  return instance ? instance->GetConfigurations().lock() : nullptr;
}

void CZentiqData::SetHostImageCallbacks(HostImageOpenFunction open, HostPixelReleaseFunction release) {
  g_openImage = open;
  g_releasePixels = release;
}

void CZentiqData::SetHostImageCallbacks(HostSvgRenderFunction render, HostPixelReleaseFunction release) {
  g_renderSvg = render;
  g_releasePixels = release;
}

void CZentiqData::RegisterKeyText(int32_t key, const std::string& text) {
  std::lock_guard<std::mutex> guard(g_keyTextMutex);
  auto [entry, inserted] = g_keyTexts.emplace(key, text);
  if (!inserted) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Repeate key %d, old value: %s, new value: %s", key, entry->second.c_str(),
             text.c_str());
  }
}

std::string CZentiqData::GetKeyText(int32_t key) {
  std::lock_guard<std::mutex> guard(g_keyTextMutex);
  auto entry = g_keyTexts.find(key);
  return entry == g_keyTexts.end() ? std::string() : entry->second;
}

HostImageOpenFunction CZentiqData::GetHostImageOpenFunction() { return g_openImage; }
HostSvgRenderFunction CZentiqData::GetHostSvgRenderFunction() { return g_renderSvg; }
HostPixelReleaseFunction CZentiqData::GetHostPixelReleaseFunction() { return g_releasePixels; }

CZentiqData::~CZentiqData() {
  // Uninit is the orderly end; this only keeps a forgotten one from leaving threads running.
  if (restoreThread_.joinable() || backupThread_.joinable() || pluginThread_.joinable()) Uninit();
}

void CZentiqData::Uninit() {
  // The plug-in environment's start works on this object and reports to the application.
  if (pluginThread_.joinable()) {
    if (pluginThread_.get_id() == std::this_thread::get_id()) {
      pluginThread_.detach();
    } else {
      pluginThread_.join();
    }
  }
  if (restoreThread_.joinable()) {
    CancelBackupLoading();
    restoreThread_.join();
  }
  // A load of the library (a reload of the last run's videos, say) reports to the application and
  // its media readers hash files: both must end while what they call still exists, not when the
  // process's exit handlers destroy this object.
  if (resourceManager_) {
    resourceManager_->StopLoading();
    resourceManager_->JoinLoader();
  }
  StopBackupThread();
  taskManager_.reset();
}

// ---- plug-in environment ------------------------------------------------------------------

void CZentiqData::initPluginEnvironment(ProgressCallback callback, void* userData) {
  if (!userData) {
    PreparePluginEnvironment();
    return;
  }
  if (!PreparePluginEnvironment()) {
    pluginEnvironmentStarted_ = false;
    return;
  }
  std::shared_ptr<CZentiqData> self = shared_from_this();
  if (pluginThread_.joinable()) pluginThread_.join();
  pluginThread_ = std::thread([self, callback, userData] { self->LoadPluginEnvironment(callback, userData); });
  pluginEnvironmentStarted_ = true;
}

void CZentiqData::LoadPluginEnvironment(ProgressCallback callback, void* userData) {
  // Shared with the plug-in manager's callback, which outlives this start.
  auto shared = std::make_shared<ApplicationInitProgress>(callback, userData);
  ApplicationInitProgress& progress = *shared;
  progress.SetProgress(1);
  progress.Notify();
  if (!BeginPluginLoading()) {
    progress.SetProgress(4);
    progress.succeeded = false;
    progress.Notify();
    return;
  }
  try {
    resourceManager_.reset();
    resourceManager_ = std::make_shared<LocalResourceManager>(callback, userData);
    pluginManager_ = std::make_shared<AppPluginManager>();
    if (!pluginManager_) throw ApplicationException("failed to create plugin manager", "operator()", __FILE__, __LINE__);
    pluginManager_->Initialize(
        [shared](const ProgressBase* report, void*) {
          shared->SetProgress(2);
          shared->SetPluginProgress(dynamic_cast<const PluginLoadingProgress*>(report) ? report : nullptr);
          return shared->Notify();
        },
        nullptr);
    pluginManager_->LoadAllPlugin({});
    OnPluginsLoaded();
    LoadBuildInEffect(&pluginManager_->GetTextPluginManager(), shared_from_this());
  } catch (const std::exception& e) {
    progress.SetProgress(4);
    progress.SetMessage(e.what());
    progress.Notify();
    LogPrint(LOG_INFO, __FILE__, __LINE__, "init progress catch exception: %s", e.what());
  }
  pluginEnvironmentStarted_ = true;
  progress.SetProgress(3);
  progress.Notify();
}

void CZentiqData::LoadBuildInEffect(BuildInEffectManager* manager, std::shared_ptr<CZentiqData>) {
  if (!manager) return;
  // A text plug-in's items are its effects; creating each registers it with the host.
  manager->ForEach([](const std::string&, IEffectPlugin* plugin) {
    for (const std::string& item : plugin->GetEffects()) plugin->CreateResource(item);
  });
}

std::string CZentiqData::GetTaskStoragePath() {
  std::shared_ptr<CZentiqData> instance = GetInstance();
  if (!instance) throw BVException("Application not inited or destroyed", "GetTaskStoragePath", __FILE__, __LINE__);
  return instance->dataFolder_ + "/tasks";
}

// ---- recovery backup ----------------------------------------------------------------------

void CZentiqData::RequestBackup() { Request(true); }

void CZentiqData::RequestProgressBackup() {
  if (std::shared_ptr<CZentiqData> instance = GetInstance()) instance->Request(false);
}

void CZentiqData::Request(bool urgent) {
  if (backupSuspensions_ > 0 || !backupEnabled_ || backupAwaitingRestore_ || backupBlocked_) return;
  {
    // Changed under the wait's own mutex (never held during a save, so callers holding the task
    // list's locks cannot deadlock with a save) so a thread between check and wait sees it.
    std::lock_guard<std::mutex> guard(backupWaitMutex_);
    backupSaved_ = false;
    ++backupRequests_;
    backupUrgent_ = backupUrgent_ || urgent;
  }
  // All: a FlushBackup may wait on the same condition.
  backupCondition_.notify_all();
}

void CZentiqData::FlushBackup() {
  std::unique_lock<std::mutex> lock(backupWaitMutex_);
  if (!backupThread_.joinable() || backupSaved_) return;
  const uint64_t target = savesStarted_ + 1;
  backupFlush_ = true;
  backupCondition_.notify_all();
  // A save that was under way at the call and took every request leaves nothing to wait for.
  backupCondition_.wait(lock, [&] { return savesEnded_ >= target || backupSaved_.load() || backupStop_.load(); });
}

void CZentiqData::SuspendBackup(bool suspend) {
  std::shared_ptr<CZentiqData> instance = GetInstance();
  if (!instance) return;
  if (suspend) {
    ++instance->backupSuspensions_;
    return;
  }
  int32_t current = instance->backupSuspensions_.load();
  while (current > 0 && !instance->backupSuspensions_.compare_exchange_weak(current, current - 1)) {
  }
}

namespace {

using BackupClock = std::chrono::steady_clock;

// Processor time of the calling thread: what a save costs, not the time it waited for the disk.
BackupClock::duration ThreadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::duration_cast<BackupClock::duration>(std::chrono::seconds(now.tv_sec) +
                                                           std::chrono::nanoseconds(now.tv_nsec));
}

// A save costs its processor time once per spacing: times 25 keeps it at 4 % of one core.
constexpr int kCostFactor = 25;
// What the disk is asked to take on average: a change of the list or of a task's state is saved
// within seconds even for the largest lists; progress alone, far less often.
constexpr double kChangeBytesPerSecond = 2.0 * 1024 * 1024;
constexpr double kProgressBytesPerSecond = 256.0 * 1024;
constexpr auto kChangeSpacingCap = std::chrono::seconds(10);
constexpr auto kProgressSpacingFloor = std::chrono::seconds(2);
constexpr auto kProgressSpacingCap = std::chrono::seconds(120);

}  // namespace

BackupClock::duration CZentiqData::BackupSpacingLocked(bool urgent) const {
  const double bytesPerSecond = urgent ? kChangeBytesPerSecond : kProgressBytesPerSecond;
  auto byBytes = std::chrono::duration_cast<BackupClock::duration>(
      std::chrono::duration<double>(static_cast<double>(lastSaveBytes_) / bytesPerSecond));
  byBytes = std::max<BackupClock::duration>(byBytes, urgent ? BackupClock::duration::zero() : kProgressSpacingFloor);
  byBytes = std::min<BackupClock::duration>(byBytes, urgent ? kChangeSpacingCap : kProgressSpacingCap);
  // The processor bound is never capped: a slow machine saves less often, not longer.
  return std::max<BackupClock::duration>(byBytes, lastSaveCpu_ * kCostFactor);
}

void CZentiqData::BackupThreadLoop() {
  SetCurrentThreadName("Backup thread");
  std::unique_lock<std::mutex> lock(backupWaitMutex_);
  while (!backupStop_) {
    backupCondition_.wait(lock, [this] { return backupStop_.load() || !backupSaved_.load(); });
    if (backupStop_) break;
    // Requests that come while this waits join the save; a change (sooner than progress), a
    // flush or the stop ends the wait early.
    while (!backupFlush_ && !backupStop_) {
      const BackupClock::time_point due = lastSaveEnd_ + BackupSpacingLocked(backupUrgent_);
      if (BackupClock::now() >= due) break;
      backupCondition_.wait_until(lock, due);
    }
    const int32_t seen = backupRequests_.load();
    backupUrgent_ = false;
    backupFlush_ = false;
    ++savesStarted_;
    lock.unlock();
    const BackupClock::duration cpuBefore = ThreadCpuTime();
    size_t bytes = 0;
    {
      std::lock_guard<std::mutex> guard(dataMutex_);
      bytes = SaveBackup();
    }
    const BackupClock::duration cpu = ThreadCpuTime() - cpuBefore;
    lock.lock();
    lastSaveEnd_ = BackupClock::now();
    lastSaveCpu_ = cpu;
    lastSaveBytes_ = bytes;
    ++savesEnded_;
    if (backupRequests_.load() == seen) {
      backupSaved_ = true;
      backupRequests_ = 0;
    }
    backupCondition_.notify_all();
  }
}

void CZentiqData::SaveBackupNow() {
  std::lock_guard<std::mutex> guard(dataMutex_);
  SaveBackup();
}

size_t CZentiqData::SaveBackup() {
  const std::string path = GetBackupPath();
  if (!resourceManager_ || backupBlocked_) return 0;
  try {
    bool worthSaving = false;
    std::shared_ptr<LocalResourceFolder> root = resourceManager_->GetVideoRoot();
    auto counts = [](const std::shared_ptr<Cell>& cell, bool skipTransient) {
      std::shared_ptr<ProjectResource> node = std::dynamic_pointer_cast<ProjectResource>(cell);
      if (!node) return false;
      std::shared_ptr<PackResource> pack = node->GetPackResource();
      return pack && !(skipTransient && pack->IsTransient());
    };
    if (root) {
      for (const std::shared_ptr<Cell>& child : std::static_pointer_cast<Cell>(root)->GetChildren()) {
        if (child->TypeName() == "LocalResourceFolder") {
          for (const auto& inner : child->GetChildren()) worthSaving = worthSaving || counts(inner, false);
        } else if (child->TypeName() == "LocalResource") {
          worthSaving = counts(child, true);
        }
        if (worthSaving) break;
      }
    }
    if (worthSaving) {
      return SaveCrashSafe(path);
    } else {
      // Only the crash-safe form is ours: a plain file of that name is left alone.
      CrashSafeFile::Remove(path);
    }
  } catch (const std::exception& e) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "errors when save backup file, %s", e.what());
  } catch (...) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "errors when save backup file, Unknown error");
  }
  return 0;
}

void CZentiqData::StopBackupThread() {
  if (!backupThread_.joinable()) return;
  // The last state is written before the thread ends, without waiting for the spacing.
  FlushBackup();
  {
    std::lock_guard<std::mutex> guard(backupWaitMutex_);
    backupStop_ = true;
  }
  backupCondition_.notify_all();
  backupThread_.join();
}

bool CZentiqData::DoesAnyLocalTaskSaved() {
  bool saved = false;
  try {
    saved = CrashSafeFile::Exists(GetBackupPath()) || SerializationBase::FileExists(GetBackupPath());
  } catch (const BVException& e) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Errors occured when check backup file. %s", e.what());
  } catch (...) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Errors occured when check backup file. Unknown error");
  }
  if (!saved) backupAwaitingRestore_ = false;
  return saved;
}

void CZentiqData::RemoveBackupFile() {
  try {
    CrashSafeFile::Remove(GetBackupPath());
  } catch (const BVException& e) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Errors occured when remove backup file. %s", e.what());
  } catch (...) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Errors occured when remove backup file. Unknown error");
  }
  backupAwaitingRestore_ = false;
}

bool CZentiqData::LoadBackupTasks(int maxWidth, int maxHeight, ProgressCallback callback, void* userData) {
  maxWidth_ = maxWidth;
  maxHeight_ = maxHeight;
  loadCallback_ = std::move(callback);
  loadUserData_ = userData;
  if (restoreThread_.joinable()) restoreThread_.join();
  // Joined by Uninit: the thread works on this object.
  restoreThread_ = std::thread(&CZentiqData::ReadBackup, this);
  return true;
}

void CZentiqData::ReadBackup() {
  backupEnabled_ = false;
  backupAwaitingRestore_ = false;
  restoreTaskFailures_ = 0;
  restoreTaskTotal_ = 0;
  firstTaskFailure_.clear();
  BackupLoadingProgress progress(loadCallback_, loadUserData_, -1);
  progress.SetProgress(1);
  progress.Notify();
  // Whatever a damaged snapshot makes a reader throw ends here, in the reader's own words (or
  // plain ones for running out of memory and for a failure of no known kind).
  std::string failure;
  try {
    // Under the data lock as every save: the read sets the object's file state that a save writes.
    std::lock_guard<std::mutex> guard(dataMutex_);
    Load(GetBackupPath(), FileOrigin::OwnStore);
  } catch (...) {
    failure = CurrentStoreLoadFailure();
  }
  // Before backups resume: the next save would replace what could not be read, and a restore cut
  // short leaves tasks that only the snapshot still holds. Before the failure is reported, too:
  // the report's handler runs the window's code.
  if (restoreCancelled_) backupBlocked_ = true;
  KeepUnreadBackup(failure);
  if (!failure.empty()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Error occured when reading backup file: %s", failure.c_str());
    progress.SetProgress(4);
    progress.SetMessage(failure);
    progress.Notify();
  }
  // Enabled before the end is told: what the window does on that report (the files held for the
  // start-up question are added then) asks for a backup, which a still disabled backup would drop.
  backupEnabled_ = true;
  progress.SetProgress(3);
  progress.Notify();
}

void CZentiqData::KeepUnreadBackup(const std::string& failure) {
  std::string reason = failure;
  if (reason.empty() && restoreTaskFailures_ > 0) {
    reason = StringFormat("%d of the %d saved tasks could not be restored (%s)", restoreTaskFailures_,
                          restoreTaskTotal_, firstTaskFailure_.c_str());
  }
  // A missing file (the user removed it, or the question was answered twice) has nothing to keep.
  if (reason.empty() || !SerializationBase::FileExists(GetBackupPath())) return;
  StoreNotice notice = KeepStoreAside(
      GetBackupPath(),
      failure.empty() ? "Some of your tasks from the last run" : "Your videos and tasks from the last run", reason);
  if (notice.keptPath.empty()) backupBlocked_ = true;
  AddStoreNotice(std::move(notice));
}

void CZentiqData::AddStoreNotice(StoreNotice notice) {
  std::function<void()> callback;
  {
    std::lock_guard<std::mutex> guard(noticeMutex_);
    notices_.push_back(std::move(notice));
    callback = noticeCallback_;
  }
  if (callback) callback();
}

std::vector<StoreNotice> CZentiqData::TakeStoreNotices() {
  std::lock_guard<std::mutex> guard(noticeMutex_);
  return std::exchange(notices_, {});
}

void CZentiqData::SetStoreNoticeCallback(std::function<void()> callback) {
  bool pending = false;
  {
    std::lock_guard<std::mutex> guard(noticeMutex_);
    noticeCallback_ = callback;
    pending = !notices_.empty();
  }
  if (pending && callback) callback();
}

namespace {
bool ForwardRestoreReport(const ProgressBase* report, int32_t kind) {
  std::shared_ptr<CZentiqData> instance = CZentiqData::GetInstance();
  if (!instance) return true;
  instance->ForwardLoadReport(report, kind);
  return true;
}
}  // namespace

void CZentiqData::ForwardLoadReport(const ProgressBase* report, int32_t kind) {
  // The task loader reports every saved task once: its count, and status 4 for one it refused.
  if (kind == 1 && report) {
    int current = 0;
    report->GetCounts(current, restoreTaskTotal_);
    if (report->GetProgress() == 4 && restoreTaskFailures_++ == 0 && report->HasMessage()) {
      firstTaskFailure_ = report->GetMessage();
    }
  }
  BackupLoadingProgress progress(loadCallback_, loadUserData_, kind);
  progress.SetProgress(2);
  progress.SetInnerProgress(report);
  progress.Notify();
}

bool CZentiqData::ResourceProgress(const ProgressBase* report, void*) { return ForwardRestoreReport(report, 0); }
bool CZentiqData::TaskProgress(const ProgressBase* report, void*) { return ForwardRestoreReport(report, 1); }

void CZentiqData::CancelBackupLoading() {
  restoreCancelled_ = true;
  if (resourceManager_) resourceManager_->StopLoading();
  if (taskManager_) taskManager_->CancelLoading();
}

// ---- JSON ---------------------------------------------------------------------------------

rapidjson::Value CZentiqData::Serialize(rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value value(rapidjson::kObjectType);
  if (!resourceManager_ || !taskManager_) {
    throw BVException("the resource library or the task list is missing", "Serialize", __FILE__, __LINE__);
  }
  value.AddMember("Resources", resourceManager_->Serialize(doc), allocator);
  value.AddMember("CommonExportPath", rapidjson::Value(EnhanceTask::GetCommonExportPath().c_str(), allocator),
                  allocator);
  value.AddMember("RunningTask", rapidjson::Value(taskManager_->GetRunningTaskId().c_str(), allocator), allocator);
  value.AddMember("Tasks", taskManager_->Serialize(doc), allocator);
  value.AddMember("ClipSettings", SerializeClipSettings(value["Resources"], doc), allocator);
  return value;
}

void CZentiqData::SetClipSettings(const std::string& path, const rapidjson::Value* settings) {
  std::shared_ptr<rapidjson::Document> copy;
  if (settings) {
    copy = std::make_shared<rapidjson::Document>();
    copy->CopyFrom(*settings, copy->GetAllocator());
  }
  {
    std::lock_guard<std::mutex> guard(clipSettingsMutex_);
    if (copy) {
      clipSettings_[path] = std::move(copy);
    } else if (clipSettings_.erase(path) == 0) {
      return;
    }
  }
  RequestBackup();
}

std::shared_ptr<const rapidjson::Document> CZentiqData::GetClipSettings(const std::string& path) const {
  std::lock_guard<std::mutex> guard(clipSettingsMutex_);
  auto found = clipSettings_.find(path);
  return found == clipSettings_.end() ? nullptr : found->second;
}

rapidjson::Value CZentiqData::SerializeClipSettings(const rapidjson::Value& resources, rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  // The clips the snapshot lists: their records as the library just wrote them.
  std::set<std::string> listed;
  const rapidjson::Value* records = json_member::Find(resources, "RootFolder");
  records = records ? json_member::Find(*records, "RootRes") : nullptr;
  if (records && records->IsArray()) {
    for (const rapidjson::Value& record : records->GetArray()) {
      const rapidjson::Value* path = json_member::Find(record, "path");
      if (path && path->IsString()) listed.emplace(path->GetString(), path->GetStringLength());
    }
  }
  rapidjson::Value list(rapidjson::kArrayType);
  std::lock_guard<std::mutex> guard(clipSettingsMutex_);
  for (auto it = clipSettings_.begin(); it != clipSettings_.end();) {
    if (!listed.count(it->first)) {
      it = clipSettings_.erase(it);
      continue;
    }
    rapidjson::Value entry(rapidjson::kObjectType);
    entry.AddMember("path", rapidjson::Value(it->first.c_str(), static_cast<rapidjson::SizeType>(it->first.size()), allocator),
                    allocator);
    entry.AddMember("BlockAttr", rapidjson::Value(*it->second, allocator), allocator);
    list.PushBack(entry, allocator);
    ++it;
  }
  return list;
}

void CZentiqData::UnserializeClipSettings(const rapidjson::Value& value) {
  std::map<std::string, std::shared_ptr<const rapidjson::Document>> read;
  // A snapshot of an older version has none: its clips start from the defaults.
  const rapidjson::Value* list = json_member::Find(value, "ClipSettings");
  if (list && !list->IsArray()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "The clips' saved settings are not a list: the clips keep their defaults.");
    list = nullptr;
  }
  size_t skipped = 0;
  if (list) {
    for (const rapidjson::Value& entry : list->GetArray()) {
      const rapidjson::Value* path = json_member::Find(entry, "path");
      const rapidjson::Value* settings = json_member::Find(entry, "BlockAttr");
      if (!path || !path->IsString() || !settings || !settings->IsObject() || read.size() >= kMaxClipSettings) {
        ++skipped;
        continue;
      }
      auto copy = std::make_shared<rapidjson::Document>();
      copy->CopyFrom(*settings, copy->GetAllocator());
      read[std::string(path->GetString(), path->GetStringLength())] = std::move(copy);
    }
  }
  if (skipped > 0) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "%zu saved clip settings could not be used: those clips keep their defaults.",
             skipped);
  }
  std::lock_guard<std::mutex> guard(clipSettingsMutex_);
  clipSettings_ = std::move(read);
}

void CZentiqData::Unserialize(const rapidjson::Value& value) {
  // A damaged snapshot may hold any JSON value; only an object has members to look up.
  if (!value.IsObject()) throw BVException("<Resources> not found in json", "Unserialize", __FILE__, __LINE__);
  auto resources = value.FindMember("Resources");
  if (resources == value.MemberEnd() || !resources->value.IsObject()) {
    throw BVException("<Resources> not found in json", "Unserialize", __FILE__, __LINE__);
  }
  if (!resourceManager_ || !taskManager_) {
    throw BVException("the resource library or the task list is missing", "Unserialize", __FILE__, __LINE__);
  }
  // Before the clips come back: the window makes each clip's settings as its node appears.
  UnserializeClipSettings(value);
  resourceManager_->Unserialize(resources->value);
  resourceManager_->StartLoadIntoFolder("111", maxWidth_, maxHeight_, &CZentiqData::ResourceProgress, this);
  resourceManager_->JoinLoader();
  auto running = value.FindMember("RunningTask");
  if (running != value.MemberEnd() && running->value.IsString()) taskManager_->SetRunningTaskId(running->value.GetString());
  auto tasks = value.FindMember("Tasks");
  // A list of another kind holds no task that could be read: the snapshot is refused and kept.
  if (tasks == value.MemberEnd() || !tasks->value.IsArray()) {
    throw BVException("<Tasks> not found in json", "Unserialize", __FILE__, __LINE__);
  }
  taskManager_->Load(&CZentiqData::TaskProgress, this, tasks->value);
}
