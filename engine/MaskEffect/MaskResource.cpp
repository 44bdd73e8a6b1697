/*
 * Loads the mask shapes at plug-in start and serves them as resources that create the shape
 * effects. The start registers the host services, asks them for the mask folder, loads the item
 * tree, makes a plug-in for each item and collects the resources these produce. All of it lives in
 * one static state, which the lookup functions read; before the start they find it empty. The
 * order of the collected resources matters, as a position in it is the shape kind.
 */
#include "MaskEffect/MaskResource.h"

#include <rapidjson/document.h>

#include "Attribute/BlockAttribute/IBlockDuration.h"
#include "Base/BVException.h"
#include "Base/CConfigurations.h"
#include "Base/FileOperations.h"
#include "Base/HostServices.h"
#include "Base/LogSink.h"
#include "Decoder/HostImage.h"
#include "MaskEffect/MaskChildEffect.h"
#include "PluginManager/PluginItem.h"
#include "PluginManager/PluginItemRoot.h"
#include "PluginManager/PluginLoad.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/BuildInVideoEffectState.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/EffectResItemLoader.h"

namespace {

constexpr const char* kMaskFolderService = "GetStaticMaskEffect";

// The plug-ins hold plain pointers into the tree owned by root. Members are destroyed in reverse
// order, so root has to stay declared first to outlive them.
struct MaskPluginState {
  std::unique_ptr<PluginItemRoot> root;
  std::vector<std::unique_ptr<MaskPlugin>> plugins;
  std::vector<std::shared_ptr<MaskChildRes>> resources;
};

MaskPluginState& State() {
  static MaskPluginState state;
  return state;
}

// Releases nothing, as the state stays until the statics are destroyed. Its address is what tells
// the caller that the start succeeded.
int32_t MaskPluginExit() { return 0; }

// The mask folder, or empty (logged) when the host has no such service.
std::string MaskFolder() {
  StaticMaskEffectRequest request;
  if (InvokeHostService(kMaskFolderService, &request) < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "plugin service error : cannot found %s ", kMaskFolderService);
    return std::string();
  }
  return request.folder + "/Buildin/filter";
}

}  // namespace

// ---- shape resource ----

MaskChildRes::MaskChildRes() { SetType(ResourceType::EFFECT); }

MaskChildRes::~MaskChildRes() = default;

// Only stores the path; the file is neither opened nor looked for.
bool MaskChildRes::Init(const std::string& path) {
  SetRelativePath(path);
  return true;
}

std::shared_ptr<HostImage> MaskChildRes::CreateThumbnail(std::shared_ptr<HostImage>&) { return nullptr; }

void MaskChildRes::CancelCreateThumbnail(std::shared_ptr<HostImage>&) {}

// The duration and the time reference have to match: with a speed curve both are in file time. A
// block with file duration 10 and play duration 4 gives 10 with a curve and 4 without.
std::shared_ptr<Effect> MaskChildRes::CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) {
  const bool curve = blockDuration && blockDuration->HasCurveSpeed();
  TimeKey duration(0.0);
  if (blockDuration) duration = curve ? blockDuration->GetFileDuration() : blockDuration->GetPlayDuration();
  auto self = std::static_pointer_cast<EffectResource>(shared_from_this());
  // The cast picks the constructor: a bare nullptr would fit both the Effect and the
  // MediaAttribute overload and not compile.
  auto effect = std::make_shared<MaskChildEffect>(self, static_cast<Effect*>(nullptr), duration, curve, false);
  return effect;
}

// ---- plug-in ----

MaskPlugin::MaskPlugin(std::string name) : name_(std::move(name)) {
  // The tree must be loaded by now, since the item is looked up once and kept as a pointer into
  // it.
  item_ = PluginFindItemByName(State().root.get(), name_);
}

MaskPlugin::~MaskPlugin() = default;

