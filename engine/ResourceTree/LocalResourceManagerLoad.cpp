// The loads of the local resource manager: files and folders the user adds (StartLoad), the saved
// records of an earlier run (StartLoadIntoFolder) and preset files (LoadFiles).
//
// A threaded load runs in two passes on the loader thread. The first only inspects paths: it
// creates folders for dropped directories, adds files already known to the registry (their
// Resource is shared, never read again) and queues a ReadMediaInfoTask for each new file; a
// reload hands each task the description its record kept, so an unchanged file is not opened. The
// second starts the pool and walks the tasks in list order, waiting for each, and adds every
// accepted video. A stop request ends either pass before its next entry: a quit must not wait
// for a long list (a reload of two million missing files takes seconds) nor for every file of
// it to be read; the files being read when it comes are finished first.

#include <algorithm>
#include <exception>
#include <map>
#include <set>

#include "Base/BVException.h"
#include "Base/FileOperations.h"
#include "Base/LogSink.h"
#include "Decoder/Resource.h"
#include "Decoder/VideoStream.h"
#include "EnhanceTask/CZentiqData.h"
#include "PluginManager/IDecoderPlugin.h"
#include "ResourceTree/LoadingResourceProgress.h"
#include "ResourceTree/LocalResourceFolder.h"
#include "ResourceTree/LocalResourceManager.h"
#include "ResourceTree/PackResource.h"
#include "ResourceTree/ProjectResource.h"
#include "fs/FileSystem.h"

namespace {

enum Phase : int { kPhaseStarting = 1, kPhaseReading = 2, kPhaseFinished = 3, kPhaseAborted = 4 };

enum Stage : int32_t {
  kStageStarted = 0,
  kStageAdded = 1,  // with phase 1: the list is known
  kStageFolderCreated = 3,
  kStageNotOpened = 4,
  kStageTooLarge = 5,
  kStageAlreadyThere = 6,
  kStageEmptyDirectory = 7,
  kStageMissing = 9,
  kStageLibraryFull = 10,
};

bool IsPending(const ReadMediaInfoTask& task) {
  int32_t status = task.GetStatus();
  return status == ReadMediaInfoTask::NotStarted || status == ReadMediaInfoTask::Locked ||
         status == ReadMediaInfoTask::Running;
}

bool IsOpened(const ReadMediaInfoTask& task) {
  int32_t status = task.GetStatus();
  return status == ReadMediaInfoTask::Succeed || status == ReadMediaInfoTask::Loaded;
}

// One report per entry: text, counts (reported, total), then the stage set by the caller.
class Reporter {
 public:
  Reporter(LoadingResourceProgress& progress, int total) : progress_(progress), total_(total) {}
  void Report(const std::string& path) {
    progress_.SetText(path);
    progress_.SetMessage(std::string());  // a cause belongs to the one file it was found for
    progress_.SetCounts(reported_++, total_);
    told_ = false;
  }
  void Count() { progress_.SetCounts(reported_++, total_); }
  void Stage(int32_t stage) {
    progress_.SetStage(stage);
    progress_.Notify();
    told_ = true;
  }
  // Whether the entry last reported was given a stage.
  bool Told() const { return told_; }

 private:
  LoadingResourceProgress& progress_;
  int total_;
  int reported_ = 1;
  bool told_ = false;
};

// Reports a finished task, and why its file did not open when the task knows. True when it opened.
bool ReportFinishedTask(ReadMediaInfoTask& task, Reporter& reporter, LoadingResourceProgress& progress) {
  reporter.Report(task.GetPath());
  if (IsOpened(task)) return true;
  if (!task.GetError().empty()) {
    progress.SetMessage(task.GetError());
    reporter.Stage(kStageNotOpened);
  }
  return false;
}

// Reports an opened file whose resource is no video. A clip of a single frame is a still picture
// to the decoder: it is told so, as the sheet would otherwise call an ordinary ".mp4" a format
// that is not supported.
void ReportNotAVideo(Reporter& reporter, LoadingResourceProgress& progress, ResourceType::Type type) {
  if (type == ResourceType::IMAGE) progress.SetMessage("the file holds a single picture, not a video");
  reporter.Stage(kStageNotOpened);
}

}  // namespace

