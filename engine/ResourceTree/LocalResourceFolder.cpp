/*
 * Manages a folder of media file nodes and keeps its child list in step with two look-up maps, one
 * from a media file's uuid to its node and one from a path to its sub-folder. The maps hold weak
 * pointers, so the child list is what keeps nodes alive and a look-up can meet an entry whose node
 * is gone. Adding a file links it to its pack, the list and the index; removing or resetting
 * undoes these links. Loading only stores the saved records for later retrieval and creates no
 * nodes. One non-recursive mutex guards the maps and the saved data.
 */
#include "ResourceTree/LocalResourceFolder.h"

#include "Base/FileOperations.h"
#include "Decoder/Resource.h"
#include "fs/FileSystem.h"
#include "ResourceTree/NaturalCompare.h"
#include "ResourceTree/PackResource.h"
#include "ResourceTree/ProjectResource.h"
#include "ResourceTree/SavedMediaDescription.h"

namespace {

std::shared_ptr<ProjectResource> AsFileNode(const std::shared_ptr<Cell>& node) {
  return CellToOtherPtr<ProjectResource>(node);
}

std::shared_ptr<LocalResourceFolder> AsFolder(const std::shared_ptr<Cell>& node) {
  return CellToOtherPtr<LocalResourceFolder>(node);
}

// The uuid of the node's media file; empty without a pack.
std::string ResourceUuidOf(const std::shared_ptr<ProjectResource>& node) {
  std::shared_ptr<PackResource> pack = node ? node->GetPackResource() : nullptr;
  return pack ? pack->GetResource()->UUIDRef() : std::string();
}

}  // namespace

LocalResourceFolder::LocalResourceFolder(int32_t resourceType, const std::string& uuid)
    : ResourceFolder(uuid), resourceType_(resourceType) {}

// Only the base part and the resource type are taken over. The look-up maps are not copied,
// because their entries refer to the nodes of other and not to the cloned children.
LocalResourceFolder::LocalResourceFolder(const LocalResourceFolder& other)
    : ResourceFolder(other), resourceType_(other.resourceType_.load()) {}

LocalResourceFolder::~LocalResourceFolder() = default;

// Needs a folder that is already owned by a shared pointer, so it cannot be used from a
// constructor.
std::shared_ptr<LocalResourceFolder> LocalResourceFolder::Self() {
  return std::static_pointer_cast<LocalResourceFolder>(shared_from_this());
}

std::shared_ptr<Cell> LocalResourceFolder::Clone(std::shared_ptr<Cell>& out) {
  out = std::make_shared<LocalResourceFolder>(*this);
  return out;
}

