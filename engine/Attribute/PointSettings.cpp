// Point settings: the constant point, the held one and the one that glides between keys (both
// components move by the same eased fraction, so a point travels on the straight line).

#include "Base/PairF.h"
#include "plugin_base/LinearDynamicSetting.h"

template class EffectSetting<PairF>;
template class DynamicSetting<PairF>;
template class SimpleDynamicSetting<PairF>;
template class LinearDynamicSetting<PairF>;
