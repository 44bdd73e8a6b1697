/*
 * Runs a library tree under videoRoot_ together with registry_, a map from resource uuid to pack
 * that lets nodes in different folders share one pack for the same file. An operation changes the
 * tree first, then the registry where packs come or go, and ends by sending an event whose numeric
 * code tells listeners what happened; adding works the other way round, since the node needs the
 * registered pack. registryMutex_ covers the registry alone, while the folders guard their own
 * indexes. Background work goes through a single thread slot, loader_, which is joined before it
 * is reused and before the manager is destroyed.
 */
#include "ResourceTree/LocalResourceManager.h"

#include <algorithm>
#include <set>

#include "Base/BVException.h"
#include "Base/LogSink.h"
#include "Base/StoreNotice.h"
#include "Decoder/Resource.h"
#include "ResourceTree/LoadingResourceProgress.h"
#include "ResourceTree/LocalResourceFolder.h"
#include "ResourceTree/NaturalCompare.h"
#include "ResourceTree/PackResource.h"
#include "ResourceTree/ProjectResource.h"
#include "fs/FileSystem.h"

namespace {

// Callers use the empty result as a type test: a node that does not convert is treated as a file,
// or skipped.
std::shared_ptr<LocalResourceFolder> ManagerAsFolder(const std::shared_ptr<Cell>& node) {
  return CellToOtherPtr<LocalResourceFolder>(node);
}

std::shared_ptr<ProjectResource> ManagerAsFileNode(const std::shared_ptr<Cell>& node) {
  return CellToOtherPtr<ProjectResource>(node);
}

// The first name + "_" + n (n = 1, 2, ...) under which root indexes no live folder.
std::string FreeFolderName(const LocalResourceFolder& root, const std::string& name) {
  // With live folders "Trip" and "Trip_1", the name "Trip" gives "Trip_2". An index entry whose
  // folder is gone counts as free, so its name can be handed out again.
  for (int n = 1;; ++n) {
    std::string candidate = name + "_" + std::to_string(n);
    if (!root.FindFolder(candidate)) return candidate;
  }
}

}  // namespace

LocalResourceManager::LocalResourceManager(ProgressCallback callback, void* userData)
    : eventSender_(CreateEventManager<EventManagerSender>()),
      videoRoot_(std::make_shared<LocalResourceFolder>(0, "video_folder")),
      effectRoot_(std::make_shared<LocalResourceFolder>(0, "effect_folder")),
      callback_(std::move(callback)),
      userData_(userData) {}

// The thread body uses this manager, so it must end before any member is destroyed.
LocalResourceManager::~LocalResourceManager() { JoinLoader(); }

void LocalResourceManager::Send(const std::shared_ptr<LocalResourceManagerEventParams>& params) {
  eventSender_->Send(params);
}

// Only the video tree is saved; effectRoot_ and the registry are not part of the saved form.
rapidjson::Value LocalResourceManager::Serialize(rapidjson::Document& doc) {
  rapidjson::Value object(rapidjson::kObjectType);
  object.AddMember("RootFolder", videoRoot_->Serialize(doc), doc.GetAllocator());
  return object;
}

// Without an object holding "RootFolder" the records kept so far stay as they are.
void LocalResourceManager::Unserialize(const rapidjson::Value& value) {
  if (!value.IsObject()) return;
  auto root = value.FindMember("RootFolder");
  if (root != value.MemberEnd()) videoRoot_->Unserialize(root->value);
}

