#pragma once
// GlobalOpenGL: the process-wide GL registry. It owns the root device, whose context every
// other device's context shares objects with; checks the GL version once and records the
// largest texture side; lends off-screen devices to worker threads by name and pools them
// when handed back; remembers which device is current on which thread; keeps the shader
// objects and vertex buffers that all painters share by name; and runs a once-a-second
// housekeeping pass on the root context that trims the texture pools and deletes GL objects
// whose owners let go of them on threads without a context.
//
// Lifetime: one instance per process (Create), never destroyed while the program runs.
// Tests may make registries of their own; destroying one stops housekeeping, deletes its
// pooled devices, free textures and root device, and detaches the devices still lent. Every
// texture must be given back or destroyed before its registry goes. When the process exits,
// every registry still alive ends its housekeeping (EndHousekeepingForExit) before the GL
// driver's exit handlers tear it down, whether or not ReleaseDevices was called.
// Threads: every operation may be called from any thread.
// Lock order: registry mutex, then a TexturePool mutex, then the resource mutex; the thread
// mutex and the LiveTextureSet mutex are taken alone. Housekeeping binds the root device (its
// recursive mutex) while holding the registry mutex.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class CTimer;
class GLDevice;
class PairF;
class Texture2D;

// A GL object to delete on the next housekeeping tick, with the root context current.
// Owners hold it by a shared pointer made for the concrete type.
class GLReleasedRes {
 public:
  virtual void Release() = 0;

 protected:
  ~GLReleasedRes() = default;
};

// One 3-D texture name; the HDR effect's 3-D texture holder queues one from its destructor.
class GLReleaseedTexture3D : public GLReleasedRes {
 public:
  explicit GLReleaseedTexture3D(unsigned int name) : name_(name) {}
  void Release() override;

 private:
  unsigned int name_;
};

struct GLInfo {
  const char* version = nullptr;   // GL_VERSION; owned by the GL implementation
  const char* renderer = nullptr;  // GL_RENDERER
  const char* vendor = nullptr;    // GL_VENDOR
  int32_t maxTextureWidth = 0;
  int32_t maxTextureHeight = 0;
};

class GlobalOpenGL {
 public:
  // The process-wide instance, made on the first call.
  static GlobalOpenGL* Create();
  static GlobalOpenGL* Instance();
  // Stores the instance only when none is stored yet.
  static void SetInstance(GlobalOpenGL* instance);
  // Makes instance (null: none) the process's one whatever is stored, and answers the one it
  // replaces: for a test's own registry, put back when the test ends.
  static GlobalOpenGL* ExchangeInstance(GlobalOpenGL* instance);

  // Makes the root device (no registry, off-screen, not HDR) and adopts it. A root device
  // without a context makes Init answer false.
  GlobalOpenGL();
  ~GlobalOpenGL();
  GlobalOpenGL(const GlobalOpenGL&) = delete;
  GlobalOpenGL& operator=(const GlobalOpenGL&) = delete;

  // Logs the GL implementation and its limits, records the largest texture side and fills
  // info when given; true when the root context is ready and GL is 3.3 or later.
  bool Init(GLInfo* info);
  int MaxTextureSize() const { return maxTextureSize_; }
  // GL_MAX_TEXTURE_SIZE as the engine uses it: at most 32766, rounded down to a multiple of 32.
  static int32_t LimitTextureSize(int32_t glMaxTextureSize);
  // The root device's platform context (the share context of every other device), or null.
  void* ShareContext() const;
  GLDevice* RootDevice() const { return rootDevice_; }
  void LockRootDevice();
  void UnlockRootDevice();

  // A device lent under the name: a pooled one, else a new one. Restarts the one-second
  // housekeeping cycle (when housekeeping is enabled).
  GLDevice* CreateDevice(const std::string& name, bool offscreen);
  // Takes a lent device back into the pool with its free textures moved to the free pool.
  void RecycleDevice(GLDevice* device);
  // Binds and unbinds the device on the calling thread (waiting for its user), then deletes it.
  void DestroyDevice(GLDevice* device);
  // Called by the GLDevice destructor: detaches the device's textures and queues its named
  // textures for deletion.
  void OnDeviceDestroyed(GLDevice* device);
  // The calling thread's current device; null erases the thread's entry.
  void SetCurrentDevice(GLDevice* device);
  GLDevice* CurrentDevice();

