/*
 * Offers the transform effect to the host: the registered factory makes a TransformerResource, and
 * its CreateEffect makes the Transformer for one block.
 */
#include "VideoBlockBaseEffect/effects/Transformer/TransformerResource.h"

#include "VideoBlockBaseEffect/VideoBlockBaseEffect.h"
#include "VideoBlockBaseEffect/effects/Transformer/Transformer.h"

TransformerResource::TransformerResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  // The same text is the plug-in name given to the host in RegisterTransformerPlugin.
  SetUUID("Transformer");
  SetTitle("Transformer");
}

TransformerResource::~TransformerResource() = default;

std::shared_ptr<Effect> TransformerResource::CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) {
  return CreateBlockEffect<Transformer, TransformerResource>(*this, blockDuration);
}

std::shared_ptr<Resource> CreateTransformerResource() { return CreateBlockEffectResource<TransformerResource>(); }

// Passed by address as the creation callback, so its signature has to stay the one
// RegisterBlockEffectPlugin takes.
void* CreateTransformerPlugin(const PluginObjectParams* params) {
  return CreateBlockEffectPlugin<TransformerResource>(params);
}

void RegisterTransformerPlugin(const PluginPlatformServices* services, PluginDestroyFunction destroy) {
  RegisterBlockEffectPlugin(services, "Transformer", &CreateTransformerPlugin, destroy);
}
