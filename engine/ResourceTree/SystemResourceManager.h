#pragma once
// SystemResourceManager: the tree of built-in resources and its registry by resource uuid. It
// accepts text resources, makes the type folder and the title-path folders they are filed under
// and lists files below folders on disk. Nothing of it is saved.
//
// Threads: no lock; one thread at a time uses a manager and its tree.
// Ownership: owns the root (and through it the tree) and the registered resources.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "Base/SerializationBase.h"
#include "ResourceTree/SystemResourceFolder.h"

class Resource;

class SystemResourceManager : public SerializationBase {
 public:
  SystemResourceManager();
  SystemResourceManager(const SystemResourceManager&) = delete;
  SystemResourceManager& operator=(const SystemResourceManager&) = delete;
  ~SystemResourceManager() override;

  // An empty object.
  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Reads nothing.
  void Unserialize(const rapidjson::Value& value) override;

  std::shared_ptr<SystemResourceRootFolder> GetRoot() const { return root_; }
  std::shared_ptr<Resource> FindResource(const std::string& uuid) const;

  // Registers a TEXT resource whose uuid is new: its folders are made below the type folder of
  // typeName (when given, even empty) or the root, one per folder path (none: the starting
  // folder only). No node for the resource is put into them. False, and nothing changes, for an
  // empty resource, another type or a known uuid.
  bool AddResource(std::shared_ptr<Resource>& resource, const std::string* typeName,
                   const std::vector<std::string>* folderPaths);
  // The folder at the "/"-separated title path below start (pieces may be empty titles); start
  // itself for an empty path; empty when start is empty or a piece has no folder.
  std::shared_ptr<SystemResourceFolder> GetFolder(std::shared_ptr<SystemResourceFolder> start, const std::string& path);
  // As GetFolder, making the missing rest of the path (titled with notification).
  std::shared_ptr<SystemResourceFolder> CreateFolder(std::shared_ptr<SystemResourceFolder> start,
                                                     const std::string& path);
  // Every file below path (hidden entries excluded), by full path; empty for a missing path.
  std::vector<std::string> getLocalFolderVec(std::string path);
  // Each directory replaced by the files below it; any other path kept unchecked.
  std::vector<std::string> ExpandPaths(const std::vector<std::string>& paths);

 private:
  std::shared_ptr<SystemResourceFolder> WalkFolders(std::shared_ptr<SystemResourceFolder> start,
                                                    const std::string& path, bool create);

  std::shared_ptr<SystemResourceRootFolder> root_;  // never replaced
  std::map<std::string, std::shared_ptr<Resource>> registry_;  // only grows
};
