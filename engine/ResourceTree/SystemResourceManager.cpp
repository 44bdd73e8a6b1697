/*
 * Keeps the built-in text resources in a registry by identifier, next to a tree of folders
 * addressed by slash-separated title paths. AddResource registers a resource and makes sure its
 * folders exist, but puts no node for the resource into the tree. GetFolder and CreateFolder share
 * WalkFolders and differ only in whether missing folders are made. ExpandPaths is separate from
 * both and turns a mix of files and directories on disk into one list. Nothing is saved: Serialize
 * writes an empty object and Unserialize ignores its input.
 */
#include "ResourceTree/SystemResourceManager.h"

#include <exception>

#include "Base/LogSink.h"
#include "Base/StringUtils.h"
#include "Decoder/Resource.h"
#include "fs/FileSystem.h"

SystemResourceManager::SystemResourceManager() : root_(std::make_shared<SystemResourceRootFolder>()) {}

SystemResourceManager::~SystemResourceManager() = default;

rapidjson::Value SystemResourceManager::Serialize(rapidjson::Document&) {
  return rapidjson::Value(rapidjson::kObjectType);
}

void SystemResourceManager::Unserialize(const rapidjson::Value&) {}

std::shared_ptr<Resource> SystemResourceManager::FindResource(const std::string& uuid) const {
  auto it = registry_.find(uuid);
  return it == registry_.end() ? nullptr : it->second;
}

bool SystemResourceManager::AddResource(std::shared_ptr<Resource>& resource, const std::string* typeName,
                                        const std::vector<std::string>* folderPaths) {
  if (!resource) return false;
  if (resource->TypeRef() != ResourceType::TEXT) return false;
  const std::string uuid = resource->UUIDRef();
  // The first resource under an identifier stays and a second is refused. The refusals all come
  // before any folder is made, so a rejected resource leaves the tree unchanged.
  if (registry_.count(uuid) != 0) return false;
  // Without a type name the folder paths start at the root itself.
  std::shared_ptr<SystemResourceFolder> start =
      typeName ? std::shared_ptr<SystemResourceFolder>(root_->CreateTypeFolder(*typeName)) : root_;
  if (folderPaths) {
    // Existing folders are reused, so several resources can name the same path without doubling
    // it.
    for (const auto& folderPath : *folderPaths) CreateFolder(start, folderPath);
  }
  if (!registry_.emplace(uuid, resource).second) LogPrint(LOG_ERR, __FILE__, __LINE__, "sysResUUid reuse !!");
  return true;
}

std::shared_ptr<SystemResourceFolder> SystemResourceManager::GetFolder(std::shared_ptr<SystemResourceFolder> start,
                                                                       const std::string& path) {
  return WalkFolders(std::move(start), path, false);
}

std::shared_ptr<SystemResourceFolder> SystemResourceManager::CreateFolder(std::shared_ptr<SystemResourceFolder> start,
                                                                          const std::string& path) {
  return WalkFolders(std::move(start), path, true);
}

// Follows the path one title at a time. If only "a" exists, "a/b/c" matches "a", then either gives
// nothing or, with create, appends "b" and "c" and returns "c".
std::shared_ptr<SystemResourceFolder> SystemResourceManager::WalkFolders(std::shared_ptr<SystemResourceFolder> start,
                                                                         const std::string& path, bool create) {
  std::vector<std::string> pieces;
  SplitString(path, "/", pieces);
  // A path without pieces means the start folder itself, in both modes.
  if (!start || pieces.empty()) return start;
  std::shared_ptr<SystemResourceFolder> current = start;
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::shared_ptr<SystemResourceFolder> match;
    for (const auto& child : current->GetChildren()) {
      // Nodes that are not system folders are passed over even if their title matches; among
      // folders with equal titles the first one wins.
      auto folder = CellToOtherPtr<SystemResourceFolder>(child);
      if (folder && folder->GetTitle() == pieces[i]) {
        match = folder;
        break;
      }
    }
    if (!match) {
      if (!create) return nullptr;
      // Carries on with the outer index. Nothing can exist below a missing folder, so the
      // remaining pieces are created without searching.
      for (; i < pieces.size(); ++i) {
        auto folder = std::make_shared<SystemResourceFolder>();
        folder->SetTitle(pieces[i], true);
        current->Append(folder);
        current = folder;
      }
      return current;
    }
    current = match;
  }
  return current;
}

std::vector<std::string> SystemResourceManager::getLocalFolderVec(std::string path) {
  std::vector<std::string> files;
  try {
    ListFolder(path, nullptr, &files, false);
  } catch (const std::exception& e) {
    // A listing that fails is logged and not passed on; the caller gets whatever was collected up
    // to then, possibly nothing.
    LogPrint(LOG_WARN, __FILE__, __LINE__, "%s %s", path.c_str(), e.what());
  }
  return files;
}

std::vector<std::string> SystemResourceManager::ExpandPaths(const std::vector<std::string>& paths) {
  std::vector<std::string> expanded;
  for (const auto& path : paths) {
    if (IsDirectoryCocoa(path)) {
      std::vector<std::string> files = getLocalFolderVec(path);
      // The files take the place of their directory, so the order of the input is kept: a file, a
      // directory with two files and another file give four entries. An empty directory adds none.
      expanded.insert(expanded.end(), files.begin(), files.end());
    } else {
      // Anything that is not a directory is passed through as it stands, with no check here that
      // it exists.
      expanded.push_back(path);
    }
  }
  return expanded;
}