bool LocalResourceManager::FitsMaxSize(const std::shared_ptr<PackResource>& pack, int32_t maxWidth,
                                       int32_t maxHeight) {
  if (!pack || !pack->GetResource()) return false;
  std::shared_ptr<VideoStream> video = pack->GetResource()->GetVideoStream();
  if (!video) return false;
  const int32_t width = video->Width();
  const int32_t height = video->Height();
  return (width <= maxWidth && height <= maxHeight) || (width <= maxHeight && height <= maxWidth);
}

void LocalResourceManager::StopLoading() {
  LogPrint(LOG_INFO, __FILE__, __LINE__, "stop loading");
  stopRequested_ = true;
}

void LocalResourceManager::AnnounceFolder(const std::shared_ptr<LocalResourceFolder>& folder, int32_t resourceType) {
  if (folder->getFolderInitSend()) return;
  folder->SetResourceType(resourceType);
  folder->setFolderInitSend(true);
  auto event = std::make_shared<LocalResourceManagerEventParams>(0);
  event->folder = folder;
  Send(event);
}

void LocalResourceManager::StartLoad(const std::vector<std::string>& paths, int32_t maxWidth, int32_t maxHeight,
                                     const std::shared_ptr<LocalResourceFolder>& targetFolder, bool recursive,
                                     ProgressCallback callback, void* userData) {
  if (loading_.exchange(true)) return;
  JoinLoader();
  stopRequested_ = false;
  try {
    StartLoaderThread([this, paths, maxWidth, maxHeight, targetFolder, recursive, callback, userData] {
      LoadThread(paths, maxWidth, maxHeight, targetFolder, recursive, callback, userData);
    });
  } catch (...) {
    loading_ = false;  // otherwise no load could ever start again
    throw;
  }
}

