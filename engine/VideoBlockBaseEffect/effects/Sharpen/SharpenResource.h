#pragma once
// The resource of the sharpen effect (effect type "Sharpen") and its plug-in entries.

#include <memory>

#include "VideoBlockBaseEffect/VideoBlockBaseEffectPlugin.h"
#include "VideoBlockBaseEffect/VideoBlockBaseEffectResource.h"

class SharpenResource : public VideoBlockBaseEffectResource {
 public:
  SharpenResource();
  ~SharpenResource() override;

  // A new Sharpen for the block; BVException without a duration object.
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;
};

std::shared_ptr<Resource> CreateSharpenResource();
void* CreateSharpenPlugin(const PluginObjectParams* params);
void RegisterSharpenPlugin(const PluginPlatformServices* services, PluginDestroyFunction destroy);
