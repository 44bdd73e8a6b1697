/*
 * Keeps a list of enhancement tasks and runs them one at a time on an enhance thread, while a
 * remove thread takes unwanted ones off the list. Most calls only change a task's state, the list
 * or a flag and then wake a thread; the enhance thread picks the first queued task from the front,
 * waits out edits and pauses, and runs it to its end. Listeners and the change callback hear of
 * the changes. Where locks nest, listMutex_ is taken before removalMutex_ or runningIdMutex_, and
 * currentMutex_ before editMutex_ or runningIdMutex_; keep that order, or two threads can block
 * each other.
 */
#include "EnhanceTask/EnhanceTaskManager.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

#include "Base/BVException.h"
#include "Base/LogSink.h"
#include "Base/ThreadName.h"
#include "EnhanceTask/CZentiqData.h"
#include "EnhanceTask/EnhanceTask.h"

namespace {

const char kEnhanceTaskManagerSourceName[] = "enhancetaskmanager";
// One value for the whole process, shared by every manager. RemoveThreadLoop reads it at the end
// of each cycle, so a new value counts from the next sleep, not for one already under way.
std::atomic<int64_t> g_removalPauseMs{1000};

}  // namespace

void EnhanceTaskManager::SetRemovalPauseMs(int64_t ms) { g_removalPauseMs = ms; }

EnhanceTaskManager::EnhanceTaskManager(std::function<void()> changeCallback)
    : eventSender_(CreateEventManager<EventManagerSender>()), changeCallback_(std::move(changeCallback)) {}

EnhanceTaskManager::~EnhanceTaskManager() {
  // The running task sends its last events through its targets until its run returns: the
  // workers end before the targets go.
  StopWorkers();
  // Both threads must have ended before the rest runs: the last loop reads removalQueue_ without
  // its mutex, and destroying a std::thread that is still joinable ends the process.
  if (enhanceThread_.joinable()) enhanceThread_.join();
  if (removeThread_.joinable()) removeThread_.join();
  {
    std::lock_guard<std::mutex> guard(listMutex_);
    for (const auto& task : tasks_) task->ClearEventTargets();
    tasks_.clear();
    hasList_ = false;
  }
  // Tasks still waiting for removal hold their own handle until their targets are cleared.
  for (const auto& task : removalQueue_) task->ClearEventTargets();
}

void EnhanceTaskManager::Notify(std::shared_ptr<EventParams> params) { eventSender_->Send(std::move(params)); }

void EnhanceTaskManager::CallChange() {
  // The callback is optional, and calling an empty std::function would throw
  // std::bad_function_call.
  if (changeCallback_) changeCallback_();
}

// Runs the work with the backup suspended. The change callback comes last, once the suspension has
// been lifted, so it sees the finished change.
void EnhanceTaskManager::Bracketed(const std::function<void()>& work) {
  CZentiqData::SuspendBackup(true);
  work();
  CZentiqData::SuspendBackup(false);
  CallChange();
}

// Sends the enhance thread back to scan the list. idle_ is cleared under the mutex WaitWhileIdle
// tests it with, so the wake cannot fall between that test and the sleep. The caller must not hold
// listMutex_, which is not recursive.
void EnhanceTaskManager::WakeWorker() {
  {
    std::lock_guard<std::mutex> guard(listMutex_);
    idle_ = false;
  }
  listCondition_.notify_all();
}

// ---- adding -------------------------------------------------------------------------------

bool EnhanceTaskManager::CheckAddTaskReachLimitation(const TaskList&) {
  std::lock_guard<std::mutex> guard(listMutex_);
  // Tells whether the list is full already; the tasks passed in are not counted, so a batch can
  // still be cut short by AddTasks after this returned false.
  return hasList_ && tasks_.size() >= kMaxTasks;
}

