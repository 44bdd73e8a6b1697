/*
 * Keeps the GL state that the whole process shares and deletes GL objects while the root context
 * is current. Borrowers take a device and hand it back, and its free textures move from the
 * device's own pool to the registry's free pool, where a timed pass deletes the excess. Objects
 * dropped on threads without a context wait in queues for the same pass. Passes, borrowers and
 * device destructors meet at one registry mutex, so the code waits for timers and deletes devices
 * only after releasing it. A static set of live registries lets process exit end the passes of
 * each one.
 */
#include "OpenGL/GlobalOpenGL.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <utility>

#include "Base/CTimer.h"
#include "Base/LogSink.h"
#include "Base/PairF.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GenGLDevice.h"
#include "OpenGL/LiveTextureSet.h"
#include "OpenGL/Texture2D.h"
#include "OpenGL/TexturePool.h"
#include "gl/GLContext.h"
#include "gl/GLDriverLock.h"

namespace {

constexpr const char* kGlobalOpenGLTag = "OpenGL/GlobalOpenGL";
// Number of textures a housekeeping pass leaves in the free pool; the full clean-ups pass 0
// instead and leave none.
constexpr size_t kFreePoolKeep = 5;
constexpr size_t kLargeCacheKeep = 2;
constexpr size_t kSamplesPerTrim = 10;
constexpr int32_t kTextureSideCap = 32766;

// Atomic so that Instance can read it without taking gCreateMutex, which keeps two concurrent
// Create calls from each building a registry.
std::atomic<GlobalOpenGL*> gInstance{nullptr};
std::mutex gCreateMutex;

// Every registry alive, for the exit action below; never destroyed, since it runs during exit.
// Taken before a registry's mutex, never while holding one.
struct LiveRegistries {
  std::mutex mutex;
  std::set<GlobalOpenGL*> registries;
  bool exiting = false;  // no registry starts housekeeping any more
};

// Built on first use, so a registry constructed during static initialisation still finds it; the
// language makes that first call thread-safe.
LiveRegistries& Live() {
  static auto* live = new LiveRegistries;
  return *live;
}

// At exit, before the GL driver's exit handlers tear it down: a pass running then would call into
// a driver that is going away (and one did, on its timer's thread, while a test executable that
// never released the player's environment returned from main).
void EndEveryHousekeeping() {
  LiveRegistries& live = Live();
  std::lock_guard<std::mutex> lock(live.mutex);
  // Set before the loop and under the mutex that guards insertion, so a registry built later sees
  // it in its constructor and starts with housekeeping off.
  live.exiting = true;
  // The mutex stays held through the waits: a registry being destroyed on another thread blocks at
  // its erase, which keeps the pointer valid here.
  for (GlobalOpenGL* registry : live.registries) registry->EndHousekeepingForExit();
}

// Binds a device with no environment for one scope (the registry's own GL work).
class RootBinding {
 public:
  // A null device makes the binding do nothing, so a RootBinding alone does not prove that a
  // context is current; Housekeep asks GLContext::HasCurrent as well.
  explicit RootBinding(GLDevice* device) : device_(device) {
    if (device_) device_->Bind(nullptr);
  }
  ~RootBinding() {
    if (device_) device_->Unbind(nullptr);
  }
  // Not copyable, because a copy would unbind the device a second time.
  RootBinding(const RootBinding&) = delete;
  RootBinding& operator=(const RootBinding&) = delete;

 private:
  GLDevice* device_;
};

}  // namespace

// Zeroing the name makes a second call do nothing. GL may hand a deleted name out again, and
// deleting it twice would then hit another owner's texture.
void GLReleaseedTexture3D::Release() {
  if (name_ != 0) glDeleteTextures(1, &name_);
  name_ = 0;
}

GlobalOpenGL* GlobalOpenGL::Create() {
  std::lock_guard<std::mutex> lock(gCreateMutex);
  if (GlobalOpenGL* existing = gInstance.load()) return existing;
  SetInstance(new GlobalOpenGL());
  // Read back from gInstance rather than from the new pointer, because SetInstance leaves an
  // instance that was stored in the meantime in place.
  return gInstance.load();
}

