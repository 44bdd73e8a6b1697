/*
 * Tracks a device's textures in a free set and an in-use map under one mutex, and moves them
 * between the two as holders acquire and release them. Acquire tries the registry for large sizes
 * first; otherwise it waits for a free texture or spare capacity. Release, Destroy, Forget and
 * SetCapacity wake the waiters, since each can make that condition true. TakeSurplus and
 * DetachInUse clear the owner of what they let go, so that no texture points back at a pool that
 * no longer lists it.
 */
#include "OpenGL/TexturePool.h"

#include <algorithm>

#include "Base/LogSink.h"
#include "Base/PairF.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GlobalOpenGL.h"
#include "OpenGL/Texture2D.h"

namespace {
constexpr const char* kTexturePoolTag = "OpenGL/TexturePool";
}  // namespace

TexturePool::TexturePool(GLDevice* device, uint32_t capacity) : device_(device), capacity_(capacity) {}

TexturePool::~TexturePool() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Texture2D* texture : free_) texture->SetOwner(nullptr);
  free_.clear();
}

Texture2D* TexturePool::Acquire(const PairF& size, const char* tag) {
  GlobalOpenGL* registry = device_ ? device_->Context() : nullptr;
  // A large texture obtained here gets no entry in inUse_, so it does not count towards capacity_.
  // When the registry has none, the request continues on the ordinary path.
  if (registry && size.x * size.y > Texture2D::kLargeTextureArea) {
    if (Texture2D* large = registry->AcquireLargeTexture(size)) {
      large->SetOwner(this);
      Texture2D::SetTag(large, tag);
      return large;
    }
  }

  std::unique_lock<std::mutex> lock(mutex_);
  // Free textures count towards the capacity too, but one of them satisfies the wait by itself.
  // With capacity 4, four in use and none free, the caller sleeps until one is released, destroyed
  // or forgotten, or the capacity grows.
  changed_.wait(lock, [this] { return !free_.empty() || free_.size() + inUse_.size() < capacity_; });
  Texture2D* texture = nullptr;
  if (free_.empty()) {
    if (registry) texture = registry->TakeFreeTexture();
    if (texture) {
      texture->SetOwner(this);
    } else {
      texture = new Texture2D(this);
    }
  } else {
    texture = *free_.begin();
    free_.erase(free_.begin());
  }
  // The texture carries the tag it was handed out with, for the registry's reports.
  if (inUse_.emplace(texture, tag ? tag : "").second) Texture2D::SetTag(texture, tag);
  return texture;
}

void TexturePool::Release(Texture2D* texture) {
  if (!texture) {
    LogPrint(LOG_ERR, kTexturePoolTag, __LINE__, "TexturePool::Release of a null texture.");
    return;
  }
  bool handedOver = false;
  GlobalOpenGL* registry = device_ ? device_->Context() : nullptr;
  const long long area = static_cast<long long>(texture->AllocatedWidth()) * texture->AllocatedHeight();
  if (registry && area > Texture2D::kLargeTextureArea) {
    // The cache outlives this pool: the texture must not point back at it.
    texture->SetOwner(nullptr);
    registry->ReleaseLargeTexture(texture);
    handedOver = true;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Does nothing for a texture that came from the registry's large cache, which was never
    // entered.
    inUse_.erase(texture);
    if (!handedOver) free_.insert(texture);
  }
  changed_.notify_all();
}

void TexturePool::Destroy(Texture2D* texture) {
  if (!texture) {
    LogPrint(LOG_ERR, kTexturePoolTag, __LINE__, "TexturePool::Destroy of a null texture.");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    inUse_.erase(texture);
    free_.erase(texture);
    texture->SetOwner(nullptr);
  }
  // Outside the lock: without a current context the destructor queues the GL names with the
  // registry, whose mutex ranks above ours.
  delete texture;
  changed_.notify_all();
}

bool TexturePool::Forget(Texture2D* texture) {
  bool wasInUse = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wasInUse = inUse_.erase(texture) != 0;
    free_.erase(texture);
  }
  changed_.notify_all();
  return wasInUse;
}

// Lowering the capacity takes nothing back; it only holds up later Acquire calls that find no free
// texture.
void TexturePool::SetCapacity(uint32_t capacity) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    capacity_ = capacity;
  }
  changed_.notify_all();
}

size_t TexturePool::InUseCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return inUse_.size();
}

size_t TexturePool::FreeCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return free_.size();
}

bool TexturePool::IsEmpty() {
  std::lock_guard<std::mutex> lock(mutex_);
  return free_.empty() && inUse_.empty();
}

std::vector<Texture2D*> TexturePool::TakeSurplus(int keep) {
  std::vector<Texture2D*> surplus;
  std::lock_guard<std::mutex> lock(mutex_);
  // With keep 10 and 7 in use, 3 free textures may stay. The signed type lets keep -1 or a larger
  // in-use count go below zero before the clamp.
  const long long allowedFree = std::max<long long>(0, static_cast<long long>(keep) - static_cast<long long>(inUse_.size()));
  while (static_cast<long long>(free_.size()) > allowedFree) {
    Texture2D* texture = *free_.begin();
    free_.erase(free_.begin());
    texture->SetOwner(nullptr);
    surplus.push_back(texture);
  }
  return surplus;
}

void TexturePool::DetachInUse() {
  // Taken before mutex_; code that needs both must keep this order, or two threads could deadlock.
  std::lock_guard<std::mutex> owned(Texture2D::OwnerMutex());
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& entry : inUse_) entry.first->SetOwner(nullptr);
  inUse_.clear();
}
