/*
 * Builds settings from plug-in option records, copies values between settings, and moves values to
 * preset files and in from text. Creation runs from CreateSettingsFromOptions through MakeSetting,
 * which picks a C++ type by option kind and a constant or keyframed class by the animate flag. The
 * later helpers work on base pointers: ForValueType turns a setting's type code into candidate C++
 * types, and a dynamic cast inside the callback confirms the right one. Saving a preset builds the
 * whole JSON text in memory before the file is opened.
 */
#include "Attribute/EffectSettingHelper.h"

#include <cctype>
#include <type_traits>
#include <utility>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Attribute/Effect.h"
#include "Attribute/SettingValueText.h"
#include "Attribute/ValueToJson.h"
#include "Base/BVException.h"
#include "Base/FileOperations.h"
#include "Base/LogSink.h"
#include "Base/StringUtils.h"
#include "PluginManager/PluginOptions.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/EffectSettingUniversalTypes.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "plugin_base/Segments.h"
#include "plugin_base/TitleColor.h"
#include "plugin_base/TitleData.h"
#include "plugin_base/TitleDirection.h"
#include "plugin_base/SettingResource.h"
#include "plugin_base/SimpleDynamicSetting.h"

namespace {

// ---- Values from the option records' plug-in forms

PixPos ToPixPos(const PluginPos& p) { return PixPos(p.x, p.y); }
// keep stays true whatever the option holds.
PixSize ToPixSize(const PluginSize& s) { return PixSize(s.width, s.height, true); }
PixRect ToPixRect(const PluginRect& r) { return PixRect(r.x, r.y, r.width, r.height); }
HHMMSS ToHHMMSS(const PluginHms& t) { return HHMMSS(t.hours, t.minutes, t.seconds); }

// Bounds and steps travel as shared pointers so that null can mean that none is given; this wraps
// a copy of a real one.
template <typename T>
std::shared_ptr<const T> Bound(const T& value) {
  return std::make_shared<const T>(value);
}

// What all options of one CreateSettingsFromOptions call have in common. parent is a plain pointer
// and is not owned here.
struct Context {
  TIME_REFERENCE reference;
  TimeKey duration;
  Effect* parent;
};

// The constant class, or with animate the keyframed class Dynamic<T>.
template <typename T, template <typename> class Dynamic>
std::shared_ptr<EffectSettingBase> Make(const Context& c, bool animate, const T& value,
                                        std::shared_ptr<const T> minValue, std::shared_ptr<const T> maxValue,
                                        std::shared_ptr<const T> precision) {
  // Both branches pass the same arguments in the same order, so Dynamic<T> must have a constructor
  // matching that of EffectSetting<T>.
  if (animate) {
    return std::make_shared<Dynamic<T>>(c.reference, c.duration, value, std::move(minValue), std::move(maxValue),
                                        std::move(precision), c.parent);
  }
  return std::make_shared<EffectSetting<T>>(c.reference, c.duration, value, std::move(minValue),
                                            std::move(maxValue), std::move(precision), c.parent);
}

// For the kinds that are never keyframed here. The step is passed as null, and the bounds are null
// too unless the caller gives them.
template <typename T>
std::shared_ptr<EffectSettingBase> MakeConstant(const Context& c, const T& value,
                                                std::shared_ptr<const T> minValue = nullptr,
                                                std::shared_ptr<const T> maxValue = nullptr) {
  return std::make_shared<EffectSetting<T>>(c.reference, c.duration, value, std::move(minValue),
                                            std::move(maxValue), nullptr, c.parent);
}

// The value, bounds and step of an option of numbers read through convert.
template <typename T, template <typename> class Dynamic, typename Option, typename Convert>
std::shared_ptr<EffectSettingBase> MakeNumeric(const Context& c, const Option& o, Convert convert) {
  // Default, minimum, maximum and step all pass through the same convert, which keeps the four in
  // one type. For an angle option a default of 90 becomes Angle(90) and its bounds become Angles
  // as well.
  return Make<T, Dynamic>(c, o.mAnimate, convert(o.mDefault), Bound<T>(convert(o.mMin)), Bound<T>(convert(o.mMax)),
                          Bound<T>(convert(o.mStep)));
}

// Gives null when the record's class is not the one its kind promises. The cases in MakeSetting
// then break out to the log line at the end instead of reading a wrong record.
template <typename Option>
const Option* As(const PluginOptions* option) {
  return dynamic_cast<const Option*>(option);
}

SettingResource MakeResource(const std::string& path, int32_t mode) {
  SettingResource resource;
  resource.path = path;
  resource.type = mode;
  return resource;
}

// Relies on the numeric order of the option kinds: a kind added inside one of these ranges counts
// as making a setting. Keep it in step with the switch in MakeSetting. It only decides whether a
// missing uuid is worth a log line.
bool MakesSetting(int32_t kind) {
  return (kind >= kOptionFloat && kind <= kOptionText) || (kind >= kOptionPos && kind <= kOptionSegments) ||
         (kind >= kOptionTime && kind <= kOptionAngle);
}

// The setting of one option; null for the kinds that make none.
std::shared_ptr<EffectSettingBase> MakeSetting(const Context& c, const PluginOptions* option) {
  // The identity conversion, for options whose numbers already have the setting's type.
  auto same = [](auto v) { return v; };
  switch (option->mType) {
    case kOptionFloat:
      if (auto* o = As<PluginOptionsFloat>(option)) {
        // Subtype 1 stores the number as a ValueKey instead of a float. The value type code
        // differs with it, and so does the type that the later dynamic casts must name.
        if (o->mSubtype == 1) {
          return MakeNumeric<ValueKey, LinearDynamicSetting>(c, *o, [](float v) { return ValueKey(v); });
        }
        return MakeNumeric<float, LinearDynamicSetting>(c, *o, same);
      }
      break;
    case kOptionAngle:
      if (auto* o = As<PluginOptionsAngle>(option)) {
        return MakeNumeric<Angle, LinearDynamicSetting>(c, *o, [](float v) { return Angle(v); });
      }
      break;
    case kOptionInt:
      if (auto* o = As<PluginOptionsInt>(option)) return MakeNumeric<int, LinearDynamicSetting>(c, *o, same);
      break;
    case kOptionBool:
      if (auto* o = As<PluginOptionsBool>(option)) {
        // A bool has neither bounds nor step, and its keyframed form is SimpleDynamicSetting where
        // the numeric kinds use LinearDynamicSetting.
        return Make<bool, SimpleDynamicSetting>(c, o->mAnimate, o->mDefault, nullptr, nullptr, nullptr);
      }
      break;
    case kOptionPos:
      if (auto* o = As<PluginOptionsPos>(option)) return MakeNumeric<PixPos, LinearDynamicSetting>(c, *o, ToPixPos);
      break;
    case kOptionSize:
      if (auto* o = As<PluginOptionsSize>(option)) {
        return MakeNumeric<PixSize, LinearDynamicSetting>(c, *o, ToPixSize);
      }
      break;
    case kOptionRect:
      if (auto* o = As<PluginOptionsRect>(option)) {
        return MakeNumeric<PixRect, LinearDynamicSetting>(c, *o, ToPixRect);
      }
      break;
    case kOptionColor:
      if (auto* o = As<PluginOptionsColor>(option)) {
        return MakeConstant(c, ColorValue(o->mRed, o->mGreen, o->mBlue, o->mAlpha, o->mHasAlpha));
      }
      break;
    case kOptionText:
      if (auto* o = As<PluginOptionsText>(option)) return MakeConstant(c, o->mValue);
      break;
    case kOptionTime:
      if (auto* o = As<PluginOptionsTime>(option)) {
        // Times carry bounds but no step, and stay constant.
        return MakeConstant(c, ToHHMMSS(o->mDefault), Bound(ToHHMMSS(o->mMin)), Bound(ToHHMMSS(o->mMax)));
      }
      break;
    case kOptionFArray:
      // The setting keeps its own copy of the option's numbers.
      if (auto* o = As<PluginOptionsFArray>(option)) return MakeConstant(c, FloatArray(o->mValues));
      break;
    case kOptionIArray:
      if (auto* o = As<PluginOptionsIArray>(option)) return MakeConstant(c, IntArray(o->mValues));
      break;
    case kOptionSegments:
      // The setting keeps its own copy of the option's items.
      if (auto* o = As<PluginOptionsSegments>(option)) return MakeConstant(c, Segments(o->mSelect, o->mList));
      break;
    case kOptionPicture:
      if (auto* o = As<PluginOptionsPicture>(option)) {
        return MakeConstant(c, MakeResource(o->mPath, ResourceModeFromName(o->mFileType)));
      }
      break;
    case kOptionAudio:
      if (auto* o = As<PluginOptionsAudio>(option)) return MakeConstant(c, MakeResource(o->mPath, 0));
      break;
    default:
      // The title kinds and "range" are handled by their effects; larger numbers are unknown.
      return nullptr;
  }
  // Reached only by a break, that is, when the kind is handled but the cast to its record failed.
  LogPrint(LOG_ERR, __FILE__, __LINE__, "option %s: its record does not match its kind %d", option->mUuid.c_str(),
           option->mType);
  return nullptr;
}

}  // namespace