void LocalResourceManager::LoadThread(std::vector<std::string> paths, int32_t maxWidth, int32_t maxHeight,
                                      std::shared_ptr<LocalResourceFolder> targetFolder, bool recursive,
                                      ProgressCallback callback, void* userData) {
  LoadingResourceProgress progress(std::move(callback), userData);
  std::unique_ptr<ReadMediaInfoTaskManager> pool;
  try {
    progress.SetProgress(kPhaseStarting);
    progress.SetStage(kStageStarted);
    progress.Notify();
    const std::vector<std::pair<std::string, std::string>> pairs = getLocalPathPairs(paths, targetFolder, recursive);
    const int total = static_cast<int>(pairs.size());
    progress.SetCounts(0, total);
    progress.SetStage(kStageAdded);
    progress.Notify();

    pool = std::make_unique<ReadMediaInfoTaskManager>(lookup_);
    progress.SetProgress(kPhaseReading);
    Reporter reporter(progress, total);
    int queued = 0;
    // What this load added, and what the full library left out (the files after the one that
    // found it full are not looked at): told once, at the end.
    int added = 0;
    int leftOut = 0;
    // The first file left out in the list's order: one whose media was read stands before every
    // file the first pass did not look at.
    std::string firstLeftOut;
    bool firstLeftOutRead = false;
    // A file given more than once for one folder is one file left out.
    std::set<std::pair<std::string, std::string>> leftOutFiles;
    auto leaveOut = [&](const std::string& path, const std::string& container, bool read) {
      if (!leftOutFiles.emplace(path, container).second) return;
      if (firstLeftOut.empty() || (read && !firstLeftOutRead)) {
        firstLeftOut = path;
        firstLeftOutRead = read;
      }
      ++leftOut;
    };
    // A file the full library left unread counts when a decoder plug-in would have read it, as
    // the reading asks: the pictures and notes of a dropped folder are no videos left out.
    bool full = false;
    auto leaveOutUnread = [&](const std::string& path, const std::string& container) {
      full = true;
      const std::string extension = FileOperations::GetExtension(path);
      const std::vector<IDecoderPlugin*> plugins =
          lookup_ ? lookup_(extension) : CZentiqData::GetDecoderPluginsForExtension(extension);
      const bool readable = std::any_of(plugins.begin(), plugins.end(), [&](IDecoderPlugin* plugin) {
        return plugin && ReadMediaInfoTask::fileExtValid(path, plugin->GetSupportedExtensions());
      });
      if (readable) leaveOut(path, container, false);
    };
    auto destinationOf = [&](const std::string& key) {
      std::shared_ptr<LocalResourceFolder> destination = videoRoot_->FindFolder(key);
      if (!destination) destination = targetFolder;
      if (!destination) destination = videoRoot_;
      return destination;
    };

    // A new file given again for the same folder is read once and counted once against the
    // limit: its later entries are told after its task (repeats, by the task's index).
    std::map<std::pair<std::string, std::string>, size_t> queuedFiles;
    std::vector<int> repeats;
    for (const auto& [path, container] : pairs) {
      if (stopRequested_) break;
      if (auto queuedFile = queuedFiles.find({path, container}); queuedFile != queuedFiles.end()) {
        ++repeats[queuedFile->second];
        continue;
      }
      if (full) {
        if (IsDirectoryCocoa(path)) continue;
        // A file its destination holds already was not refused: it is no file left out.
        const std::string id = MakeFileId(path.c_str());
        if (!FindPackResource(id) || !destinationOf(container)->FindResource(id)) leaveOutUnread(path, container);
        continue;
      }
      const std::string id = MakeFileId(path.c_str());
      if (IsDirectoryCocoa(path)) {
        if (HasNoEntriesUnder(path, pairs)) {
          reporter.Report(path);
          reporter.Stage(kStageEmptyDirectory);
        } else if (CountResources(videoRoot_) + queued < kMaxResources) {
          std::shared_ptr<LocalResourceFolder> folder = videoRoot_->FindFolder(path);
          if (!folder) {
            if (!targetFolder || targetFolder == videoRoot_) {
              folder = videoRoot_->CreateFolder(path, 0);
              progress.SetText(path);
              reporter.Stage(kStageFolderCreated);
              folder->setFolderInitSend(false);
            }
          } else if (!folder->IsVisible()) {
            folder->SetVisible(true, true);
          }
        }
        continue;
      }
      std::shared_ptr<PackResource> registered = FindPackResource(id);
      if (!registered) {
        if (CountResources(videoRoot_) + queued >= kMaxResources + 1) {
          leaveOutUnread(path, container);
          continue;
        }
        pool->AddTask(std::make_unique<ReadMediaInfoTask>(path, container, id, ""));
        queuedFiles.emplace(std::make_pair(path, container), repeats.size());
        repeats.push_back(0);
        ++queued;
        continue;
      }
      std::shared_ptr<LocalResourceFolder> destination = destinationOf(container);
      if (destination->FindResource(id)) {
        reporter.Report(path);
        reporter.Stage(kStageAlreadyThere);
        continue;
      }
      reporter.Report(path);
      auto pack = std::make_shared<PackResource>(registered->GetResource());
      if (!FitsMaxSize(pack, maxWidth, maxHeight)) {
        reporter.Stage(kStageTooLarge);
        continue;
      }
      // The tree's resources and the queued tasks, as for a new file: the files added by this
      // pass are in the tree already and must not be counted a second time through the reports.
      if (CountResources(videoRoot_) + queued >= kMaxResources + 1) {
        full = true;
        leaveOut(path, container, false);
        continue;
      }
      AddResource(pack, destination, true, "");
      ++added;
      reporter.Stage(kStageAdded);
    }

    if (!stopRequested_) pool->Run();
    const std::vector<std::unique_ptr<ReadMediaInfoTask>>& tasks = pool->GetTasks();
    for (size_t index = 0; index < tasks.size(); ++index) {
      ReadMediaInfoTask& task = *tasks[index];
      if (stopRequested_) break;
      if (IsPending(task)) task.wait();
      if (stopRequested_) break;
      if (ReportFinishedTask(task, reporter, progress)) {
        std::shared_ptr<LocalResourceFolder> destination = destinationOf(task.GetRoot());
        std::shared_ptr<PackResource> pack = task.GetResource();
        const ResourceType::Type type = pack->GetResource()->TypeRef();
        if (type != ResourceType::VIDEO) {
          ReportNotAVideo(reporter, progress, type);
        } else if (!FitsMaxSize(pack, maxWidth, maxHeight)) {
          reporter.Stage(kStageTooLarge);
        } else {
          AnnounceFolder(destination, type);
          if (CountResources(videoRoot_) >= kMaxResources) {
            leaveOut(task.GetPath(), task.GetRoot(), true);
          } else {
            reporter.Stage(kStageAdded);
            AddResource(pack, destination, true, "");
            ++added;
          }
        }
      }
      // The file's later entries: already there once it went in, else refused as it was. Left
      // out by the full library, it is counted once, in the closing line.
      if (repeats[index] == 0 || !reporter.Told()) continue;
      const int32_t stage = progress.GetStage() == kStageAdded ? kStageAlreadyThere : progress.GetStage();
      const std::string cause = stage != kStageAlreadyThere && progress.HasMessage() ? progress.GetMessage() : "";
      for (int repeat = 0; repeat < repeats[index]; ++repeat) {
        reporter.Report(task.GetPath());
        if (!cause.empty()) progress.SetMessage(cause);
        reporter.Stage(stage);
      }
    }

    pool->Stop();
    loading_ = false;
    Send(std::make_shared<LocalResourceManagerEventParams>(9));
    if (leftOut > 0) {
      progress.SetText(firstLeftOut);
      progress.SetMessage(std::string());
      progress.SetLimitCounts(added, leftOut);
      reporter.Stage(kStageLibraryFull);
    }
    progress.SetProgress(kPhaseFinished);
    progress.Notify();
  } catch (const std::exception& e) {
    if (pool) pool->Stop();
    loading_ = false;
    progress.SetProgress(kPhaseAborted);
    progress.SetMessage(e.what());
    progress.Notify();
  }
}

