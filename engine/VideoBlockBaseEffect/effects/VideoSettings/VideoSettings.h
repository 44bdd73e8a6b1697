#pragma once
// The video settings effect: carries the block's force-deinterlace option for the decoder and
// never changes a picture. The setting is marked as altering how the block's data is decoded,
// so a change is reported as one that needs the block decoded again.
// Threads: Render on the render thread; the getter from any thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "VideoBlockBaseEffect/VideoBlockBaseEffect.h"
#include "VideoBlockBaseEffect/effects/VideoSettings/IVideoSettings.h"

class VideoSettingsResource;

class VideoSettings : public IVideoSettings {
 public:
  VideoSettings(const BlockEffectTimes& times, std::shared_ptr<VideoSettingsResource> resource,
                MediaAttribute* owner = nullptr);
  ~VideoSettings() override;

  std::shared_ptr<Effect> Clone(MediaAttribute* owner) override;
  // The first input (texture-backed), whatever the setting; null without input.
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override;

  std::shared_ptr<EffectSetting<bool>> GetForceDeinterlaceSetting() override;

  const BlockEffectTimes& Times() const { return times_; }

 private:
  uint8_t forceDeinterlaceIndex_ = 0;
  BlockEffectTimes times_;
};
