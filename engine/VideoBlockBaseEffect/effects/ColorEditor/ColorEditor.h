#pragma once
// ColorEditor: a block's colour editor. It renders one GL pass over the block's picture that
// runs each group of settings only when it does something at the frame's time:
//   temperature ("temperature", "tint"; with "color_base_enabled" on),
//   lights ("exposure", "contrast", "saturation", "highlights", "shadows", "whites", "blacks";
//     with "color_base_enabled" on),
//   advanced (any curve, colour wheel or HSL entry not at its default),
// then blends the "BlendColor" over or under the result when that colour is enabled (one more
// pass, with the painter's blend formulas and the colour as a constant). With a mask effect the
// result shows only where the mask lets it.
//
// Settings, in order: "color_enabled" (the enable switch, on), "color_base_enabled" (off), the
// nine values, the nine curves ("RCurve" ... "Sat2SatCurve", held), "colorwheel", "hsl",
// "BlendColor", "BlendColorOpacity", "BlendMode", "BlendOpacity" (the last four hidden).
//
// Baking: on 8-bit SDR frames every group of the colour pass is a map of the pixel's own colour,
// so once the settings hold still the same program is drawn over the identity lattice of all
// 256^3 8-bit colours (one 256 x 256 layer per blue code) into a 3-D table, and frames are then
// drawn by one lookup pass (with the blend colour in it), which gives exactly the colours the
// pass would: no interpolation, so hard HSL band edges and the hue curves' jump at red stay. The
// table is rebuilt when anything the pass reads changes (settings, fixed curves, the HSL test
// view). In the automatic path a render whose settings equal the previous render's bakes about
// a frame's worth of layers and draws directly until the table is whole; settings that change
// every frame never bake, nor does a pass cheaper than a lookup (one group without HSL
// entries). Half-float (HDR) frames and HSL entries that move alpha always run the pass.
//
// An SDR source on the half-float canvas while the process's canvas is SDR (an SDR-to-HDR export
// puts it there to keep its super-whites) is graded as the 8-bit canvas would grade it: as its
// BT.709 signal inside the R'G'B' cube, what lies beyond the cube added back after the grade.
//
// Construction loads the process's fixed curves once (ColorEditorFixedCurves): a failure throws
// out of the constructor, and the next construction tries again.
//
// Threads: built and edited on the model thread; Render and IsValid on a render thread with the
// info's device bound, reading settings through their own locks. hslTest_ is guarded by
// testMutex_, the baking state by bakeMutex_ (held through a render's colour pass).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Attribute/VideoEffect.h"
#include "VideoBlockBaseEffect/VideoBlockBaseEffect.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/HSLColors.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/IColorEditor.h"

class ColorEditorResource;
class GLDevice;
class GLTexture3D;
class Texture2D;
class UniversalInfo;

class ColorEditor : public VideoEffect, public IColorEditor {
 public:
  static constexpr int kCurveCount = 9;

  ColorEditor(const BlockEffectTimes& times, std::shared_ptr<ColorEditorResource> resource, MediaAttribute* owner);
  ~ColorEditor() override;

  const BlockEffectTimes& Times() const { return times_; }
  std::shared_ptr<Effect> Clone(MediaAttribute* parent) override;

  // Whether the editor changes anything at the info's frame time (false without info).
  bool IsValid(std::shared_ptr<UniversalInfo> info) override;
  bool IsActive(std::shared_ptr<UniversalInfo> info, const TimeKey& time) override;
  // The first input with the colour correction applied, on the info's device (bound by the
  // caller); the input as a texture frame when nothing applies. Null without info, device or
  // input. An input that is no packed RGB texture is refused with BVException.
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override;

  // The HSL qualifier test view: with a qualifier, the advanced pass shows matching pixels and
  // greys the rest instead of applying the entries; nullopt returns to normal rendering.
  void SetHSLTestQualifier(const std::optional<HSLColor>& qualifier);

  // kAuto: bake costly passes once the settings hold still (above); kDirect: always run the pass;
  // kBaked: bake the whole table at once whenever the frame allows it (tests).
  enum class RenderPath { kAuto, kDirect, kBaked };
  void SetRenderPath(RenderPath path) { path_ = path; }
  // Whether the last Render drew the colour groups through a baked table.
  bool LastRenderBaked() const { return lastRenderBaked_; }

