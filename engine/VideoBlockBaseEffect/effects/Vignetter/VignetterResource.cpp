/*
 * Offers the vignette effect to the host: the registered factory makes a VignetterResource, and
 * its CreateEffect makes the Vignetter for one block.
 */
#include "VideoBlockBaseEffect/effects/Vignetter/VignetterResource.h"

#include "VideoBlockBaseEffect/VideoBlockBaseEffect.h"
#include "VideoBlockBaseEffect/effects/Vignetter/Vignetter.h"

VignetterResource::VignetterResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  // The same text is the plug-in name given to the host in RegisterVignetterPlugin.
  SetUUID("Vignetter");
  SetTitle("Vignetter");
}

VignetterResource::~VignetterResource() = default;

std::shared_ptr<Effect> VignetterResource::CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) {
  return CreateBlockEffect<Vignetter, VignetterResource>(*this, blockDuration);
}

std::shared_ptr<Resource> CreateVignetterResource() { return CreateBlockEffectResource<VignetterResource>(); }

// Passed by address as the creation callback, so its signature has to stay the one
// RegisterBlockEffectPlugin takes.
void* CreateVignetterPlugin(const PluginObjectParams* params) {
  return CreateBlockEffectPlugin<VignetterResource>(params);
}

void RegisterVignetterPlugin(const PluginPlatformServices* services, PluginDestroyFunction destroy) {
  RegisterBlockEffectPlugin(services, "Vignetter", &CreateVignetterPlugin, destroy);
}
