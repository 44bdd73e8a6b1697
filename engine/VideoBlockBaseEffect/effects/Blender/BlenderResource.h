#pragma once
// The resource of the blend effect (effect type "Blender") and its plug-in entries.

#include <memory>

#include "VideoBlockBaseEffect/VideoBlockBaseEffectPlugin.h"
#include "VideoBlockBaseEffect/VideoBlockBaseEffectResource.h"

class BlenderResource : public VideoBlockBaseEffectResource {
 public:
  BlenderResource();
  ~BlenderResource() override;

  // A new Blender for the block; BVException without a duration object.
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;
};

std::shared_ptr<Resource> CreateBlenderResource();
void* CreateBlenderPlugin(const PluginObjectParams* params);
void RegisterBlenderPlugin(const PluginPlatformServices* services, PluginDestroyFunction destroy);
