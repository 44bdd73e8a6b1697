#pragma once
// LocalResourceFolder: the folder kind of the user's resource library. Besides its children it
// keeps two indexes, its file nodes by resource uuid and its child folders by the text they were
// made from, so the manager and the loader find a node without walking the tree. Index entries
// are weak: an entry whose node is gone counts as absent everywhere.
//
// The library is saved as a flat list of records {"path", "owner"}, one per user folder and per
// media file ("RootRes"); a file's record may carry its description ("media",
// SavedMediaDescription). Reading the list back builds no node: the records and descriptions
// are kept for the loader, which recreates the folders and the files' resources (from an
// unchanged file's description, else by opening the file).
//
// Threads: the user interface calls the folder operations (through the manager) while the
// loader thread creates folders and adds files. mutex_ guards the indexes and the saved records;
// it is held for one access at a time and never while calling into another node or a pack, so
// no operation holds two folders' locks. Serialize and Unserialize hold it for their whole run,
// during which the children's Serialize take their own pack and owner path locks (nothing takes
// a folder's lock while holding those). The type code and the two flags are written by the
// loader thread only.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ResourceTree/ResourceFolder.h"

class PackResource;
class ProjectResource;
class Resource;

class LocalResourceFolder : public ResourceFolder {
 public:
  using SavedRecord = std::pair<std::string, std::string>;  // (path, owner)

  LocalResourceFolder(int32_t resourceType, const std::string& uuid);
  // The Cell copy (children cloned); the path stays empty, the indexes and records start empty.
  LocalResourceFolder(const LocalResourceFolder& other);
  ~LocalResourceFolder() override;

  std::string TypeName() const override { return "LocalResourceFolder"; }
  std::shared_ptr<Cell> Clone(std::shared_ptr<Cell>& out) override;
  // "ResourceShortcut" makes a ProjectResource, "ResourceFolder" a folder of this type code;
  // anything else leaves out untouched. Returns out's value.
  std::shared_ptr<Cell> CreateChild(const std::string& type, std::shared_ptr<Cell>& out) override;

  // {"RootRes": [{"path", "owner"}, ...]}: each user folder's record followed by its files', and
  // this folder's own files except transient ones.
  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Keeps the usable records of "RootRes" (none without it); changes no node.
  void Unserialize(const rapidjson::Value& value) override;

  void SetResourceType(int32_t type) { resourceType_ = type; }
  int32_t GetResourceType() const { return resourceType_; }
  void setFolderInitSend(bool sent) { folderInitSend_ = sent; }
  bool getFolderInitSend() const { return folderInitSend_; }
  // This folder and every folder and file node below it.
  void SetTreeFlag(bool flag);
  bool GetTreeFlag() const { return treeFlag_; }
  std::vector<SavedRecord> GetSavedRecords() const;
  // The saved description of the file at path (a record's "media" object); empty when there
  // is none, it is not an object, or it holds more than kMaxMediaDescriptionValues values.
  std::shared_ptr<const rapidjson::Document> GetSavedMedia(const std::string& path) const;

  // A new child folder titled after the text (the last part of a directory path) with the text
  // as its path, indexed under the text (replacing an earlier entry) and appended.
  std::shared_ptr<LocalResourceFolder> CreateFolder(const std::string& text, int32_t resourceType);
  std::shared_ptr<LocalResourceFolder> FindFolder(const std::string& path) const;
  // Keeps an existing entry.
  void IndexFolder(const std::string& path, const std::shared_ptr<LocalResourceFolder>& folder);
  void UnindexFolder(const std::string& path);

  // The live node indexed under uuid here, or, with a sub-path, in the child folder indexed
  // under it; empty otherwise.
  std::shared_ptr<ProjectResource> FindResource(const std::string& uuid, const std::string& subPath = "") const;
  void UnindexResource(const std::string& uuid);
  // This folder's node for the pack's resource: a new one appended, or the existing one shown
  // again and moved to the end (the given pack is then not registered).
  std::shared_ptr<ProjectResource> AddResource(const std::shared_ptr<PackResource>& pack, const std::string& uuid);
  // Moves a file node from another folder to the end of this one.
  void AdoptResource(const std::shared_ptr<Cell>& node);
  void AdoptResources(const std::vector<std::shared_ptr<Cell>>& nodes);
  // Removes folders and file nodes; without force a node marked in use is only hidden (and so
  // is a folder that keeps such a node).
  void RemoveResources(const std::vector<std::shared_ptr<Cell>>& nodes, bool force);
  // Moves each node next to target, before or after it.
  void MoveResources(const std::vector<std::shared_ptr<Cell>>& nodes, const std::shared_ptr<Cell>& target,
                     bool before);

  // Searches of the subtree; the last match in walking order, empty when none.
  std::shared_ptr<ProjectResource> FindResourceByProUUID(const std::string& uuid) const;
  std::shared_ptr<ProjectResource> FindResourceByProPath(const std::string& path) const;
  // Gives the nodes with that identifier, in the whole subtree, the new resource of the same
  // type; true when the last folder walked relinked a node.
  bool RelinkResource(const std::shared_ptr<Resource>& resource, const std::string& uuid);
  void BringResourceToFront(const std::string& uuid);
  void BringToFront(const std::shared_ptr<Cell>& node);
  // Releases one use mark of every indexed node, unregisters them from their packs, empties
  // both indexes and the children. The saved records stay.
  void Reset();
  // The media of the nodes (the visible files of a given folder) get nodes here, sharing packs;
  // the given nodes stay where they are.
  void CopyInto(std::vector<std::shared_ptr<Cell>> nodes);
  void CopyResource(const std::shared_ptr<Cell>& node);

 private:
  void IndexResource(const std::string& uuid, const std::shared_ptr<ProjectResource>& node, bool replace);
  std::shared_ptr<LocalResourceFolder> Self();

  // Written by the loader thread only.
  std::atomic<int32_t> resourceType_;
  std::atomic<bool> folderInitSend_{true};
  std::atomic<bool> treeFlag_{true};

  // Guards resources_, folders_, savedRecords_ and savedMedia_. See the class comment for what may be held.
  mutable std::mutex mutex_;
  std::map<std::string, std::weak_ptr<ProjectResource>> resources_;   // by resource uuid
  std::map<std::string, std::weak_ptr<LocalResourceFolder>> folders_;  // by creation text
  std::vector<SavedRecord> savedRecords_;
  std::map<std::string, std::shared_ptr<const rapidjson::Document>> savedMedia_;  // by path
};