GlobalOpenGL* GlobalOpenGL::Instance() { return gInstance.load(); }

// Takes no lock, since Create calls it while holding gCreateMutex, which is not recursive. The
// exchange succeeds only against null; otherwise the argument is not stored and stays the caller's
// to manage.
void GlobalOpenGL::SetInstance(GlobalOpenGL* instance) {
  GlobalOpenGL* expected = nullptr;
  gInstance.compare_exchange_strong(expected, instance);
}

// The replaced registry is returned alive, not deleted, so the caller can store it again later.
GlobalOpenGL* GlobalOpenGL::ExchangeInstance(GlobalOpenGL* instance) {
  std::lock_guard<std::mutex> lock(gCreateMutex);
  return gInstance.exchange(instance);
}

GlobalOpenGL::GlobalOpenGL() {
  static std::once_flag atExit;
  // Registered once per process, however many registries are built. The action finds them through
  // Live, so it does not depend on the registry that registered it still existing.
  std::call_once(atExit, [] { GLContext::AtDisplayExit(EndEveryHousekeeping); });
  {
    LiveRegistries& live = Live();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.registries.insert(this);
    // Inserting and reading the flag under one lock leaves no gap: either the exit action finds
    // this registry in the set, or the registry finds the flag set.
    if (live.exiting) housekeepingEnabled_ = false;
  }
  rootDevice_ = GenGLDevice(nullptr, true, false);
  // The root device is made without a registry and gets it only here; its destructor needs it to
  // report to OnDeviceDestroyed.
  if (rootDevice_) rootDevice_->SetRegistry(this);
  // The display is open now, and the driver lock installed or not.
  static std::once_flag lockReported;
  std::call_once(lockReported, [] {
    if (const char* missing = gldriver::CallLockFailure()) {
      LogPrint(LOG_WARN, kGlobalOpenGLTag, __LINE__,
               "The GL driver call lock is off (the driver has no %s): GL calls of different threads are not "
               "serialised, and llvmpipe may crash under load.",
               missing);
    }
  });
}

GlobalOpenGL::~GlobalOpenGL() {
  {
    LiveRegistries& live = Live();
    std::lock_guard<std::mutex> lock(live.mutex);
    // Leaves the set before teardown starts, so the exit action cannot reach a half-destroyed
    // registry. If that action is already running, the lock above waits for it.
    live.registries.erase(this);
  }
  // Must run before mutex_ is taken: it waits for timer threads, and a pass on one of them needs
  // that mutex to finish.
  EndHousekeeping();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Devices still lent stay with their borrowers, without a registry to report to.
    for (auto& entry : lentDevices_) entry.first->SetRegistry(nullptr);
    lentDevices_.clear();
    inUseSamples_.clear();
  }
  DeletePooledDevices();
  if (rootDevice_) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      RootBinding binding(rootDevice_);
      DeleteIdleObjectsLocked();
      // Taken only after DeleteIdleObjectsLocked has returned, because that method locks the same
      // non-recursive mutex itself.
      std::lock_guard<std::mutex> resources(resourceMutex_);
      for (auto& entry : sharedShaders_) {
        // Shader and buffer names share one store; delete whichever kind each one is.
        const GLuint name = *entry.second;
        if (glIsShader(name)) {
          glDeleteShader(name);
        } else if (glIsBuffer(name)) {
          glDeleteBuffers(1, &name);
        }
      }
      sharedShaders_.clear();
    }
    // Deleting the root device reports to OnDeviceDestroyed, which takes the mutex.
    delete rootDevice_;
    rootDevice_ = nullptr;
  }
  // A registry that ExchangeInstance has already taken out must not clear the one stored in its
  // place.
  if (gInstance.load() == this) gInstance.store(nullptr);
}

void GlobalOpenGL::ReleaseDevices() {
  // No housekeeping pass may reach a device while it goes, nor run after the display has.
  EndHousekeeping();
  DeletePooledDevices();
  if (!rootDevice_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  RootBinding binding(rootDevice_);
  DeleteIdleObjectsLocked();
}

void GlobalOpenGL::DeletePooledDevices() {
  std::set<GLDevice*> pooled;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The swap empties the pool in one step, so the deletions can run without the mutex while
    // CreateDevice can no longer lend a device that is about to go.
    pooled.swap(devicePool_);
  }
  // Each destructor reports to OnDeviceDestroyed, which takes the mutex and hands the device's
  // free textures and GL names to the queues deleted next.
  for (GLDevice* device : pooled) delete device;
}