// The result keeps the order of the options but not their indexes, because null options, options
// without a uuid and kinds without a setting are left out. Four options of which one is null and
// one has no uuid give at most two settings.
std::vector<std::shared_ptr<EffectSettingBase>> CreateSettingsFromOptions(const std::vector<PluginOptions*>& options,
                                                                          Effect* parent, const TimeKey& duration,
                                                                          bool sourceBlockTime) {
  const Context context{sourceBlockTime ? REFERENCE_SOURCE_BLOCK_TIME : REFERENCE_FILE_TIME, duration, parent};
  std::vector<std::shared_ptr<EffectSettingBase>> settings;
  for (const PluginOptions* option : options) {
    if (option == nullptr) continue;
    // A setting needs an id; plug-in data without one must not stop the effect.
    if (option->mUuid.empty()) {
      // Kinds that would make no setting anyway are skipped silently even when they lack a uuid.
      if (MakesSetting(option->mType)) {
        LogPrint(LOG_ERR, __FILE__, __LINE__, "option \"%s\" of kind %d has no uuid; no setting made",
                 option->mTitle.c_str(), option->mType);
      }
      continue;
    }
    std::shared_ptr<EffectSettingBase> setting = MakeSetting(context, option);
    if (!setting) continue;
    setting->SetBaseInfo(option->mUuid, option->mTitle, std::string());
    setting->SetUniformName(option->mLocation);
    // An option that is not editable still becomes a setting; it is merely marked as not visible.
    setting->SetVisible(option->mEditable);
    setting->SetAffectDataOrgnization(option->AffectsData());
    setting->SetAffectTimelineBlock(option->AffectsBlock());
    setting->SetAffectGLCtrlGraph(option->AffectsCtrl());
    settings.push_back(std::move(setting));
  }
  return settings;
}

