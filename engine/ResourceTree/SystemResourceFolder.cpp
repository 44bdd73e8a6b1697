/*
 * Implements the folders of the built-in resource tree and the lookups over them. The root keeps a
 * name index beside its child list: CreateTypeFolder fills both, GetTypeFolder reads the index,
 * and GetTypeFolders walks the children. The user LUT methods ignore the index and find their
 * folders by title, then leave the work to ResourceFolder's HideOrRemove and FindNode.
 */
#include "ResourceTree/SystemResourceFolder.h"

#include "ResourceTree/ResourceShortcut.h"

SystemResourceFolder::SystemResourceFolder() : ResourceFolder("") {}

SystemResourceFolder::~SystemResourceFolder() = default;

void SystemResourceFolder::Unserialize(const rapidjson::Value&) {}

std::shared_ptr<Cell> SystemResourceFolder::Clone(std::shared_ptr<Cell>&) { return nullptr; }

std::shared_ptr<Cell> SystemResourceFolder::CreateChild(const std::string&, std::shared_ptr<Cell>&) { return nullptr; }

std::shared_ptr<ResourceShortcut> SystemResourceFolder::FindShortcut(const std::string& uuid) const {
  for (const auto& child : GetChildren()) {
    if (child->TypeName() == "ResourceFolder") {
      // A child that names itself a folder but is not a SystemResourceFolder is skipped with
      // everything below it.
      if (auto folder = CellToOtherPtr<SystemResourceFolder>(child)) {
        if (auto found = folder->FindShortcut(uuid)) return found;
      }
    } else if (child->GetUUID() == uuid) {
      // The first match ends the search even if the cast comes back empty; later nodes with the
      // same identifier are not tried.
      return CellToOtherPtr<ResourceShortcut>(child);
    }
  }
  return nullptr;
}

SystemResourceTypeFolder::SystemResourceTypeFolder() = default;

SystemResourceTypeFolder::~SystemResourceTypeFolder() = default;

// Calls the Cell form directly because the inherited SystemResourceFolder version reads nothing.
void SystemResourceTypeFolder::Unserialize(const rapidjson::Value& value) { Cell::Unserialize(value); }

SystemResourceRootFolder::SystemResourceRootFolder() = default;

SystemResourceRootFolder::~SystemResourceRootFolder() = default;

rapidjson::Value SystemResourceRootFolder::Serialize(rapidjson::Document&) {
  return rapidjson::Value(rapidjson::kObjectType);
}

std::shared_ptr<SystemResourceTypeFolder> SystemResourceRootFolder::GetTypeFolder(const std::string& name) const {
  auto it = typeFolders_.find(name);
  // lock() gives an empty pointer once the folder has been destroyed, so an expired entry looks
  // the same as a missing one.
  return it == typeFolders_.end() ? nullptr : it->second.lock();
}

std::shared_ptr<SystemResourceTypeFolder> SystemResourceRootFolder::CreateTypeFolder(const std::string& name) {
  if (auto existing = GetTypeFolder(name)) return existing;
  auto folder = std::make_shared<SystemResourceTypeFolder>();
  folder->SetTitle(name, true);
  Append(folder);
  // Assignment through the index operator overwrites an expired entry under this name; emplace
  // would keep the old one and the new folder could not be found.
  typeFolders_[name] = folder;
  return folder;
}

void SystemResourceRootFolder::GetTypeFolders(std::vector<std::string>& out) const {
  out.clear();
  VisitChildren([&out](std::shared_ptr<Cell> child) {
    // The cast picks out type folders, since plain folders report the same type name.
    if (CellToOtherPtr<SystemResourceTypeFolder>(child)) out.push_back(child->GetTitle());
    return true;
  });
}

std::vector<std::shared_ptr<ResourceFolder>> SystemResourceRootFolder::UserLUTFolders() const {
  std::vector<std::shared_ptr<ResourceFolder>> folders;
  for (const auto& child : GetChildren()) {
    // Matching goes by type name and title, so a type folder made by CreateTypeFolder("LUT")
    // qualifies too.
    if (child->TypeName() != "ResourceFolder" || child->GetTitle() != "LUT") continue;
    for (const auto& inner : child->GetChildren()) {
      if (inner->TypeName() == "ResourceFolder" && inner->GetTitle() == "user") {
        if (auto folder = CellToOtherPtr<ResourceFolder>(inner)) folders.push_back(folder);
        // Only the first "user" folder inside each "LUT" folder is considered.
        break;
      }
    }
  }
  return folders;
}

int32_t SystemResourceRootFolder::RemoveUserLUT(const std::shared_ptr<Cell>& node) {
  // Stays 0 when no user LUT folder exists, which sets that case apart from the 1 and 2 of
  // HideOrRemove.
  int32_t result = 0;
  for (const auto& folder : UserLUTFolders()) result = folder->HideOrRemove(node);
  return result;
}

std::shared_ptr<Cell> SystemResourceRootFolder::FindUserLUT(const std::string& uuid) const {
  std::shared_ptr<Cell> result;
  for (const auto& folder : UserLUTFolders()) result = folder->FindNode(uuid);
  return result;
}
