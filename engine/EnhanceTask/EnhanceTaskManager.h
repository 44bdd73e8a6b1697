#pragma once
// EnhanceTaskManager: the application's list of enhancement tasks (at most 1000, newest first)
// with its two workers: the "Enhance thread" runs the first queued task from the front, one at a
// time; the "Remove task thread" takes removed tasks out of the list once they have wound down
// and deletes their temporary folders. Every change is announced through one event sender
// (TaskChangeEvent, TaskAlreadyExistEvent, TaskManagerStateEvent and the tasks' own payloads).
//
// Threads: the user interface calls the operations; the workers and the backup thread (Serialize)
// share the state. Lock order: listMutex_ before removalMutex_; currentMutex_ before editMutex_;
// listMutex_ and currentMutex_ are never held together. No manager lock is held while a task runs.
// Some events go out with listMutex_ held (reorder, finished removal, stop all): listeners must not
// call the manager synchronously.
// Shutdown (destructor): clear every task's event targets and empty the list, stop the current
// task, set the exit flag and wake every wait, join the Enhance thread, then the Remove thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Base/EventManager.h"
#include "Base/ProgressBase.h"
#include "Base/SerializationBase.h"
#include "EnhanceTask/TaskAttribute.h"

class CZentiqData;
class EnhanceTask;
class Resource;

using TaskList = std::vector<std::shared_ptr<EnhanceTask>>;

// kind: 0 added, 1 removed, 2 reordered, 3 already in the list, 4 edit started, 5 edit ended,
// 7 edit copy added.
class TaskChangeEvent : public EventParams {
 public:
  TaskChangeEvent(TaskList tasks, int32_t kind) : tasks(std::move(tasks)), kind(kind) {}
  TaskList tasks;
  int32_t kind;
};

class TaskAlreadyExistEvent : public TaskChangeEvent {
 public:
  TaskAlreadyExistEvent(TaskList existing, TaskList refused)
      : TaskChangeEvent(std::move(existing), 3), refusedTasks(std::move(refused)) {}
  TaskList refusedTasks;  // in the order of tasks
};

class TaskManagerStateEvent : public EventParams {
 public:
  bool noTaskPicked = false;
  bool hasUnfinishedTasks = false;
};

// Status 2 restored, 4 refused (message "Unable to recover task <id>, <error>").
class TaskLoadProgress : public ProgressBase {
 public:
  using ProgressBase::ProgressBase;
  std::string taskId;
};

class EnhanceTaskManager : public SerializationBase, public std::enable_shared_from_this<EnhanceTaskManager> {
 public:
  static constexpr size_t kMaxTasks = 1000;

  explicit EnhanceTaskManager(std::function<void()> changeCallback);
  ~EnhanceTaskManager() override;
  EnhanceTaskManager(const EnhanceTaskManager&) = delete;
  EnhanceTaskManager& operator=(const EnhanceTaskManager&) = delete;

  // How long the Remove task thread sleeps after a cycle (1000 ms); tests shorten it.
  static void SetRemovalPauseMs(int64_t ms);

  bool CheckAddTaskReachLimitation(const TaskList& tasks);
  // overLimit (when given): how many of the tasks the full list left out, not counting those
  // refused as equal to a listed task (AddTasksAutoStart: of a listed task's resource).
  TaskList AddTasks(const TaskList& tasks, bool forEdit, bool force, size_t* overLimit = nullptr);
  // The admitted tasks, last admitted first; they enter the list in the given order at the front.
  TaskList AddTasksAutoStart(const TaskList& tasks, bool& autoStart, size_t* overLimit = nullptr);
  void StartTasks(const TaskList& tasks);
  void StartTask(const std::shared_ptr<EnhanceTask>& task);
  void StartAllTasks();
  // The user's stop: the task is no longer the one a quit or a crash interrupted.
  void StopAllTasks();
  void SkipTask(const std::shared_ptr<EnhanceTask>& task);
  // The application's quit: the running task stays the one to resume at the next start, and the
  // tasks waiting for their turn wait to start again (not stopped, which only the user does).
  void StopAllTasksForQuit();
  void RestartTask(const std::shared_ptr<EnhanceTask>& task);
  void Pause();
  void Resume();
  void RemoveTasks(const TaskList& tasks);
  void RemoveAllTasks();
  void RemoveFinishedTasks();
  // Removes the task's own temporary folder (never through a symbolic link, never another path).
  void RemoveTempDir(const std::shared_ptr<EnhanceTask>& task);
  // newOrder must hold exactly the listed tasks; anything else is refused and logged.
  void MoveTask(const std::shared_ptr<Resource>& resource, const TaskList& newOrder);
  std::shared_ptr<EnhanceTask> GetCurrentTask();
  int64_t GetTaskPosition(const std::shared_ptr<EnhanceTask>& task);
  std::string GetRunningTaskId();
  void SetRunningTaskId(const std::string& id);
  void AddTaskChangeListener(void* userData, EventFunction listener);
  // Takes a listener back; once it returns the listener is not running and is not called again.
  void RemoveTaskChangeListener(void* userData, EventFunction listener);

