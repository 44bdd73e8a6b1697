/*
 * Builds the effects and timeline blocks of a shader-file effect, with kind_ choosing the route.
 * The public Create...Block... methods only supply context, duration and curve speed, then hand
 * over to GeneratorBlock (kind 2) or EffectBlock (kinds 0 and 1); both get the effect from
 * CreateShaderEffect. Kind, title and effect name must be set before any of these run, because the
 * new effect reads them while it is built. A kind that doesn't fit the call gives null.
 */
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/ShaderVideoEffectResource.h"

#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Attribute/EffectAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Base/EventManager.h"
#include "MaskEffect/MaskMainRes.h"
#include "VideoBlockBaseEffect/effects/Blender/BlenderResource.h"
#include "VideoBlockBaseEffect/effects/Transformer/TransformerResource.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/BuildInVEHandle.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/BuildInVideoEffectState.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/WritableVEHandle.h"

// Generators keep the type EFFECT too; what sets them apart is kind_, through HasVideo and
// HasEffect.
ShaderVideoEffectResource::ShaderVideoEffectResource() { SetType(ResourceType::EFFECT); }

ShaderVideoEffectResource::~ShaderVideoEffectResource() = default;

// The path is stored without looking at the disk, so true says nothing about whether the file
// exists.
bool ShaderVideoEffectResource::SetSourcePath(const std::string& path) {
  SetRelativePath(path);
  return true;
}

TimeKey ShaderVideoEffectResource::GetDefaultDuration() {
  // The item's duration is in seconds, as the host's resource durations are; a negative one
  // means none, and the configured effect duration (milliseconds) applies.
  const TimeKey stored = VideoBlockBaseEffectResource::GetDefaultDuration();
  // Zero counts as a stored duration: 2.5 gives 2500 and 0 gives 0, while -1 falls back to the
  // setting, which is already in milliseconds and isn't scaled.
  if (stored < TimeKey(0.0)) return TimeKey(static_cast<double>(GetEffectDurationSetting()));
  return TimeKey(stored.Value() * 1000.0);
}

std::shared_ptr<Effect> ShaderVideoEffectResource::CreateShaderEffect() {
  // The resource must be owned by a shared_ptr. Otherwise the lock gives null, and the effect's
  // constructor stops before it makes any settings.
  auto self = std::dynamic_pointer_cast<ShaderVideoEffectResource>(weak_from_this().lock());
  std::shared_ptr<Effect> effect;
  if (kind_ == 0) {
    effect = std::make_shared<WritableVEHandle>(self, nullptr, true);
  } else if (kind_ == 1 || kind_ == 2) {
    auto handle = std::make_shared<BuildInVEHandle>(self, nullptr, true);
    // Both built-in kinds share one class, so the mode is what tells a filter from a generator
    // afterwards.
    handle->SetMode(kind_);
    effect = handle;
  } else {
    return nullptr;
  }
  effect->SetTitle(TitleRef());
  return effect;
}

std::shared_ptr<Effect> ShaderVideoEffectResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  return nullptr;
}

std::shared_ptr<IBlockAttribute> ShaderVideoEffectResource::GeneratorBlock(
    const std::shared_ptr<EventManagerSender>& context, const TimeKey& duration, bool curveSpeed) {
  // Checked before anything is made, so a wrong kind costs no effect and no settings.
  if (kind_ != 2) return nullptr;
  std::shared_ptr<Effect> generator = CreateShaderEffect();
  if (!generator) return nullptr;
  // One duration object serves the mask, transform and blender effects as well as the block
  // itself, so they are all created against the same length.
  std::shared_ptr<IBlockDuration> blockDuration = BlockDuration::Create(duration, curveSpeed, nullptr);
  EffectMap groups;
  groups[kAttributeEffectBase].push_back(generator);
  groups[kAttributeEffectMask].push_back(std::make_shared<MaskMainRes>()->CreateEffect(blockDuration));
  groups[kAttributeEffectTransform].push_back(std::make_shared<TransformerResource>()->CreateEffect(blockDuration));
  groups[kAttributeEffectComposite].push_back(std::make_shared<BlenderResource>()->CreateEffect(blockDuration));
  auto self = std::dynamic_pointer_cast<Resource>(weak_from_this().lock());
  auto video = std::make_shared<VideoAttribute>(self, nullptr, std::move(groups), nullptr);
  return BlockAttribute::Create(context, blockDuration, {video});
}

std::shared_ptr<IBlockAttribute> ShaderVideoEffectResource::EffectBlock(
    const std::shared_ptr<EventManagerSender>& context, const TimeKey& duration, bool curveSpeed) {
  if (kind_ != 0 && kind_ != 1) return nullptr;
  std::shared_ptr<Effect> effect = CreateShaderEffect();
  if (!effect) return nullptr;
  // The attribute refers back to this resource, which again needs a shared_ptr owner.
  auto self = std::dynamic_pointer_cast<Resource>(weak_from_this().lock());
  auto attribute = std::make_shared<EffectAttribute>(self, EffectList{effect}, nullptr);
  return BlockAttribute::Create(context, duration, curveSpeed, {attribute});
}

std::shared_ptr<IBlockAttribute> ShaderVideoEffectResource::CreateVideoBlockAttribute(
    const std::shared_ptr<EventManagerSender>& context, bool) {
  // GetDefaultDuration has already converted to milliseconds, so the value passes straight on. The
  // unnamed flag has no effect here, as these resources have no audio.
  return GeneratorBlock(context, GetDefaultDuration(), false);
}

std::shared_ptr<IBlockAttribute> ShaderVideoEffectResource::CreateEffectBlockAttribute(
    const std::shared_ptr<EventManagerSender>& context) {
  return EffectBlock(context, GetDefaultDuration(), false);
}

std::shared_ptr<IBlockAttribute> ShaderVideoEffectResource::CreateVideoBlockAttributeWithDuration(
    TimeKey defaultDuration, bool curveSpeed, bool) {
  // The caller's duration is used as it stands, with no fallback to the default and no scaling,
  // and the block is created with a null context.
  return GeneratorBlock(nullptr, defaultDuration, curveSpeed);
}

std::shared_ptr<IBlockAttribute> ShaderVideoEffectResource::CreateEffectBlockAttributeWithDuration(
    TimeKey defaultDuration, bool curveSpeed) {
  return EffectBlock(nullptr, defaultDuration, curveSpeed);
}
