/*
 * Describes the built-in denoise effect to the resource system and creates its instances.
 * CreateEffect does the real work; the loading, block attribute and thumbnail calls just log a
 * warning and return a neutral result.
 */
#include "Audio/Denoiser/AudioDenoiseEffectResource.h"

#include "Audio/Denoiser/AudioDenoiseEffect.h"
#include "Attribute/BlockAttribute/IBlockDuration.h"
#include "Base/BVException.h"
#include "Base/LogSink.h"

AudioDenoiseEffectResource::AudioDenoiseEffectResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("audio.denoise");
  SetTitle("Denoise");
}

AudioDenoiseEffectResource::~AudioDenoiseEffectResource() = default;

// The result is false whatever path is given, as nothing is loaded from one.
bool AudioDenoiseEffectResource::Init(const std::string&) {
  LogPrint(LOG_WARN, __FILE__, __LINE__, "audio:AudioDenoiseEffectResource Init");
  return false;
}

// Callers get null here and must be ready for it.
std::shared_ptr<IBlockAttribute> AudioDenoiseEffectResource::CreateEffectBlockAttribute(const std::shared_ptr<EventManagerSender>&) {
  LogPrint(LOG_WARN, __FILE__, __LINE__, "audio:AudioDenoiseEffectResource CreateEffectBlockAttribute");
  return nullptr;
}

std::shared_ptr<HostImage> AudioDenoiseEffectResource::CreateThumbnail(std::shared_ptr<HostImage>& image) {
  LogPrint(LOG_WARN, __FILE__, __LINE__, "audio:AudioDenoiseEffectResource CreateThumbnail");
  return image;
}

void AudioDenoiseEffectResource::CancelCreateThumbnail(std::shared_ptr<HostImage>&) {
  LogPrint(LOG_WARN, __FILE__, __LINE__, "audio:AudioDenoiseEffectResource CancelCreateThumbnail");
}

// The effect takes its duration from the block, hence the exception on null. It receives a shared
// pointer to this resource, which must itself be owned by a shared_ptr, and starts without a
// parent attribute.
std::shared_ptr<Effect> AudioDenoiseEffectResource::CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) {
  if (!blockDuration) {
    throw BVException("the audio.denoise effect needs the block's duration", "CreateEffect", __FILE__, __LINE__);
  }
  TimeKey duration = blockDuration->GetSourceBlockDuration();
  auto self = std::dynamic_pointer_cast<AudioDenoiseEffectResource>(shared_from_this());
  return std::make_shared<AudioDenoiseEffect>(duration, self, nullptr);
}