void GlobalOpenGL::DeleteIdleObjectsLocked() {
  DeleteFreeTexturesLocked(0);
  for (auto& entry : largeTextures_) delete entry.second;
  largeTextures_.clear();
  largeTextureSet_.clear();
  {
    std::lock_guard<std::mutex> resources(resourceMutex_);
    for (const std::shared_ptr<GLReleasedRes>& resource : releasedResources_) resource->Release();
    releasedResources_.clear();
  }
  for (unsigned int name : textureNameQueue_) glDeleteTextures(1, &name);
  textureNameQueue_.clear();
}

// Leaves info and maxTextureSize_ untouched when the root context is not ready. With a GL that is
// too old it still fills both before answering false.
bool GlobalOpenGL::Init(GLInfo* info) {
  if (!rootDevice_ || !rootDevice_->IsReady()) return false;
  const char* vendor = nullptr;
  const char* renderer = nullptr;
  const char* version = nullptr;
  const char* glslVersion = nullptr;
  // The zeros matter: a GL older than 3.0 rejects the GL_MAJOR_VERSION query and writes nothing,
  // so major stays 0 and the version check at the end fails.
  GLint major = 0;
  GLint minor = 0;
  GLint combinedUnits = 0;
  GLint textureUnits = 0;
  GLint textureSize = 0;
  GLint renderbufferSize = 0;
  {
    RootBinding binding(rootDevice_);
    vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    glslVersion = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &combinedUnits);
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &textureUnits);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSize);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferSize);
    LogPrint(LOG_INFO, kGlobalOpenGLTag, __LINE__, "GL vendor:%s", vendor ? vendor : "");
    LogPrint(LOG_INFO, kGlobalOpenGLTag, __LINE__, "GL renderer:%s", renderer ? renderer : "");
    LogPrint(LOG_INFO, kGlobalOpenGLTag, __LINE__, "GL version(s):%s", version ? version : "");
    LogPrint(LOG_INFO, kGlobalOpenGLTag, __LINE__, "GL version(d):%d,%d", major, minor);
    LogPrint(LOG_INFO, kGlobalOpenGLTag, __LINE__, "GLSL version:%s", glslVersion ? glslVersion : "");
    LogPrint(LOG_INFO, kGlobalOpenGLTag, __LINE__, "GL combined texture image count: %d", combinedUnits);
    LogPrint(LOG_INFO, kGlobalOpenGLTag, __LINE__, "GLSL texture image count:%d", textureUnits);
    LogPrint(LOG_INFO, kGlobalOpenGLTag, __LINE__, "GLSL texture image size:%d", textureSize);
    LogPrint(LOG_INFO, kGlobalOpenGLTag, __LINE__, "GLSL render buffer size:%d", renderbufferSize);
  }
  maxTextureSize_ = LimitTextureSize(textureSize);
  if (info) {
    info->version = version;
    info->renderer = renderer;
    info->vendor = vendor;
    info->maxTextureWidth = maxTextureSize_;
    info->maxTextureHeight = maxTextureSize_;
  }
  // The minor version counts only for major 3: 4.0 passes, 3.3 passes, 3.2 fails.
  return major > 3 || (major == 3 && minor >= 3);
}

int32_t GlobalOpenGL::LimitTextureSize(int32_t glMaxTextureSize) {
  // Integer division drops the remainder: 16384 stays 16384, while 32768 is first capped to 32766
  // and then becomes 1023 * 32 = 32736. Anything from 0 to 31 gives 0.
  return std::min<int32_t>(glMaxTextureSize, kTextureSideCap) / 32 * 32;
}

void* GlobalOpenGL::ShareContext() const { return rootDevice_ ? rootDevice_->NativeContext() : nullptr; }

void GlobalOpenGL::LockRootDevice() {
  if (rootDevice_) rootDevice_->Lock();
}

void GlobalOpenGL::UnlockRootDevice() {
  if (rootDevice_) rootDevice_->Unlock();
}