// Puts each task at the front of the list, so A, B added to a list holding X gives B, A, X, while
// the returned list keeps the given order A, B. Equal tasks are refused unless forEdit or force is
// set. With two free places and five new tasks, two join and *overLimit ends at 3.
TaskList EnhanceTaskManager::AddTasks(const TaskList& tasks, bool forEdit, bool force, size_t* overLimit) {
  TaskList result;
  if (overLimit) *overLimit = 0;
  if (tasks.empty()) {
    LogPrint(LOG_INFO, kEnhanceTaskManagerSourceName, __LINE__, "Task to add is empty");
    return result;
  }
  if (forEdit) {
    std::lock_guard<std::mutex> guard(editMutex_);
    if (editTask_) {
      LogPrint(LOG_FATAL, kEnhanceTaskManagerSourceName, __LINE__, "Current is edit an task,can't continue");
      return result;
    }
    // One edit at a time: a second request for editing is turned away above. Of a batch, the first
    // task alone becomes the edited one, and the enhance thread starts nothing new until
    // EndEditTask clears it.
    editTask_ = tasks.front();
  }
  StartWorkers();
  TaskList existing;
  TaskList refused;
  bool full = false;
  for (const auto& task : tasks) {
    if (!task) continue;
    // Once the list is full nothing more joins it; the rest is only told apart from duplicates
    // for the caller's count.
    if (full && !overLimit) break;
    if (forEdit && !full) task->SetEditing(true);
    std::unique_lock<std::mutex> lock(listMutex_);
    if (!forEdit && !force) {
      // The resource first: comparing the attributes writes both block settings out.
      auto same = std::find_if(tasks_.begin(), tasks_.end(), [&](const auto& t) {
        return t->GetAttribute().resource == task->GetAttribute().resource && t->IsEqual(*task);
      });
      if (same != tasks_.end()) {
        // The duplicate test comes before the limit test, so a task equal to a listed one never
        // adds to *overLimit. Tasks from earlier in this batch are in the list by now and are
        // compared as well.
        existing.push_back(*same);
        refused.push_back(task);
        continue;
      }
    }
    if (full || (hasList_ && tasks_.size() >= kMaxTasks)) {
      full = true;
      if (overLimit) ++*overLimit;
      continue;
    }
    // Stays true when the list later runs empty and is reset only by the destructor, so it tells
    // that a list was ever set up, not that it holds anything.
    hasList_ = true;
    tasks_.insert(tasks_.begin(), task);
    lock.unlock();
    task->SetEventTargets(eventSender_, task, changeCallback_);
    result.push_back(task);
  }
  if (!forEdit) {
    if (!result.empty()) {
      Notify(std::make_shared<TaskChangeEvent>(result, 0));
      CallChange();
      WakeWorker();
      { std::lock_guard<std::mutex> guard(editMutex_); }
      // The notice makes the worker test again and no more: while editTask_ is set it goes back to
      // sleep.
      editCondition_.notify_all();
    }
    // A refused task is announced only when it was the whole request; duplicates within a larger
    // batch are dropped without this event.
    if (!refused.empty() && tasks.size() == 1) Notify(std::make_shared<TaskAlreadyExistEvent>(existing, refused));
  } else if (!result.empty()) {
    Notify(std::make_shared<TaskChangeEvent>(result, 7));
    CallChange();
  }
  return result;
}

// Adds the batch in one step and, with autoStart, queues what is waiting. The list takes the tasks
// in the given order, while the result is reversed: A, B added to X gives the list A, B, X and
// returns B, A.
TaskList EnhanceTaskManager::AddTasksAutoStart(const TaskList& tasks, bool& autoStart, size_t* overLimit) {
  StartWorkers();
  TaskList result;
  if (overLimit) *overLimit = 0;
  TaskList admitted;  // in the given order
  {
    // Insert before announcing, and count under the same lock, so a listener that asks where a
    // task stands always finds it and two callers cannot overshoot the limit together.
    std::lock_guard<std::mutex> guard(listMutex_);
    size_t count = tasks_.size();
    for (const auto& task : tasks) {
      if (!task) continue;
      // Compares resources alone, and only with tasks listed before this call: a listed task of
      // the same resource keeps the new one out even if their settings differ, while two tasks of
      // one resource within the batch both get in.
      bool sameResource = std::any_of(tasks_.begin(), tasks_.end(),
                                      [&](const auto& t) { return t->GetResource() == task->GetResource(); });
      if (sameResource) continue;
      if (count >= kMaxTasks) {
        if (!overLimit) break;
        ++*overLimit;
        continue;
      }
      ++count;
      admitted.push_back(task);
      result.insert(result.begin(), task);
    }
    hasList_ = true;
    tasks_.insert(tasks_.begin(), admitted.begin(), admitted.end());
  }
  for (const auto& task : admitted) task->SetEventTargets(eventSender_, task, changeCallback_);
  if (!result.empty()) {
    Notify(std::make_shared<TaskChangeEvent>(result, 0));
    CallChange();
  }
  if (autoStart) {
    {
      std::lock_guard<std::mutex> guard(listMutex_);
      for (const auto& task : tasks_) {
        // Goes through the whole list, not just the new tasks, so older unstarted ones are queued
        // too. Stopped or failed tasks keep their state.
        if (task->GetState() == TASK_UNSTARTED) task->Queue();
      }
    }
    WakeWorker();
    { std::lock_guard<std::mutex> guard(editMutex_); }
    editCondition_.notify_all();
  }
  return result;
}

// ---- queue control ------------------------------------------------------------------------

void EnhanceTaskManager::StartTasks(const TaskList& tasks) {
  Bracketed([&] {
    for (const auto& task : tasks) StartTask(task);
  });
}