std::shared_ptr<Cell> LocalResourceFolder::CreateChild(const std::string& type, std::shared_ptr<Cell>& out) {
  if (type == "ResourceShortcut") {
    out = std::make_shared<ProjectResource>("");
  } else if (type == "ResourceFolder") {
    // A sub-folder takes over the resource type of the folder that creates it.
    out = std::make_shared<LocalResourceFolder>(resourceType_.load(), "");
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Saving

rapidjson::Value LocalResourceFolder::Serialize(rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value records(rapidjson::kArrayType);
  // Held while the children are serialized: a child's Serialize must not call back into a method
  // of this folder that takes mutex_, such as FindResource, or the thread would block on itself.
  std::lock_guard<std::mutex> guard(mutex_);
  for (const std::shared_ptr<Cell>& child : GetChildren()) {
    const std::string type = child->TypeName();
    if (type == "LocalResourceFolder") {
      std::shared_ptr<LocalResourceFolder> folder = AsFolder(child);
      if (!folder) continue;
      rapidjson::Value record(rapidjson::kObjectType);
      // Unserialize skips an entry without a string "path" and a string "owner", so a folder's
      // record carries both. It is written before the records of the folder's files, and the saved
      // list keeps that order.
      record.AddMember("path", rapidjson::Value(folder->GetPath().c_str(), allocator), allocator);
      record.AddMember("owner", rapidjson::Value("", allocator), allocator);
      records.PushBack(record, allocator);
      // One level only: files of a folder inside a user folder are not written. Transient files
      // inside a user folder are.
      for (const std::shared_ptr<Cell>& grandChild : folder->GetChildren()) {
        std::shared_ptr<ProjectResource> file = AsFileNode(grandChild);
        if (file && file->GetPackResource()) records.PushBack(file->Serialize(doc), allocator);
      }
    } else if (type == "LocalResource") {
      std::shared_ptr<ProjectResource> file = AsFileNode(child);
      std::shared_ptr<PackResource> pack = file ? file->GetPackResource() : nullptr;
      if (pack && !pack->IsTransient()) records.PushBack(file->Serialize(doc), allocator);
    }
  }
  rapidjson::Value object(rapidjson::kObjectType);
  // RapidJSON moves the array into the object here, so records is null afterwards and must not be
  // used again.
  object.AddMember("RootRes", records, allocator);
  return object;
}

void LocalResourceFolder::Unserialize(const rapidjson::Value& value) {
  std::lock_guard<std::mutex> guard(mutex_);
  // The old data goes first, so a value that is no object or has no "RootRes" array leaves both
  // containers empty instead of keeping an earlier load's records.
  savedRecords_.clear();
  savedMedia_.clear();
  if (!value.IsObject()) return;
  auto root = value.FindMember("RootRes");
  if (root == value.MemberEnd() || !root->value.IsArray()) return;
  for (const rapidjson::Value& entry : root->value.GetArray()) {
    if (!entry.IsObject()) continue;
    auto path = entry.FindMember("path");
    auto owner = entry.FindMember("owner");
    if (path == entry.MemberEnd() || owner == entry.MemberEnd() || !path->value.IsString() ||
        !owner->value.IsString()) {
      continue;
    }
    std::string file(path->value.GetString(), path->value.GetStringLength());
    auto media = entry.FindMember("media");
    // A description with more values than the limit is left out, while the record itself is still
    // kept below.
    if (media != entry.MemberEnd() && media->value.IsObject() &&
        CountJsonValues(media->value, kMaxMediaDescriptionValues) <= kMaxMediaDescriptionValues) {
      // The copy gets a document and allocator of its own, so it stays valid after the document
      // being read is destroyed.
      auto copy = std::make_shared<rapidjson::Document>();
      copy->CopyFrom(media->value, copy->GetAllocator());
      // Must come before file is moved into the record below. When a path occurs twice, the later
      // description replaces the earlier one, but both records stay in the list.
      savedMedia_[file] = std::move(copy);
    }
    savedRecords_.emplace_back(std::move(file), owner->value.GetString());
  }
}

std::shared_ptr<const rapidjson::Document> LocalResourceFolder::GetSavedMedia(const std::string& path) const {
  std::lock_guard<std::mutex> guard(mutex_);
  auto found = savedMedia_.find(path);
  // The caller shares ownership, so the description outlives a later Unserialize that clears the
  // map.
  return found == savedMedia_.end() ? nullptr : found->second;
}

std::vector<LocalResourceFolder::SavedRecord> LocalResourceFolder::GetSavedRecords() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return savedRecords_;
}

// ---------------------------------------------------------------------------------------------
// Folder index

std::shared_ptr<LocalResourceFolder> LocalResourceFolder::CreateFolder(const std::string& text, int32_t resourceType) {
  std::string title = text;
  // For a directory the title is the part after the last slash: "/media/clips" becomes "clips".
  // Any other text is the title as it stands. The path and the map key keep the text unchanged in
  // both cases.
  if (IsDirectoryCocoa(text)) {
    FixBackslashes(title);
    size_t slash = title.rfind('/');
    if (slash != std::string::npos) title = title.substr(slash + 1);
  }
  auto folder = std::make_shared<LocalResourceFolder>(resourceType, "");
  folder->SetTitle(title, true);
  folder->SetPath(text);
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Replaces an entry already stored under this text, whereas IndexFolder keeps it. The lock
    // ends before Append, so nothing that Append sets off runs under mutex_.
    folders_[text] = folder;
  }
  Append(folder);
  return folder;
}

std::shared_ptr<LocalResourceFolder> LocalResourceFolder::FindFolder(const std::string& path) const {
  std::lock_guard<std::mutex> guard(mutex_);
  auto found = folders_.find(path);
  // lock() yields an empty pointer once the folder has been freed, so callers see a stale entry as
  // "not found".
  return found == folders_.end() ? nullptr : found->second.lock();
}

void LocalResourceFolder::IndexFolder(const std::string& path, const std::shared_ptr<LocalResourceFolder>& folder) {
  std::lock_guard<std::mutex> guard(mutex_);
  folders_.emplace(path, folder);
}

void LocalResourceFolder::UnindexFolder(const std::string& path) {
  std::lock_guard<std::mutex> guard(mutex_);
  folders_.erase(path);
}

// ---------------------------------------------------------------------------------------------
// Resource index and file nodes

