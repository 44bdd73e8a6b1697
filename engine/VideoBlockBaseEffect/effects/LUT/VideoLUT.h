#pragma once
// VideoLUT: the effect that recolours a block's frames through a 3-D look-up table on the GPU,
// mixed over the source by a keyframed opacity. The LUT in force is the "lutinfo" setting (a
// LUTInfo, held between keys); its table comes from a .cube file, an image LUT or any format
// OpenColorIO reads (LUTData). HDR frames are moved into PQ-encoded BT.2020 for the lookup and
// back afterwards; alpha always passes through.
//
// Settings, in order: "LUTEnabled" (bool, the enable switch), "lutinfo" (invisible; default the
// resource's LUT, empty for the generic EFFECT resource), "opacity" (0..100, 0..200 for a track
// LUT; below the maximum the result is blended over the source at opacity / maximum).
//
// Every failure after a source frame was found renders the source unchanged. A LUT that failed
// to load is remembered and not read again by this effect.
//
// Threads: Render on the render thread that owns the device's GL context (the only thread that
// renders this effect); the other operations on the model thread. cacheMutex_ guards only the
// cache map; tables and textures are created and used on the render thread. Textures dropped
// with the effect are deleted on a GL thread by the GL registry.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Attribute/VideoEffect.h"
#include "Base/TimeKey.h"
#include "Base/ValueKey.h"
#include "VideoBlockBaseEffect/VideoBlockBaseEffect.h"
#include "VideoBlockBaseEffect/effects/LUT/LUTInfo.h"

template <typename T>
class EffectSetting;
class GLDevice;
class LUTResource;
class Resource;
struct LUTData;

// The LUT effect family's interface; no operations of its own.
class IVideoLUT : public VideoEffect {
 public:
  using VideoEffect::VideoEffect;
  ~IVideoLUT() override = default;
};

class VideoLUT : public IVideoLUT {
 public:
  VideoLUT(const BlockEffectTimes& times, std::shared_ptr<LUTResource> resource, MediaAttribute* owner);
  ~VideoLUT() override;

  // Indexes the user LUT items the effect refers to in their loader (for a later export), then
  // writes the effect as every effect does.
  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  std::shared_ptr<Effect> Clone(MediaAttribute* owner) override;
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override;

  // Only a generic LUT effect takes a resource: a block LUT sets the choice at time, any other
  // resource that is no LUT clears it (true); a LUT of another kind is refused (false).
  bool ApplyLUTResource(const TimeKey& time, const std::shared_ptr<Resource>& resource);

  std::shared_ptr<EffectSetting<bool>> GetEnabledSetting();
  std::shared_ptr<EffectSetting<LUTInfo>> GetLUTSetting();
  std::shared_ptr<EffectSetting<ValueKey>> GetOpacitySetting();

  bool IsTrackLUT() const;
  bool IsGenericLUT() const;
  const BlockEffectTimes& Times() const { return times_; }

  // The number of LUTs this effect has cached (for tests and diagnostics).
  size_t CachedLUTCount();

 private:
  std::shared_ptr<LUTData> CacheEntry(const LUTInfo& lut);
  // The bound program with the LUT on unit 1, or 0.
  unsigned int PrepareProgram(GLDevice* device, const std::shared_ptr<LUTData>& data);
  static bool UploadLUT(const std::shared_ptr<LUTData>& data);

  const BlockEffectTimes times_;
  size_t enabledIndex_ = 0;
  size_t lutIndex_ = 0;
  size_t opacityIndex_ = 0;

  // Guards cache_ only.
  std::mutex cacheMutex_;
  std::map<std::string, std::shared_ptr<LUTData>> cache_;
};

// The GLSL texts of the three LUT programs (kept for the process).
const std::string& LUTCubeFragmentSource();
const std::string& LUTImageFragmentSource();
const std::string& LUTOCIOFragmentSource();
