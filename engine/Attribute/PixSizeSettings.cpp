// Size settings: constant, keyed and interpolating (an interpolated size takes the later key's
// keep flag).

#include "plugin_base/LinearDynamicSetting.h"

template class EffectSetting<PixSize>;
template class DynamicSetting<PixSize>;
template class SimpleDynamicSetting<PixSize>;
template class LinearDynamicSetting<PixSize>;