void EnhanceTaskManager::StartTask(const std::shared_ptr<EnhanceTask>& task) {
  {
    std::lock_guard<std::mutex> guard(listMutex_);
    if (!hasList_) LogPrint(LOG_FATAL, kEnhanceTaskManagerSourceName, __LINE__, "Task not in task queue");
  }
  if (!task) return;
  Bracketed([&] {
    task->Queue();
    WakeWorker();
  });
}

void EnhanceTaskManager::StartAllTasks() {
  Bracketed([&] {
    {
      std::lock_guard<std::mutex> guard(listMutex_);
      for (const auto& task : tasks_) task->Queue();
    }
    // Called after the block has released listMutex_, because WakeWorker locks it again.
    WakeWorker();
  });
}

void EnhanceTaskManager::RequeueAllTasks() { StartAllTasks(); }

void EnhanceTaskManager::StopAllTasks() {
  CZentiqData::SuspendBackup(true);
  std::lock_guard<std::mutex> guard(listMutex_);
  for (const auto& task : tasks_) SkipTask(task);
  CZentiqData::SuspendBackup(false);
  CallChange();
}

// Winds everything down for a quit. Unlike SkipTask it leaves runningTaskId_ as it is, so a later
// load given that id can still recognise the interrupted task and restore it as stopped.
void EnhanceTaskManager::StopAllTasksForQuit() {
  CZentiqData::SuspendBackup(true);
  {
    std::lock_guard<std::mutex> guard(listMutex_);
    for (const auto& task : tasks_) {
      // Under the list's mutex, which the pick takes: a task put back cannot be picked meanwhile.
      if (task->GetState() == TASK_QUEUED) {
        task->SetState(TASK_UNSTARTED);
        continue;
      }
      if (!task->IsStopped()) task->Stop(true);
      if (task->IsCreatingTmpVideoFile()) task->StopCreateTmpVideoFile();
    }
  }
  CZentiqData::SuspendBackup(false);
  CallChange();
}

void EnhanceTaskManager::SkipTask(const std::shared_ptr<EnhanceTask>& task) {
  if (!task) return;
  {
    // Stopped by the user: nothing interrupted it.
    std::lock_guard<std::mutex> guard(runningIdMutex_);
    if (runningTaskId_ == task->GetUuid()) runningTaskId_.clear();
  }
  Bracketed([&] {
    if (!task->IsStopped()) task->Stop(true);
    if (task->IsCreatingTmpVideoFile()) task->StopCreateTmpVideoFile();
  });
}

// A task that is running now is stopped and started again by the same pass of the enhance thread;
// any other one is queued and waits its turn.
void EnhanceTaskManager::RestartTask(const std::shared_ptr<EnhanceTask>& task) {
  if (!task) return;
  Bracketed([&] {
    bool current = false;
    {
      std::lock_guard<std::mutex> guard(currentMutex_);
      current = currentTask_ == task;
    }
    if (current && !task->IsFinished()) {
      // Set before the stop: Start may return as soon as it is stopped, and the enhance thread
      // then reads rerun_ at once. Set afterwards, the request could come too late and the task
      // would just end.
      rerun_ = true;
      task->Stop(false);
    } else {
      task->Queue();
      WakeWorker();
    }
  });
}

void EnhanceTaskManager::RestartCurrentTask() {
  Bracketed([&] {
    std::shared_ptr<EnhanceTask> current = GetCurrentTask();
    if (current && !current->IsFinished()) {
      rerun_ = true;
      current->Stop(false);
    }
  });
}

void EnhanceTaskManager::SkipCurrentTask() {
  std::shared_ptr<EnhanceTask> current = GetCurrentTask();
  if (!current) {
    LogPrint(LOG_INFO, kEnhanceTaskManagerSourceName, __LINE__, "No task running");
    return;
  }
  Bracketed([&] { SkipTask(current); });
}

void EnhanceTaskManager::Pause() {
  paused_ = true;
  std::lock_guard<std::mutex> guard(currentMutex_);
  if (currentTask_) currentTask_->Pause();
}

// Undoes Pause on both sides: the running task is resumed, then the flag is cleared under the
// mutex WaitWhilePaused sleeps with, so a thread about to wait still sees the change.
void EnhanceTaskManager::Resume() {
  {
    std::lock_guard<std::mutex> guard(currentMutex_);
    if (currentTask_) currentTask_->Resume();
  }
  {
    std::lock_guard<std::mutex> guard(pauseMutex_);
    paused_ = false;
  }
  pauseCondition_.notify_all();
}

// ---- removal ------------------------------------------------------------------------------

void EnhanceTaskManager::QueueForRemovalLocked(const std::shared_ptr<EnhanceTask>& task) {
  // Asks the task to stop, since the remove thread leaves it on the list while it is stopping or
  // moving its output. This method locks removalMutex_ itself: callers may hold listMutex_ but not
  // removalMutex_. A task queued twice is held once.
  task->Stop(false);
  std::lock_guard<std::mutex> guard(removalMutex_);
  if (std::find(removalQueue_.begin(), removalQueue_.end(), task) == removalQueue_.end()) removalQueue_.push_back(task);
}

