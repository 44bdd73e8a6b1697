// Canvas rectangle settings: constant only (the simple crop's rectangle).

#include "plugin_base/EffectSetting.h"

template class EffectSetting<Rect2DInfo>;
