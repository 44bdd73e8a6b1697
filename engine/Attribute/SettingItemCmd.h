#pragma once
// SettingItemCmd: the undo command of switching a setting item. It records the state of the
// item's whole group before the change and swaps it back in on undo (and the changed state on
// redo), so that undoing a choice in an exclusive group restores the previous choice.
//
// Threads: the editing thread only.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "Attribute/BlockAttribute/AttributeCommand.h"

class SettingItem;

class SettingItemCmd : public AttributeCommand {
 public:
  // Built before the change: records the item's enabled state and its group's state.
  SettingItemCmd(std::shared_ptr<EventManager> eventManager, std::shared_ptr<EventParams> event,
                 std::shared_ptr<SettingItem> item);
  ~SettingItemCmd() override;

  // firstTime: only emits the event. Otherwise, and in Unexecute, exchanges the group's state
  // with the recorded one and emits; false when the item has no group any more.
  bool Execute(bool firstTime) override;
  bool Unexecute() override;
  std::string GetName() override { return "SettingItemCmd"; }
  std::string Description() override { return "SettingItemCmd"; }

  // The item's enabled state that the next undo or redo restores.
  bool GetState() const { return state; }

 private:
  bool Swap();

  std::shared_ptr<SettingItem> item;
  bool state;
  std::set<uint64_t> groupState;
};
