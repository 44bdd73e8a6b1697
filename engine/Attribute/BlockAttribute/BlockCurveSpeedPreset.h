#pragma once
// BlockCurveSpeedPreset: a saved preset of a block's speed curve. It adds nothing to
// AttributePreset; its type tells speed-curve presets from the others. The curve's own JSON form
// fits its "value".

#include <string>

#include "Attribute/BlockAttribute/AttributePreset.h"

class BlockCurveSpeedPreset : public AttributePreset {
 public:
  explicit BlockCurveSpeedPreset(const std::string& uuid);
  ~BlockCurveSpeedPreset() override;
};
