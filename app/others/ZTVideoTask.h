#pragma once
// ZTVideoTask and ZTVideoTaskManager: the task list's handles on the engine's enhancement tasks,
// as far as the preview needs them: the task's file node, its block settings and the end of an
// edit.
//
// Threads: main thread.

#include <memory>

class EnhanceTask;
class EnhanceTaskManager;
class ZEBlockWrapper;
class ZTResourceVideoNode;
class ZTVideoTaskManager;

class ZTVideoTask {
 public:
  ZTVideoTask(std::shared_ptr<EnhanceTask> task, std::shared_ptr<ZTResourceVideoNode> resource, ZTVideoTaskManager* manager)
      : task_(std::move(task)), resource_(std::move(resource)), manager_(manager) {}

  std::shared_ptr<EnhanceTask> c_task() const { return task_; }
  std::shared_ptr<ZTResourceVideoNode> resource() const { return resource_; }
  ZTVideoTaskManager* manager() const { return manager_; }
  // The task's attribute takes the wrapper's block attribute, shared.
  void updateTaskBlock(const ZEBlockWrapper& block);
  // The task holds output of earlier processing.
  bool hasOutputProcess() const;
  void setProcessingProgress(double progress) { progress_ = progress; }
  double processingProgress() const { return progress_; }

 private:
  std::shared_ptr<EnhanceTask> task_;
  std::shared_ptr<ZTResourceVideoNode> resource_;
  ZTVideoTaskManager* manager_;
  double progress_ = 0;
};

class ZTVideoTaskManager {
 public:
  explicit ZTVideoTaskManager(std::shared_ptr<EnhanceTaskManager> manager) : manager_(std::move(manager)) {}
  std::shared_ptr<EnhanceTaskManager> c_manager() const { return manager_; }

  // Starts editing the task: the engine keeps its attribute to compare and to restore.
  void beginEditTask(const ZTVideoTask& task);
  // Whether the task's settings differ from those it had when its edit began.
  bool doesEditTaskAnyAttributeChanged(const ZTVideoTask& task) const;
  // Ends the edit, keeping the changes or (canceled) restoring the settings.
  void editTask(const ZTVideoTask& task, bool canceled);

 private:
  std::shared_ptr<EnhanceTaskManager> manager_;
};
