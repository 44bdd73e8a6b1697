// Point settings: the constant point and the base of the time-varying ones.

#include "Base/PairF.h"
#include "plugin_base/DynamicSetting.h"

template class EffectSetting<PairF>;
template class DynamicSetting<PairF>;
