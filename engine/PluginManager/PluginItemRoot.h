#pragma once
// PluginItemRoot: the in-memory tree of one kind of plug-in resource, read from its built-in and
// user folders: root -> tabs -> groups -> items, plus the folders' translation tables. The root
// owns its tabs, a tab its groups and items, a group its items.
//
// Threads: no lock; callers that share a root serialise their access.

#include <string>
#include <unordered_map>
#include <vector>

#include "PluginManager/PluginItemTab.h"

class PluginItem;

class PluginItemRoot {
 public:
  // The id of the table shared by all ids.
  static constexpr const char* kSharedTranslations = "placeholder";
  using TranslationTable = std::unordered_map<std::string, std::string>;

  PluginItemRoot() = default;
  ~PluginItemRoot();
  PluginItemRoot(const PluginItemRoot&) = delete;
  PluginItemRoot& operator=(const PluginItemRoot&) = delete;

  // Attaches item under a dotted location "root.<tab>[.<group>]" (the first part is not used,
  // nor parts after the third; empty parts are dropped). Titles match ignoring ASCII case; a
  // missing tab or group is made only when create is set. On success the tree owns the item; on
  // false (no root or item, fewer than two parts, nothing to attach to) it stays the caller's.
  static bool AddItem(PluginItemRoot* root, PluginItem* item, const std::string& location, bool create);
  // Puts item in place of the first item with its title, deletes the old item's entity file and
  // the old item, and saves item (the old icon file stays). The tree then owns item. False when
  // no item has the title.
  static bool ReplaceItem(PluginItemRoot* root, PluginItem* item);
  // Takes item out of its group's (else its tab's) list and deletes its entity and icon files. The
  // item then belongs to the caller; its parent links stay as they were.
  static void RemoveItem(PluginItem* item);

  std::string mBuiltinFolder;
  std::string mUserFolder;
  std::vector<PluginItemTab*> mTabs;  // owned, in display order
  std::unordered_map<std::string, TranslationTable> mTranslations;
};
