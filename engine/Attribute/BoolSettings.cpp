// On/off switches: constant, and keyed in time (held from key to key; never interpolated).

#include "plugin_base/SimpleDynamicSetting.h"

template class EffectSetting<bool>;
template class DynamicSetting<bool>;
template class SimpleDynamicSetting<bool>;