std::vector<std::shared_ptr<EffectSettingBase>> CreateSettingsFromOptions(const std::vector<PluginOptions*>& options,
                                                                          Effect* parent, const TimeKey& duration) {
  // Without the flag, times refer to the source block and not to the file.
  return CreateSettingsFromOptions(options, parent, duration, true);
}

// ---- Helpers over setting lists

namespace {

// The fold over || stops at the first type for which the callback answers true. A callback
// therefore has to return false when its cast fails, or the second spelling would never be tried.
template <typename... Ts, typename F>
bool TryTypes(F& f) {
  return (f.template operator()<Ts>() || ...);
}

// Calls f.template operator()<T>() for each C++ type that carries the value type code (two for
// the codes whose type has two spellings here), until one answers true. False for codes
// without a type of this list.
template <typename F>
bool ForValueType(int code, F&& f) {
  switch (code) {
    case SETTING_VALUE_BOOL: return TryTypes<bool>(f);
    case SETTING_VALUE_CHAR: return TryTypes<char, signed char>(f);
    case SETTING_VALUE_INT: return TryTypes<int>(f);
    // long long and long are distinct C++ types even where both have 64 bits, so a cast to
    // EffectSetting<long long> fails on a setting made with long. The second try finds it.
    case SETTING_VALUE_INT64: return TryTypes<long long, long>(f);
    case SETTING_VALUE_UCHAR: return TryTypes<unsigned char>(f);
    case SETTING_VALUE_UINT: return TryTypes<unsigned int>(f);
    case SETTING_VALUE_UINT64: return TryTypes<unsigned long long, unsigned long>(f);
    case SETTING_VALUE_FLOAT: return TryTypes<float>(f);
    case SETTING_VALUE_DOUBLE: return TryTypes<double>(f);
    case SETTING_VALUE_STRING: return TryTypes<std::string>(f);
    case SETTING_VALUE_VALUEKEY: return TryTypes<ValueKey>(f);
    case SETTING_VALUE_PAIRF: return TryTypes<PairF>(f);
    case SETTING_VALUE_COLOR: return TryTypes<ColorValue>(f);
    case SETTING_VALUE_PIXPOS: return TryTypes<PixPos>(f);
    case SETTING_VALUE_PIXSIZE: return TryTypes<PixSize>(f);
    case SETTING_VALUE_PIXRECT: return TryTypes<PixRect>(f);
    case SETTING_VALUE_RANGE: return TryTypes<Range>(f);
    case SETTING_VALUE_HHMMSS: return TryTypes<HHMMSS>(f);
    case SETTING_VALUE_SCALE: return TryTypes<Scale>(f);
    case SETTING_VALUE_ANGLE: return TryTypes<Angle>(f);
    case SETTING_VALUE_OFFSET: return TryTypes<Offset>(f);
    default: return false;
  }
}

// Callers keep their own lists of accepted codes and test them here before going to ForValueType,
// so adding a type there does not by itself open it to the helpers.
bool IsOneOf(int code, std::initializer_list<int> codes) {
  for (int c : codes) {
    if (c == code) return true;
  }
  return false;
}

// A value type's default, ValueKey's from 0.
template <typename T>
T DefaultValue() {
  // The branch not taken is discarded for each T, so T{} is never instantiated for ValueKey.
  if constexpr (std::is_same_v<T, ValueKey>) {
    return ValueKey(0.0);
  } else {
    return T{};
  }
}

}  // namespace

