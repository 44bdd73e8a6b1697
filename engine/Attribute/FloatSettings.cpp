// Float settings: constant, keyed and interpolating.

#include "plugin_base/LinearDynamicSetting.h"

template class EffectSetting<float>;
template class DynamicSetting<float>;
template class SimpleDynamicSetting<float>;
template class LinearDynamicSetting<float>;