// Checks the form without changing the manager and returns an empty text when it finds no fault. A
// missing "RootFolder" or "RootRes" is accepted as an empty library; a record needs both "path"
// and "owner" as texts. The optional "media" is not looked at here.
std::string LocalResourceManager::SavedFormError(const rapidjson::Value& value) {
  if (!value.IsObject()) return StoreFormFault("not a JSON object");
  auto root = value.FindMember("RootFolder");
  if (root == value.MemberEnd()) return std::string();
  if (!root->value.IsObject()) return StoreFormFault("\"RootFolder\" is not an object");
  auto records = root->value.FindMember("RootRes");
  if (records == root->value.MemberEnd()) return std::string();
  if (!records->value.IsArray()) return StoreFormFault("\"RootRes\" is not a list");
  rapidjson::SizeType index = 0;
  for (const rapidjson::Value& record : records->value.GetArray()) {
    // Counted from 1 for the reader: the first record is reported as "entry 1".
    const std::string which = "entry " + std::to_string(++index) + " of \"RootRes\"";
    if (!record.IsObject()) return StoreFormFault(which + " is not an object");
    for (const char* key : {"path", "owner"}) {
      auto member = record.FindMember(key);
      if (member == record.MemberEnd() || !member->value.IsString())
        return StoreFormFault("\"" + std::string(key) + "\" of " + which + " is missing or not a text");
    }
  }
  return std::string();
}

// ---------------------------------------------------------------------------------------------
// Registry and folder operations

std::shared_ptr<PackResource> LocalResourceManager::FindPackResource(const std::string& uuid) const {
  // The lock covers the lookup only; the returned shared pointer keeps the pack alive if its entry
  // is erased afterwards.
  std::lock_guard<std::mutex> guard(registryMutex_);
  auto found = registry_.find(uuid);
  return found == registry_.end() ? nullptr : found->second;
}

// Both pack and folder are in-out: an empty folder becomes videoRoot_, and pack becomes the one
// already registered for the same uuid, so the caller must go on with the returned pack.
void LocalResourceManager::AddResource(std::shared_ptr<PackResource>& pack, std::shared_ptr<LocalResourceFolder>& folder,
                                       bool notify, const std::string& uuid) {
  if (!pack) throw ResourceException("invalid resource", "AddResource", __FILE__, __LINE__);
  if (!folder) folder = videoRoot_;
  bool registered = false;
  {
    std::lock_guard<std::mutex> guard(registryMutex_);
    // emplace leaves an existing entry alone. If pack B arrives while A is registered under the
    // same uuid, B is swapped for A and the new node shares A with the older ones.
    auto inserted = registry_.emplace(pack->GetResource()->UUIDRef(), pack);
    registered = inserted.second;
    if (!registered) pack = inserted.first->second;
  }
  // Called after the registry lock is released, because the folder takes its own lock.
  std::shared_ptr<ProjectResource> node = folder->AddResource(pack, uuid);
  if (notify) {
    auto event = std::make_shared<LocalResourceManagerEventParams>(3);
    event->node = node;
    // True only when this call put the pack into the registry, so listeners can tell a new file
    // from another node for a known one.
    event->flag = registered;
    Send(event);
  }
}

// The list is in-out: when the removal empties the source folder, it is replaced by that folder
// alone, and the event then carries the folder instead of the files.
void LocalResourceManager::RemoveResources(std::vector<std::shared_ptr<Cell>>& nodes,
                                           const std::shared_ptr<LocalResourceFolder>& source) {
  if (nodes.empty()) return;
  // Gathered before the tree changes, while a folder's children can still be listed. Only a
  // folder's direct file nodes are considered.
  std::vector<std::shared_ptr<PackResource>> packs;
  for (const std::shared_ptr<Cell>& node : nodes) {
    if (!node) continue;
    if (node->TypeName() == "LocalResourceFolder") {
      for (const std::shared_ptr<Cell>& child : node->GetChildren()) {
        std::shared_ptr<ProjectResource> file = ManagerAsFileNode(child);
        if (file && file->GetPackResource()) packs.push_back(file->GetPackResource());
      }
    } else if (std::shared_ptr<ProjectResource> file = ManagerAsFileNode(node)) {
      if (file->GetPackResource()) packs.push_back(file->GetPackResource());
    }
  }

  // A source without an owner is the root itself or a detached folder; both cases work on the
  // root.
  if (!source || !source->GetOwner()) {
    videoRoot_->RemoveResources(nodes, false);
  } else if (std::shared_ptr<LocalResourceFolder> folder = videoRoot_->FindFolder(source->GetPath())) {
    folder->RemoveResources(nodes, false);
    // Taking the last two files out of a folder removes the folder as well, this time with force.
    if (folder->Count() == 0) {
      nodes = {source};
      videoRoot_->RemoveResources(nodes, true);
    }
  }

  auto event = std::make_shared<LocalResourceManagerEventParams>(4);
  {
    std::lock_guard<std::mutex> guard(registryMutex_);
    for (const std::shared_ptr<PackResource>& pack : packs) {
      // Another node still shows this file, so its registry entry must stay. The test has to
      // follow the tree removal, which is what lets go of the shortcuts.
      if (pack->HasShortcuts()) continue;
      auto found = registry_.find(pack->GetResource()->UUIDRef());
      // The same pack may have been gathered twice; the second round finds no entry and does not
      // list the name again. The comparison also keeps an entry that belongs to a different pack
      // under the same uuid.
      if (found == registry_.end() || found->second != pack) continue;
      event->names.push_back(pack->GetResource()->GetFullPath());
      registry_.erase(found);
    }
  }
  event->nodes = nodes;
  Send(event);
}

