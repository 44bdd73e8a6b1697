#pragma once
// CZentiqData: the engine-side root of the application's data. One instance per process,
// registered with SetInstance; it owns the configuration store and hands it to the rest of the
// engine through the named host services (AppPluginManager).
//
// Threads: Init runs on the main thread at start-up; the process-wide instance and the host image
// callbacks are set before worker threads start and only read afterwards.

#include <memory>
#include <string>
#include <vector>

#include "Base/HostServices.h"
#include "Base/SerializationBase.h"

class AppPluginManager;
class CJsonConfigurations;
class DecoderManager;
class IDecoderPlugin;
class LocalResourceManager;
class Resource;

namespace HardWare {
class HardwareManager;
}

class CZentiqData : public SerializationBase, public std::enable_shared_from_this<CZentiqData> {
 public:
  static std::shared_ptr<CZentiqData> Create();
  ~CZentiqData() override;
  CZentiqData(const CZentiqData&) = delete;
  CZentiqData& operator=(const CZentiqData&) = delete;

  // The process-wide instance, or empty.
  static std::shared_ptr<CZentiqData> GetInstance();
  // Stores instance unless one is stored already.
  static void SetInstance(std::shared_ptr<CZentiqData> instance);

  // Loads the configuration store from dataFolder + "/config.json" (not saved here) and the
  // hardware table from dataFolder + "/hardEncodec.json". The task manager and backup thread are
  // not available yet: after both are loaded this throws ApplicationException.
  void Init(const std::string& dataFolder);

  // The plug-in environment's start stores the manager it created; set before workers look
  // plug-ins up and kept for the life of the object.
  void SetPluginManager(std::shared_ptr<AppPluginManager> manager);
  std::shared_ptr<AppPluginManager> GetAppPluginManager() const { return pluginManager_; }
  // The decoder registry of the process-wide instance's plug-in manager, sharing the manager's
  // lifetime; empty without an instance or a plug-in manager.
  static std::shared_ptr<DecoderManager> GetDecoderPluginManager();
  // The decoder plug-ins registered for the extension (DecoderManager::GetDecoderPlugins); empty
  // without an instance or a plug-in manager. The plug-ins live as long as the instance.
  static std::vector<IDecoderPlugin*> GetDecoderPluginsForExtension(const std::string& extension);

  // The resource library; made by the plug-in environment's start.
  void SetResourceManager(std::shared_ptr<LocalResourceManager> manager);
  std::shared_ptr<LocalResourceManager> GetResourceManager() const { return resourceManager_; }
  // The resource the instance's library holds for the file at path; empty when none.
  static std::shared_ptr<Resource> FindResourceByPath(const std::string& path);

  std::weak_ptr<CJsonConfigurations> GetConfigurations() const { return configurations_; }
  // The hardware table loaded by Init, or empty before it.
  std::shared_ptr<HardWare::HardwareManager> GetHardwareManager() const { return hardwareManager_; }
  // The process-wide instance's store, or empty.
  static std::shared_ptr<CJsonConfigurations> GetGlobalConfigurations();

  // Installed by the platform layer before plug-ins run. The SVG form overwrites the release
  // function with its own.
  static void SetHostImageCallbacks(HostImageOpenFunction open, HostPixelReleaseFunction release);
  static void SetHostImageCallbacks(HostSvgRenderFunction render, HostPixelReleaseFunction release);
  static HostImageOpenFunction GetHostImageOpenFunction();
  static HostSvgRenderFunction GetHostSvgRenderFunction();
  static HostPixelReleaseFunction GetHostPixelReleaseFunction();

  // The recovery snapshot is not available yet: both throw.
  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  void Unserialize(const rapidjson::Value& value) override;

 private:
  CZentiqData();

  bool pluginEnvironmentStarted_ = false;
  std::string dataFolder_;
  std::shared_ptr<CJsonConfigurations> configurations_;
  std::shared_ptr<AppPluginManager> pluginManager_;
  std::shared_ptr<LocalResourceManager> resourceManager_;
  std::shared_ptr<HardWare::HardwareManager> hardwareManager_;  // kept as loaded, never written back
};
