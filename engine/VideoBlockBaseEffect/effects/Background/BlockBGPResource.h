#pragma once
// The resource of the block background effect (effect type "BlockBGP") and its plug-in entries.

#include <memory>

#include "VideoBlockBaseEffect/VideoBlockBaseEffectPlugin.h"
#include "VideoBlockBaseEffect/VideoBlockBaseEffectResource.h"

class BlockBGPResource : public VideoBlockBaseEffectResource {
 public:
  BlockBGPResource();
  ~BlockBGPResource() override;

  // A new BlockBGP for the block; BVException without a duration object.
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;
};

std::shared_ptr<Resource> CreateBlockBGPResource();
void* CreateBlockBGPPlugin(const PluginObjectParams* params);
void RegisterBlockBGPPlugin(const PluginPlatformServices* services, PluginDestroyFunction destroy);
