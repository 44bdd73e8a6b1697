#pragma once
// AppPluginManager: the application's plug-in manager. Its constructor adds the named host
// services, in this order: "GetConfiguration", "GetStaticOpenImage", "GET_SVG_IMAGE",
// "GetResourceDefaultDuration", "GetBlockAttr" (request records in Base/HostServices.h).
// Every service answers -1 for a null request and may be called from any thread: it reads
// only values set at start-up.

#include <memory>
#include <string>
#include <vector>

#include "PluginManager/PluginManager.h"

class AppPluginManager : public PluginManager, public std::enable_shared_from_this<AppPluginManager> {
 public:
  AppPluginManager();

  // The built-in decoder plug-in and the registries it fills are not available yet: both throw
  // ApplicationException.
  void InitStaticPlugin() override;
  void OnPluginRegistered(const std::string& type, const std::string& name, std::shared_ptr<Plugin> plugin) override;

  // The loading sequence: start report, the built-in library, each folder in order, end report.
  void LoadAllPlugin(const std::vector<std::string>& folders);
};
