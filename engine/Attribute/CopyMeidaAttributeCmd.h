#pragma once
// CopyMeidaAttributeCmd: the undo command of every media attribute change. It keeps the
// attribute and a detached clone of it; undo and redo both copy the stored state into the
// attribute and keep the state they replaced, so one command serves both.
//
// Threads: the editing thread only.

#include <memory>
#include <string>

#include "Attribute/BlockAttribute/AttributeCommand.h"

class MediaAttribute;

class CopyMeidaAttributeCmd : public AttributeCommand {
 public:
  // An AttributeEvent is marked as affecting the data organisation when the visible effects
  // of target and snapshot differ in count or in resource at some position.
  CopyMeidaAttributeCmd(std::shared_ptr<EventManager> eventManager, std::shared_ptr<EventParams> event,
                        std::shared_ptr<MediaAttribute> target, std::shared_ptr<MediaAttribute> snapshot,
                        std::string reason);
  ~CopyMeidaAttributeCmd() override;

  // firstTime: only emits the event. Otherwise, and in Unexecute, swaps target and snapshot
  // states and emits. True.
  bool Execute(bool firstTime) override;
  bool Unexecute() override;
  std::string GetName() override { return "CopyMeidaAttributeCmd"; }
  std::string Description() override { return "CopyMeidaAttributeCmd" + Reason(); }

  std::shared_ptr<MediaAttribute> GetSnapshot() const { return snapshot; }

 private:
  void Swap();

  std::shared_ptr<MediaAttribute> target;
  std::shared_ptr<MediaAttribute> snapshot;
};
