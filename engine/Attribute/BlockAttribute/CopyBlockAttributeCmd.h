#pragma once
// CopyBlockAttributeCmd: undoes and redoes an edit of a block attribute by swapping its live
// state with a stored snapshot (a clone without event manager). Every swap takes a new snapshot
// of the live state first, so undo and redo alternate between the two states.
//
// Threads: the thread that edits the block.

#include <memory>
#include <string>

#include "Attribute/BlockAttribute/AttributeCommand.h"

class BlockAttribute;

class CopyBlockAttributeCmd : public AttributeCommand {
 public:
  CopyBlockAttributeCmd(std::shared_ptr<EventManager> eventManager, std::shared_ptr<EventParams> event,
                        std::shared_ptr<BlockAttribute> target, std::shared_ptr<BlockAttribute> otherState,
                        const std::string& reason);
  ~CopyBlockAttributeCmd() override;

  // firstTime: the change is already made, only announce it. Otherwise a redo: swap, announce.
  bool Execute(bool firstTime) override;
  // Swap, announce.
  bool Unexecute() override;
  // "CopyBlockAttributeCmd" followed by the reason.
  std::string GetName() override;
  std::string Description() override;

  std::shared_ptr<BlockAttribute> GetTarget() const { return target; }
  std::shared_ptr<BlockAttribute> GetOtherState() const { return otherState; }

 private:
  void Swap();

  std::shared_ptr<BlockAttribute> target;
  std::shared_ptr<BlockAttribute> otherState;
};
