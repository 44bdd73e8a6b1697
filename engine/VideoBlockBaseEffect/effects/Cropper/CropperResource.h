#pragma once
// The resource of the crop effect (effect type "Cropper"): it makes a Cropper for a block, and
// is what the "Cropper" plug-in registration hands out.

#include <memory>
#include <string>

#include "PluginManager/PluginPlatformServices.h"
#include "VideoBlockBaseEffect/VideoBlockBaseEffectPlugin.h"
#include "VideoBlockBaseEffect/VideoBlockBaseEffectResource.h"

class CropperResource : public VideoBlockBaseEffectResource {
 public:
  CropperResource();
  ~CropperResource() override;

  static std::shared_ptr<Resource> Create();

  // A Cropper keyed to file time over the media's default duration when the block plays
  // through a speed curve, else to source-block time over the block's duration; no owning
  // attribute yet. Throws BVException without a block duration or outside a shared pointer.
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;
};

// A new plug-in object whose resources are CropperResources; the host owns it.
void* CreateCropperPlugin(const PluginObjectParams* params);
// Registers "Cropper" as a "videoeffect" plug-in with the host.
void RegisterCropperPlugin(const PluginPlatformServices* services, PluginDestroyFunction destroy);
