/*
 * Creates and frees plug-in objects through the registered function pointers and keeps a set of
 * the live ones. Create adds to the set and Destroy accepts only pointers found in it.
 */
#include "PluginManager/Plugin.h"

#include "Base/BVException.h"
#include "Base/DynamicLoading.h"
#include "PluginManager/PluginManager.h"

namespace {
// Building a std::string from a null pointer is undefined, so null becomes empty.
std::string TextOrEmpty(const char* text) { return text != nullptr ? std::string(text) : std::string(); }
}  // namespace

Plugin::Plugin(const PluginRegisterParams& params, std::shared_ptr<DynamicLoading> libraryCode)
    : mName(TextOrEmpty(params.name)),
      mDescription(TextOrEmpty(params.description)),
      mVendor(TextOrEmpty(params.vendor)),
      mVersion(params.versionMajor, params.versionMinor),
      mCreateObject(params.createObject),
      mDestroyObject(params.destroyObject),
      mLibraryCode(std::move(libraryCode)) {}

// Does not free objects still in the set; they need Destroy beforehand.
Plugin::~Plugin() = default;

void* Plugin::Create(const std::string& name, const std::shared_ptr<PluginManager>& manager) {
  if (mCreateObject == nullptr) {
    throw PluginManagerException("unable to create plug-in object", "Create", __FILE__, __LINE__);
  }
  // Holds a pointer into name, valid only during this call.
  PluginObjectParams params{name.c_str(), PluginManager::GetPlatformServices(manager.get())};
  void* object = mCreateObject(&params);
  // A null result is not recorded, so passing null to Destroy throws.
  if (object != nullptr) {
    std::lock_guard<std::mutex> guard(mutex_);
    mObjects.insert(object);
  }
  return object;
}

void Plugin::Destroy(void* object) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Taken off the list first, so that two threads cannot free one object.
    if (mObjects.erase(object) == 0) {
      throw PluginManagerException(StringFormat("the %p plug-in was not found", object), "Destroy", __FILE__,
                                   __LINE__);
    }
  }
  // Without a destroy function the object is only forgotten.
  if (mDestroyObject != nullptr) mDestroyObject(object);
}

size_t Plugin::GetObjectCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return mObjects.size();
}
