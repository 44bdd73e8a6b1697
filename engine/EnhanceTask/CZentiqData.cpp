#include "EnhanceTask/CZentiqData.h"

#include <rapidjson/document.h>

#include <atomic>
#include <mutex>

#include "Base/BVException.h"
#include "Base/CJsonConfigurations.h"
#include "Base/LogSink.h"
#include "Encoder/HardwareManager.h"
#include "EnhanceTask/AppPluginManager.h"
#include "EnhanceTask/DecoderManager.h"
#include "Decoder/Resource.h"
#include "ResourceTree/LocalResourceManager.h"
#include "ResourceTree/PackResource.h"

namespace {
// Set once at start-up before workers run; guarded anyway, it costs nothing.
std::mutex g_instanceMutex;
std::shared_ptr<CZentiqData> g_instance;

std::atomic<HostImageOpenFunction> g_openImage{nullptr};
std::atomic<HostSvgRenderFunction> g_renderSvg{nullptr};
std::atomic<HostPixelReleaseFunction> g_releasePixels{nullptr};
}  // namespace

CZentiqData::CZentiqData() = default;
CZentiqData::~CZentiqData() = default;

std::shared_ptr<CZentiqData> CZentiqData::Create() { return std::shared_ptr<CZentiqData>(new CZentiqData()); }

std::shared_ptr<CZentiqData> CZentiqData::GetInstance() {
  std::lock_guard<std::mutex> guard(g_instanceMutex);
  return g_instance;
}

void CZentiqData::SetInstance(std::shared_ptr<CZentiqData> instance) {
  std::lock_guard<std::mutex> guard(g_instanceMutex);
  if (!g_instance) g_instance = std::move(instance);
}

void CZentiqData::Init(const std::string& dataFolder) {
  dataFolder_ = dataFolder;
  const std::string configPath = dataFolder + "/config.json";
  configurations_.reset(CJsonConfigurations::Create());
  if (!configurations_) {
    throw ApplicationException("failed to load the configuration file", "Init", __FILE__, __LINE__);
  }
  if (!configurations_->Load(configPath)) {
    throw ApplicationException(StringFormat("failed to load configuration file (%s)", configPath.c_str()), "Init",
                               __FILE__, __LINE__);
  }
  if (configurations_->GetString("CurVersionNum", "").empty()) configurations_->Remove("MODEL_PATH");
  configurations_->SetString("CurVersionNum", "1.0");

  const std::string hardwarePath = dataFolder + "/hardEncodec.json";
  hardwareManager_ = std::make_shared<HardWare::HardwareManager>();
  if (!hardwareManager_) throw ApplicationException("failed to load the hardware file", "Init", __FILE__, __LINE__);
  try {
    hardwareManager_->Load(hardwarePath);
  } catch (...) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "load hard manager fail!");
  }

  throw ApplicationException("the task manager and backup are not available yet", "Init", __FILE__,
                             __LINE__);
}

void CZentiqData::SetPluginManager(std::shared_ptr<AppPluginManager> manager) { pluginManager_ = std::move(manager); }

void CZentiqData::SetResourceManager(std::shared_ptr<LocalResourceManager> manager) {
  resourceManager_ = std::move(manager);
}

std::shared_ptr<Resource> CZentiqData::FindResourceByPath(const std::string& path) {
  std::shared_ptr<CZentiqData> instance = GetInstance();
  if (!instance || !instance->resourceManager_) return nullptr;
  // The library registers a media file under its file identity.
  std::shared_ptr<PackResource> pack = instance->resourceManager_->FindPackResource(MakeFileId(path.c_str()));
  return pack ? pack->GetResource() : nullptr;
}

std::shared_ptr<DecoderManager> CZentiqData::GetDecoderPluginManager() {
  std::shared_ptr<CZentiqData> instance = GetInstance();
  if (!instance || !instance->pluginManager_) return nullptr;
  const std::shared_ptr<AppPluginManager>& manager = instance->pluginManager_;
  return std::shared_ptr<DecoderManager>(manager, &manager->GetDecoderPluginManager());
}

std::vector<IDecoderPlugin*> CZentiqData::GetDecoderPluginsForExtension(const std::string& extension) {
  std::shared_ptr<DecoderManager> registry = GetDecoderPluginManager();
  return registry ? registry->GetDecoderPlugins(extension) : std::vector<IDecoderPlugin*>();
}

std::shared_ptr<CJsonConfigurations> CZentiqData::GetGlobalConfigurations() {
  std::shared_ptr<CZentiqData> instance = GetInstance();
  return instance ? instance->GetConfigurations().lock() : nullptr;
}

void CZentiqData::SetHostImageCallbacks(HostImageOpenFunction open, HostPixelReleaseFunction release) {
  g_openImage = open;
  g_releasePixels = release;
}

void CZentiqData::SetHostImageCallbacks(HostSvgRenderFunction render, HostPixelReleaseFunction release) {
  g_renderSvg = render;
  g_releasePixels = release;
}

HostImageOpenFunction CZentiqData::GetHostImageOpenFunction() { return g_openImage; }
HostSvgRenderFunction CZentiqData::GetHostSvgRenderFunction() { return g_renderSvg; }
HostPixelReleaseFunction CZentiqData::GetHostPixelReleaseFunction() { return g_releasePixels; }

rapidjson::Value CZentiqData::Serialize(rapidjson::Document&) {
  throw BVException("the recovery snapshot is not available yet", "Serialize", __FILE__, __LINE__);
}

void CZentiqData::Unserialize(const rapidjson::Value&) {
  throw BVException("the recovery snapshot is not available yet", "Unserialize", __FILE__, __LINE__);
}
