/*
 * Holds one process-wide pointer to the host's service table and forwards named requests through
 * the function pointers in it. Only the pointer is stored, so the table must stay alive as long as
 * calls can come.
 */
#include "Base/HostServices.h"

#include <atomic>

#include "PluginManager/PluginPlatformServices.h"

namespace {
// Written once at start-up; atomic so that a late first registration is still no data race.
std::atomic<const PluginPlatformServices*> g_hostServices{nullptr};
}  // namespace

void RegisterHostServices(const PluginPlatformServices* services) {
  const PluginPlatformServices* none = nullptr;
  // Succeeds only while the pointer is still null, so a second registration changes nothing.
  g_hostServices.compare_exchange_strong(none, services);
}

const PluginPlatformServices* GetHostServices() { return g_hostServices.load(); }

int32_t InvokeHostService(const char* name, void* request) {
  const PluginPlatformServices* services = g_hostServices.load();
  if (services == nullptr || services->invokeService == nullptr) return -1;
  return services->invokeService(name, request, services->platform);
}

int32_t InvokeHostServiceEx(const char* typeName, const char* name, const PluginRegisterParams* params) {
  const PluginPlatformServices* services = g_hostServices.load();
  if (services == nullptr || services->registerPlugin == nullptr) return -1;
  return services->registerPlugin(typeName, name, params, services->platform);
}

CConfigurations* GetConfiguration() {
  ConfigurationRequest request;
  // A result of -2 passes this test, but the record then holds null, so callers see null either
  // way.
  if (InvokeHostService("GetConfiguration", &request) == -1) return nullptr;
  return request.configuration;
}