// A hidden folder does not block its name: if "Trip" is hidden it is renamed to "Trip_1" and a new
// "Trip" is made. A visible "Trip" makes the call do nothing, and no event is sent.
void LocalResourceManager::NewFolder(const std::string& name, int32_t type, bool notify) {
  std::shared_ptr<LocalResourceFolder> existing = videoRoot_->FindFolder(name);
  if (existing && !existing->IsVisible()) RenameFolder(name, FreeFolderName(*videoRoot_, name));
  if (videoRoot_->FindFolder(name)) return;
  std::shared_ptr<LocalResourceFolder> folder = videoRoot_->CreateFolder(name, type);
  if (notify) {
    auto event = std::make_shared<LocalResourceManagerEventParams>(0);
    event->folder = folder;
    Send(event);
  }
}

// Changes index entry, title and path together, since other operations look a folder up by its
// path. Returns false only when no live folder is indexed under oldName.
bool LocalResourceManager::RenameFolder(const std::string& oldName, const std::string& newName) {
  std::shared_ptr<LocalResourceFolder> folder = videoRoot_->FindFolder(oldName);
  if (!folder) return false;
  std::shared_ptr<LocalResourceFolder> holder = videoRoot_->FindFolder(newName);
  // The recursion goes one level deep, because the free name it passes has no live holder to push
  // aside.
  if (holder && holder != folder && !holder->IsVisible()) RenameFolder(newName, FreeFolderName(*videoRoot_, newName));
  // Must come before the check of newName. When both names are equal, the folder's own entry is
  // dropped here, the name then counts as free and the folder is indexed again below.
  videoRoot_->UnindexFolder(oldName);
  // A visible folder holding the new name keeps it.
  if (!videoRoot_->FindFolder(newName)) {
    // FindFolder treats an entry with a dead folder as absent, but IndexFolder keeps any existing
    // entry, so without this the new one would not be stored.
    videoRoot_->UnindexFolder(newName);  // a stale entry
    videoRoot_->IndexFolder(newName, folder);
  }
  folder->SetTitle(newName, false);
  folder->SetPath(newName);
  return true;
}

void LocalResourceManager::MoveResources(const std::vector<std::shared_ptr<Cell>>& nodes,
                                         const std::shared_ptr<Cell>& target, bool before,
                                         const std::shared_ptr<LocalResourceFolder>& innerFolder) {
  (innerFolder ? innerFolder : videoRoot_)->MoveResources(nodes, target, before);
  auto event = std::make_shared<LocalResourceManagerEventParams>(6);
  // Stays empty for a move among the root's children, although videoRoot_ carried it out.
  event->folder = innerFolder;
  event->flag = before;
  event->nodes = nodes;
  event->target = target;
  Send(event);
}

