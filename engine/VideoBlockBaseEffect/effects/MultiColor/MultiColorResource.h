#pragma once
// The resource of the multi-colour effect (effect type "MultiColor") and its plug-in entries.

#include <memory>

#include "VideoBlockBaseEffect/VideoBlockBaseEffectPlugin.h"
#include "VideoBlockBaseEffect/VideoBlockBaseEffectResource.h"

class ColorEditorResource;

class MultiColorResource : public VideoBlockBaseEffectResource {
 public:
  MultiColorResource();
  ~MultiColorResource() override;

  // A new MultiColor for the block, which takes its times from the block itself; BVException
  // without a duration object.
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;
};

// The one colour editor resource every multi-colour effect accepts its children from; made on
// first use, kept for the process.
std::shared_ptr<ColorEditorResource> SharedMultiColorChildResource();

std::shared_ptr<Resource> CreateMultiColorResource();
void* CreateMultiColorPlugin(const PluginObjectParams* params);
void RegisterMultiColorPlugin(const PluginPlatformServices* services, PluginDestroyFunction destroy);
