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
// an option without a uuid (logged). A "segment" setting copies the option's items; "picture"
// and "audio" make a resource reference holding the option's path (and the picture's mode).
std::vector<std::shared_ptr<EffectSettingBase>> CreateSettingsFromOptions(const std::vector<PluginOptions*>& options,
                                                                          Effect* parent, const TimeKey& duration,
                                                                          bool sourceBlockTime);
// The same in source-block time.
std::vector<std::shared_ptr<EffectSettingBase>> CreateSettingsFromOptions(const std::vector<PluginOptions*>& options,
                                                                          Effect* parent, const TimeKey& duration);

// The Clone of each setting for parent, in order.
std::vector<std::shared_ptr<EffectSettingBase>> CloneSettings(const std::vector<std::shared_ptr<EffectSettingBase>>& settings,
                                                              Effect* parent);
// CopySettingValue pairwise when both lists have the same length; nothing otherwise.
void CopySettingValues(const std::vector<std::shared_ptr<EffectSettingBase>>& targets,
                       const std::vector<std::shared_ptr<EffectSettingBase>>& sources);
// Copies the source's keys and their values into target (its keys removed first), or, when the
// source has no keys, the source's value at 0 through SetValue at 0 (target keys stay). Only
// between settings of the same value type among the scalars, text, ValueKey, PairF, ColorValue,
// PixPos, PixSize, PixRect, HHMMSS, Segments, Scale, Angle and Offset; nothing happens otherwise.
void CopySettingValue(const std::shared_ptr<EffectSettingBase>& target, const std::shared_ptr<EffectSettingBase>& source);

// The setting's value at time as JSON allocated from doc (ValueToJson<T> of its value type).
// Throws BVException for value types that have no preset form (char, unsigned char, PairF, the
// number arrays, BinaryData, SettingResource, ColorValuePair, Segments, other types).
rapidjson::Value ValueToJson(const std::shared_ptr<EffectSettingBase>& setting, const TimeKey& time,
                             rapidjson::Document& doc);

// Writes a value preset file to path: one compact JSON object {"entityID", "ID": id, "thumb": "",
// "title": {"en": title}, "options": {<setting id>: ValueToJson at time, ...}}. Every value is
// taken before the file is opened, so a setting without a preset form leaves no file behind.
// File errors throw FileOperations::FileException.
void WritePresetFile(const std::vector<std::shared_ptr<EffectSettingBase>>& settings, const TimeKey& time,
                     const std::string& title, const std::string& entityID, const std::string& id,
                     const std::string& path);
// WritePresetFile under a new UUID at folder + "/" + uuid + ".preset"; returns that path.
std::string SaveSettingsPreset(const std::vector<std::shared_ptr<EffectSettingBase>>& settings, const TimeKey& time,
                               const std::string& title, const std::string& entityID, const std::string& folder);
// SaveSettingsPreset of the effect's settings, entityID the uuid of the effect's resource.
void SaveEffectPreset(Effect& effect, const TimeKey& time, const std::string& title, const std::string& folder);
// Removes folder + "/" + id + ".preset". Nothing for an empty folder; an id that is not a UUID
// (36 characters, hyphens at 8, 13, 18 and 23, hexadecimal digits elsewhere) is refused and
// logged, so no file outside the folder can be named. A missing file is no error.
void DeleteSettingsPreset(const std::string& id, const std::string& folder);
// True for a UUID text as GenerateUUID makes it (either letter case).
bool IsPresetId(const std::string& id);

// Parses text with the FromString of the setting's value type and sets the value at time when
// it parses. Types without a text form leave the setting unchanged.
void SetValueFromString(const std::shared_ptr<EffectSettingBase>& setting, const std::string& text,
                        const TimeKey& time);

// Copies style parts of the title value at time from source into target (both settings of
// TitleData; nothing otherwise): with copyColor the colouring (ctype, gradient, angle, lbl set)
// and each character's colour; with copySize, copyFont and copyOutline each character's size,
// font, and outline switch and size. Target characters past the source's last take the last
// one's style. A source without characters changes nothing, not even the colouring. Nothing
// happens when no flag is set.
void CopyTitleDataStyle(const std::shared_ptr<EffectSettingBase>& target,
                        const std::shared_ptr<EffectSettingBase>& source, bool copyColor, bool copySize,
                        bool copyFont, bool copyOutline, const TimeKey& time);