void LocalResourceManager::MoveMediaToFolder(const std::vector<std::shared_ptr<Cell>>& nodes, const std::string& name,
                                             int32_t type, const std::shared_ptr<LocalResourceFolder>& folder) {
  std::shared_ptr<LocalResourceFolder> destination = folder;
  if (!destination) {
    // Find or create: NewFolder does nothing when a visible folder has the name, and type matters
    // only for a new one. No separate event is sent, as the closing event names the destination.
    NewFolder(name, type, false);
    destination = videoRoot_->FindFolder(name);
    if (!destination) return;
  }
  std::vector<std::shared_ptr<Cell>> takenOut;
  // Moves one file node from its folder into the destination, or merges it into the
  // destination's node for the same file.
  auto moveFile = [&](const std::shared_ptr<Cell>& node, const std::shared_ptr<LocalResourceFolder>& owner,
                      bool fromFolder) {
    std::shared_ptr<ProjectResource> file = ManagerAsFileNode(node);
    std::shared_ptr<PackResource> pack = file ? file->GetPackResource() : nullptr;
    if (!pack) return;
    const std::string uuid = pack->GetResource()->UUIDRef();
    std::shared_ptr<ProjectResource> existing = destination->FindResource(uuid);
    if (!existing) {
      // Taken out of the old folder's index before the move, so that a lookup there no longer
      // returns a node living elsewhere.
      owner->UnindexResource(uuid);
      destination->AdoptResource(file);
      return;
    }
    // The use mark passes to the node that stays. Without it a later unforced removal would delete
    // that node instead of hiding it.
    if (file->IsUsed() && !existing->IsUsed()) existing->MarkUsed();
    // A file arriving with its folder hands over its visibility either way; a file moved on its
    // own can only make the existing node visible.
    if (fromFolder) {
      existing->SetVisible(file->IsVisible(), true);
    } else if (!existing->IsVisible()) {
      existing->SetVisible(true, true);
    }
    takenOut.push_back(file);
    pack->RemoveShortcut(file);
  };

  for (const std::shared_ptr<Cell>& node : nodes) {
    // The destination cannot be moved into itself.
    if (!node || node == destination) continue;
    if (std::shared_ptr<LocalResourceFolder> moved = ManagerAsFolder(node)) {
      videoRoot_->UnindexFolder(moved->GetPath());
      takenOut.push_back(moved);
      // The folder is already listed in takenOut, but it is removed only after this loop has moved
      // its files out.
      for (const std::shared_ptr<Cell>& child : moved->GetChildren()) moveFile(child, moved, true);
      continue;
    }
    std::shared_ptr<LocalResourceFolder> owner = ManagerAsFolder(node->GetOwner());
    // A node already in the destination is left alone; merging it with itself would remove it.
    if (owner && owner != destination) moveFile(node, owner, false);
  }
  // One forced removal at the end takes the emptied folders and the merged duplicates, whether
  // marked in use or not.
  videoRoot_->RemoveResources(takenOut, true);
  auto event = std::make_shared<LocalResourceManagerEventParams>(8);
  event->folder = destination;
  event->nodes = takenOut;
  Send(event);
}

// ---------------------------------------------------------------------------------------------
// Path lists

std::map<std::string, std::string> LocalResourceManager::getLocalFolderMap(const std::string& path,
                                                                           const std::string& parent, bool recursive) {
  // Maps each entry to its parent. For "/a" holding "x.mp4", with an empty parent, the result is
  // "/a" to "" and "/a/x.mp4" to "/a". If the listing throws, only the entry for path itself
  // remains.
  std::map<std::string, std::string> entries;
  entries[path] = parent;
  try {
    std::vector<std::string> folders;
    std::vector<std::string> files;
    ListFolder(path, recursive ? &folders : nullptr, &files, false);
    for (const std::string& file : files) entries[file] = path;
    for (const std::string& folder : folders) entries[folder] = path;
  } catch (const std::exception& e) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "%s %s", path.c_str(), e.what());
  }
  return entries;
}

