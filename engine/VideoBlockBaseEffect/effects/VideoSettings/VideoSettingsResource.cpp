/*
 * Offers the video settings effect to the host: the registered factory makes a
 * VideoSettingsResource, and its CreateEffect makes the VideoSettings for one block.
 */
#include "VideoBlockBaseEffect/effects/VideoSettings/VideoSettingsResource.h"

#include "VideoBlockBaseEffect/VideoBlockBaseEffect.h"
#include "VideoBlockBaseEffect/effects/VideoSettings/VideoSettings.h"

VideoSettingsResource::VideoSettingsResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  // The same text is the plug-in name given to the host in RegisterVideoSettingsPlugin.
  SetUUID("VideoSettings");
  SetTitle("VideoSettings");
}

VideoSettingsResource::~VideoSettingsResource() = default;

std::shared_ptr<Effect> VideoSettingsResource::CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) {
  return CreateBlockEffect<VideoSettings, VideoSettingsResource>(*this, blockDuration);
}

std::shared_ptr<Resource> CreateVideoSettingsResource() { return CreateBlockEffectResource<VideoSettingsResource>(); }

// Passed by address as the creation callback, so its signature has to stay the one
// RegisterBlockEffectPlugin takes.
void* CreateVideoSettingsPlugin(const PluginObjectParams* params) {
  return CreateBlockEffectPlugin<VideoSettingsResource>(params);
}

void RegisterVideoSettingsPlugin(const PluginPlatformServices* services, PluginDestroyFunction destroy) {
  RegisterBlockEffectPlugin(services, "VideoSettings", &CreateVideoSettingsPlugin, destroy);
}
