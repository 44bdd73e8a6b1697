#include "ResourceTree/ReadMediaInfoTask.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

#include "Base/BVException.h"
#include "Base/FileOperations.h"
#include "Base/LogSink.h"
#include "Base/StringUtils.h"
#include "Decoder/FFmpegDecoder/LocalMediaInput.h"
#include "Decoder/Resource.h"
#include "Decoder/ResourceType.h"
#include "Decoder/VideoStream.h"
#include "EnhanceTask/CZentiqData.h"
#include "ResourceTree/NaturalCompare.h"
#include "ResourceTree/PackResource.h"

// ---------------------------------------------------------------------------------------------
// ReadMediaInfoTask

const char* ReadMediaInfoTask::StatusText(int32_t status) {
  switch (status) {
    case NotStarted: return "NotStarted";
    case Locked: return "Locked";
    case Running: return "Running";
    case Succeed: return "Succeed";
    case Fail: return "Fail";
    case Loaded: return "Loaded";
    default: return "";
  }
}

ReadMediaInfoTask::ReadMediaInfoTask(const std::string& path, const std::string& root, const std::string& uuid,
                                     const std::string& title)
    : path_(path), root_(root), uuid_(uuid), title_(title) {
  FixBackslashes(path_);
  LogPrint(LOG_DEBUG, __FILE__, __LINE__, "add task - %s", path_.c_str());
}

ReadMediaInfoTask::~ReadMediaInfoTask() { LogPrint(LOG_DEBUG, __FILE__, __LINE__, "remove task - %s", path_.c_str()); }

bool ReadMediaInfoTask::Lock() {
  int32_t expected = NotStarted;
  if (!status_.compare_exchange_strong(expected, Locked)) return false;
  LogPrint(LOG_DEBUG, __FILE__, __LINE__, "%s - %s", StatusText(Locked), path_.c_str());
  return true;
}

void ReadMediaInfoTask::SetStatus(TaskStatus status) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    status_ = status;
  }
  LogPrint(LOG_DEBUG, __FILE__, __LINE__, "%s - %s", StatusText(status), path_.c_str());
  if (status == Succeed || status == Fail) ended_.notify_all();
}

void ReadMediaInfoTask::wait() {
  std::unique_lock<std::mutex> guard(mutex_);
  ended_.wait(guard, [this] {
    int32_t status = status_.load();
    return released_ || status == Succeed || status == Fail;
  });
}

void ReadMediaInfoTask::Release() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    released_ = true;
  }
  ended_.notify_all();
}

bool ReadMediaInfoTask::fileExtValid(const std::string& path, const DecoderExtensionTable& table) {
  try {
    for (const auto& entry : table) {
      if (entry.first != ResourceType::VIDEO) continue;
      if (entry.second.empty()) return false;
      const std::string wanted = "." + ToLower(FileOperations::GetExtension(path));
      for (const std::string& extension : entry.second.front().second) {
        if (ToLower(extension) == wanted) return true;
      }
      return false;
    }
  } catch (const std::exception&) {
  }
  return false;
}

void ReadMediaInfoTask::Run() {
  try {
    RunLocked();
    return;
  } catch (const std::exception& e) {
    error_ = e.what();
  } catch (...) {
    // Whatever a plug-in throws must not leave the worker: that would end the process.
    error_ = StringFormat("unknown error while reading %s", path_.c_str());
  }
  LogPrint(LOG_WARN, __FILE__, __LINE__, "%s", error_.c_str());
  pack_.reset();
  realResource_.reset();
  SetStatus(Fail);
}

void ReadMediaInfoTask::RunLocked() {
  SetStatus(Running);
  LogPrint(LOG_DEBUG, __FILE__, __LINE__, "running %ld load %s", static_cast<long>(::syscall(SYS_gettid)),
           path_.c_str());
  const std::string extension = FileOperations::GetExtension(path_);
  std::vector<IDecoderPlugin*> plugins = lookup_ ? lookup_(extension) : CZentiqData::GetDecoderPluginsForExtension(extension);

  // Taken before the file is read: a file written to meanwhile gets a later stamp than this one
  // and is described again at the next reload.
  const std::optional<MediaFileStamp> stamp = StampMediaFile(path_);
  if (stamp && savedMedia_) {
    if (std::shared_ptr<Resource> resource = ResourceFromSavedMedia(plugins, *stamp)) {
      resource->SetFileStamp(*stamp);
      realResource_ = resource;
      pack_ = std::make_shared<PackResource>(resource);
      SetStatus(Succeed);
      return;
    }
  }

  bool tried = false;
  std::string reason;  // a plug-in's own plain reason for refusing the file
  for (IDecoderPlugin* plugin : plugins) {
    if (!plugin) continue;
    const DecoderExtensionTable& table = plugin->GetSupportedExtensions();
    if (table.empty() || !fileExtValid(path_, table)) continue;
    tried = true;
    try {
      std::shared_ptr<Resource> resource = plugin->OpenResource(path_);
      if (!resource) continue;
      if (!title_.empty()) resource->SetTitle(title_);
      if (!uuid_.empty()) resource->SetUUID(uuid_);
      if (stamp) resource->SetFileStamp(*stamp);
      realResource_ = resource;
      pack_ = std::make_shared<PackResource>(resource);
      break;
    } catch (const ResourceException& e) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "%s", e.what());
      if (reason.empty()) reason = e.Message();
      pack_.reset();
      realResource_.reset();
    } catch (const std::exception& e) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "%s", e.what());
      pack_.reset();
      realResource_.reset();
    }
  }
  if (!pack_) {
    // A type some plug-in reads that still did not open: the user is told what is wrong with
    // the file itself.
    error_ = !reason.empty() ? reason
             : tried          ? DescribeMediaOpenFailure(path_)
                              : StringFormat("unsupported file type %s", extension.c_str());
  }
  SetStatus(pack_ ? Succeed : Fail);
}