// The offscreen argument matters only when a new device is made; a pooled one comes back as it was
// built.
GLDevice* GlobalOpenGL::CreateDevice(const std::string& name, bool offscreen) {
  std::unique_lock<std::mutex> lock(mutex_);
  GLDevice* device = nullptr;
  if (devicePool_.empty()) {
    // Making a context that shares with the root one must not happen under our mutex.
    lock.unlock();
    device = GenGLDevice(this, offscreen, false);
    lock.lock();
  } else {
    // The set is ordered by pointer value, so which pooled device comes out says nothing about how
    // long it has been idle.
    device = *devicePool_.begin();
    devicePool_.erase(devicePool_.begin());
  }
  // From here on Housekeep samples this device. The entry starts empty, so no samples from an
  // earlier loan influence its first trim.
  inUseSamples_.try_emplace(device);
  lentDevices_.try_emplace(device, name);
  if (housekeepingEnabled_) {
    // Kept weakly: the assignment below drops the registry's own reference, yet EndHousekeeping
    // can still find the old timer for as long as something else keeps it alive.
    if (housekeepingTimer_) replacedTimers_.push_back(housekeepingTimer_);
    replacedTimers_.erase(std::remove_if(replacedTimers_.begin(), replacedTimers_.end(),
                                         [](const std::weak_ptr<CTimer>& weak) { return weak.expired(); }),
                          replacedTimers_.end());
    // The callback holds a plain this pointer, which is why the destructor has to wait for the
    // timers, replaced ones included, before members go away.
    std::function<void()> callback = [this] { Housekeep(); };
    housekeepingTimer_ = CTimer::Create(callback, 1000, false, 3);
  }
  lock.unlock();
  device->SetName(name);
  return device;
}

void GlobalOpenGL::RecycleDevice(GLDevice* device) {
  if (!device) return;
  std::lock_guard<std::mutex> lock(mutex_);
  lentDevices_.erase(device);
  device->SetHDRCanvas(false);
  devicePool_.insert(device);
  std::vector<Texture2D*> surplus = device->GetTexturePool().TakeSurplus(-1);
  // Ownership moves with the pointers: from now on the registry either deletes these textures or
  // gives them away through TakeFreeTexture.
  freePool_.insert(freePool_.end(), surplus.begin(), surplus.end());
  // An idle device is no longer sampled; Housekeep empties pooled devices in a loop of its own.
  inUseSamples_.erase(device);
}

// Call it without the registry mutex held, because the device's destructor reports to
// OnDeviceDestroyed, which takes that mutex.
void GlobalOpenGL::DestroyDevice(GLDevice* device) {
  if (!device) return;
  device->Bind(nullptr);
  device->Unbind(nullptr);
  delete device;
}

void GlobalOpenGL::OnDeviceDestroyed(GLDevice* device) {
  if (!device) return;
  device->GetTexturePool().DetachInUse();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Texture2D*> surplus = device->GetTexturePool().TakeSurplus(-1);
    freePool_.insert(freePool_.end(), surplus.begin(), surplus.end());
    // The names are queued rather than deleted, since nothing here ensures that a context is
    // current while a device is being destroyed.
    std::vector<unsigned int> names = device->TakeNamedTextures();
    textureNameQueue_.insert(textureNameQueue_.end(), names.begin(), names.end());
    // Housekeeping must never reach a device that no longer exists.
    devicePool_.erase(device);
    lentDevices_.erase(device);
    inUseSamples_.erase(device);
  }
  // The block above has released mutex_ by now, as the thread mutex is held alone. The whole map
  // is walked because several threads may have an entry for the same device, and one left behind
  // would make CurrentDevice return a dangling pointer.
  std::lock_guard<std::recursive_mutex> lock(threadMutex_);
  for (auto it = threadDevices_.begin(); it != threadDevices_.end();) {
    it = it->second == device ? threadDevices_.erase(it) : std::next(it);
  }
}

void GlobalOpenGL::SetCurrentDevice(GLDevice* device) {
  std::lock_guard<std::recursive_mutex> lock(threadMutex_);
  if (device) {
    threadDevices_[std::this_thread::get_id()] = device;
  } else {
    // Erasing instead of storing null keeps the map from collecting entries of threads that have
    // stopped using a device.
    threadDevices_.erase(std::this_thread::get_id());
  }
}

