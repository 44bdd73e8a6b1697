#pragma once
// The resource of the NL-means denoise effect (effect type "DenoiseAI") and its plug-in entries.

#include <memory>

#include "VideoBlockBaseEffect/VideoBlockBaseEffectPlugin.h"
#include "VideoBlockBaseEffect/VideoBlockBaseEffectResource.h"

class DenoiseAIResource : public VideoBlockBaseEffectResource {
 public:
  DenoiseAIResource();
  ~DenoiseAIResource() override;

  // A new DenoiseAI for the block; BVException without a duration object.
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;
};

std::shared_ptr<Resource> CreateDenoiseAIResource();
void* CreateDenoiseAIPlugin(const PluginObjectParams* params);
void RegisterDenoiseAIPlugin(const PluginPlatformServices* services, PluginDestroyFunction destroy);
