#pragma once
// The folders of the tree of built-in (system) resources. A SystemResourceRootFolder holds type
// folders (one per type name) and plain folders addressed by title paths; all of them name
// themselves "ResourceFolder", by which the searches recognise a folder. Nothing of this tree
// is saved: the root writes an empty object, a plain folder reads nothing, and no system
// folder clones itself or creates children from JSON.
//
// Threads: one thread at a time uses a system tree; the node operations take the Cell locks.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ResourceTree/ResourceFolder.h"

class ResourceShortcut;

class SystemResourceFolder : public ResourceFolder {
 public:
  SystemResourceFolder();
  ~SystemResourceFolder() override;

  void Unserialize(const rapidjson::Value& value) override;
  std::shared_ptr<Cell> Clone(std::shared_ptr<Cell>& out) override;
  std::shared_ptr<Cell> CreateChild(const std::string& type, std::shared_ptr<Cell>& out) override;

  // Depth first through system folders (their own identifiers are not compared); the first
  // other node with the identifier answers, as a shortcut (empty when it is of another kind).
  std::shared_ptr<ResourceShortcut> FindShortcut(const std::string& uuid) const;

  // Something a caller wants to keep with the folder; nothing in the engine reads it.
  std::shared_ptr<void> GetAttachment() const { return attachment_; }
  void SetAttachment(const std::shared_ptr<void>& attachment) { attachment_ = attachment; }

 private:
  std::shared_ptr<void> attachment_;
};

// Reads its title and identifier back with the Cell form; stored children are refused.
class SystemResourceTypeFolder : public SystemResourceFolder {
 public:
  SystemResourceTypeFolder();
  ~SystemResourceTypeFolder() override;

  void Unserialize(const rapidjson::Value& value) override;
};

class SystemResourceRootFolder : public SystemResourceFolder {
 public:
  SystemResourceRootFolder();
  ~SystemResourceRootFolder() override;

  // An empty object.
  rapidjson::Value Serialize(rapidjson::Document& doc) override;

  // Empty when the name is not indexed or its folder is gone.
  std::shared_ptr<SystemResourceTypeFolder> GetTypeFolder(const std::string& name) const;
  // The type folder of the name, made (titled with notification, appended, indexed) when
  // missing. A stale index entry counts as missing and is replaced.
  std::shared_ptr<SystemResourceTypeFolder> CreateTypeFolder(const std::string& name);
  // Replaces out with the titles of the type folders among the children, in order.
  void GetTypeFolders(std::vector<std::string>& out) const;
  // In the folder "user" of a root folder "LUT" (the last such pair wins): HideOrRemove of the
  // node (1 hidden, 2 removed), 0 when there is no such folder.
  int32_t RemoveUserLUT(const std::shared_ptr<Cell>& node);
  std::shared_ptr<Cell> FindUserLUT(const std::string& uuid) const;

 private:
  // Folders "user" inside folders "LUT" at the root, in order.
  std::vector<std::shared_ptr<ResourceFolder>> UserLUTFolders() const;

  // Entries are weak: the root's child list owns the type folders.
  std::map<std::string, std::weak_ptr<SystemResourceTypeFolder>> typeFolders_;
};
