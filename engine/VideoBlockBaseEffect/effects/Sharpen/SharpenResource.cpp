/*
 * Describes the sharpen effect to the host and makes Sharpen effects for blocks. Registration
 * passes CreateSharpenPlugin under the name the constructor also sets as UUID; the effect itself
 * is built by the module's shared templates, so only names and types are given here.
 */
#include "VideoBlockBaseEffect/effects/Sharpen/SharpenResource.h"

#include "VideoBlockBaseEffect/VideoBlockBaseEffect.h"
#include "VideoBlockBaseEffect/effects/Sharpen/Sharpen.h"

SharpenResource::SharpenResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("Sharpen");
  SetTitle("Sharpen");
}

SharpenResource::~SharpenResource() = default;

std::shared_ptr<Effect> SharpenResource::CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) {
  return CreateBlockEffect<Sharpen, SharpenResource>(*this, blockDuration);
}

std::shared_ptr<Resource> CreateSharpenResource() { return CreateBlockEffectResource<SharpenResource>(); }

void* CreateSharpenPlugin(const PluginObjectParams* params) {
  return CreateBlockEffectPlugin<SharpenResource>(params);
}

void RegisterSharpenPlugin(const PluginPlatformServices* services, PluginDestroyFunction destroy) {
  RegisterBlockEffectPlugin(services, "Sharpen", &CreateSharpenPlugin, destroy);
}
