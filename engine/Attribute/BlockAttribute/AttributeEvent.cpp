/*
 * Fills in what an edit touched, from an effect's settings or from a media attribute's name. The
 * methods only ever raise flags, so several calls on one event add up, while the names are those
 * of the last call.
 */
#include "Attribute/BlockAttribute/AttributeEvent.h"

#include "Attribute/Effect.h"
#include "Attribute/MediaAttribute.h"

void AttributeEvent::MarkAll() {
  affectTimelineBlock = true;
  affectDataOrganization = true;
  affectGLCtrlGraph = true;
}

void AttributeEvent::SetEffect(const std::shared_ptr<Effect>& effect) {
  if (!effect) return;
  auto attribute = effect->GetParentAttribute();
  if (!attribute) return;
  attributeName = attribute->GetName();
  effectName = effect->GetName();
  for (const auto& setting : effect->GetSettings()) {
    if (!setting) continue;
    if (setting->IsAffectTimelineBlock()) affectTimelineBlock = true;
    if (setting->IsAffectDataOrgnization()) affectDataOrganization = true;
    if (setting->IsAffectGLCtrlGraph()) affectGLCtrlGraph = true;
  }
}

void AttributeEvent::SetMediaAttribute(const std::shared_ptr<MediaAttribute>& attribute) {
  if (!attribute) return;
  attributeName = attribute->GetName();
  affectTimelineBlock = true;
  affectDataOrganization = true;
  // Decided by the name text, so it depends on the exact spelling "VideoAttribute".
  if (attributeName == "VideoAttribute") affectGLCtrlGraph = true;
}
