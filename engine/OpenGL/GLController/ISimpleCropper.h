#pragma once
// ISimpleCropper: what the preview wrappers and the crop control change on the application's
// crop effect. Every read and write is at time 0: the settings are constant.
//
// Threads: the settings guard themselves; a setter that writes two or three settings can be
// seen half done by a renderer running at the same time (the next frame sees the whole edit).

#include <memory>

#include "Attribute/VideoEffect.h"

template <typename T>
class EffectSetting;
class Rect2DInfo;

class ISimpleCropper : public VideoEffect {
 public:
  using VideoEffect::VideoEffect;

  // The enable switch is Effect::GetEnableSetting.
  virtual std::shared_ptr<EffectSetting<int>> GetRatioSetting() = 0;
  virtual std::shared_ptr<EffectSetting<Rect2DInfo>> GetRectSetting() = 0;
  virtual std::shared_ptr<EffectSetting<bool>> GetHFlipSetting() = 0;
  virtual std::shared_ptr<EffectSetting<bool>> GetVFlipSetting() = 0;
  virtual std::shared_ptr<EffectSetting<int>> GetRotationSetting() = 0;
  // A SimpleCropRatio code; a fixed ratio refits the rectangle around its centre.
  virtual void SetRatio(int ratio) = 0;
  virtual int GetRatio() = 0;
  // Clockwise degrees; the rectangle turns with the picture and a fixed ratio is transposed.
  virtual void SetRotation(int degrees) = 0;
  virtual int GetRotation() = 0;
  // Mirrors in the source's orientation; the rectangle follows the mirrored picture.
  virtual void SetFlip(bool horizontal, bool vertical) = 0;
  virtual void GetFlip(bool& horizontal, bool& vertical) = 0;
};
