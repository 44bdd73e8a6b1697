#pragma once
// ProjectResource: the file node of the user's library ("LocalResource"). The library is saved
// through the folders' records, which come from Serialize here ("path", "owner"); Unserialize
// reads a different form ("resUUid", "fileUUid") and needs a resource lookup installed first.
//
// Threads: as ResourceShortcut. Serialize and Unserialize hold the pack lock for their whole run;
// Serialize then takes the owner link and the owner's path lock.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Base/ValueKey.h"
#include "ResourceTree/ResourceShortcut.h"

class ProjectResource : public ResourceShortcut {
 public:
  // Resource uuid to pack; empty when there is none.
  using ResourceLookup = std::function<std::shared_ptr<PackResource>(const std::string&)>;

  explicit ProjectResource(const std::string& uuid);
  // Takes the title of the pack's resource (no event).
  ProjectResource(const std::shared_ptr<PackResource>& pack, const std::string& uuid);
  // The lookup, the tree flag and the two values are not copied.
  ProjectResource(const ProjectResource& other);
  ~ProjectResource() override;

  std::string TypeName() const override { return "LocalResource"; }
  std::shared_ptr<Cell> Clone(std::shared_ptr<Cell>& out) override;
  // Never makes a child; returns out unchanged.
  std::shared_ptr<Cell> CreateChild(const std::string& type, std::shared_ptr<Cell>& out) override;
  // {"path": full path of the file, "owner": the owner folder's path when the owner is a folder
  // of the user's library, else "", "media": the file's description (SavedMediaDescription)
  // when it has one}. Throws ResourceException "resource have been freed"
  // without a pack.
  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Reads {"resUUid", "fileUUid"}: the pack from the lookup and the node identifier. Throws
  // ResourceException and changes nothing when a member, the lookup or its answer is missing.
  void Unserialize(const rapidjson::Value& value) override;
  void SetVisible(bool visible, bool notify) override;
  std::shared_ptr<HostImage> GetThumbnail() override;
  // The file's default duration in ms; ValueKey::Max without a pack.
  virtual TimeKey GetDuration() const;

  void SetResourceLookup(const ResourceLookup& lookup);

  void SetTreeFlag(bool flag) { treeFlag_ = flag; }
  bool GetTreeFlag() const { return treeFlag_; }
  void SetValueKeys(const ValueKey& first, const ValueKey& second);
  void GetValueKeys(ValueKey& first, ValueKey& second) const;

 private:
  // Guards lookup_.
  mutable std::mutex lookupMutex_;
  ResourceLookup lookup_;
  std::atomic<bool> treeFlag_{true};
  // Guards the two values.
  mutable std::mutex valuesMutex_;
  ValueKey firstValue_{-1.0};
  ValueKey secondValue_{-1.0};
};
