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

// Whether path names something inside folder (both made absolute, "." and ".." resolved, links
// followed where they exist).
bool IsInsideFolder(const std::string& path, const std::string& folder) {
  if (path.empty() || folder.empty()) return false;
  std::error_code error;
  const std::filesystem::path base = std::filesystem::weakly_canonical(folder, error);
  if (error) return false;
  const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
  if (error) return false;
  auto b = base.begin(), t = target.begin();
  for (; b != base.end(); ++b, ++t) {
    if (b->empty() && std::next(b) == base.end()) break;  // a trailing separator
    if (t == target.end() || *b != *t) return false;
  }
  return t != target.end();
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
  if (!PluginItemRoot::ReplaceItem(root_.get(), item)) return false;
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
  if (!IsInsideFolder(item->mFilePath, mUserFolder)) item->mFilePath.clear();
  if (!IsInsideFolder(item->mIcon, mUserFolder)) item->mIcon.clear();
  for (auto it = index_.begin(); it != index_.end();) {
    it = it->second == item ? index_.erase(it) : std::next(it);
  }
  PluginItemRoot::RemoveItem(item);
  delete item;
  Save();
}

bool XPluginLoader::Export(const std::string&) { return false; }

void XPluginLoader::ImportFolder(const std::string&) {}
