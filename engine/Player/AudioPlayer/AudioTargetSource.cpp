#include "Player/AudioPlayer/AudioTargetSource.h"

#include "Decoder/MediaFrame.h"

AudioTargetSource::AudioTargetSource(std::shared_ptr<Target> target, const AudioParams& format, double startMs)
    : target_(std::move(target)), format_(format), startMs_(startMs) {}

std::shared_ptr<MediaFrame> AudioTargetSource::popFrame() { return target_ ? target_->PopFrame() : nullptr; }

void AudioTargetSource::stop() {
  if (target_) target_->Detach();
}

std::shared_ptr<AudioDenoiseEffect> AudioTargetSource::denoiseEffect() const {
  return target_ ? target_->GetDenoiseEffect() : nullptr;
}