  void RestartCurrentTask();
  void SkipCurrentTask();
  void MoveTaskToFront(const std::shared_ptr<EnhanceTask>& task);
  void RequeueAllTasks();
  void RemoveTasksOfResources(const std::vector<std::shared_ptr<Resource>>& resources);
  bool IsResourceFree(const std::shared_ptr<Resource>& resource);
  TaskList GetTasksOfResource(const std::shared_ptr<Resource>& resource);
  bool HasUnfinishedTask();
  bool HasActiveTask();
  bool AreAllTasksIdle();
  TaskList GetTasks();

  // Editing.
  void EditTask(const std::shared_ptr<EnhanceTask>& task);
  // Confirming changed settings of the running task stops its run (no partial file) and discards
  // its results only after the run has returned.
  void EndEditTask(const std::shared_ptr<EnhanceTask>& task, bool& canceled, const TaskAttribute& newAttribute,
                   bool& isCopy);
  TaskAttribute& GetSavedEditAttribute() { return savedAttribute_; }
  std::shared_ptr<EnhanceTask> GetEditTask();

  // Persistence: the list back to front, finished tasks left out.
  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  void Unserialize(const rapidjson::Value& value) override;
  void Load(ProgressCallback callback, CZentiqData* owner, const rapidjson::Value& tasks);
  void CancelLoading() { cancelLoading_ = true; }

 private:
  void StartWorkers();
  void StopWorkers();
  void EnhanceThreadLoop();
  void RemoveThreadLoop();
  // Steps of the Enhance thread's cycle.
  void WaitWhilePaused();
  void WaitForList();
  // The queued task nearest the front (empty when none); met gets it and every unfinished task
  // passed before it.
  std::shared_ptr<EnhanceTask> PickNextTask(TaskList& met);
  void WaitWhileEditing();
  void WaitWhileIdle();
  // The Remove task thread's wait.
  void WaitForRemovals();
  void Bracketed(const std::function<void()>& work);
  void QueueForRemovalLocked(const std::shared_ptr<EnhanceTask>& task);
  void WakeWorker();
  void Notify(std::shared_ptr<EventParams> params);
  void CallChange();

  // Guards tasks_ and hasList_. Taken before removalMutex_, never with currentMutex_.
  std::mutex listMutex_;
  std::condition_variable listCondition_;
  bool hasList_ = false;  // the list exists once a first task was admitted
  TaskList tasks_;        // front first

  std::thread enhanceThread_;
  std::atomic<bool> exit_{false};
  std::atomic<bool> paused_{false};
  std::atomic<bool> idle_{false};
  std::atomic<bool> rerun_{false};
  std::condition_variable pauseCondition_;
  std::mutex pauseMutex_;

  // Guards currentTask_; taken before editMutex_ and runningIdMutex_.
  std::mutex currentMutex_;
  std::condition_variable runCondition_;  // the current task changed
  std::shared_ptr<EnhanceTask> currentTask_;

  std::condition_variable editCondition_;
  std::mutex editMutex_;  // guards editTask_
  std::shared_ptr<EnhanceTask> editTask_;
  TaskAttribute savedAttribute_;

  std::shared_ptr<EventManagerSender> eventSender_;
  std::atomic<bool> workersStarted_{false};
  std::thread removeThread_;
  std::mutex removalMutex_;  // guards removalQueue_
  std::deque<std::shared_ptr<EnhanceTask>> removalQueue_;
  std::condition_variable removalCondition_;
  std::function<void()> changeCallback_;

  ProgressCallback loadCallback_;
  CZentiqData* owner_ = nullptr;
  std::atomic<bool> cancelLoading_{false};
  // Guards runningTaskId_ alone; nothing is taken while it is held, so any lock may be held
  // while taking it (the user's stop of every task holds listMutex_).
  std::mutex runningIdMutex_;
  std::string runningTaskId_;
};
