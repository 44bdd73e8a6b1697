#pragma once
// PluginManager: the engine's registry of plug-ins and of the named host services they reach
// through the process-wide PluginPlatformServices table. Abstract: the application's subclass
// supplies its built-in plug-ins and reacts to registrations.
//
// Threads: services are added on the thread that constructs the manager, before the table is
// handed out; afterwards InvokeService only reads the service table and may run on any thread.
// The table built by GetPlatformServices outlives every manager and keeps naming the manager
// that first asked for it, which must therefore live as long as anything uses the table.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Base/Version.h"
#include "PluginManager/PluginPlatformServices.h"

class Plugin;

class PluginManager {
 public:
  using InvokeServiceFunction = std::function<int32_t(void* data)>;

  explicit PluginManager(const Version& version);
  virtual ~PluginManager();
  PluginManager(const PluginManager&) = delete;
  PluginManager& operator=(const PluginManager&) = delete;

  // The subclass initialises its built-in libraries.
  virtual void InitStaticPlugin() = 0;
  // Called once for every accepted registration.
  virtual void OnPluginRegistered(const std::string& type, const std::string& name, std::shared_ptr<Plugin> plugin) = 0;

  // The process-wide services record, built on the first call from that call's manager and then
  // returned unchanged whatever manager is passed. Never freed.
  static PluginPlatformServices* GetPlatformServices(PluginManager* manager);
  // The record's registration entry. Not available yet: throws PluginManagerException.
  static int32_t PluginRegister(const char* type, const char* name, const PluginRegisterParams* params,
                                void* platform);

  // Adds a named service; a name that is already there throws PluginManagerException.
  void AddInvokeService(const std::string& name, InvokeServiceFunction service);
  // The record's service entry: the named service's result for data, unchanged (a service's
  // exception passes through); a warning and -1 when platform or name is null or unknown.
  static int32_t InvokeService(const char* name, void* data, void* platform);

 private:
  Version mVersion;  // the host's plug-in interface version
  std::map<std::string, InvokeServiceFunction> mInvokeServices;
};
