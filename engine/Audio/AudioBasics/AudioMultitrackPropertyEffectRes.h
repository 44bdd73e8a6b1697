#pragma once
// The resource of the audio multitrack property effect, which records the source audio streams a
// block uses (effect type "audio.MultitrackProperty").
// It creates the effect for a block and otherwise only logs: it is no media file.

#include <memory>
#include <string>

#include "Decoder/AudioEffectResource.h"

class AudioMultitrackPropertyEffectRes : public AudioEffectResource {
 public:
  AudioMultitrackPropertyEffectRes();
  ~AudioMultitrackPropertyEffectRes() override;

  // An effect resource is no media file: false.
  bool Init(const std::string& path) override;
  // Effect types carry no picture of their own; the given image is returned as it is.
  std::shared_ptr<HostImage> CreateThumbnail(std::shared_ptr<HostImage>& image) override;
  void CancelCreateThumbnail(std::shared_ptr<HostImage>& image) override;
  // Effect types make no block of their own: null.
  std::shared_ptr<IBlockAttribute> CreateEffectBlockAttribute(
      const std::shared_ptr<EventManagerSender>& context) override;
  // A new unattached effect; the block's duration is not needed.
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;
};
