#pragma once
// PluginItemTab: a titled tab of a plug-in folder tree: its groups, then its own items. Owns both.

#include <string>
#include <vector>

#include "PluginManager/PluginItem.h"
#include "PluginManager/PluginItemGroup.h"

class PluginItemRoot;

class PluginItemTab {
 public:
  PluginItemTab() = default;
  ~PluginItemTab() {
    for (PluginItemGroup* group : mGroups) delete group;
    for (PluginItem* item : mItems) delete item;
  }
  PluginItemTab(const PluginItemTab&) = delete;
  PluginItemTab& operator=(const PluginItemTab&) = delete;

  std::string mTitle;
  std::vector<PluginItemGroup*> mGroups;  // owned
  std::vector<PluginItem*> mItems;        // the tab's own items, owned
  PluginItemRoot* mRoot = nullptr;        // parent, not owning
};