// Returns before anything is gone: the tasks stay listed, and GetTasks still shows them, until the
// remove thread has dealt with them.
void EnhanceTaskManager::RemoveTasks(const TaskList& tasks) {
  for (const auto& task : tasks) {
    if (task) QueueForRemovalLocked(task);
  }
  removalCondition_.notify_all();
}

void EnhanceTaskManager::RemoveAllTasks() {
  std::lock_guard<std::mutex> guard(listMutex_);
  for (const auto& task : tasks_) QueueForRemovalLocked(task);
  removalCondition_.notify_all();
}

void EnhanceTaskManager::RemoveTasksOfResources(const std::vector<std::shared_ptr<Resource>>& resources) {
  std::lock_guard<std::mutex> guard(listMutex_);
  for (const auto& resource : resources) {
    if (!hasList_) {
      LogPrint(LOG_INFO, kEnhanceTaskManagerSourceName, __LINE__, "Task not exist in task manager!!!");
      continue;
    }
    for (const auto& task : tasks_) {
      if (task->GetResource() == resource) QueueForRemovalLocked(task);
    }
  }
  removalCondition_.notify_all();
}

// Takes finished tasks off at once, on the caller's thread, without the removal queue: there is no
// run left to stop.
void EnhanceTaskManager::RemoveFinishedTasks() {
  std::lock_guard<std::mutex> guard(listMutex_);
  TaskList removed;
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if ((*it)->GetState() == TASK_FINISHED) {
      (*it)->ClearEventTargets();
      RemoveTempDir(*it);
      removed.push_back(*it);
      it = tasks_.erase(it);
    } else {
      ++it;
    }
  }
  if (!removed.empty()) Notify(std::make_shared<TaskChangeEvent>(removed, 1));
}

void EnhanceTaskManager::RemoveTempDir(const std::shared_ptr<EnhanceTask>& task) {
  if (!task) return;
  namespace fs = std::filesystem;
  // Only the task's own folder, whatever its saved data says; a link is never followed.
  const std::string folder = EnhanceTask::TempDirFor(task->GetUuid());
  if (folder.empty()) return;
  // No exception may leave this method. It runs on the remove thread, where an uncaught one would
  // end the process, and in callers that are halfway through changing the list.
  try {
    const fs::path path = fs::path(folder).parent_path();  // drops the trailing "/"
    std::error_code error;
    const fs::file_status own = fs::symlink_status(path, error);
    // A folder that was never made ends here too, without a log line: its status is "not found",
    // which is no directory.
    if (error || !fs::is_directory(own)) return;
    const fs::file_status parent = fs::symlink_status(path.parent_path(), error);
    if (error || !fs::is_directory(parent)) {
      LogPrint(LOG_ERR, kEnhanceTaskManagerSourceName, __LINE__, "Remove temp directory failed, %s", "the folder is reached through a link");
      return;
    }
    fs::remove_all(path);
  } catch (const std::exception& e) {
    LogPrint(LOG_ERR, kEnhanceTaskManagerSourceName, __LINE__, "Remove temp directory failed, %s", e.what());
  } catch (...) {
    LogPrint(LOG_ERR, kEnhanceTaskManagerSourceName, __LINE__, "Remove temp directory failed, %s", "Unknown error");
  }
}

// ---- order and queries --------------------------------------------------------------------

void EnhanceTaskManager::MoveTask(const std::shared_ptr<Resource>&, const TaskList& newOrder) {
  if (newOrder.size() < 2) return;
  std::lock_guard<std::mutex> guard(listMutex_);
  if (!hasList_) return;
  // Only a reordering of the listed tasks: a left-out task would vanish, a foreign one appear.
  TaskList sortedNew = newOrder;
  TaskList sortedOld = tasks_;
  std::sort(sortedNew.begin(), sortedNew.end());
  std::sort(sortedOld.begin(), sortedOld.end());
  // Sorted by address, both lists must match element for element. For a list of A, B, C the order
  // C, A, B passes, while A, B or A, A, B is rejected and the old order stays.
  if (sortedNew != sortedOld) {
    LogPrint(LOG_ERR, kEnhanceTaskManagerSourceName, __LINE__, "The new task order does not hold exactly the listed tasks");
    return;
  }
  tasks_ = newOrder;
  Notify(std::make_shared<TaskChangeEvent>(newOrder, 2));
  CallChange();
}

void EnhanceTaskManager::MoveTaskToFront(const std::shared_ptr<EnhanceTask>& task) {
  std::lock_guard<std::mutex> guard(listMutex_);
  if (!hasList_) {
    LogPrint(LOG_FATAL, kEnhanceTaskManagerSourceName, __LINE__, "No task exist in task list");
    return;
  }
  auto it = std::find(tasks_.begin(), tasks_.end(), task);
  if (it != tasks_.end()) tasks_.erase(it);
  tasks_.insert(tasks_.begin(), task);
  Notify(std::make_shared<TaskChangeEvent>(tasks_, 2));
  CallChange();
}

