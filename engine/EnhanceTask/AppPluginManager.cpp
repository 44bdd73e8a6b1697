#include "EnhanceTask/AppPluginManager.h"

#include "PluginManager/IEffectPlugin.h"

#include "Attribute/BlockAttribute/Block.h"
#include "Base/BVException.h"
#include "Base/CJsonConfigurations.h"
#include "Base/HostServices.h"
#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/FFmpegDecoderPlugin.h"
#include "EnhanceTask/CZentiqData.h"
#include "MaskEffect/MaskResource.h"
#include "TextEffect/TextPlugin.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/BuildInVideoEffectPlugin.h"
#include "fs/FileSystem.h"
#include "PluginManager/IDecoderPlugin.h"
#include "PluginManager/Plugin.h"

namespace {

constexpr int32_t kBadRequest = -1;
constexpr int32_t kObjectGone = -2;

int32_t ServeConfiguration(void* data) {
  if (data == nullptr) return kBadRequest;
  auto* request = static_cast<ConfigurationRequest*>(data);
  std::shared_ptr<CJsonConfigurations> store = CZentiqData::GetGlobalConfigurations();
  // The application data keeps the store for the whole run, so the plain pointer stays valid.
  request->configuration = store.get();
  return store ? 0 : kObjectGone;
}

int32_t ServeStaticOpenImage(void* data) {
  if (data == nullptr) return kBadRequest;
  auto* request = static_cast<StaticOpenImageRequest*>(data);
  request->open = CZentiqData::GetHostImageOpenFunction();
  request->release = CZentiqData::GetHostPixelReleaseFunction();
  return 0;
}

int32_t ServeSvgImage(void* data) {
  if (data == nullptr) return kBadRequest;
  auto* request = static_cast<SvgImageRequest*>(data);
  request->render = CZentiqData::GetHostSvgRenderFunction();
  request->release = CZentiqData::GetHostPixelReleaseFunction();
  return 0;
}

int32_t ServeResourceDefaultDuration(void* data) {
  if (data == nullptr) return kBadRequest;
  auto* request = static_cast<DefaultDurationRequest*>(data);
  request->imageDuration = 1.0;
  request->lutDuration = 0.0;
  return 0;
}

// The folders of the built-in plug-ins, made once: the text reply hands out pointers into them.
struct BuiltinFolders {
  std::string text, mask, video, user;
};

const BuiltinFolders& Folders() {
  static const BuiltinFolders folders = [] {
    BuiltinFolders made;
    const std::string base = BundlePath() + "/plugins";
    made.text = base + "/text";
    made.mask = base + "/mask";
    made.video = base + "/video";
    // The user's presets live in the application data folder, the one holding the backup.
    if (std::shared_ptr<CZentiqData> data = CZentiqData::GetInstance()) {
      const std::string backup = data->GetBackupPath();
      made.user = backup.substr(0, backup.find_last_of('/'));
    }
    return made;
  }();
  return folders;
}

int32_t ServeStaticTextEffect(void* data) {
  if (data == nullptr) return kBadRequest;
  auto* reply = static_cast<StaticTextEffectRequest*>(data);
  const BuiltinFolders& folders = Folders();
  reply->resourceFolder = folders.text.c_str();
  reply->fontFolders = nullptr;  // the system's fonts only
  reply->presetFolder = folders.text.c_str();
  reply->userFolder = folders.user.c_str();
  return 0;
}

int32_t ServeStaticMaskEffect(void* data) {
  if (data == nullptr) return kBadRequest;
  static_cast<StaticMaskEffectRequest*>(data)->folder = Folders().mask;
  return 0;
}

int32_t ServeStaticVEffect(void* data) {
  if (data == nullptr) return kBadRequest;
  static_cast<StaticVEffectFolderRequest*>(data)->folder = Folders().video;
  return 0;
}

int32_t ServeBlockAttr(void* data) {
  if (data == nullptr) return kBadRequest;
  auto* request = static_cast<BlockAttrRequest*>(data);
  if (request->block == nullptr) return kBadRequest;
  request->blockAttribute = request->block->GetBlockAttribute().get();
  return 0;
}

}  // namespace