  void AddFreeTexture(Texture2D* texture);
  // The most recently added free texture; null when there is none or another thread holds
  // the registry mutex (it never waits).
  Texture2D* TakeFreeTexture();
  // A cached large texture: the smallest one larger than the size, else the largest one.
  Texture2D* AcquireLargeTexture(const PairF& size);
  // Caches a large texture; caching one twice is a programming error and stops the process.
  void ReleaseLargeTexture(Texture2D* texture);
  void ReleaseAllFreeTextures();
  // Deletes the devices waiting in the pool (none is lent). An idle context keeps driver state
  // that holds on to the last pictures it drew and sampled; the next borrower makes a new one.
  void DeletePooledDevices();
  size_t FreeTextureCount();
  size_t LargeTextureCount();
  size_t PooledDeviceCount();

  // Shared shader objects and vertex buffers by name; the handle only carries the GL name.
  std::shared_ptr<unsigned int> FindShader(const std::string& name);
  void StoreShader(const std::string& name, std::shared_ptr<unsigned int> handle);
  void AddReleasedResource(std::shared_ptr<GLReleasedRes> resource);
  // A GL texture name to delete on the next housekeeping tick.
  void QueueTextureName(unsigned int name);

  // One housekeeping pass (the timer's callback): trims the devices' free textures to their
  // recent peak use, keeps at most 5 ownerless and 2 large textures, and deletes the queued
  // GL objects, with the root device bound on the calling thread.
  void Housekeep();
  // Interrupts the housekeeping timer and waits until its thread has ended.
  void StopHousekeeping();
  // Stops every housekeeping timer, the replaced ones too, and starts none again: the GL
  // display goes away at process exit, and a pass then would call into a torn-down driver.
  void EndHousekeeping();
  // At shutdown, after the last player has gone: ends housekeeping (EndHousekeeping), then
  // deletes the pooled devices, the free and large textures and the queued GL objects with the
  // root device bound. Lent devices stay with their borrowers; the root device and the shared
  // shaders stay for them. Later device creations still work, without housekeeping.
  void ReleaseDevices();
  // Off, CreateDevice starts no timer (tests drive Housekeep themselves). On by default.
  void SetHousekeepingEnabled(bool enabled);
  // At process exit (run by the GL platform's exit action): waits for a pass that is running and
  // makes every later one, of any timer or caller, do nothing; starts no timer again; interrupts
  // the timers and waits until their threads have left their loops (CTimer joins them).
  void EndHousekeepingForExit();

 private:
  void DeleteFreeTexturesLocked(size_t keep);
  // With mutex_ held and the root device bound: deletes the free and large textures and the
  // queued GL objects.
  void DeleteIdleObjectsLocked();

  GLDevice* rootDevice_ = nullptr;  // owned
  int32_t maxTextureSize_ = 0;

  // Guards the device pool, the lent devices, the samples, the free pool, the large-texture
  // cache and set, the texture-name queue and the timers. Taken before any TexturePool mutex.
  std::mutex mutex_;
  std::set<GLDevice*> devicePool_;
  std::map<GLDevice*, std::string> lentDevices_;
  std::map<GLDevice*, std::multiset<int32_t>> inUseSamples_;
  std::vector<Texture2D*> freePool_;  // owned; used from the back
  std::multimap<int64_t, Texture2D*> largeTextures_;  // owned; allocated area -> texture
  std::set<Texture2D*> largeTextureSet_;
  std::vector<unsigned int> textureNameQueue_;
  std::shared_ptr<CTimer> housekeepingTimer_;
  std::vector<std::weak_ptr<CTimer>> replacedTimers_;  // still running until their next check
  bool housekeepingEnabled_ = true;
  bool exiting_ = false;  // EndHousekeepingForExit ran: passes do nothing

  // Guards the shader map and the released-resource queue; taken last.
  std::mutex resourceMutex_;
  std::map<std::string, std::shared_ptr<unsigned int>> sharedShaders_;
  std::vector<std::shared_ptr<GLReleasedRes>> releasedResources_;

  // Guards the thread map; recursive because a bind may look itself up.
  std::recursive_mutex threadMutex_;
  std::map<std::thread::id, GLDevice*> threadDevices_;
};

// Reports over all live textures (the LiveTextureSet).
size_t LiveTextureCount();
// "Texture Max Size: WxH Count: N\n" per allocated size, then "Texture Size: WxH Count: N\n"
// per size, each in size order.
std::string TextureSizeStatistics();
// Live textures counted by owning device name ("Others" without one) and by tag ("???").
std::string TextureLeakReport();
