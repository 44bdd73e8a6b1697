#pragma once
// The interface of the frame-interpolation effect: what the block set-up, the export session and
// the option panel use of it (blocks and tasks also recognise the effect by a dynamic cast).
// Setters take the effect's processing lock; getters read without it.

#include <cstdint>
#include <memory>

#include "Base/PairF.h"
#include "Base/Rational.h"
#include "common/ImageAIEffects/VideoAIEffect.h"

class IVideoFrameInterpolation : public VideoAIEffect {
 public:
  using VideoAIEffect::VideoAIEffect;
  // The effect-model forms with a time stay reachable beside the plain flag accessors.
  using VideoAIEffect::IsEnabled;
  using VideoAIEffect::SetEnabled;

  // Fits size within 4096 x 4096 in place and makes it both the input and the output size.
  virtual bool Init(PairF& size) = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool IsEnabled() = 0;
  virtual void SetSlowMotion(bool slowMotion) = 0;
  virtual bool IsSlowMotion() = 0;
  virtual void SetTargetFps(const Rational& fps) = 0;
  virtual Rational GetTargetFps() = 0;
  virtual void SetSlowMotionRatio(int32_t ratio) = 0;
  virtual int32_t GetSlowMotionRatio() = 0;
  virtual void SetSkipTransitions(bool skip) = 0;
  virtual bool IsSkipTransitions() = 0;
  virtual void SetSSIMThreshold(float threshold) = 0;
  virtual float GetSSIMThreshold() = 0;
  virtual void SetUseFP16(bool useFP16) = 0;
  virtual bool IsUseFP16() = 0;
};

// Whether an export pass through effect makes pictures between source frames: interpolation on.
// Each such picture depends on the frames before it (where the output grid meets them, and the
// look-around below), so a resumed pass pairs frames from before its restart point.
inline bool InterpolatesPairs(const std::shared_ptr<Effect>& effect) {
  auto interpolation = std::dynamic_pointer_cast<IVideoFrameInterpolation>(effect);
  return interpolation && interpolation->IsEnabled();
}

// Whether an export pass through effect weighs each frame pair against the frames around it (the
// jump-cut test): interpolation on, with transitions skipped. The frame merger then hands the
// neighbours on.
inline bool LooksAroundPairs(const std::shared_ptr<Effect>& effect) {
  return InterpolatesPairs(effect) &&
         std::dynamic_pointer_cast<IVideoFrameInterpolation>(effect)->IsSkipTransitions();
}
