#pragma once
// The resource of the lens correction effect (effect type "LensCorrection") and its plug-in entries.

#include <memory>

#include "VideoBlockBaseEffect/VideoBlockBaseEffectPlugin.h"
#include "VideoBlockBaseEffect/VideoBlockBaseEffectResource.h"

class LensCorrectionResource : public VideoBlockBaseEffectResource {
 public:
  LensCorrectionResource();
  ~LensCorrectionResource() override;

  // A new LensCorrection for the block; BVException without a duration object.
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;
};

std::shared_ptr<Resource> CreateLensCorrectionResource();
void* CreateLensCorrectionPlugin(const PluginObjectParams* params);
void RegisterLensCorrectionPlugin(const PluginPlatformServices* services, PluginDestroyFunction destroy);
