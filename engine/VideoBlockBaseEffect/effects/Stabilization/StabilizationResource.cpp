/*
 * Describes the stabilization effect as a resource and leaves the creation of the effect, the
 * resource and the plug-in object to the shared block-effect templates, so only the types and the
 * name are particular to it.
 */
#include "VideoBlockBaseEffect/effects/Stabilization/StabilizationResource.h"

#include "VideoBlockBaseEffect/VideoBlockBaseEffect.h"
#include "VideoBlockBaseEffect/effects/Stabilization/Stabilization.h"

StabilizationResource::StabilizationResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("Stabilization");
  SetTitle("Stabilization");
}

StabilizationResource::~StabilizationResource() = default;

std::shared_ptr<Effect> StabilizationResource::CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) {
  return CreateBlockEffect<Stabilization, StabilizationResource>(*this, blockDuration);
}

std::shared_ptr<Resource> CreateStabilizationResource() {
  return CreateBlockEffectResource<StabilizationResource>();
}

void* CreateStabilizationPlugin(const PluginObjectParams* params) {
  return CreateBlockEffectPlugin<StabilizationResource>(params);
}

void RegisterStabilizationPlugin(const PluginPlatformServices* services, PluginDestroyFunction destroy) {
  // The name is the string the constructor sets as UUID, so a change to one needs the other.
  RegisterBlockEffectPlugin(services, "Stabilization", &CreateStabilizationPlugin, destroy);
}
