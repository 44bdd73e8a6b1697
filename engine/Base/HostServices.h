#pragma once
// Named host services: plug-ins and engine components reach the application (its configuration
// store, image decoding, block attributes) through the one PluginPlatformServices table that the
// plug-in manager builds, without a reference to the manager or the application's classes.
//
// Threads: the table is registered once on the start-up thread, before workers ask for
// services; any thread may call services afterwards. Each service guards itself.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct PluginPlatformServices;
struct PluginRegisterParams;
class CConfigurations;
class Block;
class BlockAttribute;
class Resource;

// Keeps the first table it is given for the rest of the process; later calls are ignored.
void RegisterHostServices(const PluginPlatformServices* services);
// The registered table, or null.
const PluginPlatformServices* GetHostServices();
// The named service's result for request; -1 when no table is registered, the table has no
// invoke function, or no service has that name.
int32_t InvokeHostService(const char* name, void* request);
// Registers a plug-in object type through the table; -1 when no table or register function.
int32_t InvokeHostServiceEx(const char* typeName, const char* name, const PluginRegisterParams* params);
// The application's configuration store (not owning), or null when there is none.
CConfigurations* GetConfiguration();

// Request records of the services the application provides. The caller owns the record and
// the service fills it during the call; every service answers -1 for a null record.

// "GetConfiguration": 0, or -2 with null when the store no longer exists.
struct ConfigurationRequest {
  CConfigurations* configuration = nullptr;
};

// "GetBlockAttr": 0, or -1 when block is null (blockAttribute is then left as it was).
struct BlockAttrRequest {
  Block* block = nullptr;
  BlockAttribute* blockAttribute = nullptr;  // not owning
};

// "GetResourceDefaultDuration": default durations in seconds of still images and of LUTs.
struct DefaultDurationRequest {
  double imageDuration = 0.0;
  double lutDuration = 0.0;
};

// Host image functions. A decode function delivers 4 bytes a pixel, rows packed, replaces width
// and height with the delivered size, and returns null pixels on failure; the release function
// frees what a decode function returned.
using HostImageOpenFunction = void (*)(const char* path, int* width, int* height, void** pixels);
using HostSvgRenderFunction = void (*)(const char* text, size_t length, int* width, int* height, void** pixels);
using HostPixelReleaseFunction = void (*)(void* pixels);

// "GetStaticOpenImage".
struct StaticOpenImageRequest {
  HostImageOpenFunction open = nullptr;
  HostPixelReleaseFunction release = nullptr;
};

// "GET_SVG_IMAGE".
struct SvgImageRequest {
  HostSvgRenderFunction render = nullptr;
  HostPixelReleaseFunction release = nullptr;
};

// "GetStaticEffectResource": the effect resource whose uuid text is uuid, shared with the
// caller; resource stays empty when the service knows none.
struct StaticEffectResourceRequest {
  std::string uuid;
  std::shared_ptr<Resource> resource;
};
