/*
 * Answers questions about a media file by passing them to the pack the node points at, and keeps
 * the node's own flags and text. Use marks and media queries start with GetPackResource, which
 * copies the pointer under packMutex_, and then work on that copy with the mutex released. Without
 * a pack they fall back to false, zero or no action. Selection and existence change under their
 * own mutexes and are announced afterwards.
 */
#include "ResourceTree/ResourceShortcut.h"

#include "Decoder/Resource.h"
#include "ResourceTree/PackResource.h"

// Starts without a pack, so the media queries give false or zero until pack_ is set.
ResourceShortcut::ResourceShortcut(const std::string& uuid) : ResourceShortcut(nullptr, uuid) {}

ResourceShortcut::ResourceShortcut(const std::shared_ptr<PackResource>& pack, const std::string& uuid)
    : Cell(uuid),
      pack_(pack),
      selectedSender_(CreateEventManager<EventManagerSender>()),
      existsSender_(CreateEventManager<EventManagerSender>()) {}

// Reads the other's pack through its getter, which locks the other's packMutex_ for the read. The
// copy asks CreateEventManager for senders of its own and does not take over the other's.
ResourceShortcut::ResourceShortcut(const ResourceShortcut& other)
    : Cell(other),
      pack_(other.GetPackResource()),
      selectedSender_(CreateEventManager<EventManagerSender>()),
      existsSender_(CreateEventManager<EventManagerSender>()) {}

ResourceShortcut::~ResourceShortcut() = default;

std::shared_ptr<Cell> ResourceShortcut::CreateChild(const std::string&, std::shared_ptr<Cell>&) { return nullptr; }

std::shared_ptr<PackResource> ResourceShortcut::GetPackResource() const {
  std::lock_guard<std::mutex> lock(packMutex_);
  // The returned copy keeps the pack alive for the caller even if pack_ is replaced meanwhile.
  return pack_;
}

bool ResourceShortcut::IsUsed() const {
  std::shared_ptr<PackResource> pack = GetPackResource();
  return pack && pack->IsUsed(GetUUID());
}

void ResourceShortcut::MarkUsed() {
  if (std::shared_ptr<PackResource> pack = GetPackResource()) pack->MarkUsed(GetUUID());
}

void ResourceShortcut::ReleaseUse() {
  if (std::shared_ptr<PackResource> pack = GetPackResource()) pack->ReleaseUse(GetUUID());
}

int32_t ResourceShortcut::GetUseCount() const {
  std::shared_ptr<PackResource> pack = GetPackResource();
  return pack ? pack->GetUseCount(GetUUID()) : 0;
}

void ResourceShortcut::SetSelected(bool selected, bool notify) {
  {
    std::lock_guard<std::mutex> lock(selectedMutex_);
    // Comparing and setting under one lock means that, of two threads setting the same new value,
    // only one goes on to notify.
    if (selected_ == selected) return;
    selected_ = selected;
  }
  if (notify) {
    // The event carries the shortcut and not the value, so a receiver that calls IsSelected reads
    // the flag as it is at that moment.
    selectedSender_->Send(
        std::make_shared<ResourceShortcutSelectedEventParams>(CellToOtherPtr<ResourceShortcut>(shared_from_this())));
  }
}

bool ResourceShortcut::IsSelected() const {
  std::lock_guard<std::mutex> lock(selectedMutex_);
  return selected_;
}

void ResourceShortcut::SetExists(bool exists, bool notify) {
  {
    std::lock_guard<std::mutex> lock(existsMutex_);
    if (exists_ == exists) return;
    exists_ = exists;
  }
  // Unlike the selection event, this one carries the value set by this call.
  if (notify) existsSender_->Send(std::make_shared<ExitsEventParams>(shared_from_this(), exists));
}

bool ResourceShortcut::GetExists() const {
  std::lock_guard<std::mutex> lock(existsMutex_);
  return exists_;
}

void ResourceShortcut::SetText(const std::string& text) {
  std::lock_guard<std::mutex> lock(textMutex_);
  text_ = text;
}

std::string ResourceShortcut::GetText() const {
  std::lock_guard<std::mutex> lock(textMutex_);
  return text_;
}

bool ResourceShortcut::HasVideo() const {
  std::shared_ptr<PackResource> pack = GetPackResource();
  return pack && pack->GetResource()->HasVideo();
}

bool ResourceShortcut::HasAudio() const {
  std::shared_ptr<PackResource> pack = GetPackResource();
  return pack && pack->GetResource()->HasAudio();
}

bool ResourceShortcut::HasSubtitle() const {
  std::shared_ptr<PackResource> pack = GetPackResource();
  return pack && pack->GetResource()->HasText();
}

bool ResourceShortcut::IsLUT() const {
  // The resource's fourth kind query: only LUT types answer it with true.
  std::shared_ptr<PackResource> pack = GetPackResource();
  return pack && pack->GetResource()->HasEffect();
}

bool ResourceShortcut::IsTransition() const {
  std::shared_ptr<PackResource> pack = GetPackResource();
  // Compares the exact type, where the queries above ask the resource what it has.
  return pack && pack->GetResource()->TypeRef() == ResourceType::TRANSITION;
}

TimeKey ResourceShortcut::GetDuration() const {
  std::shared_ptr<PackResource> pack = GetPackResource();
  return pack ? pack->GetResource()->GetDefaultDuration() : TimeKey(0.0);
}
