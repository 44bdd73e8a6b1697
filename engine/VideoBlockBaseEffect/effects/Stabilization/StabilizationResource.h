#pragma once
// The resource of the stabilization effect (effect type "Stabilization") and its plug-in entries.
// Blocks of video files make it among their default effects; nothing registers the plug-in.

#include <memory>

#include "VideoBlockBaseEffect/VideoBlockBaseEffectPlugin.h"
#include "VideoBlockBaseEffect/VideoBlockBaseEffectResource.h"

class StabilizationResource : public VideoBlockBaseEffectResource {
 public:
  StabilizationResource();
  ~StabilizationResource() override;

  // A new Stabilization for the block; BVException without a duration object.
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;
};

std::shared_ptr<Resource> CreateStabilizationResource();
void* CreateStabilizationPlugin(const PluginObjectParams* params);
void RegisterStabilizationPlugin(const PluginPlatformServices* services, PluginDestroyFunction destroy);