AppPluginManager::AppPluginManager() : PluginManager(Version(1, 0)) {
  AddInvokeService("GetConfiguration", &ServeConfiguration);
  AddInvokeService("GetStaticOpenImage", &ServeStaticOpenImage);
  AddInvokeService("GET_SVG_IMAGE", &ServeSvgImage);
  AddInvokeService("GetResourceDefaultDuration", &ServeResourceDefaultDuration);
  AddInvokeService("GetBlockAttr", &ServeBlockAttr);
  AddInvokeService("GetStaticTextEffect", &ServeStaticTextEffect);
  AddInvokeService("GetStaticMaskEffect", &ServeStaticMaskEffect);
  AddInvokeService("GetStaticVEffect", &ServeStaticVEffect);
}

AppPluginManager::~AppPluginManager() {
  // Freed while their code is still loaded: the base class releases the libraries afterwards.
  // Nothing reads the registry any more.
  for (auto& [plugin, object] : decoderObjects_) {
    try {
      plugin->Destroy(object);
    } catch (const std::exception& e) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "%s", e.what());
    }
  }
}

void AppPluginManager::InitStaticPlugin() {
  static constexpr const char* kName = "FFmpegDecoderPlugin";
  try {
    InitPluginLibrary(kName, &RegisterFFmpegDecoderPlugin, nullptr);
    staticLibraries_.push_back(kName);
  } catch (const std::exception& e) {
    throw ApplicationException(StringFormat("failed to initialize %s static plug-in : %s", kName, e.what()),
                               "InitStaticPlugin", __FILE__, __LINE__);
  }
  // The built-in item trees, the font list and the mask shapes are process-wide, and so is the
  // services record their registrations go to: they load with the first manager only.
  static bool builtinsLoaded = false;
  if (builtinsLoaded) return;
  builtinsLoaded = true;
  // Text first: it builds the font list and the subtitle style. The mask shapes must exist before
  // the first block makes its mask effect.
  const std::pair<const char*, PluginInitFunction> builtins[] = {
      {"BuildinTextPlugin", &InitBuildinTextPlugin},
      {"BuildinMaskPlugin", &InitBuildinMaskPlugin},
      {"BuildinVideoEffectPlugin", &InitBuildinVideoEffectPluginCPP}};
  for (const auto& [name, entry] : builtins) {
    try {
      InitPluginLibrary(name, entry, nullptr);
      staticLibraries_.push_back(name);
    } catch (const std::exception& e) {
      // A built-in folder that fails to load costs its items, not the start.
      LogPrint(LOG_ERR, __FILE__, __LINE__, "failed to initialize %s static plug-in : %s", name, e.what());
    }
  }
}

void AppPluginManager::OnPluginRegistered(const std::string& type, const std::string& name,
                                          std::shared_ptr<Plugin> plugin) {
  if (type == "decoder") {
    // Empty when no shared pointer owns this manager; the plug-in objects only pass it on.
    void* object = plugin->Create(name, std::static_pointer_cast<PluginManager>(weak_from_this().lock()));
    if (object == nullptr) return;
    decoderObjects_.emplace_back(plugin, object);
    auto* decoder = static_cast<IDecoderPlugin*>(object);
    decoderManager_.Add(decoder);
    if (name == "ffmpegdecoder") decoderManager_.SetDefaultDecoderPlugin(decoder);
  } else if (type == "TextPlugin") {
    void* object = plugin->Create(name, std::static_pointer_cast<PluginManager>(weak_from_this().lock()));
    if (object == nullptr) return;
    textManager_.Add(name, static_cast<IEffectPlugin*>(object), plugin, object);
  }
}

void AppPluginManager::LoadAllPlugin(const std::vector<std::string>& folders) {
  StartLoadPlugin();
  InitStaticPlugin();
  for (const std::string& folder : folders) InitDynamicPlugins(folder);
  FinishLoadPlugin();
}
