#include "Attribute/EffectSettingHelper.h"

#include <utility>

#include "Base/BVException.h"
#include "Base/LogSink.h"
#include "PluginManager/PluginOptions.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/EffectSettingUniversalTypes.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "plugin_base/SimpleDynamicSetting.h"

namespace {

// ---- Values from the option records' plug-in forms

PixPos ToPixPos(const PluginPos& p) { return PixPos(p.x, p.y); }
// keep stays true whatever the option holds.
PixSize ToPixSize(const PluginSize& s) { return PixSize(s.width, s.height, true); }
PixRect ToPixRect(const PluginRect& r) { return PixRect(r.x, r.y, r.width, r.height); }
HHMMSS ToHHMMSS(const PluginHms& t) { return HHMMSS(t.hours, t.minutes, t.seconds); }

template <typename T>
std::shared_ptr<const T> Bound(const T& value) {
  return std::make_shared<const T>(value);
}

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
  if (animate) {
    return std::make_shared<Dynamic<T>>(c.reference, c.duration, value, std::move(minValue), std::move(maxValue),
                                        std::move(precision), c.parent);
  }
  return std::make_shared<EffectSetting<T>>(c.reference, c.duration, value, std::move(minValue),
                                            std::move(maxValue), std::move(precision), c.parent);
}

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
  return Make<T, Dynamic>(c, o.mAnimate, convert(o.mDefault), Bound<T>(convert(o.mMin)), Bound<T>(convert(o.mMax)),
                          Bound<T>(convert(o.mStep)));
}

template <typename Option>
const Option* As(const PluginOptions* option) {
  return dynamic_cast<const Option*>(option);
}

[[noreturn]] void NotBuilt(const char* kind, const std::string& uuid) {
  throw BVException(StringFormat("%s settings are not available yet (option %s)", kind, uuid.c_str()),
                    "CreateSettingsFromOptions", __FILE__, __LINE__);
}

bool MakesSetting(int32_t kind) {
  return (kind >= kOptionFloat && kind <= kOptionText) || (kind >= kOptionPos && kind <= kOptionSegments) ||
         (kind >= kOptionTime && kind <= kOptionAngle);
}

// The setting of one option; null for the kinds that make none.
std::shared_ptr<EffectSettingBase> MakeSetting(const Context& c, const PluginOptions* option) {
  auto same = [](auto v) { return v; };
  switch (option->mType) {
    case kOptionFloat:
      if (auto* o = As<PluginOptionsFloat>(option)) {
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
      NotBuilt("segment", option->mUuid);
    case kOptionPicture:
      NotBuilt("picture", option->mUuid);
    case kOptionAudio:
      NotBuilt("audio", option->mUuid);
    default:
      // The title kinds and "range" are handled by their effects; larger numbers are unknown.
      return nullptr;
  }
  LogPrint(LOG_ERR, __FILE__, __LINE__, "option %s: its record does not match its kind %d", option->mUuid.c_str(),
           option->mType);
  return nullptr;
}

}  // namespace

std::vector<std::shared_ptr<EffectSettingBase>> CreateSettingsFromOptions(const std::vector<PluginOptions*>& options,
                                                                          Effect* parent, const TimeKey& duration,
                                                                          bool sourceBlockTime) {
  const Context context{sourceBlockTime ? REFERENCE_SOURCE_BLOCK_TIME : REFERENCE_FILE_TIME, duration, parent};
  std::vector<std::shared_ptr<EffectSettingBase>> settings;
  for (const PluginOptions* option : options) {
    if (option == nullptr) continue;
    // A setting needs an id; plug-in data without one must not stop the effect.
    if (option->mUuid.empty()) {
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
  return CreateSettingsFromOptions(options, parent, duration, true);
}
