/*
 * Turns the LUT items of two host-supplied folders into plug-ins that the host creates one by one.
 * RunEntry asks the host for language and folders, builds a loader, makes it the module's current
 * one and registers each item it finds by uuid. When the host later creates a plug-in by that
 * uuid, the constructor takes the current loader and looks the item up in it; CreateResource then
 * builds the LUTResource from that item. An entry therefore has to run before plug-ins of its kind
 * can find an item. The two loader pointers are shared module state, reached under one mutex.
 */
#include "VideoBlockBaseEffect/effects/LUT/LUTPlugin.h"

#include <cstdlib>
#include <mutex>

#include "Base/BVException.h"
#include "Base/CConfigurations.h"
#include "Base/HostServices.h"
#include "Base/LogSink.h"
#include "Base/StringUtils.h"
#include "Decoder/ResourceType.h"
#include "PluginManager/PluginItemGroup.h"
#include "PluginManager/XPluginItem.h"
#include "VideoBlockBaseEffect/effects/LUT/LUTPluginLoader.h"
#include "VideoBlockBaseEffect/effects/LUT/LUTResource.h"

namespace {

constexpr const char* kLUTPluginSource = "VideoBlockBaseEffect/effects/LUT/VideoLUT";
// Compared with versionMajor of the host's record, both when an entry runs and when a plug-in is
// created.
constexpr int32_t kInterfaceVersion = 1;

// The module's loaders. Guards both; never held while calling the host.
std::mutex gLoadersMutex;
std::shared_ptr<LUTPluginLoader> gTrackLoader;
std::shared_ptr<LUTPluginLoader> gBlockLoader;

// Returns a counted copy taken under the lock, so a caller's loader survives even if an entry
// replaces the global a moment later. Kinds other than TRACK_LUT get the block loader.
std::shared_ptr<LUTPluginLoader> CurrentLoader(int32_t kind) {
  std::lock_guard<std::mutex> lock(gLoadersMutex);
  return kind == ResourceType::TRACK_LUT ? gTrackLoader : gBlockLoader;
}

// Calls through the given record, or through the registered host table when there is none. A
// negative result means failure, which is why a record without invokeService answers -1.
int32_t Invoke(const PluginPlatformServices* services, const char* name, void* request) {
  if (services == nullptr) return InvokeHostService(name, request);
  if (services->invokeService == nullptr) return -1;
  return services->invokeService(name, request, services->platform);
}

// Null when the service call fails; callers then go on without a configuration.
CConfigurations* Configuration(const PluginPlatformServices* services) {
  ConfigurationRequest request;
  if (Invoke(services, "GetConfiguration", &request) < 0) return nullptr;
  return request.configuration;
}

int32_t ModuleExit() { return 0; }

struct EntryNames {
  int32_t kind;
  const char* folderService;
  const char* displayName;
};

// Shared body of both entries; names selects the folder service, the loader class and the display
// name.
PluginExitFunction RunEntry(const PluginPlatformServices* services, const EntryNames& names) {
  if (services == nullptr) return nullptr;
  RegisterHostServices(services);
  if (services->registerPlugin == nullptr || services->versionMajor != kInterfaceVersion) return nullptr;

  // "en" stands both when there is no configuration and as the default passed for "lang".
  std::string language = "en";
  if (CConfigurations* configuration = Configuration(services)) language = configuration->GetString("lang", "en");

  StaticLUTFoldersRequest folders;
  if (Invoke(services, names.folderService, &folders) < 0) {
    LogPrint(LOG_WARN, kLUTPluginSource, __LINE__, "plugin service error : cannot found %s ", names.folderService);
    return nullptr;
  }
  // std::string must not be built from a null pointer, so a folder the host left null becomes an
  // empty text.
  const std::string builtin = folders.builtinFolder ? folders.builtinFolder : "";
  const std::string user = folders.userFolder ? folders.userFolder : "";
  std::shared_ptr<LUTPluginLoader> loader;
  if (names.kind == ResourceType::TRACK_LUT) {
    loader = std::make_shared<TrackLUTPluginLoader>(language, builtin, user);
  } else {
    loader = std::make_shared<BlockLUTPluginLoader>(language, builtin, user);
  }
  {
    // Plug-ins of an earlier run hold the loader they point into; only the module lets go of it.
    std::lock_guard<std::mutex> lock(gLoadersMutex);
    (names.kind == ResourceType::TRACK_LUT ? gTrackLoader : gBlockLoader) = loader;
  }

  // Runs after the loader is published, because the create functions registered below look items
  // up through CurrentLoader.
  loader->GetRoot();
  std::vector<std::string> uuids;
  loader->ForEachItem([&uuids](XPluginItem* item) {
    if (item) uuids.push_back(item->mUuid);
  });
  // Registers from the collected uuids once the walk over the items has ended, so no host call
  // happens inside ForEachItem.
  for (const std::string& uuid : uuids) RegisterLUTItemPlugin(services, names.kind, uuid, names.displayName);
  return &ModuleExit;
}

}  // namespace

// The parameter is moved from in the initializer list, so the body has to use loader_; the loader
// argument is empty by then.
LUTPlugin::LUTPlugin(int32_t kind, const std::string& uuid, std::shared_ptr<LUTPluginLoader> loader,
                     const PluginPlatformServices* services)
    : kind_(kind), loader_(std::move(loader)), services_(services) {
  if (loader_) item_ = loader_->FindXPluginItem(uuid);
}

// Members are destroyed in reverse order of declaration, which would let go of loader_ before
// cached_. The explicit reset drops the resource reference while the loader is still held.
LUTPlugin::~LUTPlugin() { cached_.reset(); }

