// Title settings: the constant characters, direction and pattern, and the held title colour.

#include "plugin_base/TitleSettings.h"

template class EffectSetting<TitleData>;
template class EffectSetting<TitleDirection>;
template class EffectSetting<TitlePattern>;
template class EffectSetting<TitleColor>;
template class DynamicSetting<TitleColor>;
template class SimpleDynamicSetting<TitleColor>;
