/*
 * Keeps a path and an existence flag on a folder node, and searches or prunes the nodes below it.
 * The setters change their field under its own mutex, and SetExists then reports a change through
 * existsSender_. FindNode recurses through child folders, while HideOrRemove lets a shortcut's use
 * marks decide whether it leaves the tree.
 */
#include "ResourceTree/ResourceFolder.h"

#include "ResourceTree/ResourceShortcut.h"

ResourceFolder::ResourceFolder(const std::string& uuid)
    : Cell(uuid), existsSender_(CreateEventManager<EventManagerSender>()) {}

ResourceFolder::ResourceFolder(const ResourceFolder& other)
    : Cell(other), existsSender_(CreateEventManager<EventManagerSender>()) {}

ResourceFolder::~ResourceFolder() = default;

void ResourceFolder::SetPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(pathMutex_);
  path_ = path;
}

std::string ResourceFolder::GetPath() const {
  std::lock_guard<std::mutex> lock(pathMutex_);
  return path_;
}

void ResourceFolder::SetExists(bool exists, bool notify) {
  {
    // The inner scope ends before Send, so a receiver may call GetExists without this thread
    // locking existsMutex_ twice.
    std::lock_guard<std::mutex> lock(existsMutex_);
    if (exists_ == exists) return;
    exists_ = exists;
  }
  if (notify) existsSender_->Send(std::make_shared<ExitsEventParams>(shared_from_this(), exists));
}

bool ResourceFolder::GetExists() const {
  std::lock_guard<std::mutex> lock(existsMutex_);
  return exists_;
}

std::shared_ptr<Cell> ResourceFolder::FindNode(const std::string& uuid) const {
  for (const auto& child : GetChildren()) {
    if (child->TypeName() == "ResourceFolder") {
      auto folder = CellToOtherPtr<ResourceFolder>(child);
      if (!folder) continue;
      if (std::shared_ptr<Cell> found = folder->FindNode(uuid)) return found;
    } else if (child->GetUUID() == uuid) {
      return child;
    }
  }
  return nullptr;
}

int32_t ResourceFolder::HideOrRemove(const std::shared_ptr<Cell>& node) {
  // The cast is empty for a node that is not a shortcut, which therefore goes straight to Remove.
  auto shortcut = CellToOtherPtr<ResourceShortcut>(node);
  if (shortcut && shortcut->IsUsed()) {
    shortcut->SetVisible(false, true);
    return 1;
  }
  Remove(node);
  return 2;
}
