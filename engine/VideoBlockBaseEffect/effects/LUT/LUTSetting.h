#pragma once
// The LUT choice setting: the settings templates for LUTInfo. A choice holds from one key to
// the next (SimpleDynamicSetting); it has no bounds and is never blended between keys.
// The instances are compiled once, in LUTSetting.cpp.

#include "VideoBlockBaseEffect/effects/LUT/LUTInfo.h"
#include "plugin_base/DynamicSetting.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/SimpleDynamicSetting.h"

extern template class EffectSetting<LUTInfo>;
extern template class DynamicSetting<LUTInfo>;
extern template class SimpleDynamicSetting<LUTInfo>;