std::shared_ptr<EnhanceTask> EnhanceTaskManager::GetCurrentTask() {
  std::lock_guard<std::mutex> guard(currentMutex_);
  return currentTask_;
}

// Position 0 is the front, where PickNextTask starts looking. A task that is not listed gives -1,
// so check the result before using it as an index.
int64_t EnhanceTaskManager::GetTaskPosition(const std::shared_ptr<EnhanceTask>& task) {
  std::lock_guard<std::mutex> guard(listMutex_);
  auto it = std::find(tasks_.begin(), tasks_.end(), task);
  if (!hasList_ || it == tasks_.end()) {
    LogPrint(LOG_FATAL, kEnhanceTaskManagerSourceName, __LINE__, "No task exist in task list");
    return -1;
  }
  return it - tasks_.begin();
}

std::string EnhanceTaskManager::GetRunningTaskId() {
  std::lock_guard<std::mutex> guard(runningIdMutex_);
  return runningTaskId_;
}

// Has to be called before Load to matter for restoring: Unserialize reads the id once, before it
// goes through the tasks.
void EnhanceTaskManager::SetRunningTaskId(const std::string& id) {
  std::lock_guard<std::mutex> guard(runningIdMutex_);
  runningTaskId_ = id;
}

void EnhanceTaskManager::AddTaskChangeListener(void* userData, EventFunction listener) {
  eventSender_->Add(listener, userData, "Task Change Event");
}

void EnhanceTaskManager::RemoveTaskChangeListener(void* userData, EventFunction listener) {
  eventSender_->Remove(listener, userData);
}

bool EnhanceTaskManager::IsResourceFree(const std::shared_ptr<Resource>& resource) {
  std::lock_guard<std::mutex> guard(listMutex_);
  if (!hasList_) {
    LogPrint(LOG_INFO, kEnhanceTaskManagerSourceName, __LINE__, "Task not exist in task manager!!!");
    return true;
  }
  // Finished tasks no longer hold their resource; queued, stopped and failed ones still do.
  return std::none_of(tasks_.begin(), tasks_.end(),
                      [&](const auto& t) { return t->GetResource() == resource && !t->IsFinished(); });
}

TaskList EnhanceTaskManager::GetTasksOfResource(const std::shared_ptr<Resource>& resource) {
  std::lock_guard<std::mutex> guard(listMutex_);
  TaskList result;
  for (const auto& task : tasks_) {
    if (task->GetResource() == resource) result.push_back(task);
  }
  return result;
}

bool EnhanceTaskManager::HasUnfinishedTask() {
  std::lock_guard<std::mutex> guard(listMutex_);
  return std::any_of(tasks_.begin(), tasks_.end(), [](const auto& t) { return !t->IsFinished(); });
}

bool EnhanceTaskManager::HasActiveTask() {
  std::lock_guard<std::mutex> guard(listMutex_);
  return std::any_of(tasks_.begin(), tasks_.end(), [](const auto& t) { return t->IsRunning(); });
}

// True for an empty list. Stricter than the negation of HasActiveTask: a queued, stopped or failed
// task is not running, yet it makes this false.
bool EnhanceTaskManager::AreAllTasksIdle() {
  std::lock_guard<std::mutex> guard(listMutex_);
  return std::all_of(tasks_.begin(), tasks_.end(), [](const auto& t) {
    EnhanceTaskState s = t->GetState();
    return s == TASK_UNSTARTED || s == TASK_FINISHED;
  });
}

TaskList EnhanceTaskManager::GetTasks() {
  std::lock_guard<std::mutex> guard(listMutex_);
  // A copy of the list, so the caller can walk it without the mutex while tasks come and go. The
  // task objects themselves are shared.
  return tasks_;
}

// ---- workers ------------------------------------------------------------------------------

void EnhanceTaskManager::StartWorkers() {
  // Every add calls this, and the exchange lets through only the call that finds the flag unset,
  // so two callers adding at once cannot both create the threads.
  if (workersStarted_.exchange(true)) return;
  removeThread_ = std::thread(&EnhanceTaskManager::RemoveThreadLoop, this);
  if (enhanceThread_.joinable()) enhanceThread_.join();
  enhanceThread_ = std::thread(&EnhanceTaskManager::EnhanceThreadLoop, this);
}

