// The task list as the task manager loads it from a snapshot's "Tasks" value.
#include <rapidjson/document.h>

#include "AppSupport.h"
#include "EnhanceTask/EnhanceTaskManager.h"
#include "FuzzTarget.h"
#include "fs/BoundedJson.h"

ZENTIQ_FUZZ_TARGET(task_list) {
  std::shared_ptr<CZentiqData> app = fuzz::AppData();
  std::shared_ptr<EnhanceTaskManager> tasks = app->GetTaskManager();
  if (!tasks) return 0;
  rapidjson::Document document;
  // The same strict parse every loader uses, with its nesting limit.
  const char* text = reinterpret_cast<const char*>(data);
  if (json::ParseBounded<rapidjson::kParseFullPrecisionFlag>(document, text, size).empty()) {
    // The application catches what loading throws; so does the harness.
    try {
      tasks->Load([](const ProgressBase*, void*) { return true; }, app.get(), document);
    } catch (...) {
    }
  }
  tasks->RemoveAllTasks();
  return 0;
}

ZENTIQ_FUZZ_SEEDS(task_list) {
  std::shared_ptr<CZentiqData> app = fuzz::AppData();
  if (auto tasks = app->GetTaskManager()) fuzz::WriteFile(folder + "/empty", tasks->ToJsonString());
}