// Entry i of the result is the clone of entry i, the pairing CopySettingValues expects. The
// entries are dereferenced without a test and must not be null.
std::vector<std::shared_ptr<EffectSettingBase>> CloneSettings(const std::vector<std::shared_ptr<EffectSettingBase>>& settings,
                                                              Effect* parent) {
  std::vector<std::shared_ptr<EffectSettingBase>> clones;
  clones.reserve(settings.size());
  for (const auto& setting : settings) clones.push_back(setting->Clone(parent));
  return clones;
}

// Pairs by position, not by id. Lists of different length are left alone entirely: with 3 targets
// and 2 sources not even the first two are copied.
void CopySettingValues(const std::vector<std::shared_ptr<EffectSettingBase>>& targets,
                       const std::vector<std::shared_ptr<EffectSettingBase>>& sources) {
  if (targets.size() != sources.size()) return;
  for (size_t i = 0; i < targets.size(); ++i) CopySettingValue(targets[i], sources[i]);
}

namespace {

// CopySettingValue for one value type; false when either setting does not hold it.
template <typename T>
bool CopyValues(const std::shared_ptr<EffectSettingBase>& target, const std::shared_ptr<EffectSettingBase>& source) {
  // Both sides must hold exactly T, as no conversion is made: a float source leaves an int target
  // unchanged.
  auto to = std::dynamic_pointer_cast<EffectSetting<T>>(target);
  auto from = std::dynamic_pointer_cast<EffectSetting<T>>(source);
  if (!to || !from) return false;
  if (from->HasKeyTime()) {
    // The target's own keys go first, or they would stay between the copied ones. With a target
    // key at 1 and source keys at 0 and 2, the target is meant to end with 0 and 2 alone.
    to->RemoveAllKeyTime();
    for (const TimeKey& time : from->GetAllKeyTime()) {
      to->SetKeyTime(time);
      to->SetValue(time, from->GetValue(time));
    }
  } else {
    // A source without key times is read once, at time 0.
    const TimeKey zero(0.0);
    to->SetValue(zero, from->GetValue(zero));
  }
  return true;
}

}  // namespace

void CopySettingValue(const std::shared_ptr<EffectSettingBase>& target,
                      const std::shared_ptr<EffectSettingBase>& source) {
  if (!target || !source) return;
  // The code comes from the target alone; the cast in CopyValues is what checks that the source
  // has the same type.
  const int code = target->GetValueType();
  // Segments have no text or preset form, so they are not among ForValueType's types.
  if (code == SETTING_VALUE_SEGMENTS) {
    CopyValues<Segments>(target, source);
    return;
  }
  if (!IsOneOf(code, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 18, 19, 20, 22, 28, 29, 30})) return;
  // The answer is dropped on purpose of the interface: a source of another type copies nothing and
  // reports nothing.
  ForValueType(code, [&]<typename T>() { return CopyValues<T>(target, source); });
}

