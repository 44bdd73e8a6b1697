// The constant settings of number lists. Each value owns its list, so the setting, its default
// and its undo snapshots never change one another.

#include "plugin_base/EffectSetting.h"

template class EffectSetting<FloatArray>;
template class EffectSetting<IntArray>;
