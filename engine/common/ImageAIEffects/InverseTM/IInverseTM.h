#pragma once
// The interface of the inverse tone mapping (SDR to HDR) effect; tasks and the option panel use
// it to recognise the effect (a dynamic cast from Effect) and to reach its three settings.

#include <memory>
#include <string>

#include "Base/ValueKey.h"

template <typename T>
class EffectSetting;

class IInverseTM {
 public:
  virtual ~IInverseTM() = default;

  // "InverseTM_Enable": switches the effect on.
  virtual std::shared_ptr<EffectSetting<bool>> GetEnableSetting() = 0;
  // "InverseTM_Style": the model style.
  virtual std::shared_ptr<EffectSetting<std::string>> GetStyleSetting() = 0;
  // "InverseTM_Strength": the HDR result's weight against the source, 0 to 1.
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetStrengthSetting() = 0;
};
