/*
 * Describes the multitrack property effect to the resource system and acts as its factory. Only
 * CreateEffect does real work; the media, thumbnail and block requests log a warning and return a
 * neutral result.
 */
#include "Audio/AudioBasics/AudioMultitrackPropertyEffectRes.h"

#include "Audio/AudioBasics/AudioMultitrackPropertyEffect.h"
#include "Attribute/BlockAttribute/IBlockDuration.h"
#include "Base/LogSink.h"

AudioMultitrackPropertyEffectRes::AudioMultitrackPropertyEffectRes() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  // This string identifies the effect type, so changing it breaks whatever looks the type up by
  // its id.
  SetUUID("audio.MultitrackProperty");
  SetTitle("MultitrackProperty");
}

AudioMultitrackPropertyEffectRes::~AudioMultitrackPropertyEffectRes() = default;

bool AudioMultitrackPropertyEffectRes::Init(const std::string&) {
  LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioMultitrackPropertyEffectRes::Init");
  return false;
}

std::shared_ptr<IBlockAttribute> AudioMultitrackPropertyEffectRes::CreateEffectBlockAttribute(const std::shared_ptr<EventManagerSender>&) {
  LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioMultitrackPropertyEffectRes::CreateEffectBlockAttribute");
  return nullptr;
}

std::shared_ptr<HostImage> AudioMultitrackPropertyEffectRes::CreateThumbnail(std::shared_ptr<HostImage>& image) {
  LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioMultitrackPropertyEffectRes::CreateThumbnail");
  return image;
}

void AudioMultitrackPropertyEffectRes::CancelCreateThumbnail(std::shared_ptr<HostImage>&) {
  LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioMultitrackPropertyEffectRes::CancelCreateThumbnail");
}

std::shared_ptr<Effect> AudioMultitrackPropertyEffectRes::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  // The effect is handed a shared pointer to this resource, so the resource must itself be held by
  // a shared_ptr. The null parent leaves the effect unattached.
  auto self = std::dynamic_pointer_cast<AudioMultitrackPropertyEffectRes>(shared_from_this());
  return std::make_shared<AudioMultitrackPropertyEffect>(self, nullptr);
}
