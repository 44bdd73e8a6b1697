#pragma once
// EffectSettingBase::CopyCommand: the undo record of a setting change. It holds the other
// state of the setting (the state before the change while the change is in force, the undone
// state after an undo) and swaps it with the live setting on every undo and redo.
//
// The command keeps no pointer to the setting: an effect may be rebuilt between undo steps, so
// each run finds the setting again through the block attribute, the media attribute name, the
// effect name and the setting id (the id the setting has after each swap). When it cannot be found (the block or effect has gone) the
// run logs the fact and reports false; nothing is changed.
//
// Threads: the undo history's thread. The command takes no lock; the setting's own Clone and
// Copy lock it.

#include <memory>
#include <string>

#include "Attribute/BlockAttribute/AttributeCommand.h"
#include "plugin_base/EffectSettingBase.h"

class EffectSettingBase::CopyCommand : public AttributeCommand {
 public:
  // Requires a target whose effect sits in a block (throws BVException otherwise).
  CopyCommand(std::shared_ptr<EventManager> eventManager, std::shared_ptr<EventParams> event,
              std::shared_ptr<EffectSettingBase> target, std::shared_ptr<EffectSettingBase> snapshot,
              std::string reason);
  ~CopyCommand() override;

  // firstTime: the change is already in force, only the event is sent. Otherwise (redo) the
  // setting and the snapshot swap.
  bool Execute(bool firstTime) override;
  bool Unexecute() override;
  // "EffectSetting CopyCmd" directly followed by the reason.
  std::string GetName() override;
  // "EffectSetting copy: <id>(<name>,<describe>) reason: <reason>", read from the live setting.
  std::string Description() override;

  std::shared_ptr<EffectSettingBase> Snapshot() const { return snapshot; }

 private:
  std::shared_ptr<EffectSettingBase> FindSetting();
  bool Swap();

  std::shared_ptr<BlockAttribute> tarBlockAttr;  // never null
  std::string attributeName;
  std::string effectName;
  std::string settingId;
  std::shared_ptr<EffectSettingBase> snapshot;  // detached (no parent effect)
};