GLDevice* GlobalOpenGL::CurrentDevice() {
  std::lock_guard<std::recursive_mutex> lock(threadMutex_);
  auto it = threadDevices_.find(std::this_thread::get_id());
  return it == threadDevices_.end() ? nullptr : it->second;
}

void GlobalOpenGL::AddFreeTexture(Texture2D* texture) {
  if (!texture) return;
  std::lock_guard<std::mutex> lock(mutex_);
  freePool_.push_back(texture);
}

Texture2D* GlobalOpenGL::TakeFreeTexture() {
  // A housekeeping pass holds this mutex for its whole length, GL deletions included, so waiting
  // here could stall the caller. A null answer therefore does not prove that the pool is empty.
  std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock() || freePool_.empty()) return nullptr;
  Texture2D* texture = freePool_.back();
  freePool_.pop_back();
  return texture;
}

Texture2D* GlobalOpenGL::AcquireLargeTexture(const PairF& size) {
  // Textures are matched by area alone, so one side may still be shorter than asked: a cached
  // 4000x500 (2,000,000) can answer a request for 1000x1000 (1,000,000).
  const int64_t key = static_cast<int64_t>((size.x * static_cast<long long>(size.y.ToInt())).Value());
  std::lock_guard<std::mutex> lock(mutex_);
  // An equal area is passed over. With 1,000,000 and 4,000,000 cached, a request for 1,000,000
  // gets the second; a request for 9,000,000 finds nothing larger and falls back to the last
  // entry, again 4,000,000.
  auto it = largeTextures_.upper_bound(key);
  if (it == largeTextures_.end()) {
    if (largeTextures_.empty()) return nullptr;
    it = std::prev(largeTextures_.end());
  }
  Texture2D* texture = it->second;
  // The map and the set must change together: a pointer left in the set would make the next
  // ReleaseLargeTexture of this texture abort. The caller owns the texture from here.
  largeTextures_.erase(it);
  largeTextureSet_.erase(texture);
  return texture;
}

void GlobalOpenGL::ReleaseLargeTexture(Texture2D* texture) {
  if (!texture) return;
  const int64_t key = static_cast<int64_t>(texture->AllocatedWidth()) * texture->AllocatedHeight();
  std::lock_guard<std::mutex> lock(mutex_);
  // The map cannot reveal a duplicate, since different textures may share an area, so the set
  // checks by pointer. A texture entered twice could be lent to two users or deleted twice.
  if (largeTextureSet_.count(texture) != 0) {
    // The same texture released twice: a programming error.
    LogPrint(LOG_ERR, kGlobalOpenGLTag, __LINE__, "ReleaseLargeTexutre error");
    std::abort();
  }
  largeTextures_.emplace(key, texture);
  largeTextureSet_.insert(texture);
}

void GlobalOpenGL::ReleaseAllFreeTextures() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& entry : inUseSamples_) {
    std::vector<Texture2D*> surplus = entry.first->GetTexturePool().TakeSurplus(-1);
    freePool_.insert(freePool_.end(), surplus.begin(), surplus.end());
    // Restarts the count towards the next trim; the entry itself stays, because the device is
    // still lent.
    entry.second.clear();
  }
  for (GLDevice* device : devicePool_) {
    std::vector<Texture2D*> surplus = device->GetTexturePool().TakeSurplus(-1);
    freePool_.insert(freePool_.end(), surplus.begin(), surplus.end());
  }
  // If no context becomes current, the gathered textures simply stay in the free pool for a later
  // pass.
  RootBinding binding(rootDevice_);
  DeleteFreeTexturesLocked(0);
}

size_t GlobalOpenGL::FreeTextureCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return freePool_.size();
}

size_t GlobalOpenGL::LargeTextureCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return largeTextures_.size();
}

size_t GlobalOpenGL::PooledDeviceCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return devicePool_.size();
}

