#include "Audio/Denoiser/AudioDenoiseEffectResource.h"

#include "Base/BVException.h"

AudioDenoiseEffectResource::AudioDenoiseEffectResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("audio.denoise");
  SetTitle("Denoise");
}

AudioDenoiseEffectResource::~AudioDenoiseEffectResource() = default;

bool AudioDenoiseEffectResource::Init(const std::string&) { return false; }

std::shared_ptr<HostImage> AudioDenoiseEffectResource::CreateThumbnail(std::shared_ptr<HostImage>& image) { return image; }

void AudioDenoiseEffectResource::CancelCreateThumbnail(std::shared_ptr<HostImage>&) {}

std::shared_ptr<Effect> AudioDenoiseEffectResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  throw BVException("the audio.denoise effect is not available yet", "CreateEffect", __FILE__, __LINE__);
}
