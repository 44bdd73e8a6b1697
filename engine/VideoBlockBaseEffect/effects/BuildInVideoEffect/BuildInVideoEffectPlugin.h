#pragma once
// The built-in shader effect plug-in: its entry loads the item tree of the static effect folder's
// "/Buildin/filter" and registers every item as a "VideoEffect" under the item's name; each
// plug-in object makes the ShaderVideoEffectResource of its item, with the item's icon as its
// picture. The application's plug-in manager calls the entry at start; a host gives
// "GetStaticVEffect" (StaticVEffectFolderRequest) and "GetConfiguration".
// Threads: the entry once, on the thread that loads static plug-ins; objects on the host's.

#include <memory>
#include <string>
#include <vector>

#include "PluginManager/IEffectPlugin.h"
#include "PluginManager/PluginPlatformServices.h"

class PluginItem;

// "GetStaticVEffect": the folder of the application's static effect resources.
struct StaticVEffectFolderRequest {
  std::string folder;
};

class BuildinVideoEffectPlugin : public IEffectPlugin {
 public:
  // The item of that name in the built-in tree; none when no item has it.
  explicit BuildinVideoEffectPlugin(const std::string& name);
  ~BuildinVideoEffectPlugin() override;

  // The item's resource; "empty" asks for a user shader effect (a generator item stays one).
  // Null without item, static folder or shader file.
  std::shared_ptr<Resource> CreateResource(const std::string& argument) override;
  std::vector<std::string> GetEffects() override;
  std::vector<std::string> GetFoldersAndMenu(std::string* folder) override;
  void ReleaseResource(std::shared_ptr<Resource>& resource) override;

 private:
  std::string name_;
  PluginItem* item_ = nullptr;  // owned by the built-in tree
};

// The entry: null without services or static folder; else the module's exit function.
PluginExitFunction InitBuildinVideoEffectPluginCPP(const PluginPlatformServices* services);
// A new BuildinVideoEffectPlugin for the object's name when the host's major version is 1.
void* CreateBuiltinEffectPlugin(const PluginObjectParams* params);
