#pragma once
// What an edit of a block's attributes touched, so that listeners refresh only what is needed.

#include <string>

#include "Base/EventManager.h"

class AttributeEvent : public EventParams {
 public:
  // Sets the three "affects" flags (not affectBlockDuration).
  void MarkAll();

  std::string attributeName;  // the media attribute the edit concerns
  std::string effectName;
  std::string settingId;
  bool affectTimelineBlock = false;
  bool affectDataOrganization = false;
  bool affectGLCtrlGraph = false;
  bool affectBlockDuration = false;
};
