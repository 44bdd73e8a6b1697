#pragma once
// Helpers over effect settings taken as a list: settings made from a plug-in option list,
// clones and value copies between lists, values as JSON, value preset files, values set from
// their text forms.
//
// Threads: no lock of their own; every setting operation they call locks its setting, so a
// helper that spans several operations (a value copy) is not atomic.

#include <memory>
#include <string>
#include <vector>

#include <rapidjson/fwd.h>

#include "Base/TimeKey.h"
#include "plugin_base/EffectSettingBase.h"

class Effect;
class PluginOptions;

// One setting per option, in option order, each owned by parent and lasting duration (which
// must be positive), in source-block time when sourceBlockTime is set, else in file time. The
// kind decides the class and value type; "animate" picks the keyframed class for the numeric,
// point, size, rectangle and bool kinds. The title kinds and "range" make no setting, nor does
// an option without a uuid (logged). The "segment", "picture" and "audio" kinds need value types
// that are not built yet: they throw BVException.
std::vector<std::shared_ptr<EffectSettingBase>> CreateSettingsFromOptions(const std::vector<PluginOptions*>& options,
                                                                          Effect* parent, const TimeKey& duration,
                                                                          bool sourceBlockTime);
// The same in source-block time.
std::vector<std::shared_ptr<EffectSettingBase>> CreateSettingsFromOptions(const std::vector<PluginOptions*>& options,
                                                                          Effect* parent, const TimeKey& duration);
