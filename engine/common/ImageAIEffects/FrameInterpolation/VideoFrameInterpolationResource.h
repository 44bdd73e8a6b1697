#pragma once
// The resource of the frame-interpolation effect (effect type "VideoFrameInterpolation").

#include <memory>

#include "VideoBlockBaseEffect/VideoBlockBaseEffectResource.h"

class VideoFrameInterpolationResource : public VideoBlockBaseEffectResource {
 public:
  VideoFrameInterpolationResource();
  ~VideoFrameInterpolationResource() override;

  // A new VideoFrameInterpolation on this resource; the block duration is not used. The
  // resource must be held by a shared_ptr.
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;
};
