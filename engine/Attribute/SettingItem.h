#pragma once
// SettingItem: one entry of an effect's setting tree: a setting (named by the setting's id),
// the empty choice "None", or a sub-group (SettingGroup). Its group decides whether it is
// enabled.
//
// Ownership: held by std::shared_ptr; the group owns its items and each item keeps a plain
// back pointer to its group.
// Threads: the tree is built and changed on the editing thread; the enabled state is guarded
// by the group's mutex.

#include <cstdint>
#include <memory>
#include <string>

class AttributeCommand;
class Effect;
class SettingGroup;

class SettingItem : public std::enable_shared_from_this<SettingItem> {
 public:
  SettingItem();
  virtual ~SettingItem();
  SettingItem(const SettingItem&) = delete;
  SettingItem& operator=(const SettingItem&) = delete;

  // This item when its name equals name; null otherwise.
  virtual std::shared_ptr<SettingItem> FindItem(const std::string& name);

  std::string GetName() const { return name; }
  void SetName(const std::string& value) { name = value; }
  int32_t GetIndex() const { return index; }
  void SetIndex(int32_t value) { index = value; }
  void SetParent(SettingGroup* group) { parent = group; }
  // Null without a parent group.
  std::shared_ptr<SettingGroup> GetParentGroup();
  // True without a parent group.
  bool IsEnabled();
  // False without a parent group.
  bool SetEnabled(bool enable);
  // Switches the item and returns the undo command; null when effect is null, the item has no
  // group, or the group refuses the change. Undo restores the whole group's previous state.
  std::shared_ptr<AttributeCommand> EnableCmd(const std::shared_ptr<Effect>& effect, bool enable);

 protected:
  int32_t index = 0;
  std::string name;
  SettingGroup* parent = nullptr;  // not owned
};
