/*
 * Steps an effect back and forth between two states, the live one and the stored one. Construction
 * fixes the block and the names, and each later Swap looks the effect up through them.
 */
#include "Attribute/EffectCopyCmd.h"

#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/Effect.h"
#include "Attribute/MediaAttribute.h"
#include "Base/BVException.h"

EffectCopyCmd::EffectCopyCmd(std::shared_ptr<EventManager> eventManager, std::shared_ptr<EventParams> event,
                             std::shared_ptr<Effect> effect, std::shared_ptr<Effect> snapshot, std::string reason)
    : AttributeCommand(std::move(eventManager), std::move(event), std::move(reason)), snapshot(std::move(snapshot)) {
  // A null effect, an effect without an attribute and an attribute without a block all end in the
  // one throw below.
  auto attribute = effect ? effect->GetParentAttribute() : nullptr;
  targetBlockAttribute = attribute ? attribute->GetBlockAttribute() : nullptr;
  if (!targetBlockAttribute) {
    throw BVException("an effect command needs an effect that belongs to a block", "EffectCopyCmd", __FILE__,
                      __LINE__);
  }
  effectName = effect->GetName();
  attributeName = attribute->GetName();
}

EffectCopyCmd::~EffectCopyCmd() = default;

bool EffectCopyCmd::Execute(bool firstTime) {
  if (firstTime) {
    EmitEvent();
    return true;
  }
  return Swap();
}

bool EffectCopyCmd::Unexecute() { return Swap(); }

bool EffectCopyCmd::Swap() {
  auto attribute = targetBlockAttribute->FindAttributeByName(attributeName);
  auto target = attribute ? attribute->FindEffectByName(effectName) : nullptr;
  if (!target || !snapshot) return false;
  // Cloned before Copy overwrites it: with B live and A stored, undo leaves A live and B stored,
  // and redo reverses that.
  auto current = target->Clone(nullptr);
  target->Copy(snapshot);
  snapshot = current;
  EmitEvent();
  return true;
}