std::shared_ptr<ProjectResource> LocalResourceFolder::FindResource(const std::string& uuid,
                                                                   const std::string& subPath) const {
  if (!subPath.empty()) {
    // FindFolder has released this folder's mutex_ by the time the sub-folder takes its own, so
    // the two are not held together here. The inner call passes no sub-path and therefore searches
    // just that folder's index.
    std::shared_ptr<LocalResourceFolder> folder = FindFolder(subPath);
    return folder ? folder->FindResource(uuid, "") : nullptr;
  }
  std::lock_guard<std::mutex> guard(mutex_);
  auto found = resources_.find(uuid);
  return found == resources_.end() ? nullptr : found->second.lock();
}

void LocalResourceFolder::IndexResource(const std::string& uuid, const std::shared_ptr<ProjectResource>& node,
                                        bool replace) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto found = resources_.find(uuid);
  // Without replace, a live node keeps its entry and the new node is not indexed; with replace,
  // the new node takes it over.
  if (found == resources_.end()) {
    resources_.emplace(uuid, node);
  } else if (replace || found->second.expired()) {
    // An entry whose node is gone counts as absent.
    found->second = node;
  }
}

void LocalResourceFolder::UnindexResource(const std::string& uuid) {
  std::lock_guard<std::mutex> guard(mutex_);
  resources_.erase(uuid);
}

std::shared_ptr<ProjectResource> LocalResourceFolder::AddResource(const std::shared_ptr<PackResource>& pack,
                                                                  const std::string& uuid) {
  // pack must not be empty. The index key is the media file's uuid; the uuid parameter only goes
  // to a newly made node.
  const std::shared_ptr<Resource>& resource = pack->GetResource();
  const std::string key = resource->UUIDRef();
  // A stale entry (its node removed by other means and freed) is treated as absent, so the
  // file gets a new node instead of failing the whole load.
  std::shared_ptr<ProjectResource> node = FindResource(key);
  if (!node) {
    node = std::make_shared<ProjectResource>(pack, uuid);
    if (resource->TypeRef() != ResourceType::TEXT) {
      node->SetExists(FileOperations::Exists(resource->GetFullPath()), false);
    }
    // Links the pack back to its node; RemoveResources and Reset undo this with RemoveShortcut.
    pack->AddShortcut(node);
    Append(node);
    IndexResource(key, node, true);
    return node;
  }
  // The file already has a live node, so no second one is made. It may have been hidden by
  // RemoveResources while in use: it is shown again, its existence is checked anew and it moves to
  // the end, where a new file would be.
  if (!node->IsVisible()) node->SetVisible(true, true);
  node->SetExists(FileOperations::Exists(resource->GetFullPath()), true);
  MoveToBack(node);
  return node;
}

void LocalResourceFolder::AdoptResource(const std::shared_ptr<Cell>& node) {
  std::shared_ptr<ProjectResource> file = AsFileNode(node);
  if (!file) return;
  // Takes the node out of its present owner's list and puts it at the end of this one. Self()
  // requires this folder to be owned by a shared pointer.
  file->ChangeOwner(Self(), Cell::kNoPosition);
  std::string key = ResourceUuidOf(file);
  // A node without a pack is moved but not indexed. If another live node already stands for the
  // same media file, that one keeps the entry.
  if (file->GetPackResource() && !FindResource(key)) IndexResource(key, file, true);
}

void LocalResourceFolder::AdoptResources(const std::vector<std::shared_ptr<Cell>>& nodes) {
  for (const auto& node : nodes) AdoptResource(node);
}

