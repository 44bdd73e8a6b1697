/*
 * Connects the module's effects to a plug-in host: the host checks the interface through the init
 * function, receives one registration record per effect, and creates and destroys plug-in objects
 * through the function pointers in that record. The plug-in object itself only forwards resource
 * creation to its stored creator.
 */
#include "VideoBlockBaseEffect/VideoBlockBaseEffectPlugin.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kInterfaceVersion = 1;

// A zero-filled heap copy, as plug-ins loaded from libraries hand their texts in.
char* HeapCopy(const char* text) {
  const size_t length = std::strlen(text);
  // The extra zeroed byte ends the string, so memcpy need not copy the terminator.
  auto* copy = static_cast<char*>(std::calloc(length + 1, 1));
  if (copy != nullptr) std::memcpy(copy, text, length);
  return copy;
}

int32_t ModuleExit() { return 0; }

}  // namespace

std::shared_ptr<Resource> VideoBlockBaseEffectPlugin::CreateResource(const std::string&) {
  return creator_ ? creator_() : nullptr;
}

std::vector<std::string> VideoBlockBaseEffectPlugin::GetEffects() { return {}; }

std::vector<std::string> VideoBlockBaseEffectPlugin::GetFoldersAndMenu(std::string*) { return {}; }

void VideoBlockBaseEffectPlugin::ReleaseResource(std::shared_ptr<Resource>& resource) { resource.reset(); }

void RegisterBlockEffectPlugin(const PluginPlatformServices* services, const char* name, PluginCreateFunction create,
                               PluginDestroyFunction destroy) {
  if (services == nullptr || services->registerPlugin == nullptr) return;
  char* nameCopy = HeapCopy(name);
  char* displayName = HeapCopy(name);
  char* vendor = HeapCopy("Brevanto");
  // The record lives on the stack and its texts are freed below, so a host that keeps them must
  // copy them during the call.
  const PluginRegisterParams params{nameCopy, displayName, vendor, 1, 0, create, destroy};
  services->registerPlugin("videoeffect", name, &params, services->platform);
  std::free(nameCopy);
  std::free(displayName);
  std::free(vendor);
}

PluginExitFunction InitVideoBlockBaseEffectPlugin(const PluginPlatformServices* services) {
  if (services == nullptr || services->registerPlugin == nullptr || services->versionMajor != kInterfaceVersion) {
    return nullptr;
  }
  return &ModuleExit;
}

int32_t DestroyEffectPlugin(void* object) {
  // The cast must name IEffectPlugin, the type CreateBlockEffectPlugin converted to before void*;
  // its virtual destructor then destroys the derived object.
  delete static_cast<IEffectPlugin*>(object);
  return 0;
}
