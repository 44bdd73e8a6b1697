#pragma once
// The resource of the lens correction effect (effect type "LensCorrection").
// The effect itself is not part of the engine yet: CreateEffect throws BVException naming it,
// so whatever builds a block's default effects fails loudly instead of running without it.

#include <memory>
#include <string>

#include "Decoder/EffectResource.h"

class LensCorrectionResource : public VideoEffectResource {
 public:
  LensCorrectionResource();
  ~LensCorrectionResource() override;

  // An effect resource is no media file: false.
  bool Init(const std::string& path) override;
  // Effect types carry no picture of their own; the given image is returned as it is.
  std::shared_ptr<HostImage> CreateThumbnail(std::shared_ptr<HostImage>& image) override;
  void CancelCreateThumbnail(std::shared_ptr<HostImage>& image) override;
  // Throws BVException: the effect is not available yet.
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;
};
