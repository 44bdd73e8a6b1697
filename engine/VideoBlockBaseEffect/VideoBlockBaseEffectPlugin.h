#pragma once
// The plug-in side of the video-block effect module. Each effect of the module registers as its
// own "videoeffect" plug-in whose object, a VideoBlockBaseEffectPlugin, makes resources of that
// one effect. Nothing in the engine calls the registration functions: they are entry points for
// a host that loads the module as a plug-in (the engine itself makes the resources directly).
//
// An effect's functions follow one pattern:
//   std::shared_ptr<Resource> Create<Name>Resource();     CreateBlockEffectResource<Res>
//   void* Create<Name>Plugin(const PluginObjectParams*);  CreateBlockEffectPlugin<Res>
//   void Register<Name>Plugin(services, destroy);         RegisterBlockEffectPlugin(services, "<Name>", ...)
// Threads: the host's plug-in loading thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PluginManager/IEffectPlugin.h"
#include "PluginManager/PluginPlatformServices.h"

class Resource;

class VideoBlockBaseEffectPlugin : public IEffectPlugin {
 public:
  using Creator = std::function<std::shared_ptr<Resource>()>;

  explicit VideoBlockBaseEffectPlugin(Creator creator) : creator_(std::move(creator)) {}
  ~VideoBlockBaseEffectPlugin() override = default;

  // A new resource of the plug-in's one effect, whatever the name; null without a creator.
  std::shared_ptr<Resource> CreateResource(const std::string& name) override;
  // Empty: the plug-in stands for one effect the host already knows by its registration.
  std::vector<std::string> GetEffects() override;
  // Empty; menu is left untouched.
  std::vector<std::string> GetFoldersAndMenu(std::string* menu) override;
  // Clears the caller's pointer; the plug-in keeps no resource.
  void ReleaseResource(std::shared_ptr<Resource>& resource) override;

 private:
  Creator creator_;
};

using PluginCreateFunction = void* (*)(const PluginObjectParams* params);
using PluginDestroyFunction = int32_t (*)(void* object);

// Calls the host's register function with type "videoeffect", the name, and a record of the name
// (also as display name), vendor "Brevanto", version 1.0, create and destroy. The record's texts
// are heap copies freed as soon as the host returns. The host's answer is not read; a record
// without a register function registers nothing.
void RegisterBlockEffectPlugin(const PluginPlatformServices* services, const char* name, PluginCreateFunction create,
                               PluginDestroyFunction destroy);

template <class ResourceT>
std::shared_ptr<Resource> CreateBlockEffectResource() {
  return std::make_shared<ResourceT>();
}

// A new plug-in object (as IEffectPlugin*) whose resources are ResourceT; the host owns it.
template <class ResourceT>
void* CreateBlockEffectPlugin(const PluginObjectParams*) {
  return static_cast<IEffectPlugin*>(new VideoBlockBaseEffectPlugin(&CreateBlockEffectResource<ResourceT>));
}

// The module's entry: an exit function (returning 0) for a record with a register function and
// interface version 1, else null. It registers nothing itself.
PluginExitFunction InitVideoBlockBaseEffectPlugin(const PluginPlatformServices* services);
// Deletes a plug-in object (an IEffectPlugin* through void*); null is ignored. Returns 0.
int32_t DestroyEffectPlugin(void* object);
