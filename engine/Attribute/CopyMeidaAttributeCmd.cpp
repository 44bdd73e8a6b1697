/*
 * Undoes and redoes a media attribute change by exchanging state between the live attribute and a
 * stored snapshot. The edit is already made when the command first runs, so that run only emits
 * the event.
 */
#include "Attribute/CopyMeidaAttributeCmd.h"

#include "Attribute/BlockAttribute/AttributeEvent.h"
#include "Attribute/Effect.h"
#include "Attribute/MediaAttribute.h"

CopyMeidaAttributeCmd::CopyMeidaAttributeCmd(std::shared_ptr<EventManager> eventManager,
                                             std::shared_ptr<EventParams> event,
                                             std::shared_ptr<MediaAttribute> target,
                                             std::shared_ptr<MediaAttribute> snapshot, std::string reason)
    : AttributeCommand(std::move(eventManager), event, std::move(reason)),
      target(std::move(target)),
      snapshot(std::move(snapshot)) {
  auto* attributeEvent = dynamic_cast<AttributeEvent*>(event.get());
  if (!attributeEvent || !this->target || !this->snapshot) return;
  EffectList now = this->target->GetAllEffects();
  EffectList before = this->snapshot->GetAllEffects();
  bool differs = now.size() != before.size();
  // When the counts differ the loop does not run, which keeps before[i] in range.
  for (size_t i = 0; !differs && i < now.size(); ++i) {
    differs = now[i]->GetResourceUuid() != before[i]->GetResourceUuid();
  }
  if (differs) attributeEvent->affectDataOrganization = true;
}

CopyMeidaAttributeCmd::~CopyMeidaAttributeCmd() = default;

bool CopyMeidaAttributeCmd::Execute(bool firstTime) {
  if (!firstTime) Swap();
  EmitEvent();
  return true;
}

bool CopyMeidaAttributeCmd::Unexecute() {
  Swap();
  EmitEvent();
  return true;
}

void CopyMeidaAttributeCmd::Swap() {
  // The live state must be cloned before Copy overwrites it. With B live and A stored, undo leaves
  // A live and B stored, and redo turns that round.
  auto current = target->Clone(nullptr);
  target->Copy(snapshot);
  snapshot = current;
}
