// Resource-reference settings: constant only; bounds, where given, order references by path.

#include "plugin_base/EffectSetting.h"
#include "plugin_base/SettingResource.h"

template class EffectSetting<SettingResource>;
