#pragma once
// Event payloads of an enhancement task. Each constructor sets its type code and defaults; the
// sender fills the public fields and hands the payload to the task list's event sender. Listeners
// tell payloads apart by class (or by type code for the TaskEventParams family).
//
// Threads: a payload is built and sent on the thread that made the change. The run reuses its one
// progress payload and one error payload; every other payload is sent once and not changed.

#include <cstdint>
#include <memory>
#include <string>

#include "Base/EventManager.h"
#include "Base/TimeKey.h"
#include "Exporter/IExporter.h"

class EnhanceTask;
class HostImage;

class TaskEventParams : public EventParams {
 public:
  TaskEventParams(int32_t type, std::shared_ptr<EnhanceTask> task) : type(type), task(std::move(task)) {}

  int32_t type;
  std::shared_ptr<EnhanceTask> task;  // the sender's handle; null when it has none
};

// Stage ids: 0 "vsr", 1 "vfi", 2 "hdr", 3 the partial file, 4 a plain pass.
class TaskProgressParams : public TaskEventParams {
 public:
  TaskProgressParams(std::shared_ptr<EnhanceTask> task, int32_t stage)
      : TaskEventParams(0, std::move(task)), stage(stage) {}

  float progress = 0;         // percent of total
  float partialProgress = 0;  // percent of the partial file (stage 3)
  float total = 100;
  float fps = 0;
  int32_t stage;
  TimeKey time{0.0};       // ms reached in the source
  TimeKey remaining{0.0};  // estimated ms left
  TimeKey elapsed{0.0};    // ms since the run began
};

// phase 0 downloading, 1 loading.
class TaskModelProgressParams : public TaskEventParams {
 public:
  TaskModelProgressParams(std::shared_ptr<EnhanceTask> task, int32_t phase)
      : TaskEventParams(1, std::move(task)), phase(phase) {}

  float downloaded = 0;
  float total = 100;
  std::string text = "video_super_resolution";
  int32_t phase;
};

class TaskErrorParams : public TaskEventParams {
 public:
  explicit TaskErrorParams(std::shared_ptr<EnhanceTask> task) : TaskEventParams(2, std::move(task)) {}

  std::string message;
  int32_t code = 0;
};

class TaskStateParams : public TaskEventParams {
 public:
  explicit TaskStateParams(std::shared_ptr<EnhanceTask> task) : TaskEventParams(3, std::move(task)) {}

  int32_t state = 0;
};

class TaskShotcutParams : public TaskEventParams {
 public:
  explicit TaskShotcutParams(std::shared_ptr<EnhanceTask> task) : TaskEventParams(4, std::move(task)) {}

  uint64_t time = 0;  // ms
  int64_t width = 0;
  int64_t height = 0;
  int64_t bytesPerRow = 0;
  int64_t fourth = 0;
  const void* pixels = nullptr;
  std::shared_ptr<HostImage> image;
};

class TaskRequestModelParams : public TaskEventParams {
 public:
  explicit TaskRequestModelParams(std::shared_ptr<EnhanceTask> task) : TaskEventParams(5, std::move(task)) {}

  ExportModels operations;
  // The effect of the pass about to run, whose models are loaded now; the other entries are the
  // models of the later passes, only to be found there (on disk, or to be downloaded) before the
  // first pass runs. Null: every entry is loaded.
  std::shared_ptr<Effect> pass;
};

class TaskRequestModelResultParams : public TaskEventParams {
 public:
  explicit TaskRequestModelResultParams(std::shared_ptr<EnhanceTask> task) : TaskEventParams(6, std::move(task)) {}

  bool success = false;
  std::string message;
};

class TaskInfomationParams : public TaskEventParams {
 public:
  explicit TaskInfomationParams(std::shared_ptr<EnhanceTask> task) : TaskEventParams(7, std::move(task)) {}

  std::string message;
  int32_t value = 0;
};

class TaskAttributeParams : public TaskEventParams {
 public:
  explicit TaskAttributeParams(std::shared_ptr<EnhanceTask> task) : TaskEventParams(8, std::move(task)) {}
};
