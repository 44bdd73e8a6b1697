#include "others/ZTVideoTask.h"

#include <rapidjson/document.h>

#include "Attribute/BlockAttribute/IBlockAttribute.h"
#include "Base/ValueJson.h"
#include "EnhanceTask/EnhanceTask.h"
#include "EnhanceTask/EnhanceTaskManager.h"
#include "EnhanceTask/TaskAttribute.h"
#include "others/ZEBlockWrapper.h"

namespace {

// What the preview edits of a task: its range and its block settings.
std::string Json(const TaskAttribute& attribute) {
  rapidjson::Document doc;
  std::string text = std::to_string(attribute.start.Value()) + "/" + std::to_string(attribute.end.Value()) + "/";
  if (attribute.blockAttribute) text += CompactJsonText(attribute.blockAttribute->Serialize(doc));
  return text;
}

}  // namespace

void ZTVideoTask::updateTaskBlock(const ZEBlockWrapper& block) {
  if (task_) task_->GetAttribute().blockAttribute = block.blockAttribute();
}

bool ZTVideoTask::hasOutputProcess() const { return task_ && task_->HasOutputProcess(); }

void ZTVideoTaskManager::beginEditTask(const ZTVideoTask& task) {
  if (manager_ && task.c_task()) manager_->EditTask(task.c_task());
}

bool ZTVideoTaskManager::doesEditTaskAnyAttributeChanged(const ZTVideoTask& task) const {
  if (!manager_ || !task.c_task() || manager_->GetEditTask() != task.c_task()) return false;
  return Json(manager_->GetSavedEditAttribute()) != Json(task.c_task()->GetAttribute());
}

void ZTVideoTaskManager::editTask(const ZTVideoTask& task, bool canceled) {
  if (!manager_ || !task.c_task()) return;
  bool isCopy = false;
  TaskAttribute attribute(task.c_task()->GetAttribute());
  manager_->EndEditTask(task.c_task(), canceled, attribute, isCopy);
}