// Turns chosen files and directories into (path, owner) pairs in natural order of the path. A
// chosen file gets an empty owner.
std::vector<std::pair<std::string, std::string>> LocalResourceManager::getLocalPathPairs(
    const std::vector<std::string>& paths, const std::shared_ptr<LocalResourceFolder>& targetFolder, bool recursive) {
  auto natural = [](const std::string& a, const std::string& b) { return NaturalCompare(a.c_str(), b.c_str()) < 0; };
  std::vector<std::string> sorted(paths);
  std::stable_sort(sorted.begin(), sorted.end(), natural);
  const bool intoRoot = !targetFolder || targetFolder == videoRoot_;
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string& path : sorted) {
    if (!IsDirectoryCocoa(path)) {
      pairs.emplace_back(path, "");
      continue;
    }
    for (const auto& entry : getLocalFolderMap(path, "", recursive)) {
      // For the root, a directory keeps its own pair, so it can become a folder. For a target
      // folder that pair, known by its empty parent, is dropped and the contents go to the target:
      // "/a/x.mp4" with target path "T" gives ("/a/x.mp4", "T").
      if (intoRoot) {
        pairs.push_back(entry);
      } else if (!entry.second.empty()) {
        pairs.emplace_back(entry.first, targetFolder->GetPath());
      }
    }
  }
  std::stable_sort(pairs.begin(), pairs.end(),
                   [&](const auto& a, const auto& b) { return natural(a.first, b.first); });
  return pairs;
}

bool LocalResourceManager::HasNoEntriesUnder(const std::string& path,
                                             const std::vector<std::pair<std::string, std::string>>& pairs) {
  // Compares the whole owner text, and is true for an empty list.
  return std::none_of(pairs.begin(), pairs.end(), [&](const auto& pair) { return pair.second == path; });
}

int32_t LocalResourceManager::CountResources(const std::shared_ptr<LocalResourceFolder>& folder) {
  if (!folder) return 0;
  int32_t count = 0;
  for (const std::shared_ptr<Cell>& child : folder->GetChildren()) {
    // A child folder adds the number of its direct children and not itself: three files beside a
    // folder of two give 5, and an empty folder adds nothing.
    count += child->TypeName() == "LocalResourceFolder" ? static_cast<int32_t>(child->Count()) : 1;
  }
  return count;
}

// ---------------------------------------------------------------------------------------------
// Loader thread slot

void LocalResourceManager::JoinLoader() {
  // The lock is held while waiting, so code running on the loader thread must not come here or
  // start another thread: it would wait for itself.
  std::lock_guard<std::mutex> guard(loaderMutex_);
  if (loader_.joinable()) loader_.join();
}

void LocalResourceManager::StartLoaderThread(std::function<void()> body) {
  std::lock_guard<std::mutex> guard(loaderMutex_);
  // Blocks the caller until the previous run has ended, so two bodies never overlap. It is also
  // required by std::thread, where assigning to a joinable thread terminates the program.
  if (loader_.joinable()) loader_.join();
  loader_ = std::thread(std::move(body));
}

// ---------------------------------------------------------------------------------------------
// Further operations

void LocalResourceManager::RemoveMissingResources(const std::vector<std::string>& paths, bool folders,
                                                  ProgressCallback callback, void* userData) {
  // The arguments are captured by value because the body outlives this call. userData is copied as
  // a bare pointer and must stay valid until the run ends.
  StartLoaderThread([this, paths, folders, callback, userData] { RemoveMissingThread(paths, folders, callback, userData); });
}

