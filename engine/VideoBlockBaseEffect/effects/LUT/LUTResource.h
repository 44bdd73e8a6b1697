#pragma once
// The resource of the LUT effect: the effect type "VideoLUT" itself (type EFFECT) or one look-up
// table file (any other type, with its own identifier, title and path).
// The effect itself is not part of the engine yet: CreateEffect throws BVException naming it,
// so whatever builds a block's default effects fails loudly instead of running without it.

#include <cstdint>
#include <memory>
#include <string>

#include "Decoder/EffectResource.h"

class LUTResource : public VideoEffectResource {
 public:
  // With type EFFECT the identifier and title are "VideoLUT" and the resource is not loaded;
  // otherwise uuid and title are used as given. extra is kept as it is.
  LUTResource(int32_t type, const std::string& uuid, const std::string& title, const std::string& relativePath,
              const std::string& extra);
  ~LUTResource() override;

  const std::string& GetExtra() const { return extra_; }

  // Not opened from a path here: false.
  bool Init(const std::string& path) override;
  // The given image is returned as it is.
  std::shared_ptr<HostImage> CreateThumbnail(std::shared_ptr<HostImage>& image) override;
  void CancelCreateThumbnail(std::shared_ptr<HostImage>& image) override;
  // Throws BVException: the effect is not available yet.
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;

 private:
  std::string extra_;
};
