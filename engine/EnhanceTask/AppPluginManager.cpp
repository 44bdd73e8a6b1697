#include "EnhanceTask/AppPluginManager.h"

#include "PluginManager/IEffectPlugin.h"

#include "Attribute/BlockAttribute/Block.h"
#include "Base/BVException.h"
#include "Base/CJsonConfigurations.h"
#include "Base/HostServices.h"
#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/FFmpegDecoderPlugin.h"
#include "EnhanceTask/CZentiqData.h"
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
  } catch (const std::exception& e) {
    throw ApplicationException(StringFormat("failed to initialize %s static plug-in : %s", kName, e.what()),
                               "InitStaticPlugin", __FILE__, __LINE__);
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
