/*
 * Connects the engine's plug-in interface to FFmpeg. The library entry redirects FFmpeg's log and
 * registers a pair of create and destroy functions with the host, which makes plug-in objects
 * through them. Such an object opens a media file, or rebuilds one from its saved JSON, as an
 * FFmpegResource that is given the host's configuration first, and later asks that resource for
 * its decoder.
 */
#include "Decoder/FFmpegDecoder/FFmpegDecoderPlugin.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <exception>

#include "Base/BVException.h"
#include "Base/HostServices.h"
#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"

namespace {

constexpr int32_t kInterfaceVersion = 1;
constexpr size_t kLogBufferSize = 4096;

IDecoderPlugin::ExtensionTable MakeExtensionTable() {
  return {
      {ResourceType::VIDEO,
       {{"common video",
         {".avi", ".flv", ".mp4", ".mkv", ".mov", ".webm", ".wmv", ".wtv", ".ts", ".m2ts", ".mts", ".m4v", ".3gp",
          ".3g2", ".rm", ".rmvb", ".mpg", ".mpeg", ".mxf", ".ogv", ".vob", ".asf", ".divx", ".f4v", ".gif"}}}},
      {ResourceType::AUDIO,
       {{"common audio", {".mp3", ".aac", ".m4a", ".ogg"}}, {"lossless audio", {".ape", ".flac", ".wav", ".wma"}}}},
      {ResourceType::IMAGE, {{"common image", {".jpg", ".jpeg", ".avif", ".png", ".webp", ".jfif"}}}},
      {ResourceType::TEXT, {{"subtitle", {".srt", ".ass", ".lrc", ".webtt"}}}},
  };
}

// The engine's text for an FFmpeg level; null for a level that is not forwarded.
const char* LogFormatFor(int level) {
  switch (level) {
    case AV_LOG_PANIC:
    case AV_LOG_FATAL:
    case AV_LOG_ERROR:
      return "ff error: %s";
    case AV_LOG_WARNING:
      return "ff warn: %s";
    case AV_LOG_INFO:
    case AV_LOG_VERBOSE:
      return "ff info: %s";
    case AV_LOG_DEBUG:
    case AV_LOG_TRACE:
      return "ff debug: %s";
    // The cases match exact values, so a level between two named ones, such as 20 between
    // AV_LOG_ERROR (16) and AV_LOG_WARNING (24), ends here and is dropped.
    default:
      return nullptr;
  }
}

}  // namespace

FFmpegDecoderPlugin::FFmpegDecoderPlugin() = default;
FFmpegDecoderPlugin::~FFmpegDecoderPlugin() = default;

const IDecoderPlugin::ExtensionTable& FFmpegDecoderPlugin::GetSupportedExtensions() {
  // C++ serialises the initialisation of a local static, so workers that call at the same moment
  // all get the one finished table.
  static const ExtensionTable table = MakeExtensionTable();
  return table;
}

CConfigurations* FFmpegDecoderPlugin::Configuration() {
  CConfigurations* store = configuration_.load();
  if (store == nullptr) {
    // Every fetch yields the same store, so concurrent first calls may both store it.
    store = GetConfiguration();
    if (store != nullptr) configuration_.store(store);
  }
  return store;
}

// A failed Init has two outcomes that callers must handle: a reason left in OpenError, such as a
// file without a readable duration, is thrown as a ResourceException, while a failure without a
// reason returns null.
std::shared_ptr<Resource> FFmpegDecoderPlugin::OpenResource(const std::string& path) {
  auto resource = std::make_shared<FFmpegResource>();
  resource->SetPluginConfig(Configuration());
  if (!resource->Init(path)) {
    // The reader of the file list shows this reason instead of a guess from the file's head.
    if (!resource->OpenError().empty()) throw ResourceException(resource->OpenError(), "OpenResource", __FILE__, __LINE__);
    return nullptr;
  }
  return resource;
}

std::shared_ptr<Resource> FFmpegDecoderPlugin::CreateResourceFromJson(const rapidjson::Value& value) {
  // The object must be owned by a shared pointer before MakeThumbnailLater runs, since that calls
  // shared_from_this to queue the resource.
  auto resource = std::make_shared<FFmpegResource>();
  resource->SetPluginConfig(Configuration());
  try {
    resource->Unserialize(value);
    // Nothing of the file was read: the picture the library shows comes later.
    resource->MakeThumbnailLater();
    return resource;
  } catch (const std::exception& e) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "%s", e.what());
  } catch (...) {
  }
  return nullptr;
}

std::shared_ptr<IDecoder> FFmpegDecoderPlugin::CreateDecoder(std::shared_ptr<Resource> resource) {
  return resource ? resource->CreateDecoder() : nullptr;
}

void FFmpegDecoderPlugin::LogCallback(void*, int level, const char* format, va_list args) {
  // A replacement callback has to filter by itself. FFmpeg's levels grow with verbosity: at the
  // threshold AV_LOG_WARNING (24), AV_LOG_INFO (32) is dropped and AV_LOG_ERROR (16) passes.
  // AV_LOG_QUIET is negative and would pass the first test, hence the second.
  if (level > av_log_get_level() || level == AV_LOG_QUIET) return;
  const char* engineFormat = LogFormatFor(level);
  if (engineFormat == nullptr) return;
  char buffer[kLogBufferSize];
  // Longer messages are cut to 4095 characters and still end in a terminator.
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  // The finished text is passed as an argument, not as the format, so a percent sign in a file
  // name is not read as a conversion.
  LogPrint(LOG_INFO, __FILE__, __LINE__, engineFormat, buffer);
}

PluginExitFunction RegisterFFmpegDecoderPlugin(const PluginPlatformServices* services) {
  av_log_set_level(AV_LOG_WARNING);
  av_log_set_callback(&FFmpegDecoderPlugin::LogCallback);
  if (services == nullptr) return nullptr;
  RegisterHostServices(services);
  if (services->registerPlugin == nullptr || services->versionMajor != kInterfaceVersion) return nullptr;
  // Static, so the address given to the host stays valid after this function returns.
  static const PluginRegisterParams params{"ffmpegdecoder", "FFmpeg decoder plug-in", "brevanto", 1, 0,
                                           &CreateFFmpegDecoderPlugin, &DestroyFFmpegDecoderPlugin};
  services->registerPlugin("decoder", "ffmpegdecoder", &params, services->platform);
  return &FFmpegDecoderPluginExit;
}

void* CreateFFmpegDecoderPlugin(const PluginObjectParams* params) {
  if (params == nullptr || params->platformServices == nullptr ||
      params->platformServices->versionMajor != kInterfaceVersion) {
    return nullptr;
  }
  // Converted to the interface type before it becomes void*, because DestroyFFmpegDecoderPlugin
  // casts back to exactly that type; the two casts must change together.
  return static_cast<IDecoderPlugin*>(new FFmpegDecoderPlugin());
}

int32_t DestroyFFmpegDecoderPlugin(void* object) {
  delete static_cast<IDecoderPlugin*>(object);
  return 0;
}

int32_t FFmpegDecoderPluginExit() { return 0; }