namespace {
// Beyond these a saved description is not believed; the file itself is read instead.
constexpr int kMaxSavedSide = 65536;
constexpr double kMaxSavedDurationMs = 1.0e12;
}  // namespace

std::shared_ptr<Resource> ReadMediaInfoTask::ResourceFromSavedMedia(const std::vector<IDecoderPlugin*>& plugins,
                                                                   const MediaFileStamp& stamp) {
  const rapidjson::Value* described = UsableMediaDescription(*savedMedia_, stamp);
  if (!described) return nullptr;
  for (IDecoderPlugin* plugin : plugins) {
    if (!plugin) continue;
    const DecoderExtensionTable& table = plugin->GetSupportedExtensions();
    if (table.empty() || !fileExtValid(path_, table)) continue;
    std::shared_ptr<Resource> resource;
    try {
      resource = plugin->CreateResourceFromJson(*described);
    } catch (const std::exception& e) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "saved description of %s: %s", path_.c_str(), e.what());
    }
    // Only what the library admits is taken from a description; anything else, and a
    // description whose streams say nothing of a picture, is read from the file again.
    if (!resource || resource->TypeRef() != ResourceType::VIDEO || !resource->GetVideoStream() || resource->HasText())
      continue;
    // Figures no file of the library could give (the open refuses a picture without a size).
    const std::shared_ptr<VideoStream> video = resource->GetVideoStream();
    const double duration = resource->GetDuration().Value();
    if (video->Width() <= 0 || video->Height() <= 0 || video->Width() > kMaxSavedSide ||
        video->Height() > kMaxSavedSide || !(duration >= 0.0) || duration > kMaxSavedDurationMs)
      continue;
    // A description of another file (a list edited by hand, or a hostile one) is not taken.
    const std::string expectedId = uuid_.empty() ? MakeFileId(path_.c_str()) : uuid_;
    if (resource->GetFullPath() != path_ || resource->UUIDRef() != expectedId) continue;
    if (!title_.empty()) resource->SetTitle(title_);
    return resource;
  }
  LogPrint(LOG_INFO, __FILE__, __LINE__, "the saved description of %s is not used: the file is read again", path_.c_str());
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// ReadMediaInfoTaskManager

ReadMediaInfoTaskManager::ReadMediaInfoTaskManager(DecoderPluginLookup lookup) : lookup_(std::move(lookup)) {}

ReadMediaInfoTaskManager::~ReadMediaInfoTaskManager() {
  // Joining here as well keeps a forgetful owner from destroying running threads.
  Stop();
  tasks_.clear();
}

ReadMediaInfoTask* ReadMediaInfoTaskManager::AddTask(std::unique_ptr<ReadMediaInfoTask> task) {
  if (lookup_) task->SetPluginLookup(lookup_);
  tasks_.push_back(std::move(task));
  return tasks_.back().get();
}

bool ReadMediaInfoTaskManager::Run() {
  if (running_.load() != 0) return false;
  const int count = static_cast<int>(std::min<size_t>(tasks_.size(), kMaxWorkers));
  if (count == 0) return true;
  stop_ = false;
  arrived_ = 0;
  running_ = count;
  int made = 0;
  try {
    for (; made < count; ++made) workers_.emplace_back([this] { ExecuteTask(); });
  } catch (...) {
    // The threads that were never made will not lower the count themselves.
    std::lock_guard<std::mutex> guard(mutex_);
    if ((running_ -= count - made) == 0) idle_.notify_all();
    throw;
  }
  return true;
}

void ReadMediaInfoTaskManager::ExecuteTask() {
  started_++;
  const int ordinal = ++arrived_;
  LogPrint(LOG_DEBUG, __FILE__, __LINE__, "start %d thread...................................", ordinal);
  // The first worker starts at once; the others give it a head start on the list.
  if (ordinal != 1) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (const auto& task : tasks_) {
    if (stop_) break;
    if (task->Lock()) task->Run();
  }
  LogPrint(LOG_DEBUG, __FILE__, __LINE__, "end %d thread...................................", running_.load());
  std::lock_guard<std::mutex> guard(mutex_);
  if (--running_ == 0) idle_.notify_all();
}

void ReadMediaInfoTaskManager::Stop() {
  stop_ = true;
  for (const auto& task : tasks_) task->Release();
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  workers_.clear();
  std::unique_lock<std::mutex> guard(mutex_);
  idle_.wait(guard, [this] { return running_.load() == 0; });
}