void EnhanceTaskManager::StopWorkers() {
  {
    std::lock_guard<std::mutex> guard(currentMutex_);
    // Without this stop, the join in the destructor would wait for the current run to reach its
    // natural end.
    if (currentTask_) currentTask_->Stop(false);
  }
  workersStarted_ = false;
  // Each flag changes under its wait's mutex so a worker about to sleep cannot miss it.
  for (std::mutex* mutex : {&pauseMutex_, &listMutex_, &editMutex_, &removalMutex_}) {
    std::lock_guard<std::mutex> guard(*mutex);
    exit_ = true;
    idle_ = false;
  }
  pauseCondition_.notify_all();
  listCondition_.notify_all();
  editCondition_.notify_all();
  removalCondition_.notify_all();
}

void EnhanceTaskManager::WaitWhilePaused() {
  if (!paused_) return;
  std::unique_lock<std::mutex> lock(pauseMutex_);
  pauseCondition_.wait(lock, [this] { return !paused_ || exit_; });
}

void EnhanceTaskManager::WaitForList() {
  if (exit_) return;
  std::unique_lock<std::mutex> lock(listMutex_);
  listCondition_.wait(lock, [this] { return hasList_ || exit_; });
}

// Returns the first queued task, or null. met collects the unfinished tasks seen on the way, the
// pick included: for finished, stopped, queued, queued it holds the second and third, and the
// third is returned.
std::shared_ptr<EnhanceTask> EnhanceTaskManager::PickNextTask(TaskList& met) {
  TaskList copy;
  {
    std::lock_guard<std::mutex> guard(listMutex_);
    copy = tasks_;
    // Set under the same lock as the copy. A task queued after the copy is missed by the scan
    // below, but its WakeWorker then clears idle_ again, so the worker rescans instead of
    // sleeping.
    idle_ = true;
  }
  for (const auto& task : copy) {
    if (task->IsQueued()) {
      met.push_back(task);
      idle_ = false;
      return task;
    }
    if (!task->IsFinished()) met.push_back(task);
  }
  return nullptr;
}

void EnhanceTaskManager::WaitWhileEditing() {
  std::unique_lock<std::mutex> lock(editMutex_);
  // An open edit holds back every new start, not only that of the edited task. A run already under
  // way goes on.
  editCondition_.wait(lock, [this] { return !editTask_ || exit_; });
}

void EnhanceTaskManager::WaitWhileIdle() {
  if (exit_) return;
  std::unique_lock<std::mutex> lock(listMutex_);
  listCondition_.wait(lock, [this] { return !idle_ || exit_; });
}

// One pass finds a task, announces the state, and runs the task to its end on this thread. Each
// wait also ends on exit_, so a stop gets through wherever the loop stands.
void EnhanceTaskManager::EnhanceThreadLoop() {
  SetCurrentThreadName("Enhance thread");
  while (!exit_) {
    WaitWhilePaused();
    WaitForList();
    TaskList met;
    std::shared_ptr<EnhanceTask> picked = PickNextTask(met);
    WaitWhileEditing();
    auto state = std::make_shared<TaskManagerStateEvent>();
    state->noTaskPicked = !picked;
    state->hasUnfinishedTasks = !met.empty();
    // The worker may now sleep for a long time; handles left in met would keep removed tasks alive
    // until it wakes.
    met.clear();
    Notify(state);
    WaitWhileIdle();
    if (exit_) break;
    // Woken without a pick, so something was queued since the scan: look through the list again.
    // With a pick, the wait above returns at once, because PickNextTask cleared idle_.
    if (!picked) continue;
    bool held = false;
    {
      // Checked under the mutex Pause takes after setting the flag: a pause that came while
      // this cycle scanned holds the pick back until the resume, a later one reaches the task.
      std::lock_guard<std::mutex> guard(currentMutex_);
      held = paused_;
      if (!held) {
        currentTask_ = picked;
        std::lock_guard<std::mutex> id(runningIdMutex_);
        runningTaskId_ = picked->GetUuid();
      }
    }
    // Nothing was started and the pick is let go. The next pass waits for the resume and scans
    // anew, so a task moved to the front meanwhile can go first.
    if (held) continue;
    do {
      // Cleared before Start, not after it, so a restart asked for during the run is still there
      // when the loop condition is tested.
      rerun_ = false;
      picked->Start();
    } while (rerun_ && !exit_);
    {
      // A run that failed was not interrupted: the next start must not call it so.
      std::lock_guard<std::mutex> id(runningIdMutex_);
      if (picked->GetState() == TASK_ERROR && runningTaskId_ == picked->GetUuid()) runningTaskId_.clear();
    }
    {
      std::lock_guard<std::mutex> guard(currentMutex_);
      currentTask_.reset();
    }
    // EndEditTask may be waiting for this run to be over; currentTask_ is cleared first, as that
    // is what it tests.
    runCondition_.notify_all();
  }
}

void EnhanceTaskManager::WaitForRemovals() {
  if (exit_) return;
  std::unique_lock<std::mutex> lock(removalMutex_);
  removalCondition_.wait(lock, [this] { return !removalQueue_.empty() || exit_; });
}