void LocalResourceManager::StartLoadIntoFolder(const std::string& text, int32_t maxWidth, int32_t maxHeight,
                                               ProgressCallback callback, void* userData) {
  if (loading_.exchange(true)) return;
  JoinLoader();
  stopRequested_ = false;
  std::vector<LocalResourceFolder::SavedRecord> records = videoRoot_->GetSavedRecords();
  if (text.empty() || records.empty()) {
    loading_ = false;
    return;
  }
  try {
    StartLoaderThread([this, records, maxWidth, maxHeight, callback, userData] {
      ReloadThread(records, maxWidth, maxHeight, callback, userData);
    });
  } catch (...) {
    loading_ = false;
    throw;
  }
}

void LocalResourceManager::ReloadThread(std::vector<std::pair<std::string, std::string>> records, int32_t maxWidth,
                                        int32_t maxHeight, ProgressCallback callback, void* userData) {
  LoadingResourceProgress progress(std::move(callback), userData);
  std::unique_ptr<ReadMediaInfoTaskManager> pool;
  try {
    const int total = static_cast<int>(records.size());
    progress.SetProgress(kPhaseStarting);
    progress.SetStage(kStageStarted);
    progress.Notify();
    progress.SetCounts(0, total);
    progress.SetStage(kStageAdded);
    progress.Notify();

    pool = std::make_unique<ReadMediaInfoTaskManager>(lookup_);
    progress.SetProgress(kPhaseReading);
    Reporter reporter(progress, total);
    for (const auto& [path, owner] : records) {
      if (stopRequested_) break;
      if (!FileExistsCocoa(path)) {
        reporter.Report(path);
        reporter.Stage(kStageMissing);
      } else if (IsDirectoryCocoa(path)) {
        continue;
      } else {
        const std::string id = MakeFileId(path.c_str());
        if (!FindPackResource(id)) {
          ReadMediaInfoTask* task = pool->AddTask(std::make_unique<ReadMediaInfoTask>(path, owner, id, ""));
          task->SetSavedMedia(videoRoot_->GetSavedMedia(path));
        } else {
          reporter.Count();
        }
      }
    }

    if (!stopRequested_) pool->Run();
    for (const auto& task : pool->GetTasks()) {
      if (stopRequested_) break;
      if (IsPending(*task)) task->wait();
      if (stopRequested_) break;
      if (!ReportFinishedTask(*task, reporter, progress)) continue;
      std::shared_ptr<LocalResourceFolder> destination = videoRoot_;
      if (!task->GetRoot().empty()) {
        destination = videoRoot_->FindFolder(task->GetRoot());
        if (!destination) {
          destination = videoRoot_->CreateFolder(task->GetRoot(), 0);
          reporter.Stage(kStageFolderCreated);
          destination->setFolderInitSend(false);
        } else if (!destination->IsVisible()) {
          destination->SetVisible(true, true);
        }
      }
      std::shared_ptr<PackResource> pack = task->GetResource();
      const ResourceType::Type type = pack->GetResource()->TypeRef();
      if (type != ResourceType::VIDEO) {
        ReportNotAVideo(reporter, progress, type);
      } else if (!FitsMaxSize(pack, maxWidth, maxHeight)) {
        reporter.Stage(kStageTooLarge);
      } else {
        reporter.Stage(kStageAdded);
        AnnounceFolder(destination, type);
        AddResource(pack, destination, true, "");
      }
    }

    pool->Stop();
    loading_ = false;
    Send(std::make_shared<LocalResourceManagerEventParams>(9));
    progress.SetProgress(kPhaseFinished);
    progress.Notify();
  } catch (const std::exception& e) {
    if (pool) pool->Stop();
    loading_ = false;
    progress.SetProgress(kPhaseAborted);
    progress.SetMessage(e.what());
    progress.Notify();
  }
}

