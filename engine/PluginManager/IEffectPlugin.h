#pragma once
// IEffectPlugin: a plug-in that offers effect types. Registered under the type "videoeffect";
// its create function returns the object as an IEffectPlugin* passed through void*, and the
// host casts it back to exactly that type and hands it to the registration's destroy function.
// The order of the virtual operations is part of the contract with plug-ins built apart.
//
// A host asks GetEffects first, then GetFoldersAndMenu, then calls CreateResource once per name.
// Threads: called on the host's plug-in loading thread.

#include <memory>
#include <string>
#include <vector>

class Resource;

class IEffectPlugin {
 public:
  virtual ~IEffectPlugin() = default;
  // The resource of one of the plug-in's effects; null when it cannot make one.
  virtual std::shared_ptr<Resource> CreateResource(const std::string& name) = 0;
  virtual std::vector<std::string> GetEffects() = 0;
  // Folder names the effects are listed under; the menu name is written through menu when given.
  virtual std::vector<std::string> GetFoldersAndMenu(std::string* menu) = 0;
  // The host hands a resource back.
  virtual void ReleaseResource(std::shared_ptr<Resource>& resource) = 0;
};
