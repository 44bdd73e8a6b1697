/*
 * Names the lens correction effect and connects it to the plug-in system. The registration hands
 * the host CreateLensCorrectionPlugin, which makes the resource, and the resource's CreateEffect
 * in turn makes a LensCorrection for a given block.
 */
#include "VideoBlockBaseEffect/effects/LensCorrection/LensCorrectionResource.h"

#include "VideoBlockBaseEffect/VideoBlockBaseEffect.h"
#include "VideoBlockBaseEffect/effects/LensCorrection/LensCorrection.h"

LensCorrectionResource::LensCorrectionResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("LensCorrection");
  SetTitle("LensCorrection");
}

LensCorrectionResource::~LensCorrectionResource() = default;

std::shared_ptr<Effect> LensCorrectionResource::CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) {
  return CreateBlockEffect<LensCorrection, LensCorrectionResource>(*this, blockDuration);
}

std::shared_ptr<Resource> CreateLensCorrectionResource() { return CreateBlockEffectResource<LensCorrectionResource>(); }

void* CreateLensCorrectionPlugin(const PluginObjectParams* params) {
  return CreateBlockEffectPlugin<LensCorrectionResource>(params);
}

void RegisterLensCorrectionPlugin(const PluginPlatformServices* services, PluginDestroyFunction destroy) {
  // The name registered here is the same string as the resource's uuid; keep the two equal when
  // changing either.
  RegisterBlockEffectPlugin(services, "LensCorrection", &CreateLensCorrectionPlugin, destroy);
}
