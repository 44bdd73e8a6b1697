#pragma once
// The resource of the vignette effect (effect type "Vignetter") and its plug-in entries.

#include <memory>

#include "VideoBlockBaseEffect/VideoBlockBaseEffectPlugin.h"
#include "VideoBlockBaseEffect/VideoBlockBaseEffectResource.h"

class VignetterResource : public VideoBlockBaseEffectResource {
 public:
  VignetterResource();
  ~VignetterResource() override;

  // A new Vignetter for the block; BVException without a duration object.
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;
};

std::shared_ptr<Resource> CreateVignetterResource();
void* CreateVignetterPlugin(const PluginObjectParams* params);
void RegisterVignetterPlugin(const PluginPlatformServices* services, PluginDestroyFunction destroy);
