#pragma once
// VideoTransition: the base of the video transitions. Besides the video effect it carries the
// transition-type setting "TransitionType", made with the transition's duration.

#include <memory>

#include "Attribute/VideoEffect.h"

class TransiTypeSetting;

class VideoTransition : public VideoEffect {
 public:
  VideoTransition(std::shared_ptr<EffectResource> resource, const TimeKey& duration, MediaAttribute* parentAttribute);
  VideoTransition(std::shared_ptr<EffectResource> resource, const TimeKey& duration, Effect* parentEffect);
  ~VideoTransition() override;

  std::shared_ptr<TransiTypeSetting> GetTransitionTypeSetting() const { return transitionType; }
  // False, with nothing changed, unless source is a VideoTransition. Otherwise only the settings
  // are taken: replaced by clones of the source's, the "TransitionType" clone becoming the
  // transition-type setting.
  bool Copy(std::shared_ptr<Effect> source) override;

 protected:
  std::shared_ptr<TransiTypeSetting> transitionType;

 private:
  void AddTransitionType(const TimeKey& duration);
};
