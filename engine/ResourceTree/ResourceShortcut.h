#pragma once
// ResourceShortcut: the kind of library node that stands for a media file through its
// PackResource. Its use marks live in the pack, keyed by this node's identifier, so two
// shortcuts of one file are counted apart and a mark outlives the node. It also carries a
// selection flag, an existence flag (whether the file was on disk when last checked) and a free
// text, none of them saved.
//
// Threads: any thread. Each flag, the text and the pack pointer have their own mutex; events are
// sent after it is released. The pack pointer is taken (and the lock released) before the
// pack's own lock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Base/TimeKey.h"
#include "ResourceTree/Cell.h"

class HostImage;
class PackResource;
class ResourceShortcut;

class ResourceShortcutSelectedEventParams : public EventParams {
 public:
  explicit ResourceShortcutSelectedEventParams(const std::shared_ptr<ResourceShortcut>& shortcut)
      : shortcut(shortcut) {}

  std::shared_ptr<ResourceShortcut> shortcut;
};

class ResourceShortcut : public Cell {
 public:
  explicit ResourceShortcut(const std::string& uuid);
  ResourceShortcut(const std::shared_ptr<PackResource>& pack, const std::string& uuid);
  // Shares the other's pack; selection, existence and text start afresh.
  ResourceShortcut(const ResourceShortcut& other);
  ~ResourceShortcut() override;

  std::string TypeName() const override { return "ResourceShortcut"; }
  // Shortcuts have no children: out is untouched and nothing is returned.
  std::shared_ptr<Cell> CreateChild(const std::string& type, std::shared_ptr<Cell>& out) override;
  virtual std::shared_ptr<HostImage> GetThumbnail() = 0;

  // May be empty.
  std::shared_ptr<PackResource> GetPackResource() const;
  bool IsUsed() const;
  // Without a pack nothing happens.
  void MarkUsed();
  void ReleaseUse();
  int32_t GetUseCount() const;

  // An unchanged flag does nothing; a change with notify sends an event through the flag's
  // sender (which needs the node owned by a shared pointer).
  void SetSelected(bool selected, bool notify);
  bool IsSelected() const;
  std::shared_ptr<EventManagerSender> GetSelectedEventManager() const { return selectedSender_; }
  void SetExists(bool exists, bool notify);
  bool GetExists() const;
  std::shared_ptr<EventManagerSender> GetExistsEventManager() const { return existsSender_; }
  void SetText(const std::string& text);
  std::string GetText() const;

  // Questions to the media file; false without a pack.
  bool HasVideo() const;
  bool HasAudio() const;
  bool HasSubtitle() const;
  bool IsLUT() const;
  bool IsTransition() const;
  // The file's default duration in ms; 0 without a pack (ProjectResource::GetDuration differs).
  TimeKey GetDuration() const;

 protected:
  // Guards pack_. Held by ProjectResource's Serialize and Unserialize for their whole run.
  mutable std::mutex packMutex_;
  std::shared_ptr<PackResource> pack_;

 private:
  mutable std::mutex selectedMutex_;
  bool selected_ = false;
  mutable std::mutex textMutex_;
  std::string text_;
  mutable std::mutex existsMutex_;
  bool exists_ = true;
  const std::shared_ptr<EventManagerSender> selectedSender_;
  const std::shared_ptr<EventManagerSender> existsSender_;
};
