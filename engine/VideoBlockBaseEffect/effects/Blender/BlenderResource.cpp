/*
 * Connects the blend effect to the plug-in host: registration passes a creation function bound to
 * BlenderResource, whose CreateEffect makes the Blender effects.
 */
#include "VideoBlockBaseEffect/effects/Blender/BlenderResource.h"

#include "VideoBlockBaseEffect/VideoBlockBaseEffect.h"
#include "VideoBlockBaseEffect/effects/Blender/Blender.h"

BlenderResource::BlenderResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  // The same text is the registration name in RegisterBlenderPlugin; change both together to keep
  // them equal.
  SetUUID("Blender");
  SetTitle("Blender");
}

BlenderResource::~BlenderResource() = default;

std::shared_ptr<Effect> BlenderResource::CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) {
  return CreateBlockEffect<Blender, BlenderResource>(*this, blockDuration);
}

std::shared_ptr<Resource> CreateBlenderResource() { return CreateBlockEffectResource<BlenderResource>(); }

void* CreateBlenderPlugin(const PluginObjectParams* params) { return CreateBlockEffectPlugin<BlenderResource>(params); }

void RegisterBlenderPlugin(const PluginPlatformServices* services, PluginDestroyFunction destroy) {
  RegisterBlockEffectPlugin(services, "Blender", &CreateBlenderPlugin, destroy);
}