void EnhanceTaskManager::RemoveThreadLoop() {
  SetCurrentThreadName("Remove task thread");
  while (!exit_) {
    WaitForRemovals();
    if (exit_) break;
    TaskList taken;
    {
      std::lock_guard<std::mutex> guard(removalMutex_);
      for (auto it = removalQueue_.begin(); it != removalQueue_.end();) {
        // A task still winding down stays in the queue. The wait at the top then returns at once
        // on the next pass, so the sleep at the end sets how often it is looked at: with 1000 ms
        // and a stop that takes 2.5 s, it is taken on about the fourth look.
        EnhanceTaskState s = (*it)->GetState();
        if (s == TASK_MOVING_OUTPUT || s == TASK_STOPPING) {
          ++it;
        } else {
          taken.push_back(*it);
          it = removalQueue_.erase(it);
        }
      }
    }
    TaskList removed;
    TaskList requeue;
    for (const auto& task : taken) {
      std::lock_guard<std::mutex> guard(listMutex_);
      if (!hasList_) {
        LogPrint(LOG_FATAL, kEnhanceTaskManagerSourceName, __LINE__, "Task not exist in task manager!!!");
        continue;
      }
      auto it = std::find(tasks_.begin(), tasks_.end(), task);
      // The task may have left the list since it was queued, for instance through
      // RemoveFinishedTasks; it is then dropped with no second event.
      if (it == tasks_.end()) continue;
      EnhanceTaskState s = task->GetState();
      if (s == TASK_MOVING_OUTPUT || s == TASK_STOPPING) {
        // Back to winding down since it was taken: it stays queued for the next cycle.
        requeue.push_back(task);
        continue;
      }
      task->ClearEventTargets();
      RemoveTempDir(task);
      tasks_.erase(it);
      removed.push_back(task);
    }
    if (!requeue.empty()) {
      std::lock_guard<std::mutex> guard(removalMutex_);
      for (const auto& task : requeue) {
        if (std::find(removalQueue_.begin(), removalQueue_.end(), task) == removalQueue_.end()) {
          removalQueue_.push_back(task);
        }
      }
    }
    if (!removed.empty()) {
      Notify(std::make_shared<TaskChangeEvent>(removed, 1));
      CallChange();
    }
    // StopWorkers cannot cut this sleep short, so destroying the manager may take up to one such
    // pause longer.
    std::this_thread::sleep_for(std::chrono::milliseconds(g_removalPauseMs.load()));
  }
}

// ---- editing ------------------------------------------------------------------------------

void EnhanceTaskManager::EditTask(const std::shared_ptr<EnhanceTask>& task) {
  if (!task || task->IsFinished()) return;
  std::lock_guard<std::mutex> guard(currentMutex_);
  {
    std::lock_guard<std::mutex> edit(editMutex_);
    // Opening the same edit again must not touch savedAttribute_, which EndEditTask needs to go
    // back to the settings from before the first opening.
    if (editTask_ == task) return;
    editTask_ = task;
  }
  // Written with currentMutex_ held, the lock EndEditTask reads it under.
  savedAttribute_ = TaskAttribute(task->GetAttribute());
  Notify(std::make_shared<TaskChangeEvent>(TaskList{task}, 4));
}

std::shared_ptr<EnhanceTask> EnhanceTaskManager::GetEditTask() {
  std::lock_guard<std::mutex> guard(editMutex_);
  return editTask_;
}

// Closes an edit in one of two ways. With isCopy the task was added for the edit: cancelling
// removes it, accepting gives it its settings. Otherwise the task existed before: cancelling
// restores savedAttribute_, accepting resets it to unstarted and, if the settings differ, throws
// its results away.
void EnhanceTaskManager::EndEditTask(const std::shared_ptr<EnhanceTask>& task, bool& canceled,
                                     const TaskAttribute& newAttribute, bool& isCopy) {
  if (!task) return;
  if (isCopy) {
    if (canceled) {
      // Only queued for removal; the remove thread takes it off the list later.
      RemoveTasks({task});
    } else {
      task->UpdateAttribute(newAttribute);
      task->SetEditing(false);
    }
    {
      std::lock_guard<std::mutex> guard(currentMutex_);
      std::lock_guard<std::mutex> edit(editMutex_);
      editTask_.reset();
    }
    WakeWorker();
    editCondition_.notify_all();
    Notify(std::make_shared<TaskChangeEvent>(TaskList{}, 5));
    CallChange();
    return;
  }
  if (GetEditTask() != task) {
    LogPrint(LOG_ERR, kEnhanceTaskManagerSourceName, __LINE__, "Task to end edit does equal to current edit task");
    return;
  }
  {
    std::unique_lock<std::mutex> lock(currentMutex_);
    if (canceled) {
      task->UpdateAttribute(savedAttribute_);
    } else {
      const bool changed = !TaskAttribute::IsEqual(savedAttribute_, newAttribute);
      if (changed && currentTask_ == task) {
        // The run writes into the folder about to be discarded: stop it and wait for it to return.
        task->Stop(false);
        // The wait releases currentMutex_, which the enhance thread needs to clear currentTask_.
        // This must not run on the enhance thread itself, which would wait for its own run to
        // return. editTask_ is still set, so no new pick gets past WaitWhileEditing meanwhile.
        runCondition_.wait(lock, [&] { return currentTask_ != task; });
      }
      task->ClearStopRequest();
      // An accepted edit leaves the task unstarted even if nothing was changed; it runs again only
      // once it is queued.
      task->SetState(TASK_UNSTARTED);
      if (changed) {
        RemoveTempDir(task);
        task->DiscardResults();
        std::lock_guard<std::mutex> id(runningIdMutex_);
        // The results are gone, so a later load must not take this task for an interrupted one.
        runningTaskId_.clear();
        // The old output file is not deleted: with a "_N" name taken, the path the attribute
        // names may be the user's own file.
      }
      task->UpdateAttribute(newAttribute);
      task->SetExportFile(std::string());
    }
    std::lock_guard<std::mutex> edit(editMutex_);
    editTask_.reset();
  }
  editCondition_.notify_all();
  Notify(std::make_shared<TaskChangeEvent>(TaskList{task}, 5));
  CallChange();
}

