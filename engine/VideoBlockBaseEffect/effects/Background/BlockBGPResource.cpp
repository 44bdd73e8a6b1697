/*
 * Connects the block background effect to the plug-in host: registration passes a creation
 * function bound to BlockBGPResource, whose CreateEffect makes the BlockBGP effects.
 */
#include "VideoBlockBaseEffect/effects/Background/BlockBGPResource.h"

#include "VideoBlockBaseEffect/VideoBlockBaseEffect.h"
#include "VideoBlockBaseEffect/effects/Background/BlockBGP.h"

BlockBGPResource::BlockBGPResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  // The same text is the registration name in RegisterBlockBGPPlugin; change both together to keep
  // them equal.
  SetUUID("BlockBGP");
  SetTitle("BlockBGP");
}

BlockBGPResource::~BlockBGPResource() = default;

std::shared_ptr<Effect> BlockBGPResource::CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) {
  return CreateBlockEffect<BlockBGP, BlockBGPResource>(*this, blockDuration);
}

std::shared_ptr<Resource> CreateBlockBGPResource() { return CreateBlockEffectResource<BlockBGPResource>(); }

void* CreateBlockBGPPlugin(const PluginObjectParams* params) { return CreateBlockEffectPlugin<BlockBGPResource>(params); }

void RegisterBlockBGPPlugin(const PluginPlatformServices* services, PluginDestroyFunction destroy) {
  RegisterBlockEffectPlugin(services, "BlockBGP", &CreateBlockBGPPlugin, destroy);
}