// The setting must not be null. The result may hold memory from doc's allocator, so use it only
// while doc lives.
rapidjson::Value ValueToJson(const std::shared_ptr<EffectSettingBase>& setting, const TimeKey& time,
                             rapidjson::Document& doc) {
  const int code = setting->GetValueType();
  rapidjson::Value json;
  // Stays false for a code without a branch, for a failed cast and for a type without a JSON form,
  // so these all end in the one throw below.
  bool written = false;
  // Narrower than the list in SetValueFromString: 1, 4 and 11 are accepted there but do not reach
  // ForValueType here.
  if (IsOneOf(code, {0, 2, 3, 5, 6, 7, 8, 9, 10, 16, 18, 19, 20, 21, 22, 28, 29, 30})) {
    written = ForValueType(code, [&]<typename T>() {
      auto typed = std::dynamic_pointer_cast<EffectSetting<T>>(setting);
      if (!typed) return false;
      // long and unsigned long are the other spellings of the 64-bit codes.
      if constexpr (std::is_same_v<T, long>) {
        json = ToJson(static_cast<long long>(typed->GetValue(time)), doc);
      } else if constexpr (std::is_same_v<T, unsigned long>) {
        json = ToJson(static_cast<unsigned long long>(typed->GetValue(time)), doc);
      } else if constexpr (kHasValueToJson<T>) {
        // The explicit <T> selects the function template of the same name, so this is no
        // recursion. The constexpr test around it lets types without a JSON form compile to a
        // plain false.
        json = ValueToJson<T>(setting, time, doc);
      } else {
        return false;
      }
      return true;
    });
  } else if (code == SETTING_VALUE_TITLEDATA) {
    // The title types are not among those of ForValueType, so each is named here and returns
    // directly, bypassing the written flag.
    return ValueToJson<TitleData>(setting, time, doc);
  } else if (code == SETTING_VALUE_TITLEDIRECTION) {
    return ValueToJson<TitleDirection>(setting, time, doc);
  } else if (code == SETTING_VALUE_TITLECOLOR) {
    return ValueToJson<TitleColor>(setting, time, doc);
  } else if (code == SETTING_VALUE_TITLEPATTERN) {
    return ValueToJson<TitlePattern>(setting, time, doc);
  }
  if (!written) {
    throw BVException(StringFormat("setting %s: values of type %d have no preset form", setting->GetId().c_str(), code),
                      "ValueToJson", __FILE__, __LINE__);
  }
  return json;
}

// Writes one object with the members entityID, ID, thumb, title and options. Options maps each
// setting's id to its value at the given time, as in "options":{"<id>":0.5}. A setting without a
// preset form makes ValueToJson throw before any file is touched.
void WritePresetFile(const std::vector<std::shared_ptr<EffectSettingBase>>& settings, const TimeKey& time,
                     const std::string& title, const std::string& entityID, const std::string& id,
                     const std::string& path) {
  rapidjson::Document doc(rapidjson::kObjectType);
  auto& allocator = doc.GetAllocator();
  auto text = [&allocator](const std::string& value) {
    // Passing the allocator makes RapidJSON copy the characters, so temporary strings may be
    // given. The explicit length keeps embedded zero characters.
    return rapidjson::Value(value.data(), static_cast<rapidjson::SizeType>(value.size()), allocator);
  };
  rapidjson::Value options(rapidjson::kObjectType);
  for (const auto& setting : settings) {
    rapidjson::Value value = ValueToJson(setting, time, doc);
    // AddMember moves value into options and does not look for an existing name, so two settings
    // with the same id would give two members of that name.
    options.AddMember(text(setting->GetId()), value, allocator);
  }
  rapidjson::Value titles(rapidjson::kObjectType);
  titles.AddMember("en", text(title), allocator);
  doc.AddMember("entityID", text(entityID), allocator);
  doc.AddMember("ID", text(id), allocator);
  doc.AddMember("thumb", "", allocator);
  doc.AddMember("title", titles, allocator);
  // This moves options into doc and leaves the local value null, so it has to be filled completely
  // before.
  doc.AddMember("options", options, allocator);

  // RapidJSON formats numbers itself, whatever the process locale.
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  // The writer stops with false on NaN or infinity. Testing this before the file is opened means
  // that such a value does not leave a half-written preset behind.
  if (!doc.Accept(writer)) {
    throw BVException("a preset value cannot be written as JSON (not a finite number)", "WritePresetFile", __FILE__,
                      __LINE__);
  }
  FileOperations::File file;
  file.Open(path, "wb");
  // Writes exactly the bytes of the JSON text, without a terminating zero.
  file.Write(buffer.GetString(), 1, buffer.GetSize());
  file.Close();
}

// The new id is both the file's name and its ID member. DeleteSettingsPreset rebuilds the same
// path from folder and id, so the two path expressions must stay alike. The separator is added
// here: folder "presets" gives "presets/<id>.preset".
std::string SaveSettingsPreset(const std::vector<std::shared_ptr<EffectSettingBase>>& settings, const TimeKey& time,
                               const std::string& title, const std::string& entityID, const std::string& folder) {
  const std::string id = GenerateUUID();
  const std::string path = folder + "/" + id + ".preset";
  WritePresetFile(settings, time, title, entityID, id, path);
  return path;
}

