#pragma once
// The angle settings the engine creates: a table of their ids with bounds and precision, and the
// builder of the setting of a plug-in option of the angle kind. Angles are degrees, keyframed
// and tweened linearly without wrap-around (Angle, TweenFunc<Angle>).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Base/TimeKey.h"
#include "plugin_base/EffectSettingBase.h"

class Angle;
class Effect;
class PluginOptionsAngle;

struct AngleSettingEntry {
  std::string id;  // for the text shadows, the prefix before "-idx<n>"
  std::string group;
  std::string title;
  std::optional<float> minimum;
  std::optional<float> maximum;
  std::optional<float> precision;
};

// "Crop_Rotate", "sticker-angle-option", "shape-shadow-angle", "bkgrd-offagl-option",
// "shadow-angle-option-94c1c89fcdd1", in that order.
const std::vector<AngleSettingEntry>& AngleSettingEntries();
// The entry of an id of the table (a shadow's suffixed id included); null for another id.
const AngleSettingEntry* FindAngleSettingEntry(const std::string& id);
// The id of the text shadow angle of shadow index: "-idx0" to "-idx5", "-idx%d" beyond.
std::string ShadowAngleSettingId(int index);

// A keyframed angle setting of an entry with its bounds, named after its id and title.
std::shared_ptr<EffectSettingBase> CreateAngleSetting(const AngleSettingEntry& entry, const std::string& id,
                                                      TIME_REFERENCE timeReference, const TimeKey& duration,
                                                      float defaultValue, Effect* owner);
// The setting of a plug-in angle option: keyframed (LinearDynamicSetting<Angle>) when the
// option animates, else constant (EffectSetting<Angle>); default, bounds and precision from
// "default", "min", "max" and "step"; id "uuids", name "title", uniform name "locate", shown when
// "editable". Null, logged, for an option without a uuid.
std::shared_ptr<EffectSettingBase> CreateAngleSettingFromOption(const PluginOptionsAngle& option,
                                                                TIME_REFERENCE timeReference,
                                                                const TimeKey& duration, Effect* owner);
