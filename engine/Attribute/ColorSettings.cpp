// Colour settings: constant, keyed and interpolating (channels blended one by one).

#include "plugin_base/LinearDynamicSetting.h"

template class EffectSetting<ColorValue>;
template class DynamicSetting<ColorValue>;
template class SimpleDynamicSetting<ColorValue>;
template class LinearDynamicSetting<ColorValue>;