// ---- persistence --------------------------------------------------------------------------

rapidjson::Value EnhanceTaskManager::Serialize(rapidjson::Document& doc) {
  // The list is copied under its mutex and written without it: a thousand tasks take long enough
  // to write that the window, which reads the list, would wait for them. The tasks themselves were
  // never guarded by the list's mutex.
  TaskList tasks;
  {
    std::lock_guard<std::mutex> guard(listMutex_);
    tasks = tasks_;
  }
  rapidjson::Value array(rapidjson::kArrayType);
  // Written back to front because AddTasks puts each task at the front: the list C, B, A is saved
  // as A, B, C and loads as C, B, A again. Finished tasks are left out, so a running id that still
  // names one matches nothing on load. The values use doc's allocator and must not outlive it.
  for (auto it = tasks.rbegin(); it != tasks.rend(); ++it) {
    if (!(*it)->IsFinished()) array.PushBack((*it)->Serialize(doc), doc.GetAllocator());
  }
  return array;
}

void EnhanceTaskManager::Load(ProgressCallback callback, CZentiqData* owner, const rapidjson::Value& tasks) {
  // Owner and callback are stored first, since Unserialize builds its progress object from them.
  owner_ = owner;
  loadCallback_ = std::move(callback);
  Unserialize(tasks);
}

void EnhanceTaskManager::Unserialize(const rapidjson::Value& value) {
  TaskLoadProgress progress(loadCallback_, owner_);
  // Anything but an array counts as empty; AddTasks then logs that and returns.
  const int total = value.IsArray() ? static_cast<int>(value.Size()) : 0;
  int next = 1;
  TaskList restored;
  const std::string running = GetRunningTaskId();
  for (int i = 0; i < total; ++i) {
    if (cancelLoading_) {
      LogPrint(LOG_INFO, kEnhanceTaskManagerSourceName, __LINE__, "User cancel loading...");
      // Cancelling keeps what was read so far: those tasks are still added below.
      break;
    }
    auto task = std::make_shared<EnhanceTask>();
    // Counted before the element is read, so a bad one has its number too: three elements report
    // 1, 2 and 3 of 3 even if the second fails.
    progress.SetCounts(next, total);
    ++next;
    progress.taskId = task->GetUuid();
    const rapidjson::Value& element = value[i];
    try {
      // Caught just below like any other failure, so one bad element is reported and skipped while
      // the rest still load.
      if (!element.IsObject()) throw BVException("Task data format not correct", "Unserialize", kEnhanceTaskManagerSourceName, __LINE__);
      task->Unserialize(element);
      // A failure stays one, with its reason: a list saved before the run's end cleared the
      // running id may still name the failed task.
      if (task->GetUuid() == running && task->GetState() != TASK_ERROR) task->RestoreState(TASK_STOPPED);
      restored.push_back(task);
      progress.SetProgress(2);
      progress.taskId = task->GetUuid();
      progress.Notify();
    } catch (const std::exception& e) {
      progress.SetProgress(4);
      progress.SetMessage(StringFormat("Unable to recover task %s, %s", task->GetUuid().c_str(), e.what()));
      progress.Notify();
    } catch (...) {
      progress.SetProgress(4);
      progress.SetMessage(StringFormat("Unable to recover task %s, %s", task->GetUuid().c_str(), "Unknown error"));
      progress.Notify();
    }
  }
  // force skips the comparison with listed tasks, so two equal saved tasks both come back. The
  // limit still holds, and what goes beyond it is left out.
  AddTasks(restored, false, true);
}
