#pragma once
// ResourceFolder: the kind of folder node of the resource library; it adds a path text (for a
// folder of the user's library, the text it was created from) and an existence flag.
//
// Threads: any thread. The path and the flag have their own mutexes; readers get copies.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "ResourceTree/Cell.h"

class ResourceFolder : public Cell {
 public:
  explicit ResourceFolder(const std::string& uuid);
  // The Cell copy; the path is not copied and the flag starts afresh.
  ResourceFolder(const ResourceFolder& other);
  ~ResourceFolder() override;

  std::string TypeName() const override { return "ResourceFolder"; }

  void SetPath(const std::string& path);
  std::string GetPath() const;

  // An unchanged flag does nothing; a change with notify sends an ExitsEventParams.
  void SetExists(bool exists, bool notify);
  bool GetExists() const;
  std::shared_ptr<EventManagerSender> GetExistsEventManager() const { return existsSender_; }

  // Depth first through children of kind "ResourceFolder" (not other folder kinds, which are
  // compared by their own identifier); empty when nothing matches.
  std::shared_ptr<Cell> FindNode(const std::string& uuid) const;
  // A shortcut marked in use is hidden (1); anything else is removed from this folder (2).
  int32_t HideOrRemove(const std::shared_ptr<Cell>& node);

 private:
  mutable std::mutex pathMutex_;
  std::string path_;
  mutable std::mutex existsMutex_;
  bool exists_ = true;
  const std::shared_ptr<EventManagerSender> existsSender_;
};
