#pragma once
// The interface of the colour editor effect (reached by a dynamic cast from Effect): its
// settings, and the process-wide fixed curves its programs read.

#include <memory>

class BlendColor;
class ColorWheel;
class CSplineCurve;
class HSLColors;
class SmoothBezierCurve;
class ValueKey;
template <typename T>
class EffectSetting;
class UniversalInfo;

class IColorEditor {
 public:
  virtual ~IColorEditor() = default;

  // The boolean setting "color_base_enabled" (the switch of the basic adjustments).
  virtual std::shared_ptr<EffectSetting<bool>> GetColorBaseEnabled() = 0;
  // Whether the editor changes anything at the frame's time.
  virtual bool IsValid(std::shared_ptr<UniversalInfo> info) = 0;
  // "color_enabled": the editor's overall switch.
  virtual std::shared_ptr<EffectSetting<bool>> GetEnabledSetting() = 0;
  // The same setting as GetColorBaseEnabled.
  virtual std::shared_ptr<EffectSetting<bool>> GetBaseEnabledSetting() = 0;

  // -100 to 100; temperature and tint step 0.01, the others 1.
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetTemperatureSetting() = 0;
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetTintSetting() = 0;
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetExposureSetting() = 0;
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetContrastSetting() = 0;
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetSaturationSetting() = 0;
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetHighlightsSetting() = 0;
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetShadowsSetting() = 0;
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetWhitesSetting() = 0;
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetBlacksSetting() = 0;

  // The nine curves, in the order "RCurve", "GCurve", "BCurve", "WCurve", "Hue2SatCurve",
  // "Hue2HueCurve", "Hue2LumCurve", "Lum2SatCurve", "Sat2SatCurve" (index 0 to 8); null for
  // another index.
  virtual std::shared_ptr<EffectSetting<CSplineCurve>> GetCurveSetting(int index) = 0;
  virtual std::shared_ptr<EffectSetting<ColorWheel>> GetColorWheelSetting() = 0;
  virtual std::shared_ptr<EffectSetting<HSLColors>> GetHSLSetting() = 0;

  virtual std::shared_ptr<EffectSetting<BlendColor>> GetBlendColorSetting() = 0;
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetBlendColorOpacitySetting() = 0;
  // A blend mode of GLPainter::Blend; held and saved, not read by the editor.
  virtual std::shared_ptr<EffectSetting<int>> GetBlendModeSetting() = 0;
  // 0 to 1, default 1; held and saved, not read by the editor.
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetBlendOpacitySetting() = 0;

  // The fixed curves (index 0 to 24), shared by every colour editor of the process: a copy,
  // and a replacement that every editor renders with from then on. BVException for another index.
  virtual SmoothBezierCurve GetFixedCurve(int index) = 0;
  virtual void SetFixedCurve(int index, const SmoothBezierCurve& curve) = 0;
};
