/*
 * Undo and redo share one exchange of states followed by the event, so the two must alternate,
 * starting from an edit that is already applied.
 */
#include "Attribute/BlockAttribute/CopyBlockAttributeCmd.h"

#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Base/EventManager.h"

CopyBlockAttributeCmd::CopyBlockAttributeCmd(std::shared_ptr<EventManager> eventManager,
                                             std::shared_ptr<EventParams> event, std::shared_ptr<BlockAttribute> target,
                                             std::shared_ptr<BlockAttribute> otherState, const std::string& reason)
    : AttributeCommand(std::move(eventManager), std::move(event), reason),
      target(std::move(target)),
      otherState(std::move(otherState)) {}

CopyBlockAttributeCmd::~CopyBlockAttributeCmd() = default;

bool CopyBlockAttributeCmd::Execute(bool firstTime) {
  if (!firstTime) Swap();
  EmitEvent();
  return true;
}

bool CopyBlockAttributeCmd::Unexecute() {
  Swap();
  EmitEvent();
  return true;
}

std::string CopyBlockAttributeCmd::GetName() { return "CopyBlockAttributeCmd" + Reason(); }

std::string CopyBlockAttributeCmd::Description() { return GetName(); }

void CopyBlockAttributeCmd::Swap() {
  // Without a target or stored state nothing is exchanged, yet the event still goes out and the
  // command reports success.
  if (!target || !otherState) return;
  // The clone has to come before DoCopy, which overwrites the live state in place.
  auto snapshot = std::dynamic_pointer_cast<BlockAttribute>(target->Clone(nullptr));
  target->DoCopy(otherState);
  otherState = snapshot;
}
