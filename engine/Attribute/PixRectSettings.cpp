// Rectangle settings: constant, keyed and interpolating (bounds compare the size only).

#include "plugin_base/LinearDynamicSetting.h"

template class EffectSetting<PixRect>;
template class DynamicSetting<PixRect>;
template class SimpleDynamicSetting<PixRect>;
template class LinearDynamicSetting<PixRect>;
