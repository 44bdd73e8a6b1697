#pragma once
// What an edit of a block's attributes touched, so that listeners refresh only what is needed.

#include <memory>
#include <string>

#include "Base/EventManager.h"

class Effect;
class MediaAttribute;

class AttributeEvent : public EventParams {
 public:
  // Sets the three "affects" flags (not affectBlockDuration).
  void MarkAll();
  // The effect's attribute kind name and name; each flag set when any of its settings has it.
  // Nothing for null or for an effect outside any media attribute.
  void SetEffect(const std::shared_ptr<Effect>& effect);
  // The attribute's name; marks the timeline block and the data organisation, and the GL
  // control graph for "VideoAttribute". Nothing for null.
  void SetMediaAttribute(const std::shared_ptr<MediaAttribute>& attribute);

  std::string attributeName;  // the media attribute the edit concerns
  std::string effectName;
  std::string settingId;
  bool affectTimelineBlock = false;
  bool affectDataOrganization = false;
  bool affectGLCtrlGraph = false;
  bool affectBlockDuration = false;
};
