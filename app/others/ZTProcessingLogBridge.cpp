/*
 * Carries the engine's log output into the application: lines go straight to the run log, failures
 * go on to the task manager. Registration keeps the task lookup in one shared object that the
 * message listener sees only weakly; the job queued for the main thread locks it, so dropping the
 * registration disarms jobs still waiting.
 */
#include "others/ZTProcessingLogBridge.h"

#include <QString>

#include <algorithm>
#include <memory>

#include "Utilities/ZTMainQueue.h"
#include "Utilities/ZTUtilities.h"
#include "common/ImageAI/ProcessingLog.h"
#include "others/ZTVideoTaskManager.h"

namespace {

// Main thread only: the current registration's task list, its only owner; queued jobs of an older
// registration hold it weakly and find it gone.
std::shared_ptr<std::function<ZTVideoTaskManager*()>> g_tasks;

}  // namespace

void ZTRegisterProcessingLogCallbacks(std::function<ZTVideoTaskManager*()> tasks) {
  g_tasks = std::make_shared<std::function<ZTVideoTaskManager*()>>(std::move(tasks));
  std::weak_ptr<std::function<ZTVideoTaskManager*()>> weak = g_tasks;
  ProcessingLog& log = ProcessingLog::Instance();
  log.SetMessageCallback([weak](ProcessingLog::Message message) {
    // Out-of-range levels move to the nearest end before the failure test: 7 is logged as 4 and
    // still counts as a failure, -1 as 0.
    const int level = std::clamp(message.level, 0, 4);
    ZTLogPrint(level, __FILE__, __LINE__, "Processing: %s", message.text.c_str());
    if (level < 3) return;
    ZTDispatchMainAsync([weak, text = QString::fromStdString(message.text)] {
      std::shared_ptr<std::function<ZTVideoTaskManager*()>> tasks = weak.lock();
      // Calling an empty function would throw, so a registration made with one counts as having no
      // manager.
      ZTVideoTaskManager* manager = tasks && *tasks ? (*tasks)() : nullptr;
      if (manager) manager->noteProcessingFailure(text);
    });
  });
  // Once per exported frame: below the run log's usual level.
  log.SetInfoCallback([](ProcessingLog::Info info) {
    ZTLogPrint(0, __FILE__, __LINE__,
               "Processing: %s on %s (%dx%d), pre %d ms, inference %d ms, wait %d ms, handle %d ms, frame %d ms, "
               "%.2f fps",
               info.modelKey.c_str(), info.platformName.c_str(), info.modelInWidth, info.modelInHeight,
               info.preInferenceMs, info.inferenceMs, info.postWaitMs, info.postHandleMs, info.frameOutputMs,
               info.fps.Value());
  });
}

void ZTUnregisterProcessingLogCallbacks() {
  ProcessingLog& log = ProcessingLog::Instance();
  log.SetMessageCallback(nullptr);
  log.SetInfoCallback(nullptr);
  g_tasks.reset();
}
