#include "Attribute/SettingItemCmd.h"

#include "Attribute/SettingGroup.h"
#include "Base/EventManager.h"

SettingItemCmd::SettingItemCmd(std::shared_ptr<EventManager> eventManager, std::shared_ptr<EventParams> event,
                               std::shared_ptr<SettingItem> item)
    : AttributeCommand(std::move(eventManager), std::move(event), std::string()),
      item(std::move(item)),
      state(this->item->IsEnabled()) {
  if (auto group = this->item->GetParentGroup()) groupState = group->GetEnabledIndexes();
}

SettingItemCmd::~SettingItemCmd() = default;

bool SettingItemCmd::Execute(bool firstTime) {
  if (firstTime) {
    EmitEvent();
    return true;
  }
  return Swap();
}

bool SettingItemCmd::Unexecute() { return Swap(); }

bool SettingItemCmd::Swap() {
  // The whole group state, not just the item's flag: in an exclusive group switching the item
  // off is refused, and the previous choice is another item's.
  auto group = item->GetParentGroup();
  if (!group) return false;
  std::set<uint64_t> current = group->GetEnabledIndexes();
  group->SetEnabledIndexes(groupState);
  groupState = std::move(current);
  state = !state;
  EmitEvent();
  return true;
}
