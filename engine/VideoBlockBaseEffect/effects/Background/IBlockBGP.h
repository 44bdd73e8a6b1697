#pragma once
// The settings of the block background effect, for whoever reaches it through Effect. The
// pattern is the selected item of the root setting group "Pattern": 0 "None", 1 colour or
// gradient, 2 blurred picture, anything else the picture.

#include <memory>

#include "Attribute/VideoEffect.h"

class ColorValuePair;
class SettingResource;
template <typename T>
class EffectSetting;

class IBlockBGP : public VideoEffect {
 public:
  using VideoEffect::VideoEffect;

  enum Pattern { kNone = 0, kColor = 1, kBlur = 2, kImage = 3 };

  // "BackgroundColor": one colour, or a gradient turned by its angle.
  virtual std::shared_ptr<EffectSetting<ColorValuePair>> GetBackgroundColorSetting() = 0;
  // "BackgroundBlurLevel": 1..5.
  virtual std::shared_ptr<EffectSetting<int>> GetBackgroundBlurLevelSetting() = 0;
  // "BackgroundColorImage": which picture the host hands in for the picture pattern.
  virtual std::shared_ptr<EffectSetting<SettingResource>> GetBackgroundColorImageSetting() = 0;
};
