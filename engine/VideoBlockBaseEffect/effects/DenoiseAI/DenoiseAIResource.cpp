/*
 * Connects the effect to the plug-in system: registration passes on the creation function, that
 * function makes the resource, and the resource makes a DenoiseAI for a block. Each step hands the
 * concrete types to a shared block-effect helper.
 */
#include "VideoBlockBaseEffect/effects/DenoiseAI/DenoiseAIResource.h"

#include "VideoBlockBaseEffect/VideoBlockBaseEffect.h"
#include "VideoBlockBaseEffect/effects/DenoiseAI/DenoiseAI.h"

DenoiseAIResource::DenoiseAIResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  // RegisterDenoiseAIPlugin registers the plug-in under this same text.
  SetUUID("DenoiseAI");
  SetTitle("DenoiseAI");
}

DenoiseAIResource::~DenoiseAIResource() = default;

std::shared_ptr<Effect> DenoiseAIResource::CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) {
  return CreateBlockEffect<DenoiseAI, DenoiseAIResource>(*this, blockDuration);
}

std::shared_ptr<Resource> CreateDenoiseAIResource() { return CreateBlockEffectResource<DenoiseAIResource>(); }

void* CreateDenoiseAIPlugin(const PluginObjectParams* params) {
  return CreateBlockEffectPlugin<DenoiseAIResource>(params);
}

void RegisterDenoiseAIPlugin(const PluginPlatformServices* services, PluginDestroyFunction destroy) {
  RegisterBlockEffectPlugin(services, "DenoiseAI", &CreateDenoiseAIPlugin, destroy);
}
