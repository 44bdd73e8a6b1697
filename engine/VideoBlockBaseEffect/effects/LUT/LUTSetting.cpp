/*
 * Compiles the LUTInfo settings templates once, matching the header's extern declarations.
 */
#include "VideoBlockBaseEffect/effects/LUT/LUTSetting.h"

template class EffectSetting<LUTInfo>;
template class DynamicSetting<LUTInfo>;
template class SimpleDynamicSetting<LUTInfo>;