std::shared_ptr<unsigned int> GlobalOpenGL::FindShader(const std::string& name) {
  std::lock_guard<std::mutex> lock(resourceMutex_);
  auto it = sharedShaders_.find(name);
  // The caller shares ownership of the handle, so it stays readable even when StoreShader later
  // replaces the entry.
  return it == sharedShaders_.end() ? nullptr : it->second;
}

void GlobalOpenGL::StoreShader(const std::string& name, std::shared_ptr<unsigned int> handle) {
  if (!handle) return;
  std::lock_guard<std::mutex> lock(resourceMutex_);
  sharedShaders_[name] = std::move(handle);
}

// Needs only resourceMutex_, so an owner letting go of an object does not wait for the texture
// work that a pass does under the registry mutex.
void GlobalOpenGL::AddReleasedResource(std::shared_ptr<GLReleasedRes> resource) {
  if (!resource) return;
  std::lock_guard<std::mutex> lock(resourceMutex_);
  releasedResources_.push_back(std::move(resource));
}

// Takes mutex_, so it must not be reached from code that already holds it; the context check in
// DeleteFreeTexturesLocked exists for that case.
void GlobalOpenGL::QueueTextureName(unsigned int name) {
  if (name == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  textureNameQueue_.push_back(name);
}

void GlobalOpenGL::DeleteFreeTexturesLocked(size_t keep) {
  // Without the root context current a texture would queue its names with us, under our own
  // mutex: keep them for a later pass instead.
  if (!GLContext::HasCurrent()) return;
  // Works from the back, so the earliest added textures stay: with 8 in the pool and keep at 5,
  // the last three are deleted.
  while (freePool_.size() > keep) {
    Texture2D* texture = freePool_.back();
    freePool_.pop_back();
    delete texture;
  }
}

void GlobalOpenGL::Housekeep() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (exiting_) return;
  for (auto& entry : inUseSamples_) {
    TexturePool& pool = entry.first->GetTexturePool();
    std::multiset<int32_t>& samples = entry.second;
    // Ten passes each add one sample; the eleventh trims to the highest of them, clears the list
    // and adds none. The multiset is sorted, so its last element is the peak: if the use ranged
    // from 2 to 7, the pool is trimmed with 7.
    if (samples.size() >= kSamplesPerTrim) {
      const int32_t peak = *samples.rbegin();
      std::vector<Texture2D*> surplus = pool.TakeSurplus(peak);
      freePool_.insert(freePool_.end(), surplus.begin(), surplus.end());
      samples.clear();
    } else {
      samples.insert(static_cast<int32_t>(pool.InUseCount()));
    }
  }
  for (GLDevice* device : devicePool_) {
    // Nobody is using a pooled device, so no recent peak is respected for it.
    std::vector<Texture2D*> surplus = device->GetTexturePool().TakeSurplus(-1);
    freePool_.insert(freePool_.end(), surplus.begin(), surplus.end());
  }

  RootBinding binding(rootDevice_);
  // The surplus collected above is not lost: it stays in the free pool, and both queues keep their
  // entries until a pass has a context.
  if (!GLContext::HasCurrent()) {
    LogPrint(LOG_ERR, kGlobalOpenGLTag, __LINE__, "Housekeeping without the root GL context; nothing deleted.");
    return;
  }
  DeleteFreeTexturesLocked(kFreePoolKeep);
  // The largest areas go first: of 1,000,000, 2,000,000 and 4,000,000 the last is deleted and the
  // other two stay.
  while (largeTextures_.size() > kLargeCacheKeep) {
    auto last = std::prev(largeTextures_.end());
    Texture2D* texture = last->second;
    largeTextures_.erase(last);
    largeTextureSet_.erase(texture);
    delete texture;
  }
  {
    std::lock_guard<std::mutex> resources(resourceMutex_);
    // Runs with resourceMutex_ held, so a Release implementation must not call
    // AddReleasedResource, FindShader or StoreShader.
    for (const std::shared_ptr<GLReleasedRes>& resource : releasedResources_) resource->Release();
    releasedResources_.clear();
  }
  for (unsigned int name : textureNameQueue_) glDeleteTextures(1, &name);
  textureNameQueue_.clear();
}

