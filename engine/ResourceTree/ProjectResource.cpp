/*
 * Saves a library file node as JSON and restores one from a record that names its pack by
 * identifier. The node reaches the file's title, thumbnail and duration through its pack, and the
 * getters have a fallback for a node without one. Unserialize depends on SetResourceLookup having
 * been called on this same object, since clones do not inherit the lookup.
 */
#include "ResourceTree/ProjectResource.h"

#include "Base/BVException.h"
#include "Decoder/Resource.h"
#include "ResourceTree/PackResource.h"
#include "ResourceTree/ResourceFolder.h"
#include "ResourceTree/SavedMediaDescription.h"

ProjectResource::ProjectResource(const std::string& uuid) : ResourceShortcut(uuid) {}

ProjectResource::ProjectResource(const std::shared_ptr<PackResource>& pack, const std::string& uuid)
    : ResourceShortcut(pack, uuid) {
  if (pack) SetTitle(pack->GetResource()->TitleRef(), false);
}

// Passes only the base part on, so a copy starts with the member defaults: no lookup, tree flag
// true and both values -1.
ProjectResource::ProjectResource(const ProjectResource& other) : ResourceShortcut(other) {}

ProjectResource::~ProjectResource() = default;

std::shared_ptr<Cell> ProjectResource::Clone(std::shared_ptr<Cell>& out) {
  out = std::make_shared<ProjectResource>(*this);
  return out;
}

std::shared_ptr<Cell> ProjectResource::CreateChild(const std::string&, std::shared_ptr<Cell>& out) { return out; }

rapidjson::Value ProjectResource::Serialize(rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  // Held to the end of the method, and a std::mutex cannot be locked twice by one thread, so
  // nothing called below may lock packMutex_ again.
  std::lock_guard<std::mutex> lock(packMutex_);
  if (!pack_) throw ResourceException("resource have been freed", "Serialize", __FILE__, __LINE__);
  const std::string path = pack_->GetResource()->GetFullPath();
  std::string ownerPath;
  // Only folders of the user's library name the owner; matched by kind name so that this
  // file does not depend on that folder kind.
  std::shared_ptr<Cell> owner = GetOwner();
  if (owner && owner->TypeName() == "LocalResourceFolder") {
    if (auto folder = CellToOtherPtr<ResourceFolder>(owner)) ownerPath = folder->GetPath();
  }
  rapidjson::Value object(rapidjson::kObjectType);
  // Passing the allocator copies the text into the document, which outlives the local strings.
  object.AddMember("path", rapidjson::Value(path.c_str(), path.size(), allocator), allocator);
  object.AddMember("owner", rapidjson::Value(ownerPath.c_str(), ownerPath.size(), allocator), allocator);
  rapidjson::Value media = WriteMediaDescription(*pack_->GetResource(), doc);
  // AddMember moves the value in. Without a description the member is left out, not written as
  // null.
  if (media.IsObject()) object.AddMember("media", media, allocator);
  return object;
}

void ProjectResource::Unserialize(const rapidjson::Value& value) {
  std::lock_guard<std::mutex> lock(packMutex_);
  auto stringMember = [&value](const char* name) -> const rapidjson::Value* {
    // FindMember may only be called on an object. A missing member and one that is not a string
    // both come back as nullptr.
    if (!value.IsObject()) return nullptr;
    auto it = value.FindMember(name);
    return it != value.MemberEnd() && it->value.IsString() ? &it->value : nullptr;
  };
  const rapidjson::Value* resourceUuid = stringMember("resUUid");
  if (!resourceUuid) throw ResourceException("the resource UUID field was not found", "Unserialize", __FILE__, __LINE__);
  ResourceLookup lookup;
  {
    std::lock_guard<std::mutex> lookupLock(lookupMutex_);
    // Copied so that lookupMutex_ is free again before the callback runs; packMutex_ stays held
    // during that call.
    lookup = lookup_;
  }
  if (!lookup) {
    throw ResourceException("the resource lookup interface is not initialized", "Unserialize", __FILE__, __LINE__);
  }
  std::shared_ptr<PackResource> pack = lookup(std::string(resourceUuid->GetString(), resourceUuid->GetStringLength()));
  if (!pack) throw ResourceException("the specified resource was not found", "Unserialize", __FILE__, __LINE__);
  const rapidjson::Value* fileUuid = stringMember("fileUUid");
  if (!fileUuid) throw ResourceException("the file UUID field was not found", "Unserialize", __FILE__, __LINE__);
  // The node changes only from here on, after the last check that throws, so a rejected record
  // leaves the old identifier and pack in place.
  SetUUID(std::string(fileUuid->GetString(), fileUuid->GetStringLength()));
  pack_ = pack;
}

void ProjectResource::SetVisible(bool visible, bool notify) { Cell::SetVisible(visible, notify); }

std::shared_ptr<HostImage> ProjectResource::GetThumbnail() {
  // The local pointer keeps the pack alive for the call even if the node lets go of it meanwhile.
  std::shared_ptr<PackResource> pack = GetPackResource();
  return pack ? pack->GetResource()->GetThumbnail() : nullptr;
}

TimeKey ProjectResource::GetDuration() const {
  std::shared_ptr<PackResource> pack = GetPackResource();
  return pack ? pack->GetResource()->GetDefaultDuration() : TimeKey(ValueKey::Max());
}

void ProjectResource::SetResourceLookup(const ResourceLookup& lookup) {
  std::lock_guard<std::mutex> lock(lookupMutex_);
  lookup_ = lookup;
}

void ProjectResource::SetValueKeys(const ValueKey& first, const ValueKey& second) {
  // One lock covers both writes, so GetValueKeys cannot return the first value of one call with
  // the second of another.
  std::lock_guard<std::mutex> lock(valuesMutex_);
  firstValue_ = first;
  secondValue_ = second;
}

void ProjectResource::GetValueKeys(ValueKey& first, ValueKey& second) const {
  std::lock_guard<std::mutex> lock(valuesMutex_);
  first = firstValue_;
  second = secondValue_;
}
