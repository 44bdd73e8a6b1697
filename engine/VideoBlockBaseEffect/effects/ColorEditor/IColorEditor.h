#pragma once
// The interface of the colour editor effect (reached by a dynamic cast from Effect).

#include <memory>

template <typename T>
class EffectSetting;

class IColorEditor {
 public:
  virtual ~IColorEditor() = default;

  // The boolean setting "color_base_enabled".
  virtual std::shared_ptr<EffectSetting<bool>> GetColorBaseEnabled() = 0;
};
