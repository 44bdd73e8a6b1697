#include "Audio/AudioBasics/AudioMultitrackPropertyEffectRes.h"

#include "Base/BVException.h"

AudioMultitrackPropertyEffectRes::AudioMultitrackPropertyEffectRes() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("audio.MultitrackProperty");
  SetTitle("MultitrackProperty");
}

AudioMultitrackPropertyEffectRes::~AudioMultitrackPropertyEffectRes() = default;

bool AudioMultitrackPropertyEffectRes::Init(const std::string&) { return false; }

std::shared_ptr<HostImage> AudioMultitrackPropertyEffectRes::CreateThumbnail(std::shared_ptr<HostImage>& image) { return image; }

void AudioMultitrackPropertyEffectRes::CancelCreateThumbnail(std::shared_ptr<HostImage>&) {}

std::shared_ptr<Effect> AudioMultitrackPropertyEffectRes::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  throw BVException("the audio.MultitrackProperty effect is not available yet", "CreateEffect", __FILE__, __LINE__);
}