std::shared_ptr<Resource> LUTPlugin::CreateResource(const std::string&) {
  if (cached_) return cached_;
  if (item_ == nullptr) return nullptr;
  // The item's file name comes from a folder on disk: only a plain name inside its entity folder.
  const std::string path = LUTFileOfItem(*item_);
  if (path.empty()) return nullptr;
  auto resource = std::make_shared<LUTResource>(kind_, item_->mUuid, item_->mTitle, path, item_->mIcon);
  // The configuration is optional: without one the resource is still returned and cached.
  if (CConfigurations* configuration = Configuration(services_)) resource->SetPluginConfig(configuration);
  cached_ = resource;
  return cached_;
}

std::vector<std::string> LUTPlugin::GetEffects() {
  if (item_ == nullptr) throw PluginManagerException("item", "GetEffects", kLUTPluginSource, __LINE__);
  return {item_->mName};
}

std::vector<std::string> LUTPlugin::GetFoldersAndMenu(std::string* menu) {
  // Written before the item is checked, so a plug-in without an item still reports its menu.
  if (menu != nullptr) *menu = "LUT";
  if (item_ != nullptr && item_->mGroup != nullptr) return {item_->mGroup->mTitle};
  return {};
}

// An empty argument takes over the cached reference and drops it. A non-empty one only clears the
// caller's pointer: cached_ stays, and the next CreateResource returns the same object.
void LUTPlugin::ReleaseResource(std::shared_ptr<Resource>& resource) {
  if (!resource) {
    resource = std::move(cached_);
    cached_.reset();
  }
  resource.reset();
}

TrackLUTPlugin::TrackLUTPlugin(const std::string& uuid, const PluginPlatformServices* services)
    : LUTPlugin(ResourceType::TRACK_LUT, uuid, CurrentLoader(ResourceType::TRACK_LUT), services) {}

BlockLUTPlugin::BlockLUTPlugin(const std::string& uuid, const PluginPlatformServices* services)
    : LUTPlugin(ResourceType::BLOCK_LUT, uuid, CurrentLoader(ResourceType::BLOCK_LUT), services) {}

PluginExitFunction InitTrackLUTPlugin(const PluginPlatformServices* services) {
  return RunEntry(services, {ResourceType::TRACK_LUT, "GetStaticTrackLUT", "Track LUT Effect"});
}

PluginExitFunction InitBlockLUTPlugin(const PluginPlatformServices* services) {
  return RunEntry(services, {ResourceType::BLOCK_LUT, "GetStaticBlockLUT", "Block LUT Effect"});
}

void* CreateTrackLUTPlugin(const PluginObjectParams* params) {
  if (params == nullptr || params->platformServices == nullptr ||
      params->platformServices->versionMajor != kInterfaceVersion) {
    return nullptr;
  }
  // params->name is the uuid the item was registered under. The cast to IEffectPlugin* before the
  // conversion to void* matters, since DestroyLUTPlugin casts the void* back to exactly that type.
  return static_cast<IEffectPlugin*>(new TrackLUTPlugin(params->name ? params->name : "", params->platformServices));
}

void* CreateBlockLUTPlugin(const PluginObjectParams* params) {
  if (params == nullptr || params->platformServices == nullptr ||
      params->platformServices->versionMajor != kInterfaceVersion) {
    return nullptr;
  }
  return static_cast<IEffectPlugin*>(new BlockLUTPlugin(params->name ? params->name : "", params->platformServices));
}

// Passing an empty pointer makes ReleaseResource drop the plug-in's cached reference before the
// delete. Other holders of the resource keep it alive.
int32_t DestroyLUTPlugin(void* object) {
  if (object == nullptr) return 0;
  auto* plugin = static_cast<IEffectPlugin*>(object);
  std::shared_ptr<Resource> none;
  plugin->ReleaseResource(none);
  delete plugin;
  return 0;
}

void RegisterLUTItemPlugin(const PluginPlatformServices* services, int32_t kind, const std::string& uuid,
                           const char* displayName) {
  const bool track = kind == ResourceType::TRACK_LUT;
  // These copies live only until the frees below, so the record and its strings are valid just for
  // the duration of the register call.
  char* name = DuplicateCString(uuid.c_str());
  char* description = DuplicateCString(displayName);
  char* vendor = DuplicateCString("brevanto");
  const PluginRegisterParams params{name, description, vendor, 1, 0,
                                    track ? &CreateTrackLUTPlugin : &CreateBlockLUTPlugin, &DestroyLUTPlugin};
  const char* type = track ? "TrackLUT" : "BlockLUT";
  if (services == nullptr) {
    InvokeHostServiceEx(type, name, &params);
  } else if (services->registerPlugin != nullptr) {
    services->registerPlugin(type, name, &params, services->platform);
  }
  std::free(name);
  std::free(description);
  std::free(vendor);
}

// Returns a bare pointer that holds no reference: it stays valid only while the module or some
// plug-in still holds that loader.
LUTPluginLoader* GetTrackLUTPluginLoader() { return CurrentLoader(ResourceType::TRACK_LUT).get(); }
LUTPluginLoader* GetBlockLUTPluginLoader() { return CurrentLoader(ResourceType::BLOCK_LUT).get(); }

void ReleaseLUTPluginLoaders() {
  // Declared outside the locked block so that the loaders are released after the mutex is free; a
  // loader's destructor then never runs under the lock.
  std::shared_ptr<LUTPluginLoader> track, block;
  {
    std::lock_guard<std::mutex> lock(gLoadersMutex);
    track.swap(gTrackLoader);
    block.swap(gBlockLoader);
  }
}
