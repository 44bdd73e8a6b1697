#include "PluginManager/PluginItemRoot.h"

#include <algorithm>
#include <vector>

#include "Base/FileOperations.h"
#include "Base/StringUtils.h"
#include "PluginManager/PluginItem.h"
#include "PluginManager/PluginLoad.h"

namespace {

bool EqualIgnoringCase(const std::string& a, const std::string& b) { return ToLower(a) == ToLower(b); }

bool Detach(std::vector<PluginItem*>& items, const PluginItem* item) {
  auto found = std::find(items.begin(), items.end(), item);
  if (found == items.end()) return false;
  items.erase(found);
  return true;
}

}  // namespace

PluginItemRoot::~PluginItemRoot() {
  for (PluginItemTab* tab : mTabs) delete tab;
}

bool PluginItemRoot::AddItem(PluginItemRoot* root, PluginItem* item, const std::string& location, bool create) {
  if (root == nullptr || item == nullptr) return false;
  std::vector<std::string> parts;
  SplitString(location, ".", parts);
  parts.erase(std::remove(parts.begin(), parts.end(), std::string()), parts.end());
  if (parts.size() < 2) return false;

  auto foundTab = std::find_if(root->mTabs.begin(), root->mTabs.end(),
                               [&](const PluginItemTab* tab) { return EqualIgnoringCase(tab->mTitle, parts[1]); });
  PluginItemTab* tab = nullptr;
  if (foundTab != root->mTabs.end()) {
    tab = *foundTab;
  } else {
    if (!create) return false;
    tab = new PluginItemTab();
    tab->mTitle = parts[1];
    tab->mRoot = root;
    root->mTabs.push_back(tab);
  }
  if (parts.size() == 2) {
    item->mGroup = nullptr;
    item->mTab = tab;
    tab->mItems.push_back(item);
    return true;
  }

  auto foundGroup = std::find_if(tab->mGroups.begin(), tab->mGroups.end(), [&](const PluginItemGroup* group) {
    return EqualIgnoringCase(group->mTitle, parts[2]);
  });
  PluginItemGroup* group = nullptr;
  if (foundGroup != tab->mGroups.end()) {
    group = *foundGroup;
  } else {
    if (!create) return false;
    group = new PluginItemGroup();
    group->mTitle = parts[2];
    group->mTab = tab;
    tab->mGroups.push_back(group);
  }
  item->mGroup = group;
  item->mTab = nullptr;
  group->mItems.push_back(item);
  return true;
}

bool PluginItemRoot::ReplaceItem(PluginItemRoot* root, PluginItem* item) {
  if (root == nullptr || item == nullptr) return false;
  PluginItem* old = PluginFindItemByTitle(root, item->mTitle);
  if (old == nullptr) return false;
  // Replacing an item by itself only saves it; deleting it would leave the tree dangling.
  if (old == item) {
    PluginItem::SaveToFile(item);
    return true;
  }
  std::vector<PluginItem*>* items = nullptr;
  if (old->mGroup != nullptr) {
    items = &old->mGroup->mItems;
    item->mGroup = old->mGroup;
  } else if (old->mTab != nullptr) {
    items = &old->mTab->mItems;
    item->mTab = old->mTab;
  }
  if (items != nullptr) std::replace(items->begin(), items->end(), old, item);
  // A built-in item's file is not ours to delete, nor one an entity file points elsewhere.
  if (IsPathInsideFolder(old->mFilePath, root->mUserFolder)) FileOperations::Remove(old->mFilePath);
  PluginItem::SaveToFile(item);
  delete old;
  return true;
}

void PluginItemRoot::RemoveItem(PluginItem* item) {
  if (item == nullptr) return;
  if (item->mGroup == nullptr || !Detach(item->mGroup->mItems, item)) {
    if (item->mTab != nullptr) Detach(item->mTab->mItems, item);
  }
  if (!item->mFilePath.empty()) FileOperations::Remove(item->mFilePath);
  if (!item->mIcon.empty()) FileOperations::Remove(item->mIcon);
}
