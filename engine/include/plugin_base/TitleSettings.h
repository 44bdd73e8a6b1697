#pragma once
// The settings over the title value types: constant characters, direction and pattern settings,
// and the keyframed title colour, which holds each key's value until the next key (a colour is
// never blended). Include this header to use them; their code is compiled once, in
// engine/Attribute/TitleSettings.cpp.

#include "plugin_base/EffectSetting.h"
#include "plugin_base/SimpleDynamicSetting.h"
#include "plugin_base/TitleColor.h"
#include "plugin_base/TitleData.h"
#include "plugin_base/TitleDirection.h"

extern template class EffectSetting<TitleData>;
extern template class EffectSetting<TitleDirection>;
extern template class EffectSetting<TitlePattern>;
extern template class EffectSetting<TitleColor>;
extern template class DynamicSetting<TitleColor>;
extern template class SimpleDynamicSetting<TitleColor>;
