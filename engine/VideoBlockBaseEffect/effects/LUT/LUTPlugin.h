#pragma once
// The track and block LUT plug-ins: two entries of the video-block effect module that turn the LUT
// items of a built-in and a user LUT folder into effect plug-ins, one per item, registered with
// the host under the type "TrackLUT" or "BlockLUT" and the item's uuid. A LUTPlugin makes the
// LUTResource of its item once and shares it.
//
// Loaders: each entry makes the module's track or block LUT loader; VideoLUT::Serialize indexes
// the items saved effects use in it. A plug-in points at an item of the loader it was made from
// and keeps that loader alive, so an entry that runs again (and replaces the module's loader)
// leaves the items of earlier plug-ins valid.
// Threads: the host's plug-in loading thread (entries, create and destroy functions); the loader
// getters from the thread that saves projects, after the entries ran.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PluginManager/IEffectPlugin.h"
#include "PluginManager/PluginPlatformServices.h"

class LUTPluginLoader;
class Resource;
class XPluginItem;

// "GetStaticTrackLUT" and "GetStaticBlockLUT": the built-in and the user LUT folder, texts the
// host owns.
struct StaticLUTFoldersRequest {
  const char* builtinFolder = nullptr;
  const char* userFolder = nullptr;
};

class LUTPlugin : public IEffectPlugin {
 public:
  // kind is ResourceType::TRACK_LUT or BLOCK_LUT; the item is the loader's item of that uuid
  // (null without loader or item). services may be null; it is the host's record, which lives
  // as long as the process.
  LUTPlugin(int32_t kind, const std::string& uuid, std::shared_ptr<LUTPluginLoader> loader,
            const PluginPlatformServices* services);
  ~LUTPlugin() override;

  // The item's LUTResource, made on the first call and then the same object; null without an
  // item or without a usable "filename" in its configuration (nothing is cached then).
  std::shared_ptr<Resource> CreateResource(const std::string& name) override;
  // The item's name. A plug-in without item is a programming error (BVException "item").
  std::vector<std::string> GetEffects() override;
  // Writes "LUT" to menu when given; the item's group title, or nothing outside a group.
  std::vector<std::string> GetFoldersAndMenu(std::string* menu) override;
  // Empty resource: drops the cached resource, so the next CreateResource makes a new one.
  void ReleaseResource(std::shared_ptr<Resource>& resource) override;

  XPluginItem* Item() const { return item_; }

 private:
  std::shared_ptr<Resource> cached_;
  XPluginItem* item_ = nullptr;  // owned by loader_
  int32_t kind_;
  std::shared_ptr<LUTPluginLoader> loader_;
  const PluginPlatformServices* services_;
};

class TrackLUTPlugin : public LUTPlugin {
 public:
  TrackLUTPlugin(const std::string& uuid, const PluginPlatformServices* services);
};

class BlockLUTPlugin : public LUTPlugin {
 public:
  BlockLUTPlugin(const std::string& uuid, const PluginPlatformServices* services);
};

// The entries: null for a missing record, register function or interface version other than 1,
// or when the host has no LUT folder service; else the exit function (returns 0).
PluginExitFunction InitTrackLUTPlugin(const PluginPlatformServices* services);
PluginExitFunction InitBlockLUTPlugin(const PluginPlatformServices* services);

// Create functions of the registrations: a new plug-in (IEffectPlugin*) for params->name, or null
// when the host record's interface version is not 1.
void* CreateTrackLUTPlugin(const PluginObjectParams* params);
void* CreateBlockLUTPlugin(const PluginObjectParams* params);
// Releases the plug-in's resource and deletes it; null is ignored. Returns 0.
int32_t DestroyLUTPlugin(void* object);

// Registers one LUT item under type "TrackLUT" (kind TRACK_LUT) or "BlockLUT", name and record
// name uuid, the display name, vendor "brevanto", version 1.0 and the kind's create function.
// Through services when given, else through the registered host table.
void RegisterLUTItemPlugin(const PluginPlatformServices* services, int32_t kind, const std::string& uuid,
                           const char* displayName);

// The loaders the last run of each entry made; null before.
LUTPluginLoader* GetTrackLUTPluginLoader();
LUTPluginLoader* GetBlockLUTPluginLoader();
// Drops the module's references to both loaders (plug-ins still alive keep theirs). For the
// module's unload and for tests that run the entries.
void ReleaseLUTPluginLoaders();
