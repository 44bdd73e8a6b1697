// The constant time-code setting (hours, minutes, seconds; compared by their total).

#include "plugin_base/EffectSetting.h"

template class EffectSetting<HHMMSS>;
