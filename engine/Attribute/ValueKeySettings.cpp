// Constant settings of a single time or amount (a ValueKey, compared with its tolerance).

#include "Base/ValueKey.h"
#include "plugin_base/EffectSetting.h"

template class EffectSetting<ValueKey>;
