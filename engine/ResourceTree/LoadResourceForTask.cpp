/*
 * Runs one read task through a task manager of its own and turns the outcome into a pointer.
 * Control passes from AddTask and Run to a wait on the task and then to Stop, which the normal
 * path and both handlers call.
 */
#include "ResourceTree/LoadResourceForTask.h"

#include <exception>

#include "Base/LogSink.h"
#include "Decoder/Resource.h"

std::shared_ptr<Resource> LoadResourceForTask(const std::string& path, DecoderPluginLookup lookup) {
  std::shared_ptr<Resource> result;
  LogPrint(LOG_INFO, __FILE__, __LINE__, "[LoadResourceForTask]Start load file %s", path.c_str());
  // Declared outside the try block so that the handlers can still stop it; it is empty there when
  // its construction threw.
  std::unique_ptr<ReadMediaInfoTaskManager> manager;
  try {
    manager = std::make_unique<ReadMediaInfoTaskManager>(std::move(lookup));
    manager->AddTask(std::make_unique<ReadMediaInfoTask>(path, "", MakeFileId(path.c_str()), ""));
    manager->Run();
    for (const auto& task : manager->GetTasks()) {
      int32_t status = task->GetStatus();
      if (status == ReadMediaInfoTask::NotStarted || status == ReadMediaInfoTask::Locked ||
          status == ReadMediaInfoTask::Running) {
        task->wait();
      }
      // The status is read again because the wait above may have changed it. A failed task leaves
      // the loop, not the function, so Stop still runs.
      if (task->GetStatus() == ReadMediaInfoTask::Fail) {
        LogPrint(LOG_ERR, __FILE__, __LINE__, "[LoadResourceForTask]Load file failed: %s", task->GetError().c_str());
        break;
      }
      result = task->GetRealResource();
    }
    manager->Stop();
  } catch (const std::exception& e) {
    if (manager) manager->Stop();
    LogPrint(LOG_ERR, __FILE__, __LINE__, "[LoadResourceForTask]Load file %s failed: %s", path.c_str(), e.what());
  } catch (...) {
    if (manager) manager->Stop();
    LogPrint(LOG_ERR, __FILE__, __LINE__, "[LoadResourceForTask]Load file %s failed", path.c_str());
  }
  return result;
}