  // How many baked tables (64 MiB each) the editors of the process hold at most: baking one
  // more drops the least recently used, whose editor bakes again when it needs it.
  static constexpr int kDefaultTableLimit = 4;
  static void SetTableLimit(int limit);

  std::shared_ptr<EffectSetting<bool>> GetColorBaseEnabled() override;
  std::shared_ptr<EffectSetting<bool>> GetEnabledSetting() override;
  std::shared_ptr<EffectSetting<bool>> GetBaseEnabledSetting() override;
  std::shared_ptr<EffectSetting<ValueKey>> GetTemperatureSetting() override;
  std::shared_ptr<EffectSetting<ValueKey>> GetTintSetting() override;
  std::shared_ptr<EffectSetting<ValueKey>> GetExposureSetting() override;
  std::shared_ptr<EffectSetting<ValueKey>> GetContrastSetting() override;
  std::shared_ptr<EffectSetting<ValueKey>> GetSaturationSetting() override;
  std::shared_ptr<EffectSetting<ValueKey>> GetHighlightsSetting() override;
  std::shared_ptr<EffectSetting<ValueKey>> GetShadowsSetting() override;
  std::shared_ptr<EffectSetting<ValueKey>> GetWhitesSetting() override;
  std::shared_ptr<EffectSetting<ValueKey>> GetBlacksSetting() override;
  std::shared_ptr<EffectSetting<CSplineCurve>> GetCurveSetting(int index) override;
  std::shared_ptr<EffectSetting<ColorWheel>> GetColorWheelSetting() override;
  std::shared_ptr<EffectSetting<HSLColors>> GetHSLSetting() override;
  std::shared_ptr<EffectSetting<BlendColor>> GetBlendColorSetting() override;
  std::shared_ptr<EffectSetting<ValueKey>> GetBlendColorOpacitySetting() override;
  std::shared_ptr<EffectSetting<int>> GetBlendModeSetting() override;
  std::shared_ptr<EffectSetting<ValueKey>> GetBlendOpacitySetting() override;
  SmoothBezierCurve GetFixedCurve(int index) override;
  void SetFixedCurve(int index, const SmoothBezierCurve& curve) override;

 private:
  struct Frame;  // the settings' values at one frame time (ColorEditor.cpp)
  struct Bake;   // the baked table and what it was baked for (ColorEditor.cpp)

  Frame ReadFrame(const UniversalInfo& info);
  // Temperature, lights and advanced groups in one pass, with what they need compiled in.
  // blended: whether the blend colour was drawn in the same pass.
  std::shared_ptr<VideoFrame> RunColor(GLDevice* device, const Frame& frame, std::shared_ptr<VideoFrame> source,
                                       bool& blended);
  void SetUpColorProgram(GLDevice* device, unsigned int program, unsigned int features, const Frame& frame);
  // The whole baked table for these settings, baking first as the path allows; null while the
  // table is not whole (the pass must run).
  std::shared_ptr<GLTexture3D> BakedTable(GLDevice* device, const Frame& frame, unsigned int features,
                                          const Texture2D& source);
  // One pass over source: through the baked table (unless 0), then blending the blend colour.
  std::shared_ptr<VideoFrame> DrawLookup(GLDevice* device, const Frame& frame, const std::shared_ptr<VideoFrame>& source,
                                         unsigned int table, bool blend);
  // Draws layers [first, first + count) of table with the colour program; false when the table
  // cannot be drawn to.
  bool BakeLayers(GLDevice* device, const Frame& frame, unsigned int features, unsigned int table, int first,
                  int count);

  BlockEffectTimes times_;
  uint8_t enabledIndex_ = 0;
  uint8_t baseEnabledIndex_ = 0;
  uint8_t valueIndex_[9] = {};
  uint8_t curveIndex_[kCurveCount] = {};
  uint8_t wheelIndex_ = 0;
  uint8_t hslIndex_ = 0;
  uint8_t blendColorIndex_ = 0;
  uint8_t blendColorOpacityIndex_ = 0;
  uint8_t blendModeIndex_ = 0;
  uint8_t blendOpacityIndex_ = 0;

  std::mutex testMutex_;
  std::optional<HSLColor> hslTest_;

  std::atomic<RenderPath> path_{RenderPath::kAuto};
  std::atomic<bool> lastRenderBaked_{false};
  std::mutex bakeMutex_;
  std::unique_ptr<Bake> bake_;
};
