#pragma once
// The resource of the video settings effect (effect type "VideoSettings") and its plug-in entries.

#include <memory>

#include "VideoBlockBaseEffect/VideoBlockBaseEffectPlugin.h"
#include "VideoBlockBaseEffect/VideoBlockBaseEffectResource.h"

class VideoSettingsResource : public VideoBlockBaseEffectResource {
 public:
  VideoSettingsResource();
  ~VideoSettingsResource() override;

  // A new VideoSettings for the block; BVException without a duration object.
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;
};

std::shared_ptr<Resource> CreateVideoSettingsResource();
void* CreateVideoSettingsPlugin(const PluginObjectParams* params);
void RegisterVideoSettingsPlugin(const PluginPlatformServices* services, PluginDestroyFunction destroy);
