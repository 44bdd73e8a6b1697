// Colour-pair settings (a fill colour or a gradient): constant, keyed and interpolating. A colour
// pair has no order, so bounds never limit it.

#include "plugin_base/LinearDynamicSetting.h"

template class EffectSetting<ColorValuePair>;
template class DynamicSetting<ColorValuePair>;
template class SimpleDynamicSetting<ColorValuePair>;
template class LinearDynamicSetting<ColorValuePair>;
