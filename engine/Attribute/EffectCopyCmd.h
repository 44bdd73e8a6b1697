#pragma once
// EffectCopyCmd: the undo command of every effect change. It holds a snapshot (a detached
// clone of the effect) and swaps the effect's whole state with it on every undo and redo, so
// one command serves both. The effect is found again by names (block attribute, attribute
// kind name, effect name), never by pointer, so the command outlives effect objects that are
// replaced meanwhile.
//
// Threads: the editing thread only.

#include <memory>
#include <string>

#include "Attribute/BlockAttribute/AttributeCommand.h"

class BlockAttribute;
class Effect;

class EffectCopyCmd : public AttributeCommand {
 public:
  // effect must belong to a media attribute of a block (throws BVException otherwise).
  EffectCopyCmd(std::shared_ptr<EventManager> eventManager, std::shared_ptr<EventParams> event,
                std::shared_ptr<Effect> effect, std::shared_ptr<Effect> snapshot, std::string reason);
  ~EffectCopyCmd() override;

  // firstTime: only emits the event (the change is made already). Otherwise, and in
  // Unexecute, swaps the effect's state with the snapshot and emits; false, with nothing
  // changed or sent, when the effect can no longer be found.
  bool Execute(bool firstTime) override;
  bool Unexecute() override;
  std::string GetName() override { return "EffectCopyCmd"; }
  std::string Description() override { return "EffectCopyCmd" + Reason(); }

  std::shared_ptr<Effect> GetSnapshot() const { return snapshot; }

 private:
  bool Swap();

  std::shared_ptr<BlockAttribute> targetBlockAttribute;
  std::string attributeName;
  std::string effectName;
  std::shared_ptr<Effect> snapshot;
};