// The effect's resource name is stored as the preset's entityID.
void SaveEffectPreset(Effect& effect, const TimeKey& time, const std::string& title, const std::string& folder) {
  SaveSettingsPreset(effect.GetSettingList(), time, title, effect.GetResourceName(), folder);
}

// Accepts the 8-4-4-4-12 form of a UUID in either letter case: 36 characters with hyphens at 8,
// 13, 18 and 23 and hex digits elsewhere. Slashes and dots are thereby excluded, so an id such as
// "../x" cannot steer the path built from it.
bool IsPresetId(const std::string& id) {
  if (id.size() != 36) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    // The cast is needed because isxdigit is undefined for negative values, which a plain char can
    // have.
    if (hyphen ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i]))) return false;
  }
  return true;
}

void DeleteSettingsPreset(const std::string& id, const std::string& folder) {
  // With an empty folder the path would start with "/" and point at the file system's root.
  if (folder.empty()) return;
  // The id comes from the caller: it must name a file inside folder and nothing else.
  if (!IsPresetId(id)) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "refused to delete preset \"%s\": not a preset id", id.c_str());
    return;
  }
  FileOperations::Remove(folder + "/" + id + ".preset");
}

// A null setting, a code outside the list and text that FromString refuses all leave the setting
// as it was, without a report.
void SetValueFromString(const std::shared_ptr<EffectSettingBase>& setting, const std::string& text,
                        const TimeKey& time) {
  if (!setting) return;
  const int code = setting->GetValueType();
  if (!IsOneOf(code, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 18, 19, 20, 21, 22, 28, 29, 30})) return;
  ForValueType(code, [&]<typename T>() {
    auto typed = std::dynamic_pointer_cast<EffectSetting<T>>(setting);
    if (!typed) return false;
    // The two second spellings parse through their first ones.
    using Parsed = std::conditional_t<std::is_same_v<T, signed char>, char,
                                      std::conditional_t<std::is_same_v<T, long>, long long,
                                                         std::conditional_t<std::is_same_v<T, unsigned long>,
                                                                            unsigned long long, T>>>;
    Parsed value = DefaultValue<Parsed>();
    // The cast leads back from the parsed spelling to the setting's own: for a long setting "42"
    // is read as long long and stored as long.
    if (FromString(value, text)) typed->SetValue(time, static_cast<T>(value));
    // True even when the text was refused: the type has been found, and trying another spelling
    // would be pointless.
    return true;
  });
}

// Changes a copy of the target's value and stores it with one SetValue at the end. The number of
// characters in the target never changes, and attributes without their flag keep the target's own.
void CopyTitleDataStyle(const std::shared_ptr<EffectSettingBase>& target,
                        const std::shared_ptr<EffectSettingBase>& source, bool copyColor, bool copySize,
                        bool copyFont, bool copyOutline, const TimeKey& time) {
  if (!copyColor && !copySize && !copyFont && !copyOutline) return;
  auto to = std::dynamic_pointer_cast<EffectSetting<TitleData>>(target);
  auto from = std::dynamic_pointer_cast<EffectSetting<TitleData>>(source);
  if (!to || !from) return;
  TitleData style = to->GetValue(time);
  const TitleData src = from->GetValue(time);
  // An empty source has no last character to fall back on, so nothing is copied, not even the
  // colour fields of the whole title.
  if (src.chars.empty()) return;
  if (copyColor) {
    // Colour also lives in fields of the title as a whole, so these go along with the colours of
    // the characters. lbl is set to true whatever the source holds.
    style.ctype = src.ctype;
    style.gradient = src.gradient;
    style.angle = src.angle;
    style.lbl = true;
  }
  for (size_t i = 0; i < style.chars.size(); ++i) {
    brevanto::CharData& c = style.chars[i];
    // Characters past the source's end copy its last one.
    const brevanto::CharData& s = *brevanto::CharDataAt(src.chars, static_cast<int32_t>(i));
    if (copyColor) c.color = s.color;
    if (copySize) c.size = s.size;
    if (copyFont) c.font = s.font;
    if (copyOutline) {
      c.outline = s.outline;
      c.outlineSize = s.outlineSize;
    }
  }
  to->SetValue(time, style);
}
