#pragma once
// PackResource: the one shared wrapper of an opened media file. Every library node that shows
// the file points at the same pack, which records the nodes referring to it (weakly, by node
// identifier) and the use marks of those nodes.
//
// Threads: any thread. mutex_ (recursive) guards the two maps and the resource pointer's
// replacement; the transient flag is atomic. GetResource hands out a reference to the pointer:
// do not keep it across a ReplaceResource.
// Ownership: always held by shared pointers (the manager's registry, the nodes, the tasks).

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class HostImage;
class Resource;
class ResourceShortcut;

class PackResource {
 public:
  // Throws ResourceException "init resource object error" for an empty resource.
  explicit PackResource(const std::shared_ptr<Resource>& resource);
  PackResource(const PackResource&) = delete;
  PackResource& operator=(const PackResource&) = delete;
  virtual ~PackResource();

  std::shared_ptr<Resource>& GetResource() { return resource_; }

  // Registers the shortcut under its node identifier unless that identifier is registered.
  void AddShortcut(const std::shared_ptr<ResourceShortcut>& shortcut);
  void RemoveShortcut(const std::shared_ptr<ResourceShortcut>& shortcut);
  // Whether a node still alive refers to this pack; entries of freed nodes count as absent.
  bool HasShortcuts() const;

  // A transient pack's nodes at the top level of a folder are not saved.
  void SetTransient(bool transient) { transient_ = transient; }
  bool IsTransient() const { return transient_; }

  // Use marks by node identifier. MarkUsed first prunes registrations of freed nodes and marks
  // whose count is 0; ReleaseUse takes one mark away (the entry goes at 1 or less).
  void MarkUsed(const std::string& key);
  void ReleaseUse(const std::string& key);
  int32_t GetUseCount(const std::string& key) const;
  bool IsUsed(const std::string& key) const { return GetUseCount(key) != 0; }

  // Takes a resource of the same type code in place of the present one; false (and nothing
  // changes) for an empty resource or another type code.
  bool ReplaceResource(const std::shared_ptr<Resource>& resource);
  std::string& GetTitle();
  std::shared_ptr<HostImage> GetThumbnail();

 private:
  std::shared_ptr<Resource> resource_;  // never empty
  // Guards shortcuts_, inUse_ and the replacement of resource_. Recursive: MarkUsed may be
  // called while a caller holds it.
  mutable std::recursive_mutex mutex_;
  std::map<std::string, std::weak_ptr<ResourceShortcut>> shortcuts_;
  std::map<std::string, int32_t> inUse_;
  std::atomic<bool> transient_{false};
};
