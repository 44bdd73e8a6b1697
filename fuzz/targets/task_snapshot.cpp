// The recovery snapshot ("Recovery.bak") as the restore reads it, into the initialised
// application data object: the resource library, then the task list. The first byte picks the
// plain (0) or crash-safe (1) file form.
#include <rapidjson/document.h>

#include "AppSupport.h"
#include "Base/CrashSafeFile.h"
#include "EnhanceTask/EnhanceTaskManager.h"
#include "FuzzTarget.h"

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
  const std::string path = fuzz::Scratch() + "/Recovery.bak";
  SerializationBase::Remove(path);
  if (data[0] & 1) {
    CrashSafeFile().Save(path, data + 1, size - 1);
  } else {
    fuzz::WriteFile(path, data + 1, size - 1);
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
  // The application's own snapshot of an empty library and task list.
  std::shared_ptr<CZentiqData> app = fuzz::AppData();
  const std::string text = app->ToJsonString();
  fuzz::WriteFile(folder + "/empty-plain", std::string(1, '\0') + text);
  fuzz::WriteFile(folder + "/empty-crash-safe", std::string(1, '\1') + text);
}
