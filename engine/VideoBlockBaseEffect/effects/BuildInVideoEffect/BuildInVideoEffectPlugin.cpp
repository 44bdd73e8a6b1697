/*
 * Turns the items of the filter folder into registered plug-ins, and each plug-in into shader
 * resources. The entry stores the host's services, asks them for the static folder, loads and
 * publishes the item tree, then registers a plug-in under each item's name. A plug-in created
 * later looks its item up by name in that shared tree, and CreateResource checks the item's shader
 * path and fills a resource from the item. Creation therefore depends on the entry having run.
 */
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/BuildInVideoEffectPlugin.h"

#include "Base/FileOperations.h"
#include "Base/LogSink.h"
#include "Decoder/HostImage.h"
#include "PluginManager/PluginItemGroup.h"
#include "PluginManager/PluginItemRoot.h"
#include "PluginManager/PluginItemTab.h"
#include "PluginManager/PluginLoad.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/BuildInVideoEffectState.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/EffectResItemLoader.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/ShaderVideoEffectResource.h"

namespace {

constexpr const char* kBuildInVideoEffectPluginLogSource = "VideoBlockBaseEffect/effects/BuildInVideoEffect/BuildInVideoEffectPlugin";
constexpr const char* kFilterFolder = "/Buildin/filter";

bool StaticFolder(std::string& folder) {
  const PluginPlatformServices* services = BuiltinEffectServices();
  StaticVEffectFolderRequest request;
  // Starting at -1 lets an absent service and a failing one share the warning below; folder is
  // written only on success.
  int32_t result = -1;
  if (services != nullptr && services->invokeService != nullptr) {
    result = services->invokeService("GetStaticVEffect", &request, services->platform);
  }
  if (result < 0) {
    LogPrint(LOG_WARN, kBuildInVideoEffectPluginLogSource, __LINE__, "plugin service error : cannot found %s ", "GetStaticVEffect");
    return false;
  }
  folder = request.folder;
  return true;
}

int32_t ModuleExit() { return 0; }

int32_t DestroyBuiltinEffectPlugin(void* object) {
  delete static_cast<IEffectPlugin*>(object);
  return 0;
}

// Shader names come from item files: a plain relative path below the filter folder.
bool IsInsideName(const std::string& shader) {
  if (shader.empty() || shader.front() == '/' || shader.find('\\') != std::string::npos) return false;
  size_t start = 0;
  // Compares whole path parts: "a/../b" splits into "a", ".." and "b" and is refused, while
  // "a..b/c" passes because no part equals "..".
  while (start <= shader.size()) {
    const size_t end = shader.find('/', start);
    const std::string part = shader.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

}  // namespace

BuildinVideoEffectPlugin::BuildinVideoEffectPlugin(const std::string& name)
    : name_(name), item_(PluginFindItemByName(BuiltinEffectItemTree(), name)) {}

BuildinVideoEffectPlugin::~BuildinVideoEffectPlugin() = default;

std::shared_ptr<Resource> BuildinVideoEffectPlugin::CreateResource(const std::string& argument) {
  auto* item = dynamic_cast<EffectResItem*>(item_);
  if (item == nullptr) return nullptr;
  std::string staticFolder;
  if (!StaticFolder(staticFolder)) return nullptr;
  const std::string folder = staticFolder + kFilterFolder;
  const std::string path = folder + "/" + item->shader;
  // The name is tested first, so a refused one does not reach the file system; both cases give the
  // same log line and null.
  if (!IsInsideName(item->shader) || !FileOperations::Exists(path)) {
    LogPrint(LOG_INFO, kBuildInVideoEffectPluginLogSource, __LINE__, "buildin filter not exist: %s", path.c_str());
    return nullptr;
  }
  auto resource = std::make_shared<ShaderVideoEffectResource>();
  if (!resource->SetSourcePath(path)) {
    LogPrint(LOG_INFO, kBuildInVideoEffectPluginLogSource, __LINE__, "buildin filter (%s) init error", name_.c_str());
    return nullptr;
  }
  resource->SetType(ResourceType::EFFECT);
  resource->SetTitle(item->mTitle);
  resource->SetEffectName(name_);
  resource->SetPath("");
  resource->SetFolder(folder);
  resource->SetDuration(TimeKey(item->duration));
  resource->SetUUID("Effect@" + item->mUuid);
  resource->SetDurationBounds(ValueKey(item->minDuration), ValueKey(item->maxDuration));
  // A generator item gives 2 whatever the argument; otherwise "empty" gives 0 and any other text
  // gives 1.
  resource->SetKind(item->generator ? 2 : (argument == "empty" ? 0 : 1));
  // An icon that is unnamed or not on disk only leaves the thumbnail unset; the resource is still
  // returned.
  if (!item->mIcon.empty() && FileOperations::Exists(item->mIcon)) {
    resource->SetThumbnail(HostImage::Create(resource.get(), item->mIcon));
  }
  return resource;
}

std::vector<std::string> BuildinVideoEffectPlugin::GetEffects() { return {name_}; }

std::vector<std::string> BuildinVideoEffectPlugin::GetFoldersAndMenu(std::string* folder) {
  return ::GetFoldersAndMenu(item_, folder);
}

void BuildinVideoEffectPlugin::ReleaseResource(std::shared_ptr<Resource>& resource) { resource.reset(); }

void* CreateBuiltinEffectPlugin(const PluginObjectParams* params) {
  if (params == nullptr || params->platformServices == nullptr || params->platformServices->versionMajor != 1) {
    return nullptr;
  }
  // Converted to IEffectPlugin* before it becomes void*, because DestroyBuiltinEffectPlugin casts
  // the void* back to exactly that type.
  IEffectPlugin* plugin = new BuildinVideoEffectPlugin(params->name ? params->name : "");
  return plugin;
}

PluginExitFunction InitBuildinVideoEffectPluginCPP(const PluginPlatformServices* services) {
  if (services == nullptr) return nullptr;
  // StaticFolder reads the stored services, so they must be set before it is called.
  SetBuiltinEffectServices(services);
  std::string staticFolder;
  if (!StaticFolder(staticFolder)) return nullptr;
  EffectResItemLoader loader(GetPluginLanguage(), staticFolder + kFilterFolder);
  // Published before registration, so that a plug-in created as soon as its name is registered can
  // find its item.
  SetBuiltinEffectItemTree(loader.LoadRoot());
  PluginItemRoot* tree = BuiltinEffectItemTree();
  if (tree != nullptr && services->registerPlugin != nullptr) {
    for (PluginItemTab* tab : tree->mTabs) {
      // A copy, so that adding the groups' items does not change the tab's own list. A tab with 2
      // items and groups of 3 and 1 makes 6 registrations.
      std::vector<PluginItem*> items(tab->mItems.begin(), tab->mItems.end());
      for (PluginItemGroup* group : tab->mGroups) items.insert(items.end(), group->mItems.begin(), group->mItems.end());
      for (PluginItem* item : items) {
        const PluginRegisterParams params{"Buildin Video Effect", "", "brevanto", 1, 0, &CreateBuiltinEffectPlugin,
                                          &DestroyBuiltinEffectPlugin};
        services->registerPlugin("VideoEffect", item->mName.c_str(), &params, services->platform);
      }
    }
  }
  // Also reached without a tree or a registerPlugin function: the entry then succeeds with nothing
  // registered.
  return &ModuleExit;
}
