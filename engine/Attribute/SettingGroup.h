#pragma once
// SettingGroup: a group of setting items that decides which of them are enabled: all of them
// (kind 0, plain), exactly one (kind 2, exclusive choice) or any subset (other kinds,
// switches). A group is itself an item, so groups nest. Its enabled state is written with the
// effect's JSON under "SettingGroupValue":
//   {"EnableIndexs": [enabled indexes, ascending], "ChildrenGroup": [sub-group JSON or null
//    for each item]}
//
// Threads: mutex (recursive) guards the enabled set in IsIndexEnabled, SetIndexEnabled,
// GetSelectedItem and the state accessors, so a render thread may ask for the selection while
// the editing thread switches. Building the tree, FindItem, JSON and CopyState take no lock:
// they run on the editing thread while the effect is built or loaded.

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "Attribute/SettingItem.h"

class SettingGroup : public SettingItem {
 public:
  static constexpr int32_t kPlain = 0;
  static constexpr int32_t kExclusive = 2;

  SettingGroup(int32_t kind, const std::string& groupName);
  ~SettingGroup() override;

  // Searches the items in order, sub-groups included; the group's own name never matches.
  std::shared_ptr<SettingItem> FindItem(const std::string& name) override;

  int32_t GetKind() const { return kind; }
  std::string GetGroupName() const { return groupName; }
  size_t GetItemCount() const { return items.size(); }
  // Null when index is not below the number of items.
  std::shared_ptr<SettingItem> GetItem(size_t index) const;
  std::vector<std::shared_ptr<SettingItem>>& GetItems() { return items; }
  // Appends and adopts the item; the first item of an exclusive group is enabled.
  void AddItem(std::shared_ptr<SettingItem> item);

  bool IsIndexEnabled(uint64_t index);
  // True when the change is allowed and would change something: an existing index, a kind
  // other than plain, an exclusive group only switching on.
  bool CanSetIndexEnabled(uint64_t index, bool enable);
  bool SetIndexEnabled(uint64_t index, bool enable);
  // The selected item of an exclusive group; null otherwise or when the selection matches no
  // item.
  std::shared_ptr<SettingItem> GetSelectedItem();
  void ClearEnabled();
  // The whole enabled set, for commands that restore it.
  std::set<uint64_t> GetEnabledIndexes();
  void SetEnabledIndexes(const std::set<uint64_t>& indexes);

  rapidjson::Value Serialize(rapidjson::Document& doc);
  // A value without both arrays changes nothing; indexes are taken as they are.
  void Unserialize(const rapidjson::Value& value);
  // The enabled set when both groups have as many items, then the sub-groups at the common
  // positions. Nothing for null. True when an enabled set changed.
  bool CopyState(const std::shared_ptr<SettingGroup>& source);

 private:
  const int32_t kind;
  const std::string groupName;
  std::vector<std::shared_ptr<SettingItem>> items;
  // Guards enabled.
  std::recursive_mutex mutex;
  std::set<uint64_t> enabled;
};
