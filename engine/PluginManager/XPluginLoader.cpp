#include "PluginManager/XPluginLoader.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Base/StringUtils.h"
#include "PluginManager/PluginItemGroup.h"
#include "PluginManager/PluginLoad.h"
#include "PluginManager/PluginItemRoot.h"
#include "PluginManager/PluginItemTab.h"
#include "PluginManager/XPluginItem.h"

namespace {

std::string FolderOf(const std::string& root, const std::string& subFolder) {
  if (root.empty()) return std::string();
  return JoinPath(root, subFolder, "/");
}

}  // namespace

XPluginLoader::XPluginLoader(const std::string& language, const std::string& builtinRoot,
                             const std::string& userRoot, const std::string& subFolder)
    : PluginItemLoader(language, FolderOf(builtinRoot, subFolder), FolderOf(userRoot, subFolder)),
      subFolder_(subFolder) {}

XPluginLoader::~XPluginLoader() = default;

std::unique_ptr<PluginItem> XPluginLoader::NewItem() { return std::make_unique<XPluginItem>(); }

PluginItemRoot* XPluginLoader::GetRoot() {
  if (!root_) root_ = LoadRoot();
  return root_.get();
}

XPluginItem* XPluginLoader::SaveItem(std::unique_ptr<XPluginItem> item, const std::string& group,
                                     const std::string& subGroup) {
  PluginItemRoot* root = GetRoot();
  if (!item || !root) return nullptr;
  std::string location = "root." + (group.empty() ? std::string("default") : group);
  if (!subGroup.empty()) location += "." + subGroup;
  item->mIsUser = true;
  if (!PluginItemRoot::AddItem(root, item.get(), location, true)) return nullptr;
  XPluginItem* added = item.release();
  if (!PluginItem::SaveToFile(added)) {
    // Taken out again, so the tree never lists an item without its file.
    PluginItemRoot::RemoveItem(added);
    delete added;
    return nullptr;
  }
  if (!Save()) return nullptr;
  return added;
}

bool XPluginLoader::Save() { return PluginItemLoader::SaveFolder(root_.get(), mUserFolder, true, true, false); }

void XPluginLoader::ForEachItem(const std::function<void(XPluginItem*)>& function) {
  if (!function) return;
  FindItem([&function](XPluginItem* item) {
    function(item);
    return false;
  });
}

bool XPluginLoader::FindItem(const std::function<bool(XPluginItem*)>& predicate) {
  if (!root_ || !predicate) return false;
  for (PluginItemTab* tab : root_->mTabs) {
    for (PluginItem* item : tab->mItems) {
      if (predicate(dynamic_cast<XPluginItem*>(item))) return true;
    }
    for (PluginItemGroup* group : tab->mGroups) {
      for (PluginItem* item : group->mItems) {
        if (predicate(dynamic_cast<XPluginItem*>(item))) return true;
      }
    }
  }
  return false;
}

XPluginItem* XPluginLoader::FindXPluginItem(const std::string& uuid) {
  XPluginItem* found = nullptr;
  FindItem([&](XPluginItem* item) {
    if (item && item->mUuid == uuid) found = item;
    return found != nullptr;
  });
  return found;
}

XPluginItem* XPluginLoader::GetItem(const std::string& key) {
  XPluginItem* found = nullptr;
  FindItem([&](XPluginItem* item) {
    if (item && item->mTitle == key) found = item;
    return found != nullptr;
  });
  return found;
}

XPluginItem* XPluginLoader::GetItemByUuid(const std::string& uuid) { return FindXPluginItem(uuid); }

XPluginItem* XPluginLoader::GetItemByName(const std::string& name) {
  XPluginItem* found = nullptr;
  FindItem([&](XPluginItem* item) {
    if (item && item->mName == name) found = item;
    return found != nullptr;
  });
  return found;
}

bool XPluginLoader::ClaimKey(XPluginItem* item, const std::string& key) {
  if (!item || GetItem(key) != nullptr) return false;
  item->mTitle = key;
  return true;
}

bool XPluginLoader::ReplaceItem(XPluginItem* item) {
  if (!root_ || !item) return false;
  PluginItem* old = PluginFindItemByTitle(root_.get(), item->mTitle);
  if (!PluginItemRoot::ReplaceItem(root_.get(), item)) return false;
  // The old item is gone: the index must not hand it to an export. A project that used it by
  // uuid uses the new item when that keeps the uuid.
  if (old != item) {
    for (auto it = index_.begin(); it != index_.end();) {
      if (it->second != old) {
        ++it;
      } else if (it->first == item->mUuid) {
        (it++)->second = item;
      } else {
        it = index_.erase(it);
      }
    }
  }
  Save();
  return true;
}

bool XPluginLoader::Merge(XPluginLoader& other) {
  PluginItemRoot* root = GetRoot();
  PluginItemRoot* otherRoot = other.GetRoot();
  if (!root || !otherRoot) return false;
  MergePluginItemRoot(root, otherRoot, true, true);
  return true;
}

void XPluginLoader::IndexItem(XPluginItem* item) {
  if (item && item->mIsUser) index_[item->mUuid] = item;
}

std::shared_ptr<XPluginResource> XPluginLoader::AppendItem(const std::string&) { return nullptr; }

void XPluginLoader::DeleteItem(XPluginItem* item) {
  if (!item) return;
  // Item paths come from entity files; whatever lies outside the user folder is not ours to delete.
  if (!IsPathInsideFolder(item->mFilePath, mUserFolder)) item->mFilePath.clear();
  if (!IsPathInsideFolder(item->mIcon, mUserFolder)) item->mIcon.clear();
  for (auto it = index_.begin(); it != index_.end();) {
    it = it->second == item ? index_.erase(it) : std::next(it);
  }
  PluginItemRoot::RemoveItem(item);
  delete item;
  Save();
}

bool XPluginLoader::Export(const std::string&) { return false; }

void XPluginLoader::ImportFolder(const std::string&) {}
