/*
 * Holds one boolean setting for a block and hands the picture on unchanged. The constructor adds
 * the setting and keeps its index, and the getter looks it up by that index.
 */
#include "VideoBlockBaseEffect/effects/VideoSettings/VideoSettings.h"

#include "Attribute/UniversalInfo.h"
#include "Decoder/VideoFrame.h"
#include "VideoBlockBaseEffect/effects/VideoSettings/VideoSettingsResource.h"
#include "plugin_base/EffectSetting.h"

VideoSettings::VideoSettings(const BlockEffectTimes& times, std::shared_ptr<VideoSettingsResource> resource,
                             MediaAttribute* owner)
    : IVideoSettings(std::move(resource), owner), times_(times) {
  // Off by default and fixed to source-block time over times_.second. The body can read times_
  // because the initialiser list has already filled it.
  auto force = std::make_shared<EffectSetting<bool>>(REFERENCE_SOURCE_BLOCK_TIME, times_.second, false, nullptr,
                                                     nullptr, nullptr, this);
  forceDeinterlaceIndex_ = static_cast<uint8_t>(AddSetting(force));
  force->SetBaseInfo("VideoSettings_ForceDeinterlace", "", "");
  force->SetEffectEnableSetting(true);
  force->SetAffectDataOrgnization(true);
}

VideoSettings::~VideoSettings() = default;

std::shared_ptr<Effect> VideoSettings::Clone(MediaAttribute* owner) {
  return CloneBlockEffect<VideoSettings, VideoSettingsResource>(*this, owner);
}

std::shared_ptr<VideoFrame> VideoSettings::Render(std::shared_ptr<UniversalInfo> info,
                                                  std::vector<std::shared_ptr<MediaFrame>> frames) {
  // Without info the device is null, and the helper is still called with it.
  return PassThroughFrame(info ? info->device : nullptr, frames, false, nullptr);
}

std::shared_ptr<EffectSetting<bool>> VideoSettings::GetForceDeinterlaceSetting() {
  return GetSetting<bool>(forceDeinterlaceIndex_);
}
