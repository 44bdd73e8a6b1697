#pragma once
// PluginItemGroup: a titled group of items inside a tab of a plug-in folder tree. Owns its items.

#include <string>
#include <vector>

#include "PluginManager/PluginItem.h"

class PluginItemTab;

class PluginItemGroup {
 public:
  PluginItemGroup() = default;
  ~PluginItemGroup() {
    for (PluginItem* item : mItems) delete item;
  }
  PluginItemGroup(const PluginItemGroup&) = delete;
  PluginItemGroup& operator=(const PluginItemGroup&) = delete;

  std::string mTitle;
  std::vector<PluginItem*> mItems;  // owned, in display order
  PluginItemTab* mTab = nullptr;    // parent, not owning
};
