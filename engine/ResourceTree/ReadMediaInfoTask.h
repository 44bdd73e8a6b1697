#pragma once
// Reading the media information of files on a small pool of worker threads.
//
// A ReadMediaInfoTask opens one file through the decoder plug-ins listed for its extension and
// keeps the Resource the first willing plug-in built, bare and wrapped in a PackResource. A
// ReadMediaInfoTaskManager owns a list of tasks and runs them on at most five threads; each
// thread claims the next unclaimed task in list order.
//
// Owner's calling order: construct the manager; AddTask; Run; for each task in list order, wait()
// while it is NotStarted, Locked or Running, then read its status and results; Stop; destroy the
// manager (which deletes the tasks: copy the results out first).
//
// Threads: the owner fills the list before Run and never changes it while workers run. A task's
// results (resources, error) are written only by the worker that claimed it, before its final
// status; the owner reads them after it has seen Succeed or Fail. Plug-ins are called from
// several workers at once for different files.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <rapidjson/document.h>

#include "PluginManager/IDecoderPlugin.h"
#include "ResourceTree/SavedMediaDescription.h"

class PackResource;
class Resource;

using DecoderExtensionTable = IDecoderPlugin::ExtensionTable;

// The decoder plug-ins to try, in order, for a file extension (given without the dot). Null
// entries are skipped. Without one, the application data's registry answers.
using DecoderPluginLookup = std::function<std::vector<IDecoderPlugin*>(const std::string& extension)>;

class ReadMediaInfoTask {
 public:
  enum TaskStatus : int32_t {
    NotStarted = 0,
    Locked = 1,
    Running = 2,
    Succeed = 3,
    Fail = 4,
    Loaded = 5,  // never set here; owners treat it as Succeed
  };
  // The name a log line prints; "" for an unknown value.
  static const char* StatusText(int32_t status);

  // Backslash separators of path are folded to "/". root is only stored (the library folder the
  // file is meant for). A non-empty uuid or title replaces the one the plug-in gives.
  ReadMediaInfoTask(const std::string& path, const std::string& root, const std::string& uuid,
                    const std::string& title);
  ~ReadMediaInfoTask();
  ReadMediaInfoTask(const ReadMediaInfoTask&) = delete;
  ReadMediaInfoTask& operator=(const ReadMediaInfoTask&) = delete;

  // Worker side: claims a NotStarted task; true for exactly one caller.
  bool Lock();
  // Worker side, after Lock: tries the plug-ins and ends in Succeed or Fail. Exceptions of a
  // plug-in are logged and the next one is tried; anything else that goes wrong fails the task
  // with the exception's text. Never throws. The error of a failed open names the cause: an
  // extension no plug-in reads gives "unsupported file type <ext>"; a file a plug-in tried and
  // could not open gives what is wrong with it (missing, empty, unreadable, damaged, not a
  // media format).
  void Run();
  void SetStatus(TaskStatus status);
  TaskStatus GetStatus() const { return static_cast<TaskStatus>(status_.load()); }

  // Owner side: blocks until the task has ended (Succeed or Fail) or was released.
  void wait();
  // Wakes every waiter for good; the status is not changed.
  void Release();

  std::string& GetError() { return error_; }
  void SetError(const std::string& error) { error_ = error; }
  std::string& GetPath() { return path_; }
  std::string& GetRoot() { return root_; }
  std::shared_ptr<PackResource>& GetResource() { return pack_; }
  std::shared_ptr<Resource> GetRealResource() const { return realResource_; }

  // Where Run looks the plug-ins up; the application data's unless set (the pool sets its own).
  void SetPluginLookup(DecoderPluginLookup lookup) { lookup_ = std::move(lookup); }
  // Owner side, before Run: the description the saved list kept for the file
  // (SavedMediaDescription). While the file still has the size and modification time it was
  // described with, Run builds the resource from it through the plug-ins' CreateResourceFromJson
  // instead of opening the file; a description a plug-in cannot use, or one that does not
  // describe a moving picture, falls back to opening the file.
  void SetSavedMedia(std::shared_ptr<const rapidjson::Document> media) { savedMedia_ = std::move(media); }

  // Whether the path's extension is one of the first category of the table's first VIDEO entry,
  // compared without case.
  static bool fileExtValid(const std::string& path, const DecoderExtensionTable& table);

 private:
  void RunLocked();  // the reading itself; may throw
  // The resource built from savedMedia_ by the first plug-in that accepts it, checked to be a
  // moving picture of this file; empty otherwise.
  std::shared_ptr<Resource> ResourceFromSavedMedia(const std::vector<IDecoderPlugin*>& plugins, const MediaFileStamp& stamp);

  // Fixed after construction.
  std::string path_;
  std::string root_;
  std::string uuid_;
  std::string title_;
  DecoderPluginLookup lookup_;
  std::shared_ptr<const rapidjson::Document> savedMedia_;

  // Written by the claiming worker before the final status.
  std::string error_;
  std::shared_ptr<PackResource> pack_;
  std::shared_ptr<Resource> realResource_;

  std::atomic<int32_t> status_{NotStarted};
  // Guards the final status change and released_, so a waiter cannot miss either.
  std::mutex mutex_;
  std::condition_variable ended_;
  bool released_ = false;
};

class ReadMediaInfoTaskManager {
 public:
  static constexpr int kMaxWorkers = 5;

  // An empty lookup means the application data's plug-ins.
  explicit ReadMediaInfoTaskManager(DecoderPluginLookup lookup = {});
  // Releases and deletes the tasks. The owner stops the pool first.
  ~ReadMediaInfoTaskManager();
  ReadMediaInfoTaskManager(const ReadMediaInfoTaskManager&) = delete;
  ReadMediaInfoTaskManager& operator=(const ReadMediaInfoTaskManager&) = delete;

  // Owner side, before Run. The manager owns the task from now on; returns it.
  ReadMediaInfoTask* AddTask(std::unique_ptr<ReadMediaInfoTask> task);
  const std::vector<std::unique_ptr<ReadMediaInfoTask>>& GetTasks() const { return tasks_; }

  // Starts min(tasks, 5) workers. False, starting nothing, while workers of an earlier Run are
  // still inside ExecuteTask. A thread that cannot be created throws std::system_error; the
  // workers started by then keep running and Stop must still be called.
  bool Run();
  // Stops claiming, releases every waiting owner and joins the workers. Idempotent.
  void Stop();
  // Workers currently inside ExecuteTask.
  int RunningWorkers() const { return running_.load(); }
  // Workers started over the manager's life.
  int StartedWorkers() const { return started_.load(); }

 private:
  void ExecuteTask();

  // Fixed while workers run.
  std::vector<std::unique_ptr<ReadMediaInfoTask>> tasks_;
  DecoderPluginLookup lookup_;

  // Raised by Run for the workers it is about to start, so a second Run sees them at once.
  std::atomic<int> running_{0};
  std::atomic<int> arrived_{0};  // workers of the current Run that have begun
  std::atomic<int> started_{0};
  std::atomic<bool> stop_{false};
  // Guards nothing but the idle wait.
  std::mutex mutex_;
  std::condition_variable idle_;
  // Owner thread only.
  std::vector<std::thread> workers_;
};
