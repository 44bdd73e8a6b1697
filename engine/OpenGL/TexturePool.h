#pragma once
// TexturePool: one GL device's textures. It hands textures out (reusing free ones, adopting
// ownerless ones from the registry, or making new ones), takes them back for reuse, blocks
// Acquire while its capacity is reached, and routes very large textures (above
// Texture2D::kLargeTextureArea pixels) through the registry's shared cache.
//
// Ownership: textures in the free set belong to the pool; a texture handed out belongs to its
// holder until it is reset (returned) or destroyed (Texture2D::DestroyPointer; a texture deleted
// directly leaves the pool all the same). Destroying the pool deletes no texture: it
// only clears the owner of the free ones (the registry takes them first, see
// GlobalOpenGL::OnDeviceDestroyed).
// Threads: any thread may call; Acquire, Release and Destroy run inside a GLEnvironment (they
// may make or delete GL textures). Lock order: the registry's mutex, then this pool's mutex;
// under its own mutex the pool only tries the registry's mutex (TakeFreeTexture).

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

class GLDevice;
class PairF;
class Texture2D;

class TexturePool {
 public:
  static constexpr uint32_t kDefaultCapacity = 1000;

  explicit TexturePool(GLDevice* device, uint32_t capacity = kDefaultCapacity);
  ~TexturePool();
  TexturePool(const TexturePool&) = delete;
  TexturePool& operator=(const TexturePool&) = delete;

  // A texture for a picture of that size, tagged for the registry's reports. Its storage and
  // metadata are whatever it last had: callers follow with Texture2D::Create. Blocks while
  // nothing is free and the pool holds its capacity.
  Texture2D* Acquire(const PairF& size, const char* tag);
  // Takes a texture back (Texture2D::Reset calls this); large ones go to the registry's cache.
  void Release(Texture2D* texture);
  // Deletes a texture of the pool.
  void Destroy(Texture2D* texture);
  // A texture of the pool being deleted (its destructor calls this): it leaves the free set and
  // the in-use map, so that nothing here points at it any more; true when it was in use.
  bool Forget(Texture2D* texture);
  void SetCapacity(uint32_t capacity);
  size_t InUseCount();
  size_t FreeCount();
  bool IsEmpty();
  // Keeps at most max(0, keep - in-use count) free textures and hands over the rest (lowest
  // addresses first) with their owner cleared; keep -1 hands over every free texture.
  std::vector<Texture2D*> TakeSurplus(int keep);
  // Clears the owner of every texture handed out (they stay with their users) and forgets
  // them; for a device that is going away.
  void DetachInUse();
  GLDevice* Device() const { return device_; }

 private:
  GLDevice* const device_;
  // Guards everything below. Taken after the registry's mutex, never before it.
  std::mutex mutex_;
  std::condition_variable changed_;
  uint32_t capacity_;
  std::set<Texture2D*> free_;
  std::map<Texture2D*, const char*> inUse_;  // texture -> tag it was handed out with
};
