// The task list as the task manager loads it from a snapshot's "Tasks" value, with a clip in the
// library that saved tasks can name ("$ZENTIQ_FUZZ_FOLDER/media/clip.mp4", see TaskSupport.h).
#include <rapidjson/document.h>

#include "AppSupport.h"
#include "EnhanceTask/EnhanceTaskManager.h"
#include "FuzzTarget.h"
#include "TaskSupport.h"
#include "fs/BoundedJson.h"

ZENTIQ_FUZZ_TARGET(task_list) {
  std::shared_ptr<CZentiqData> app = fuzz::AppData();
  std::shared_ptr<EnhanceTaskManager> tasks = app->GetTaskManager();
  if (!tasks) return 0;
  fuzz::Clip();
  const std::string text = fuzz::WithFolder(data, size);
  rapidjson::Document document;
  // The same strict parse every loader uses, with its nesting limit.
  if (json::ParseBounded<rapidjson::kParseFullPrecisionFlag>(document, text).empty()) {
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
  // Saved tasks as the program writes them, alone and as one list.
  rapidjson::Document doc;
  rapidjson::Value all(rapidjson::kArrayType);
  int n = 0;
  for (const std::shared_ptr<EnhanceTask>& task : fuzz::SavedTasks()) {
    rapidjson::Value one(rapidjson::kArrayType);
    one.PushBack(task->Serialize(doc), doc.GetAllocator());
    fuzz::WriteFile(folder + "/saved-task-" + std::to_string(++n), fuzz::WithFolderToken(CompactJsonText(one)));
    all.PushBack(task->Serialize(doc), doc.GetAllocator());
  }
  if (n > 0) fuzz::WriteFile(folder + "/saved-tasks", fuzz::WithFolderToken(CompactJsonText(all)));
}