// Ends only the current timer and leaves housekeepingEnabled_ alone, so the next CreateDevice may
// start a new one.
void GlobalOpenGL::StopHousekeeping() {
  std::shared_ptr<CTimer> timer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied so that the wait below runs without the mutex, which the pass being waited for may
    // still need.
    timer = housekeepingTimer_;
  }
  if (!timer) return;
  timer->Interrupt();
  timer->WaitFinished();
}

void GlobalOpenGL::EndHousekeeping() {
  std::vector<std::shared_ptr<CTimer>> running;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    housekeepingEnabled_ = false;
    // Moved out, so a second call has no current timer left to wait for.
    if (housekeepingTimer_) running.push_back(std::move(housekeepingTimer_));
    for (const std::weak_ptr<CTimer>& weak : replacedTimers_) {
      // A timer that is already gone yields null and is skipped; one still alive is kept so by
      // this reference until the wait is over.
      if (std::shared_ptr<CTimer> timer = weak.lock()) running.push_back(timer);
    }
    replacedTimers_.clear();
  }
  for (const std::shared_ptr<CTimer>& timer : running) {
    timer->Interrupt();
    timer->WaitFinished();
  }
}

void GlobalOpenGL::EndHousekeepingForExit() {
  std::vector<std::shared_ptr<CTimer>> running;
  {
    // A pass holds the mutex from its start to its end: once it is ours, none is running.
    std::lock_guard<std::mutex> lock(mutex_);
    exiting_ = true;
    housekeepingEnabled_ = false;
    // The timers stay stored: a destructor that runs later still waits for their threads.
    if (housekeepingTimer_) running.push_back(housekeepingTimer_);
    for (const std::weak_ptr<CTimer>& weak : replacedTimers_) {
      if (std::shared_ptr<CTimer> timer = weak.lock()) running.push_back(timer);
    }
  }
  // An interrupted timer wakes at once: its thread leaves its loop within a pass at most.
  for (const std::shared_ptr<CTimer>& timer : running) timer->Interrupt();
  // All timers are interrupted before the first wait, so their threads wind down side by side and
  // the waits do not add up.
  for (const std::shared_ptr<CTimer>& timer : running) timer->WaitFinished();
}

// Only decides whether CreateDevice starts a timer; one that is already running goes on.
void GlobalOpenGL::SetHousekeepingEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  housekeepingEnabled_ = enabled;
}

// ---- reports ----

size_t LiveTextureCount() { return LiveTextureSet::Count(); }

// Two textures allocated at 1024x512 but used at 1000x500 and 640x360 give one "Max Size" line
// with count 2, then a line for 640x360 and one for 1000x500, each with count 1. The maps sort by
// width, then height.
std::string TextureSizeStatistics() {
  std::map<std::pair<int, int>, int> allocated;
  std::map<std::pair<int, int>, int> sizes;
  LiveTextureSet::ForEach([&](const Texture2D& texture) {
    ++allocated[{texture.AllocatedWidth(), texture.AllocatedHeight()}];
    ++sizes[{texture.Width(), texture.Height()}];
  });
  std::string report;
  for (const auto& [size, count] : allocated) {
    report += "Texture Max Size: " + std::to_string(size.first) + "x" + std::to_string(size.second) +
              " Count: " + std::to_string(count) + "\n";
  }
  for (const auto& [size, count] : sizes) {
    report += "Texture Size: " + std::to_string(size.first) + "x" + std::to_string(size.second) +
              " Count: " + std::to_string(count) + "\n";
  }
  return report;
}

std::string TextureLeakReport() {
  std::map<std::string, int> parents;
  std::map<std::string, int> places;
  LiveTextureSet::ForEach([&](const Texture2D& texture) {
    std::string parent = texture.DeviceName();
    ++parents[parent.empty() ? "Others" : parent];
    const char* tag = texture.Tag();
    // A null tag and an empty one are counted together, so the pointer is tested before it is
    // read.
    ++places[(tag && *tag) ? tag : "???"];
  });
  std::string report = "Texture2D Parent:\n";
  for (const auto& [name, count] : parents) report += name + " " + std::to_string(count) + "\n";
  report += "Texture2D Current Place:\n";
  for (const auto& [name, count] : places) report += name + " " + std::to_string(count) + "\n";
  return report;
}
