#pragma once
// IVideoSettings: what the decode front end reads of a block's video settings effect.

#include <memory>

#include "plugin_base/EffectSetting.h"

class IVideoSettings {
 public:
  virtual ~IVideoSettings() = default;
  // The "VideoSettings_ForceDeinterlace" setting.
  virtual std::shared_ptr<EffectSetting<bool>> GetForceDeinterlace() = 0;
};
