/*
 * An item holds no enabled flag of its own: it asks its parent group under its index. EnableCmd
 * works in a fixed order: check, record the old state in a command, then switch.
 */
#include "Attribute/SettingItem.h"

#include "Attribute/BlockAttribute/AttributeEvent.h"
#include "Attribute/Effect.h"
#include "Attribute/MediaAttribute.h"
#include "Attribute/SettingGroup.h"
#include "Attribute/SettingItemCmd.h"
#include "Base/BVException.h"
#include "Base/LogSink.h"

SettingItem::SettingItem() = default;

SettingItem::~SettingItem() = default;

std::shared_ptr<SettingItem> SettingItem::FindItem(const std::string& wanted) {
  return name == wanted ? weak_from_this().lock() : nullptr;
}

std::shared_ptr<SettingGroup> SettingItem::GetParentGroup() {
  if (parent == nullptr) return nullptr;
  // weak_from_this yields a SettingItem pointer, hence the cast down; it is null when no
  // shared_ptr holds the group.
  return std::static_pointer_cast<SettingGroup>(parent->weak_from_this().lock());
}

bool SettingItem::IsEnabled() { return parent == nullptr || parent->IsIndexEnabled(static_cast<uint64_t>(index)); }

bool SettingItem::SetEnabled(bool enable) {
  return parent != nullptr && parent->SetIndexEnabled(static_cast<uint64_t>(index), enable);
}

std::shared_ptr<AttributeCommand> SettingItem::EnableCmd(const std::shared_ptr<Effect>& effect, bool enable) {
  if (!effect) return nullptr;
  auto group = GetParentGroup();
  const auto position = static_cast<uint64_t>(index);
  if (!group || !group->CanSetIndexEnabled(position, enable)) return nullptr;
  auto event = std::make_shared<AttributeEvent>();
  event->affectDataOrganization = true;
  auto attribute = effect->GetParentAttribute();
  // The command copies the group's enabled set in its constructor, so it must be built before the
  // switch; built after it, undo would restore the new state.
  auto command = std::make_shared<SettingItemCmd>(attribute ? attribute->GetEventManager() : nullptr, event,
                                                  shared_from_this());
  // A refusal after the check above throws, unlike the plain null of an ordinary refusal.
  if (!group->SetIndexEnabled(position, enable)) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "SettingItem Enable failed");
    throw BVException("SettingItem Enable failed", "EnableCmd", __FILE__, __LINE__);
  }
  return command;
}
