// Position settings: constant, keyed and interpolating (both components move on a straight line).

#include "plugin_base/LinearDynamicSetting.h"

template class EffectSetting<PixPos>;
template class DynamicSetting<PixPos>;
template class SimpleDynamicSetting<PixPos>;
template class LinearDynamicSetting<PixPos>;
