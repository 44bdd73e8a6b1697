#include "Attribute/BlockAttribute/AttributeEvent.h"

void AttributeEvent::MarkAll() {
  affectTimelineBlock = true;
  affectDataOrganization = true;
  affectGLCtrlGraph = true;
}