std::shared_ptr<Resource> MaskPlugin::CreateResource(const std::string&) {
  // Null covers both an unknown name and an item of another kind.
  auto* item = dynamic_cast<EffectResItem*>(item_);
  if (item == nullptr) return nullptr;
  // The shader path comes from a data file: keep it inside the mask folder.
  if (!IsPluginRelativePath(item->shader)) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "mask shader path refused: %s", item->shader.c_str());
    return nullptr;
  }
  const std::string folder = MaskFolder();
  if (folder.empty()) return nullptr;
  auto resource = std::make_shared<MaskChildRes>();
  if (!resource->Init(folder + "/" + item->shader)) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "buildin transition (%s) init error", name_.c_str());
    return nullptr;
  }
  resource->SetType(ResourceType::EFFECT);
  resource->SetTitle(item->mTitle);
  resource->maskName = name_;
  resource->SetPath(std::string());
  resource->SetDuration(TimeKey(1.0));
  resource->SetUUID(item->mUuid);
  // The icon is optional: without the file the resource is still returned, just without a
  // thumbnail.
  if (!item->mIcon.empty() && FileOperations::Exists(item->mIcon)) {
    resource->SetThumbnail(HostImage::Create(resource.get(), item->mIcon));
  }
  return resource;
}

std::vector<std::string> MaskPlugin::GetEffects() { return {name_}; }

std::vector<std::string> MaskPlugin::GetFoldersAndMenu(std::string* menu) { return ::GetFoldersAndMenu(item_, menu); }

void MaskPlugin::ReleaseResource(std::shared_ptr<Resource>& resource) { resource.reset(); }

// ---- entry and lists ----

PluginExitFunction InitBuildinMaskPlugin(const PluginPlatformServices* services) {
  // Nothing was started: no exit function, as for every other failed start.
  if (services == nullptr) return nullptr;
  RegisterHostServices(services);
  const std::string folder = MaskFolder();
  // Without the folder service there is nothing to load and no exit function: the start failed.
  if (folder.empty()) return nullptr;
  MaskPluginState& state = State();
  {
    // The loader is needed only for this step; the tree it returns belongs to the state and
    // outlives it.
    EffectResItemLoader loader(GetPluginLanguage(), folder);
    state.root = loader.LoadRoot();
  }
  ForLoopMasksNames([&state](const std::string& name) { state.plugins.push_back(std::make_unique<MaskPlugin>(name)); });
  for (auto& plugin : state.plugins) {
    // An item that gives no resource keeps its plug-in but takes no place in resources, so shape
    // positions count only the usable items.
    if (auto resource = std::dynamic_pointer_cast<MaskChildRes>(plugin->CreateResource(plugin->GetPluginName()))) {
      state.resources.push_back(resource);
    }
  }
  return &MaskPluginExit;
}

void ForLoopMasksNames(const std::function<void(const std::string&)>& visit) {
  if (!State().root || !visit) return;
  // Answering false means not found, so the search goes on to the next item and becomes a plain
  // walk over the tree.
  PluginFindItem(State().root.get(), [&visit](PluginItem* item) {
    visit(item->mName);
    return false;
  });
}

std::vector<std::shared_ptr<MaskChildRes>> GetMaskResources() { return State().resources; }

// Compares ids, not pointers, so another object for the same shape is found too. With a repeated
// id the first position wins.
int MaskResourceIndex(const std::shared_ptr<EffectResource>& resource) {
  if (!resource) return -1;
  const auto& list = State().resources;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i]->UUIDRef() == resource->UUIDRef()) return static_cast<int>(i);
  }
  return -1;
}

PluginItemRoot* GetMaskItemRoot() { return State().root.get(); }

// The tree goes last because the plug-ins still point into it. Afterwards the lists are empty, as
// before a start.
void ResetMaskPluginForTesting() {
  MaskPluginState& state = State();
  state.resources.clear();
  state.plugins.clear();
  state.root.reset();
}
