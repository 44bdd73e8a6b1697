// The constant segment-list setting (a list of choices with one selected).

#include "plugin_base/EffectSetting.h"
#include "plugin_base/Segments.h"

template class EffectSetting<Segments>;