// Takes out files that are not in use and merely hides those that are, unless force is set. For a
// folder with A in use and B not, and no force, B is removed, A is hidden and the folder stays,
// hidden too; with force both files and the folder go.
void LocalResourceFolder::RemoveResources(const std::vector<std::shared_ptr<Cell>>& nodes, bool force) {
  for (const std::shared_ptr<Cell>& node : nodes) {
    if (!node) continue;
    const std::string type = node->TypeName();
    if (type == "LocalResourceFolder") {
      std::shared_ptr<LocalResourceFolder> folder = AsFolder(node);
      if (!folder) continue;
      bool kept = false;
      // GetChildren returns a copy, so removing files inside the loop does not disturb the
      // iteration.
      for (const std::shared_ptr<Cell>& child : folder->GetChildren()) {
        std::shared_ptr<ProjectResource> file = AsFileNode(child);
        if (!file) continue;
        if (file->IsUsed() && !force) {
          file->SetVisible(false, true);
          kept = true;
          continue;
        }
        if (std::shared_ptr<PackResource> pack = file->GetPackResource()) {
          pack->RemoveShortcut(file);
          folder->UnindexResource(pack->GetResource()->UUIDRef());
        }
        folder->Remove(file);
      }
      if (!kept) {
        UnindexFolder(folder->GetPath());
        Remove(folder);
      } else {
        folder->SetVisible(false, true);
      }
    } else if (type == "LocalResource") {
      std::shared_ptr<ProjectResource> file = AsFileNode(node);
      if (!file) continue;
      if (file->IsUsed() && !force) {
        file->SetVisible(false, true);
        continue;
      }
      // The owner decides which index and which list the file must leave: one inside a sub-folder
      // is indexed there and not here. A file without an owner is handled as if it were in this
      // folder.
      std::shared_ptr<Cell> owner = file->GetOwner();
      std::shared_ptr<LocalResourceFolder> ownerFolder = AsFolder(owner);
      if (std::shared_ptr<PackResource> pack = file->GetPackResource()) {
        pack->RemoveShortcut(file);
        (ownerFolder ? ownerFolder.get() : this)->UnindexResource(pack->GetResource()->UUIDRef());
      }
      if (!owner || owner.get() == this) {
        Remove(file);
      } else if (ownerFolder) {
        ownerFolder->Remove(file);
        // Removing the last child of a sub-folder takes the sub-folder out of this folder as well.
        if (ownerFolder->Count() == 0) Remove(ownerFolder);
      }
    }
  }
}

