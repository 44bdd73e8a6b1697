#pragma once
// Block background: draws a background layer the size of the block's picture (a colour or
// gradient, a blurred picture covering the canvas, or a picture filling the block) and the
// block's picture over it with its own alpha. Draws only when the info's background switch is
// set; otherwise, with the pattern "None", or on any failure the block's picture is handed on.
// Inputs: the block's picture first, the picture to show second, the picture to blur last.
// Threads: Render on the render thread with the info's device current; getters any thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "Base/PairF.h"
#include "VideoBlockBaseEffect/VideoBlockBaseEffect.h"
#include "VideoBlockBaseEffect/effects/Background/IBlockBGP.h"

class BlockBGPResource;

class BlockBGP : public IBlockBGP {
 public:
  BlockBGP(const BlockEffectTimes& times, std::shared_ptr<BlockBGPResource> resource, MediaAttribute* owner = nullptr);
  ~BlockBGP() override;

  std::shared_ptr<Effect> Clone(MediaAttribute* owner) override;
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override;

  std::shared_ptr<EffectSetting<ColorValuePair>> GetBackgroundColorSetting() override;
  std::shared_ptr<EffectSetting<int>> GetBackgroundBlurLevelSetting() override;
  std::shared_ptr<EffectSetting<SettingResource>> GetBackgroundColorImageSetting() override;

  // The scale, relative to the canvas, that makes a rectangle turned by the angle (degrees)
  // about its centre cover the canvas, keeping its aspect.
  static PairF CoverScale(const PairF& rectangle, const PairF& canvas, const ValueKey& angle);

  const BlockEffectTimes& Times() const { return times_; }

 private:
  std::shared_ptr<VideoFrame> DrawColorPattern(const UniversalInfo& info, std::shared_ptr<VideoFrame> block);
  std::shared_ptr<VideoFrame> DrawBlurPattern(const UniversalInfo& info, std::shared_ptr<VideoFrame> block,
                                              std::shared_ptr<VideoFrame> source);
  std::shared_ptr<VideoFrame> DrawImagePattern(const UniversalInfo& info, std::shared_ptr<VideoFrame> block,
                                               std::shared_ptr<VideoFrame> picture);

  uint8_t colorIndex_ = 0;
  uint8_t blurIndex_ = 0;
  uint8_t imageIndex_ = 0;
  BlockEffectTimes times_;
};
