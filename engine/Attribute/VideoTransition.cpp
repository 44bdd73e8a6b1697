/*
 * Builds the transition-type setting when a transition is constructed, whichever kind of parent it
 * gets, and rebuilds it when one transition is copied into another. The setting is reachable both
 * through the general settings list and through transitionType, so both must refer to the same
 * object.
 */
#include "Attribute/VideoTransition.h"

#include "Attribute/TransiTypeSetting.h"

VideoTransition::VideoTransition(std::shared_ptr<EffectResource> resource, const TimeKey& duration,
                                 MediaAttribute* parentAttribute)
    : VideoEffect(std::move(resource), parentAttribute) {
  AddTransitionType(duration);
}

VideoTransition::VideoTransition(std::shared_ptr<EffectResource> resource, const TimeKey& duration,
                                 Effect* parentEffect)
    : VideoEffect(std::move(resource), parentEffect) {
  AddTransitionType(duration);
}

VideoTransition::~VideoTransition() = default;

void VideoTransition::AddTransitionType(const TimeKey& duration) {
  transitionType = std::make_shared<TransiTypeSetting>(duration, this);
  transitionType->SetBaseInfo("TransitionType", "Transition Type", "");
  AddSetting(transitionType);
}

bool VideoTransition::Copy(std::shared_ptr<Effect> source) {
  auto transition = std::dynamic_pointer_cast<VideoTransition>(source);
  if (!transition) return false;
  // Copying onto itself must stop here: the clear below would empty the very list that is about to
  // be cloned.
  if (transition.get() == this) return true;
  settings.clear();
  // Stays null if the source has no setting with the "TransitionType" id.
  transitionType.reset();
  for (auto& setting : transition->GetSettings()) {
    auto clone = setting->Clone(this);
    if (clone->GetId() == "TransitionType") {
      if (auto typed = std::dynamic_pointer_cast<TransiTypeSetting>(clone)) transitionType = typed;
    }
    settings.push_back(clone);
  }
  return true;
}
