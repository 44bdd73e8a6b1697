#pragma once
// AppPluginManager: the application's plug-in manager. Its constructor adds the named host
// services, in this order: "GetConfiguration", "GetStaticOpenImage", "GET_SVG_IMAGE",
// "GetResourceDefaultDuration", "GetBlockAttr" (request records in Base/HostServices.h), and the
// folders of the built-in plug-ins under the bundle's "plugins": "GetStaticTextEffect" ("text",
// also the built-in presets' base; the user's presets under the application data folder),
// "GetStaticMaskEffect" ("mask"), "GetStaticVEffect" ("video").
// Every service answers -1 for a null request and may be called from any thread: it reads
// only values set at start-up.
//
// InitStaticPlugin starts the built-in FFmpeg decoder plug-in, then, once per process, the text,
// mask and shader effect plug-ins in that order; every "decoder" registration
// gets one plug-in object, made here, entered into the decoder registry and destroyed with the
// manager (before its libraries are released). Types compare exactly: "Decoder" is not one.
//
// Threads: loading and registrations run on one thread; the registry is only read afterwards.

#include <memory>
#include <string>
#include <vector>

#include "EnhanceTask/BuildInEffectManager.h"
#include "EnhanceTask/DecoderManager.h"
#include "PluginManager/PluginManager.h"

class AppPluginManager : public PluginManager, public std::enable_shared_from_this<AppPluginManager> {
 public:
  AppPluginManager();
  ~AppPluginManager() override;

  // Initialises the library "FFmpegDecoderPlugin" through its registration entry. A standard
  // exception from it becomes ApplicationException "failed to initialize FFmpegDecoderPlugin
  // static plug-in : <text>". Then "BuildinTextPlugin", "BuildinMaskPlugin" and
  // "BuildinVideoEffectPlugin" (the first manager of the process only); a failing one is logged.
  void InitStaticPlugin() override;
  // The built-in libraries this manager initialised, in order, the decoder first.
  const std::vector<std::string>& StaticLibraries() const { return staticLibraries_; }
  // "decoder": makes the plug-in object and adds it to the registry ("ffmpegdecoder" also becomes
  // the default); "TextPlugin": the object goes to the text plug-in manager; a plug-in that makes
  // no object is ignored. Other types: nothing.
  void OnPluginRegistered(const std::string& type, const std::string& name, std::shared_ptr<Plugin> plugin) override;

  DecoderManager& GetDecoderPluginManager() { return decoderManager_; }
  const DecoderManager& GetDecoderPluginManager() const { return decoderManager_; }
  TextManagerPriv& GetTextPluginManager() { return textManager_; }

  // The loading sequence: start report, the built-in library, each folder in order, end report.
  void LoadAllPlugin(const std::vector<std::string>& folders);

 private:
  DecoderManager decoderManager_;
  TextManagerPriv textManager_;  // frees its plug-in objects before the base releases libraries
  // The decoder objects made on registration, each with the record that frees it.
  std::vector<std::pair<std::shared_ptr<Plugin>, void*>> decoderObjects_;
  std::vector<std::string> staticLibraries_;
};
