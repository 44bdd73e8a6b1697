#pragma once
// MediaAttributePreset: the values of several effects of one media attribute kind, applied
// together to another attribute of that kind. Its name is the attribute kind's name
// ("VideoAttribute", ...). Its value is an object whose members are whole effect preset items
// ("uuid", "name" = the effect's resource uuid, "value", optional "title" and "icon"); when
// GetEffectPresets is not empty those presets are applied instead of the value.

#include <memory>
#include <vector>

#include "Attribute/BlockAttribute/AttributePreset.h"

class EffectPreset;

class MediaAttributePreset : public AttributePreset {
 public:
  MediaAttributePreset();
  ~MediaAttributePreset() override;

  std::vector<std::shared_ptr<EffectPreset>>& GetEffectPresets() { return effectPresets; }

 private:
  std::vector<std::shared_ptr<EffectPreset>> effectPresets;
};