// target must be a child of this folder, because its index in its owner is compared with this
// folder's Count and used as a position here.
void LocalResourceFolder::MoveResources(const std::vector<std::shared_ptr<Cell>>& nodes,
                                        const std::shared_ptr<Cell>& target, bool before) {
  for (const std::shared_ptr<Cell>& node : nodes) {
    // Looked up again for each node, since every move can shift the target.
    uint64_t position = target->IndexInOwner();
    if (before) {
      // Taking out a node that stands ahead of the target shifts the target down by one. In A B C
      // D, moving A before D: the target is at 3, A at 0, so position 2 gives B C A D.
      if (node->IndexInOwner() < position && position > 0) --position;
      AdjustOrder(node, position);
    } else if (position == Count() - 1) {
      MoveToBack(node);
    } else {
      // A node standing behind the target leaves the target's index alone, so it needs the next
      // place. In A B C D, moving D after A: 0 becomes 1, giving A D B C. A node from ahead of the
      // target takes the target's old index: A after B goes to 1, giving B A C D.
      if (position < node->IndexInOwner()) ++position;
      AdjustOrder(node, position);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Further operations

void LocalResourceFolder::SetTreeFlag(bool flag) {
  treeFlag_ = flag;
  // Walks a copy of the list, so the children lock is free while the flag goes down the tree; a
  // child appended after the copy was made is not reached.
  for (const std::shared_ptr<Cell>& child : GetChildren()) {
    if (std::shared_ptr<LocalResourceFolder> folder = AsFolder(child)) {
      folder->SetTreeFlag(flag);
    } else if (std::shared_ptr<ProjectResource> file = AsFileNode(child)) {
      file->SetTreeFlag(flag);
    }
  }
}

namespace {

// Walks folder and the folders below it; matches is asked of every other node, and the last
// match (in walking order) wins. A match ends the walk of the folder that holds it.
void SearchFiles(const LocalResourceFolder& folder, const std::function<bool(const std::shared_ptr<Cell>&)>& matches,
                 std::shared_ptr<ProjectResource>& result) {
  // The children lock of each folder on the way down stays held during the walk, taken parent
  // first as Cell's lock order demands. matches may read the child it is given but must not call
  // anything that takes the children lock of a folder being walked.
  folder.VisitChildren([&](std::shared_ptr<Cell> child) {
    if (child->TypeName() == "LocalResourceFolder") {
      if (std::shared_ptr<LocalResourceFolder> sub = AsFolder(child)) SearchFiles(*sub, matches, result);
      // Returns true even when the sub-folder held a match, so the walk goes on and a later match
      // here replaces it.
      return true;
    }
    if (!matches(child)) return true;
    result = AsFileNode(child);
    return false;
  });
}

}  // namespace

// Compares the node's own uuid by walking the tree, unlike FindResource, which looks up the media
// file's uuid in the index.
std::shared_ptr<ProjectResource> LocalResourceFolder::FindResourceByProUUID(const std::string& uuid) const {
  std::shared_ptr<ProjectResource> result;
  SearchFiles(*this, [&](const std::shared_ptr<Cell>& child) { return child->GetUUID() == uuid; }, result);
  return result;
}

std::shared_ptr<ProjectResource> LocalResourceFolder::FindResourceByProPath(const std::string& path) const {
  std::shared_ptr<ProjectResource> result;
  SearchFiles(*this,
              [&](const std::shared_ptr<Cell>& child) {
                std::shared_ptr<ProjectResource> file = AsFileNode(child);
                std::shared_ptr<PackResource> pack = file ? file->GetPackResource() : nullptr;
                // An exact string comparison; nodes without a pack never match.
                return pack && pack->GetResource()->GetFullPath() == path;
              },
              result);
  return result;
}

bool LocalResourceFolder::RelinkResource(const std::shared_ptr<Resource>& resource, const std::string& uuid) {
  // True when any node of the subtree was relinked: a later sub-folder without a match must not
  // hide a relink made before it.
  bool relinked = false;
  for (const std::shared_ptr<Cell>& child : GetChildren()) {
    if (std::shared_ptr<LocalResourceFolder> folder = AsFolder(child)) {
      // The recursive call stands left of the ||, so it runs even when relinked is already true;
      // the other way round, later sub-folders would be skipped after the first success.
      relinked = folder->RelinkResource(resource, uuid) || relinked;
      continue;
    }
    std::shared_ptr<ProjectResource> file = AsFileNode(child);
    std::shared_ptr<PackResource> pack = file ? file->GetPackResource() : nullptr;
    if (!pack || file->GetUUID() != uuid) continue;
    // When the pack refuses the new resource, the node, its index entry and the result stay as
    // they were.
    if (!pack->ReplaceResource(resource)) continue;
    UnindexResource(uuid);
    // Without replace, a live node already indexed under the new resource's uuid keeps its entry.
    IndexResource(resource->UUIDRef(), file, false);
    file->SetExists(true, true);
    relinked = true;
  }
  return relinked;
}

void LocalResourceFolder::BringResourceToFront(const std::string& uuid) {
  // A stale entry is absent: nothing to bring forward.
  std::shared_ptr<ProjectResource> node = FindResource(uuid);
  if (!node) return;
  MoveToFront(node);
  if (!node->IsVisible()) node->SetVisible(true, true);
  // Sets the flag without asking the file system, unlike AddResource, which checks the path.
  if (!node->GetExists()) node->SetExists(true, true);
}

void LocalResourceFolder::BringToFront(const std::shared_ptr<Cell>& node) { MoveToFront(node); }

void LocalResourceFolder::Reset() {
  std::vector<std::shared_ptr<ProjectResource>> indexed;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    for (const auto& entry : resources_) {
      // Strong pointers are collected first, so the nodes stay alive through the next loop and the
      // calls on nodes and packs run without mutex_.
      if (std::shared_ptr<ProjectResource> node = entry.second.lock()) indexed.push_back(node);
    }
  }
  for (const std::shared_ptr<ProjectResource>& node : indexed) {
    node->ReleaseUse();
    if (std::shared_ptr<PackResource> pack = node->GetPackResource()) pack->RemoveShortcut(node);
  }
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // The maps are emptied before the list is cleared, so a look-up in between finds nothing
    // rather than a node about to go. The saved records and descriptions are left in place.
    resources_.clear();
    folders_.clear();
  }
  Clear();
}

void LocalResourceFolder::CopyInto(std::vector<std::shared_ptr<Cell>> nodes) {
  for (const std::shared_ptr<Cell>& node : nodes) {
    std::shared_ptr<LocalResourceFolder> folder = AsFolder(node);
    // A folder is flattened by one level: its visible files are copied, the folder itself is not.
    // This folder as a node falls through to CopyResource, which ignores it because it is no file
    // node.
    if (folder && folder.get() != this) {
      for (const std::shared_ptr<Cell>& child : folder->GetChildren()) {
        if (child->IsVisible()) CopyResource(child);
      }
    } else {
      CopyResource(node);
    }
  }
}

void LocalResourceFolder::CopyResource(const std::shared_ptr<Cell>& node) {
  std::shared_ptr<ProjectResource> file = AsFileNode(node);
  std::shared_ptr<PackResource> pack = file ? file->GetPackResource() : nullptr;
  if (!pack) return;
  // The file is already here: its node is shown if hidden but keeps its place, whereas AddResource
  // would move it to the end.
  if (std::shared_ptr<ProjectResource> existing = FindResource(pack->GetResource()->UUIDRef())) {
    if (!existing->IsVisible()) existing->SetVisible(true, true);
    return;
  }
  // The new node shares the pack of the source node, so the media file is not opened again here.
  AddResource(pack, "");
}