void LocalResourceManager::LoadFiles(std::vector<std::string>& paths, int32_t maxWidth, int32_t maxHeight) {
  if (loading_.exchange(true)) return;
  JoinLoader();
  stopRequested_ = false;
  std::unique_ptr<ReadMediaInfoTaskManager> pool;
  try {
    pool = std::make_unique<ReadMediaInfoTaskManager>(lookup_);
    for (std::string& path : paths) {
      std::replace(path.begin(), path.end(), '\\', '/');
      const std::string id = MakeFileId(path.c_str());
      std::shared_ptr<PackResource> registered = FindPackResource(id);
      if (!registered) {
        pool->AddTask(std::make_unique<ReadMediaInfoTask>(path, "", id, ""));
      } else if (!videoRoot_->FindResource(id)) {
        auto pack = std::make_shared<PackResource>(registered->GetResource());
        std::shared_ptr<LocalResourceFolder> root = videoRoot_;
        AddResource(pack, root, true, "");
      }
    }
    pool->Run();
    for (const auto& task : pool->GetTasks()) {
      if (IsPending(*task)) task->wait();
      if (stopRequested_) break;
      if (!IsOpened(*task)) continue;
      std::shared_ptr<PackResource> pack = task->GetResource();
      if (pack->GetResource()->TypeRef() != ResourceType::VIDEO || !FitsMaxSize(pack, maxWidth, maxHeight)) continue;
      pack->SetTransient(true);
      std::shared_ptr<LocalResourceFolder> root = videoRoot_;
      AddResource(pack, root, false, "");
    }
  } catch (const std::exception& e) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "%s", e.what());
  }
  if (pool) pool->Stop();
  loading_ = false;
}
