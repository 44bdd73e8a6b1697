#pragma once
// The resource of the transform effect (effect type "Transformer"), which every media block's
// default effect list holds, and the effect's plug-in entry points.

#include <memory>

#include "VideoBlockBaseEffect/VideoBlockBaseEffectPlugin.h"
#include "VideoBlockBaseEffect/VideoBlockBaseEffectResource.h"

class TransformerResource : public VideoBlockBaseEffectResource {
 public:
  TransformerResource();
  ~TransformerResource() override;

  // A Transformer for the block: file time over its default duration when it has a speed curve,
  // else source-block time over its played duration. BVException without a duration object.
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;
};

std::shared_ptr<Resource> CreateTransformerResource();
void* CreateTransformerPlugin(const PluginObjectParams* params);
// Registers "Transformer" as a "videoeffect" plug-in with the host.
void RegisterTransformerPlugin(const PluginPlatformServices* services, PluginDestroyFunction destroy);
