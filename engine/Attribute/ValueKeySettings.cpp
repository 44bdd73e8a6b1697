// Settings of a single time or amount (a ValueKey, compared with its tolerance): constant, keyed
// and interpolating. The keyframable number of every effect.

#include "Base/ValueKey.h"
#include "plugin_base/LinearDynamicSetting.h"

template class EffectSetting<ValueKey>;
template class DynamicSetting<ValueKey>;
template class SimpleDynamicSetting<ValueKey>;
template class LinearDynamicSetting<ValueKey>;
