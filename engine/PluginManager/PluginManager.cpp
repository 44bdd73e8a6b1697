#include "PluginManager/PluginManager.h"

#include <mutex>

#include "Base/BVException.h"
#include "Base/LogSink.h"

PluginManager::PluginManager(const Version& version) : mVersion(version) {}

PluginManager::~PluginManager() = default;

PluginPlatformServices* PluginManager::GetPlatformServices(PluginManager* manager) {
  // Filled once and kept for the life of the process: plug-ins may hold it until exit.
  static std::mutex mutex;
  static PluginPlatformServices* services = nullptr;
  std::lock_guard<std::mutex> guard(mutex);
  if (services == nullptr) {
    services = new PluginPlatformServices{};
    services->platform = manager;
    services->versionMajor = manager != nullptr ? manager->mVersion.Major() : 0;
    services->versionMinor = manager != nullptr ? manager->mVersion.Minor() : 0;
    services->registerPlugin = &PluginManager::PluginRegister;
    services->invokeService = &PluginManager::InvokeService;
  }
  return services;
}

int32_t PluginManager::PluginRegister(const char* type, const char* name, const PluginRegisterParams*, void*) {
  throw PluginManagerException(StringFormat("plug-in registration is not available yet (%s-%s)",
                                            type != nullptr ? type : "", name != nullptr ? name : ""),
                               "PluginRegister", __FILE__, __LINE__);
}

void PluginManager::AddInvokeService(const std::string& name, InvokeServiceFunction service) {
  if (mInvokeServices.count(name) != 0) {
    throw PluginManagerException(StringFormat("cannot add calling services with the same name (%s)", name.c_str()),
                                 "AddInvokeService", __FILE__, __LINE__);
  }
  mInvokeServices.emplace(name, std::move(service));
}

int32_t PluginManager::InvokeService(const char* name, void* data, void* platform) {
  auto* manager = static_cast<PluginManager*>(platform);
  if (manager != nullptr && name != nullptr) {
    auto service = manager->mInvokeServices.find(name);
    if (service != manager->mInvokeServices.end()) return service->second(data);
  }
  LogPrint(LOG_WARN, __FILE__, __LINE__, "invalid invoke service - %s", name != nullptr ? name : "(null)");
  return -1;
}
