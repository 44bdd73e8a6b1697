#pragma once
// Plugin: one object type that a plug-in registered with the manager (its type and name are the
// keys of the manager's table). It makes and frees objects through the plug-in's own functions
// and remembers which objects it made and has not freed yet.
//
// Threads: the texts and the version never change after registration and may be read from any
// thread. Create and Destroy may run on any thread; mutex_ guards only the object list and is
// never held while plug-in code runs.

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "Base/Version.h"
#include "PluginManager/PluginPlatformServices.h"

class DynamicLoading;
class PluginManager;

class Plugin {
 public:
  // Copies the record's texts (null is stored as empty) and functions. The version is built from
  // the record's two parts and throws VersionException when one is negative. libraryCode is the
  // loader of the library that registered the type (empty for built-in code): the record keeps
  // it, so the plug-in's functions stay mapped for as long as anything holds the record.
  Plugin(const PluginRegisterParams& params, std::shared_ptr<DynamicLoading> libraryCode);
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const std::string& GetName() const { return mName; }
  const std::string& GetDescription() const { return mDescription; }
  const std::string& GetVendor() const { return mVendor; }
  const Version& GetVersion() const { return mVersion; }

  // A new object from the plug-in (name is handed to it), or null. Throws PluginManagerException
  // "unable to create plug-in object" when the plug-in gave no create function.
  void* Create(const std::string& name, const std::shared_ptr<PluginManager>& manager);
  // Frees an object that Create returned. Throws PluginManagerException "the %p plug-in was not
  // found" for any other pointer, including one freed already; nothing is called then.
  void Destroy(void* object);

  // Objects made and not yet freed.
  size_t GetObjectCount() const;

 private:
  std::string mName;
  std::string mDescription;
  std::string mVendor;
  Version mVersion;
  void* (*mCreateObject)(const PluginObjectParams*);
  int32_t (*mDestroyObject)(void*);

  // Guards mObjects.
  mutable std::mutex mutex_;
  std::set<void*> mObjects;

  // Declared last so that it is released last.
  std::shared_ptr<DynamicLoading> mLibraryCode;
};
