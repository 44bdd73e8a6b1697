#pragma once
// FFmpegDecoderPlugin: the engine's built-in decoder plug-in. It accepts the extensions of its
// table (43, in four resource types), opens such files as FFmpegResource objects, reads them back
// from their saved form and hands out their decoders.
//
// Its library entry, RegisterFFmpegDecoderPlugin, also routes FFmpeg's own messages into the
// engine log (INFO, "ff error: %s" and its siblings) and sets FFmpeg's level to warning.
//
// Threads: OpenResource and CreateResourceFromJson run on several workers at once; the
// configuration pointer is fetched once through an atomic, and the table is built once.
// LogCallback runs on whatever thread FFmpeg logs from.

#include <atomic>
#include <cstdarg>
#include <memory>
#include <string>

#include "PluginManager/IDecoderPlugin.h"
#include "PluginManager/PluginPlatformServices.h"

class CConfigurations;

class FFmpegDecoderPlugin : public IDecoderPlugin {
 public:
  FFmpegDecoderPlugin();
  ~FFmpegDecoderPlugin() override;
  FFmpegDecoderPlugin(const FFmpegDecoderPlugin&) = delete;
  FFmpegDecoderPlugin& operator=(const FFmpegDecoderPlugin&) = delete;

  // The process-wide table, built on first use.
  const ExtensionTable& GetSupportedExtensions() override;
  // A new opened FFmpegResource, or empty when the file cannot be opened.
  std::shared_ptr<Resource> OpenResource(const std::string& path) override;
  // A new FFmpegResource read from value; empty, with the reason logged at WARN, when it cannot
  // be read.
  std::shared_ptr<Resource> CreateResourceFromJson(const rapidjson::Value& value) override;
  // Empty for an empty resource, else the resource's own decoder.
  std::shared_ptr<IDecoder> CreateDecoder(std::shared_ptr<Resource> resource) override;

  // FFmpeg's log callback (the av_log_set_callback signature).
  static void LogCallback(void* context, int level, const char* format, va_list args);

 private:
  // The host's configuration store, fetched through "GetConfiguration" until one is found.
  CConfigurations* Configuration();

  std::atomic<CConfigurations*> configuration_{nullptr};  // not owned
};

// The library entry: installs the FFmpeg log set-up (also for a null record), remembers the
// record for host services and registers type "decoder", name "ffmpegdecoder" when the record
// has a registration function and interface version 1. Returns FFmpegDecoderPluginExit after a
// registration, null otherwise.
PluginExitFunction RegisterFFmpegDecoderPlugin(const PluginPlatformServices* services);
// A new plug-in object (as IDecoderPlugin*), or null unless the record's interface version is 1.
void* CreateFFmpegDecoderPlugin(const PluginObjectParams* params);
// Deletes an object CreateFFmpegDecoderPlugin made (null is ignored); returns 0.
int32_t DestroyFFmpegDecoderPlugin(void* object);
// The library's exit function: nothing to release; returns 0.
int32_t FFmpegDecoderPluginExit();
