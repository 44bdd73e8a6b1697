// The recovery snapshot ("Recovery.bak") as the restore reads it, into the initialised
// application data object: the resource library, then the task list. The first byte picks the
// plain (0) or crash-safe (1) file form. A clip in the library lets saved tasks find their media
// ("$ZENTIQ_FUZZ_FOLDER/media/clip.mp4", see TaskSupport.h).
#include <rapidjson/document.h>

#include "AppSupport.h"
#include "Base/CrashSafeFile.h"
#include "EnhanceTask/EnhanceTaskManager.h"
#include "FuzzTarget.h"
#include "TaskSupport.h"

namespace task_snapshot {
// Empties what a restore filled, so that inputs do not pile up in the process.
void Reset(CZentiqData& data) {
  if (auto tasks = data.GetTaskManager()) tasks->RemoveAllTasks();
  if (auto library = data.GetResourceManager()) library->Clear();
}
}  // namespace task_snapshot

ZENTIQ_FUZZ_TARGET(task_snapshot) {
  if (size < 1) return 0;
  std::shared_ptr<CZentiqData> app = fuzz::AppData();
  fuzz::Clip();
  const std::string path = fuzz::Scratch() + "/Recovery.bak";
  const std::string text = fuzz::WithFolder(data + 1, size - 1);
  SerializationBase::Remove(path);
  if (data[0] & 1) {
    CrashSafeFile().Save(path, text.data(), text.size());
  } else {
    fuzz::WriteFile(path, text);
  }
  try {
    app->Load(path, SerializationBase::FileOrigin::OwnStore);
  } catch (...) {
  }
  app->Close();
  task_snapshot::Reset(*app);
  return 0;
}

ZENTIQ_FUZZ_SEEDS(task_snapshot) {
  // The application's own snapshots: of an empty library and task list, and of the clip with
  // saved tasks, one of them running when the snapshot was written.
  std::shared_ptr<CZentiqData> app = fuzz::AppData();
  const std::string empty = app->ToJsonString();
  fuzz::WriteFile(folder + "/empty-plain", std::string(1, '\0') + empty);
  fuzz::WriteFile(folder + "/empty-crash-safe", std::string(1, '\1') + empty);
  std::shared_ptr<EnhanceTaskManager> tasks = app->GetTaskManager();
  TaskList saved;
  for (const std::shared_ptr<EnhanceTask>& task : fuzz::SavedTasks()) saved.push_back(task);
  if (!tasks || saved.empty()) return;
  tasks->AddTasks(saved, false, true);
  tasks->SetRunningTaskId(saved[1]->GetUuid());
  const std::string text = fuzz::WithFolderToken(app->ToJsonString());
  tasks->SetRunningTaskId("");
  task_snapshot::Reset(*app);
  fuzz::WriteFile(folder + "/saved-tasks-plain", std::string(1, '\0') + text);
  fuzz::WriteFile(folder + "/saved-tasks-crash-safe", std::string(1, '\1') + text);
}
