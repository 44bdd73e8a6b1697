// Constant text settings.

#include <string>

#include "plugin_base/EffectSetting.h"

template class EffectSetting<std::string>;