void LocalResourceManager::RemoveMissingThread(std::vector<std::string> paths, bool folders, ProgressCallback callback,
                                               void* userData) {
  // An exception leaving a thread's body would terminate the program, so it is logged here
  // instead.
  try {
    std::vector<std::shared_ptr<Cell>> found;
    for (const std::string& path : paths) {
      std::shared_ptr<Cell> node;
      if (folders) {
        node = videoRoot_->FindFolder(path);
      } else {
        node = videoRoot_->FindResourceByProPath(path);
      }
      if (node) found.push_back(node);
    }
    // Nothing in the library matches: neither progress nor an event is sent.
    if (found.empty()) return;

    MissResourceProgress progress(std::move(callback), userData);
    progress.SetProgress(1);
    progress.Notify();
    std::vector<std::shared_ptr<ProjectResource>> files;
    for (const std::shared_ptr<Cell>& node : found) {
      if (std::shared_ptr<LocalResourceFolder> folder = ManagerAsFolder(node)) {
        // The file nodes are collected before the removal below, since their packs are needed
        // afterwards for the registry.
        for (const std::shared_ptr<Cell>& child : folder->GetChildren()) {
          if (std::shared_ptr<ProjectResource> file = ManagerAsFileNode(child)) files.push_back(file);
        }
        videoRoot_->UnindexFolder(folder->GetPath());
      } else if (std::shared_ptr<ProjectResource> file = ManagerAsFileNode(node)) {
        files.push_back(file);
      }
    }
    videoRoot_->RemoveResources(found, true);

    auto event = std::make_shared<LocalResourceManagerEventParams>(4);
    {
      // Unlike RemoveResources, the entry goes even when other nodes still show the file: it is
      // gone from disk.
      std::lock_guard<std::mutex> guard(registryMutex_);
      for (const std::shared_ptr<ProjectResource>& file : files) {
        std::shared_ptr<PackResource> pack = file->GetPackResource();
        if (!pack) continue;
        auto entry = registry_.find(pack->GetResource()->UUIDRef());
        // Two nodes sharing a pack lead to the same key; the second finds it gone, so the name is
        // listed once.
        if (entry == registry_.end()) continue;
        event->names.push_back(entry->second->GetResource()->GetFullPath());
        registry_.erase(entry);
      }
    }
    progress.SetProgress(3);
    // Reports all the paths asked for, including those that matched no node.
    progress.SetPaths(paths);
    progress.Notify();
    event->nodes = found;
    event->flag = false;
    Send(event);
  } catch (const std::exception& e) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "%s", e.what());
  }
}

void LocalResourceManager::CopyMediaToFolder(const std::vector<std::shared_ptr<Cell>>& nodes, const std::string& name,
                                             int32_t type, const std::shared_ptr<LocalResourceFolder>& folder) {
  std::shared_ptr<LocalResourceFolder> destination = folder;
  if (!destination) destination = videoRoot_->FindFolder(name);
  // Unlike NewFolder, a hidden folder of this name is reused and shown again, not renamed out of
  // the way.
  if (!destination) destination = videoRoot_->CreateFolder(name, type);
  if (!destination->IsVisible()) destination->SetVisible(true, true);
  destination->CopyInto(nodes);
  auto event = std::make_shared<LocalResourceManagerEventParams>(5);
  event->folder = destination;
  Send(event);
}

// Requires a node. One inside a folder moves twice: its folder within the root, then the node
// within the folder, and the event lists them in that order.
void LocalResourceManager::BringToFront(const std::shared_ptr<Cell>& node) {
  std::vector<std::shared_ptr<Cell>> moved;
  std::shared_ptr<Cell> owner = node->GetOwner();
  if (owner == videoRoot_) {
    // A single child has no order to change, so it is left out of the list; the event is sent even
    // if the list is empty.
    if (videoRoot_->Count() > 1) {
      videoRoot_->BringToFront(node);
      moved.push_back(node);
    }
  } else {
    if (videoRoot_->Count() > 1) {
      videoRoot_->BringToFront(owner);
      moved.push_back(owner);
    }
    if (std::shared_ptr<LocalResourceFolder> folder = ManagerAsFolder(owner)) {
      folder->BringToFront(node);
      moved.push_back(node);
    }
  }
  auto event = std::make_shared<LocalResourceManagerEventParams>(7);
  event->nodes = moved;
  Send(event);
}

// The saved records survive this, as Reset leaves them in place. The registry lock is not held
// while the folders take theirs.
void LocalResourceManager::Clear() {
  videoRoot_->Reset();
  {
    std::lock_guard<std::mutex> guard(registryMutex_);
    registry_.clear();
  }
  effectRoot_->Reset();
}

// The effect tree is searched only when the video tree has no match.
std::shared_ptr<ProjectResource> LocalResourceManager::FindResourceByProUUID(const std::string& uuid) const {
  std::shared_ptr<ProjectResource> found = videoRoot_->FindResourceByProUUID(uuid);
  return found ? found : effectRoot_->FindResourceByProUUID(uuid);
}

// Returns a copy of the map that shares the packs. While loading_ is set the result is empty, so
// an empty map does not prove that no pack is registered.
std::map<std::string, std::shared_ptr<PackResource>> LocalResourceManager::GetPackResources() const {
  if (loading_) return {};
  std::lock_guard<std::mutex> guard(registryMutex_);
  return registry_;
}
