#pragma once
// The interface of the colour editor effect (reached by a dynamic cast from Effect).

#include <memory>

template <typename T>
class EffectSetting;
class UniversalInfo;
class ValueKey;

class IColorEditor {
 public:
  virtual ~IColorEditor() = default;

  // The boolean setting "color_base_enabled".
  virtual std::shared_ptr<EffectSetting<bool>> GetColorBaseEnabled() = 0;
  // Whether the editor changes anything at the frame's time.
  virtual bool IsValid(std::shared_ptr<UniversalInfo> info) = 0;
  // "BlendMode": a blend mode of GLPainter::Blend, used where the editor's result is composited.
  virtual std::shared_ptr<EffectSetting<int>> GetBlendModeSetting() = 0;
  // "BlendOpacity": 0..1.
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetBlendOpacitySetting() = 0;
};
