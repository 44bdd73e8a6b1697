/*
 * Two independent maps share the node identifier as key: weak registrations, which do not keep a
 * node alive, and use counts. A freed node can leave an expired registration behind until MarkUsed
 * sweeps it, so HasShortcuts tests for expiry instead of for an empty map.
 */
#include "ResourceTree/PackResource.h"

#include "Base/BVException.h"
#include "Decoder/HostImage.h"
#include "Decoder/Resource.h"
#include "ResourceTree/ResourceShortcut.h"

PackResource::PackResource(const std::shared_ptr<Resource>& resource) : resource_(resource) {
  // Refusing null here and in ReplaceResource lets the other methods dereference resource_ without
  // a check.
  if (!resource_) throw ResourceException("init resource object error", "PackResource", __FILE__, __LINE__);
}

PackResource::~PackResource() = default;

void PackResource::AddShortcut(const std::shared_ptr<ResourceShortcut>& shortcut) {
  if (!shortcut) return;
  const std::string key = shortcut->GetUUID();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  shortcuts_.emplace(key, shortcut);
}

void PackResource::RemoveShortcut(const std::shared_ptr<ResourceShortcut>& shortcut) {
  if (!shortcut) return;
  const std::string key = shortcut->GetUUID();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  shortcuts_.erase(key);
}

bool PackResource::HasShortcuts() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const auto& entry : shortcuts_) {
    if (!entry.second.expired()) return true;
  }
  return false;
}

void PackResource::MarkUsed(const std::string& key) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::erase_if(shortcuts_, [](const auto& entry) { return entry.second.expired(); });
  std::erase_if(inUse_, [](const auto& entry) { return entry.second == 0; });
  // A key not yet in the map starts at 0, so its first mark gives 1.
  ++inUse_[key];
}

void PackResource::ReleaseUse(const std::string& key) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = inUse_.find(key);
  if (it == inUse_.end()) return;
  // A count of 3 becomes 2 and a count of 1 removes the entry; with unknown keys ignored above,
  // releasing never leaves a negative count.
  if (it->second <= 1) inUse_.erase(it);
  else --it->second;
}

int32_t PackResource::GetUseCount(const std::string& key) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = inUse_.find(key);
  return it == inUse_.end() ? 0 : it->second;
}

bool PackResource::ReplaceResource(const std::shared_ptr<Resource>& resource) {
  if (!resource) return false;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Compared under the lock because another thread may be replacing resource_.
  if (resource->TypeRef() != resource_->TypeRef()) return false;
  resource_ = resource;
  return true;
}

std::string& PackResource::GetTitle() { return resource_->TitleRef(); }

std::shared_ptr<HostImage> PackResource::GetThumbnail() { return resource_->GetThumbnail(); }
