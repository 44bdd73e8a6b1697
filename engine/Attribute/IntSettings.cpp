// Int settings: constant, keyed and interpolating (whole numbers and enumeration choices).

#include "plugin_base/LinearDynamicSetting.h"

template class EffectSetting<int>;
template class DynamicSetting<int>;
template class SimpleDynamicSetting<int>;
template class LinearDynamicSetting<int>;
