/*
 * Declares and serves the settings of one text child. initBaseInfo picks an initialiser from the
 * child resource's kind; the initialiser empties the settings, puts the kind at index 0 and
 * appends the rest in a fixed order, and the accessors below find each value again by that index.
 * The Edit methods work on the time, size, centre and scale that BeginEdit captured, and EndEdit
 * drops them, so they belong between those two calls. The preset methods at the end refuse any
 * child whose kind is not characters, and they hand the copying of the look to TextPresets.
 */
#include "TextEffect/TextBaseInfoEffect.h"

#include <cmath>
#include <filesystem>
#include <limits>

#include "Attribute/CopyColorPriv.h"
#include "Attribute/CurveDynamicPointF.h"
#include "Base/BVException.h"
#include "Base/CConfigurations.h"
#include "Base/HostServices.h"
#include "Base/LogSink.h"
#include "Decoder/Resource.h"
#include "PluginManager/PluginOptions.h"
#include "PluginManager/PluginTitleOptions.h"
#include "TextEffect/TextChildSettingAccess.h"
#include "PluginManager/PluginItemLoader.h"
#include "PluginManager/PluginItemRoot.h"
#include "TextEffect/TextBkgrdEffect.h"
#include "TextEffect/TextBorderEffect.h"
#include "TextEffect/TextCharEffect.h"
#include "TextEffect/TextPartEffects.h"
#include "TextEffect/TextShadowEffect.h"
#include "TextEffect/TextPreset.h"
#include "TextEffect/TextResource.h"
#include "TextEffect/TextTransformCtrlHelper.h"
#include "plugin_base/LinearDynamicSetting.h"

namespace {

// Id of the hidden setting that stores the kind. KindValue finds that setting by its position, not
// by this id.
constexpr const char* kKindId = "hidden-effect-type-option-d4ac9e6ef03a";
constexpr const char* kDefaultMarkup = "@{\\fnArial\\fs300\\fc#FF000000}Text Here";

namespace text_base_info {
// Text kind.
enum TextSetting { kCharsData = 1, kTexture = 2 };
// Layout kind.
enum LayoutSetting { kDirection = 1, kAlignment = 2, kCharSpace = 3, kLineSpace = 4 };
// Position kind.
enum PositionSetting { kResizeRef = 1, kAngleLock = 2, kWidthScale = 3, kHeightScale = 4, kKeepAspect = 5, kAngle = 6,
       // The numbers are setting indices, so they must match the AddSetting order in
       // InitPositionSettings, with index 0 taken by the kind. Inserting a setting in the middle
       // there shifts every later one and means renumbering here.
       kCenter = 7, kAnchorAngle = 8, kAnchorPosition = 9 };
}  // namespace text_base_info

// Returns the pointer it was given with its concrete type, so a setting can be created, named and
// passed to AddSetting in one expression, or kept for further calls on the derived type.
template <typename S>
std::shared_ptr<S> Named(std::shared_ptr<S> setting, const char* id, const std::string& name) {
  setting->SetBaseInfo(id, name, "");
  return setting;
}

// What the host's "GetAppResource" service finds for a path; none without the service.
std::shared_ptr<Resource> AppResourceForPath(const std::string& path) {
  using Lookup = Resource* (*)(const char* path);
  Lookup lookup = nullptr;
  // A non-zero result counts as failure, and the pointer is checked as well because it starts null
  // and is called on the next line.
  if (path.empty() || InvokeHostService("GetAppResource", &lookup) != 0 || !lookup) return nullptr;
  Resource* resource = lookup(path.c_str());
  // The lookup gives a raw pointer. Going through weak_from_this joins the ownership that already
  // exists instead of starting a second one, and gives null if no shared_ptr holds the resource.
  return resource ? resource->weak_from_this().lock() : nullptr;
}

// The "ZoomMode" value decides the resize reference; without a configuration: the anchor.
int InitialResizeRef() {
  // The two fallbacks differ: without a configuration object the anchor is used, while a
  // configuration that lacks the key reads as 0 and gives the centre.
  CConfigurations* configuration = GetConfiguration();
  if (!configuration) {
    LogPrint(LOG_WARN, "TextRenderEffect_AI", __LINE__, "plugin service error : can not find app configure %s ",
             "GetConfiguration");
    return RESIZE_REF_ANCHOR;
  }
  return configuration->GetInt("ZoomMode", 0) == 0 ? RESIZE_REF_CENTER : RESIZE_REF_ANCHOR;
}

// Lines of a character list as [first, last] index pairs; a break ends a line and belongs to
// none, so an empty line has last < first.
std::vector<std::pair<int, int>> Lines(const std::vector<brevanto::CharData>& chars) {
  // "ab", a line feed and "cd" give (0,1) and (3,4). A carriage return followed by a line feed
  // counts as two breaks, with an empty line between them.
  std::vector<std::pair<int, int>> lines;
  int start = 0;
  for (int i = 0; i < static_cast<int>(chars.size()); ++i) {
    if (chars[i].codepoint == 10 || chars[i].codepoint == 13) {
      lines.emplace_back(start, i - 1);
      start = i + 1;
    }
  }
  // The last line has no break after it, so it is added here. The result therefore holds at least
  // one pair, (0,-1) for an empty list, and ApplyPresetChars relies on that when it indexes the
  // last preset line.
  lines.emplace_back(start, static_cast<int>(chars.size()) - 1);
  return lines;
}

// An empty name passes; UserPresetLocation depends on this to put its default names in place.
bool IsPlainName(const std::string& name) {
  if (name == "." || name == "..") return false;
  for (char c : name) {
    // The cast matters for UTF-8 names: where char is signed, bytes from 0x80 up are negative and
    // would be refused as control characters without it.
    if (c == '.' || c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

}  // namespace

// Neither constructor adds settings itself. Until an initialiser or Copy supplies them, KindValue
// has nothing to read and the kind tests answer false.
TextBaseInfoEffect::TextBaseInfoEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* owner)
    : TextHolderEffect(std::move(resource), owner) {}

TextBaseInfoEffect::TextBaseInfoEffect(std::shared_ptr<EffectResource> resource, Effect* parent)
    : TextHolderEffect(std::move(resource), parent) {}

TextBaseInfoEffect::~TextBaseInfoEffect() = default;

// Must be the first append after the settings are cleared, since KindValue looks for the kind at
// index 0 and the other indices count on from it.
void TextBaseInfoEffect::AppendKind(int kind, const TimeKey& duration) {
  auto setting = std::make_shared<EffectSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, duration, kind, nullptr,
                                                      nullptr, nullptr, this);
  setting->SetBaseInfo(kKindId, "", "");
  setting->SetVisible(false);
  AddSetting(setting);
}

void TextBaseInfoEffect::ReplaceText(std::vector<brevanto::CharData>& chars, const std::string& text) {
  if (text.empty()) return;
  std::u32string points;
  try {
    // Decoding comes before any change to chars, so text that cannot be decoded leaves the list
    // exactly as it was.
    points = brevanto::Utf8ToUtf32(text);
  } catch (const std::exception&) {
    return;
  }
  if (points.empty()) return;
  // Positions keep their styles; characters past the old end take the whole style of the last.
  chars.resize(points.size(), brevanto::CharDataStyleForInsert(chars, std::numeric_limits<int32_t>::max()));
  // Also overwrites the code points of the characters just added, so nothing but the style
  // survives from the one they were copied from.
  for (size_t i = 0; i < points.size(); ++i) chars[i].codepoint = points[i];
}

void TextBaseInfoEffect::InitCharsSettings(const PluginOptionsTitle* title, const PluginOptionsTitleColors* colours,
                                           const std::string& text, const TimeKey& duration) {
  SetTitle("Text");
  SetPresetEnabled(true);
  // Clearing first lets the initialiser run again on the same object without leaving settings of
  // an earlier kind at the front.
  settings.clear();
  AppendKind(kChars, duration);

  TitleData value;
  // A title option supplies both the text and its styles through its markup; without one the
  // default markup does.
  value.chars = brevanto::MarkupToCharData(title ? title->mValue : std::string(kDefaultMarkup));
  if (colours) {
    TitleColor colour;
    // The options are unpacked into a temporary, and just the four colouring fields are taken
    // over, so the characters parsed from the markup stay as they are.
    CopyColorPriv::Copy(colour, colours);
    value.ctype = colour.ctype;
    value.gradient = colour.gradient;
    value.angle = colour.angle;
    value.lbl = colour.lbl;
  }
  // Covers both missing colour options and options that bring fewer than two gradient points.
  if (value.gradient.size() < 2) ResetToDefaultGradient(value.gradient);
  // Comes after the markup is parsed, because the replacement text takes its styles from those
  // characters.
  ReplaceText(value.chars, text);
  auto chars = Named(std::make_shared<EffectSetting<TitleData>>(REFERENCE_SOURCE_BLOCK_TIME, duration, value, nullptr,
                                                                nullptr, nullptr, this),
                     "baseinfo-char-data-cce60a7f2f14", "Chars");
  chars->SetAffectGLCtrlGraph(true);
  AddSetting(chars);

  SettingResource texture;
  texture.decode = false;
  texture.supported = {ResourceType::IMAGE};
  auto image = Named(std::make_shared<EffectSetting<SettingResource>>(REFERENCE_SOURCE_BLOCK_TIME, duration, texture,
                                                                      nullptr, nullptr, nullptr, this),
                     "baseinfo-char-texture", "Image");
  image->SetAffectDataOrgnization(true);
  AddSetting(image);
}

// A null layout is valid and starts each of the four values at 0.
void TextBaseInfoEffect::InitLayoutSettings(const PluginOptionsTitleAttr* layout, const TimeKey& duration) {
  SetTitle("Layout");
  SetPresetEnabled(false);
  settings.clear();
  AppendKind(kLayout, duration);
  const int dir = layout ? layout->mDirection : 0;
  const int align = layout ? layout->mAlign : 0;
  const int cs = layout ? layout->mCharSpace : 0;
  const int ls = layout ? layout->mLineSpace : 0;
  AddSetting(Named(std::make_shared<EffectSetting<TitleDirection>>(REFERENCE_SOURCE_BLOCK_TIME, duration,
                                                                   TitleDirection(dir), nullptr, nullptr, nullptr, this),
                   "text-direction-option-dd3703d51a1c", "Direction"));
  // The item list starts empty; the chosen alignment is the select member, which AlignmentAtTime
  // reads back.
  Segments alignment(align, std::make_shared<std::vector<SegmentItem>>());
  alignment.ctype = 2;
  AddSetting(Named(std::make_shared<EffectSetting<Segments>>(REFERENCE_SOURCE_BLOCK_TIME, duration, alignment,
                                                             nullptr, nullptr, nullptr, this),
                   "text-alignment-option-2ecba03dfa0a", "Alignment"));
  // Character and line spacing share the same limits, -20 to 500 in steps of 1, so negative
  // spacing that pulls glyphs or lines together is allowed.
  auto charSpace = Named(std::make_shared<LinearDynamicSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, duration, cs, -20,
                                                                     500, 1, this),
                         "text-charspace-option-44087a44e478", "Char Space");
  charSpace->SetAffectGLCtrlGraph(true);
  AddSetting(charSpace);
  auto lineSpace = Named(std::make_shared<LinearDynamicSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, duration, ls, -20,
                                                                     500, 1, this),
                         "text-linespace-option-1b3d3702ab52", "Line Space");
  lineSpace->SetAffectGLCtrlGraph(true);
  AddSetting(lineSpace);
}

void TextBaseInfoEffect::InitPositionSettings(const PluginOptionsTitleAttr* layout, const TimeKey& duration) {
  SetTitle("Position");
  SetPresetEnabled(false);
  settings.clear();
  AppendKind(kPosition, duration);
  const auto bool_setting = [&](bool value, const char* id, const char* name) {
    return Named(std::make_shared<EffectSetting<bool>>(REFERENCE_SOURCE_BLOCK_TIME, duration, value, nullptr, nullptr,
                                                       nullptr, this),
                 id, name);
  };
  const auto step = std::make_shared<const ValueKey>(0.001);
  // Builds one animatable number. All of them share the 0.001 step; the two scales get limits of
  // 0.02 and 10, while the two angles pass null for both limits.
  const auto keyed = [&](double value, std::shared_ptr<const ValueKey> min, std::shared_ptr<const ValueKey> max,
                         const char* id, const char* name) {
    auto s = Named(std::make_shared<LinearDynamicSetting<ValueKey>>(REFERENCE_SOURCE_BLOCK_TIME, duration,
                                                                    ValueKey(value), min, max, step, this),
                   id, name);
    s->SetAffectGLCtrlGraph(true);
    return s;
  };
  // The host configuration is consulted once, here. A later change of "ZoomMode" does not reach
  // settings that already exist.
  AddSetting(Named(std::make_shared<EffectSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, duration, InitialResizeRef(),
                                                        nullptr, nullptr, nullptr, this),
                   "text-center-base-option-45690asd9fgef03a", "Resize Center"));
  AddSetting(bool_setting(true, "text-angle-lock-option-456as34653246a", "Lock Aspect"));
  const auto min = std::make_shared<const ValueKey>(0.02);
  const auto max = std::make_shared<const ValueKey>(10.0);
  AddSetting(keyed(layout ? layout->mScaleX : 1.0f, min, max, "text-hscale-option-23458sdfor3qw", "Width Scale"));
  AddSetting(keyed(layout ? layout->mScaleY : 1.0f, min, max, "text-vscale-option-asdfx0q5isdfg", "Height Scale"));
  AddSetting(bool_setting(true, "text-scale-keepaspect-option-s34653sdo8f7", "Lock Aspect"));
  AddSetting(keyed(layout ? layout->mAngle : 0.0f, nullptr, nullptr, "text-angle-option-d6d31b94391a", "Angle"));
  // Without a layout option the item sits in the middle of the canvas, not at its corner.
  const PairF centre = layout ? PairF(layout->mPosX, layout->mPosY) : PairF(0.5, 0.5);
  // The centre is the one position value that uses a curve setting; the anchor offset below is a
  // linear one.
  auto position = Named(std::make_shared<CurveDynamicPointF>(REFERENCE_SOURCE_BLOCK_TIME, duration, centre, this),
                        "text-position-option-f91785e7deab", "Center");
  position->SetAffectGLCtrlGraph(true);
  AddSetting(position);
  AddSetting(keyed(0.0, nullptr, nullptr, "text-anchor-option-a6a33p64tr914", "Anchor Angle"));
  // Stored relative to the centre, and its starting value is also the default that
  // IsAnchorMovedAtTime compares with.
  auto anchor = Named(std::make_shared<LinearDynamicSetting<PairF>>(REFERENCE_SOURCE_BLOCK_TIME, duration, PairF(),
                                                                    nullptr, nullptr, nullptr, this),
                      "text-anchor-pos-option-0d2dda45011d", "Anchor Position");
  anchor->SetAffectGLCtrlGraph(true);
  AddSetting(anchor);
}

void TextBaseInfoEffect::initBaseInfo(PluginOptions* titleOrAttributes, PluginOptions* colours,
                                      const std::string& itemName, const TimeKey& duration) {
  auto resource = std::dynamic_pointer_cast<TextChildResource>(GetResource());
  // A resource that is not a TextChildResource is treated as the base kind, which leads to the
  // characters branch below.
  const TextChildKind kind = resource ? resource->Kind() : TextChildKind::kBase;
  if (kind == TextChildKind::kAttr) {
    // The cast gives null when the option is absent or of another type, and the initialiser then
    // falls back to its defaults instead of failing.
    InitLayoutSettings(dynamic_cast<PluginOptionsTitleAttr*>(titleOrAttributes), duration);
  } else if (kind == TextChildKind::kTrans) {
    InitPositionSettings(dynamic_cast<PluginOptionsTitleAttr*>(titleOrAttributes), duration);
  } else {
    // The item name is passed on as the text, so a non-empty name replaces the characters that
    // came from the title's markup.
    InitCharsSettings(dynamic_cast<PluginOptionsTitle*>(titleOrAttributes),
                      dynamic_cast<PluginOptionsTitleColors*>(colours), itemName, duration);
  }
}

// Gives no value when there are no settings or the first one is not an int. An empty optional
// compares unequal to every kind, so IsCharsKind and its two siblings need no check of their own.
std::optional<int> TextBaseInfoEffect::KindValue() {
  const auto list = GetSettings();
  if (list.empty()) return std::nullopt;
  auto kind = std::dynamic_pointer_cast<EffectSetting<int>>(list[0]);
  if (!kind) return std::nullopt;
  // The kind is read at time 0 whatever time the caller is working at, as it does not vary over
  // the item's duration.
  return kind->GetValue(TimeKey(0.0));
}

bool TextBaseInfoEffect::IsCharsKind() { return KindValue() == kChars; }
bool TextBaseInfoEffect::IsLayoutKind() { return KindValue() == kLayout; }
bool TextBaseInfoEffect::IsPositionKind() { return KindValue() == kPosition; }

bool TextBaseInfoEffect::isCharsPart() {
  const auto kind = KindValue();
  // Wider than IsCharsKind: a stored kind of 3, say, counts as characters here although
  // IsCharsKind rejects it.
  return kind && *kind != kLayout && *kind != kPosition;
}

// ---- text kind ----

TitleData TextBaseInfoEffect::CharsAtTime(const TimeKey& time) {
  // Index 1 names a different setting in each kind: characters, direction or resize reference.
  // These accessors do not check the kind, so callers must hold a child of the right one.
  return getSettingValueAtTime<TitleData>(*this, time, text_base_info::kCharsData);
}

void TextBaseInfoEffect::SetCharsAtTime(const TitleData& chars, const TimeKey& time) {
  setSettingValueAtTime<TitleData>(*this, chars, time, text_base_info::kCharsData);
}

std::string TextBaseInfoEffect::TexturePathAtTime(const TimeKey& time) {
  return getSettingValueAtTime<SettingResource>(*this, time, text_base_info::kTexture).path;
}

void TextBaseInfoEffect::SetTexturePathAtTime(const std::string& path, const TimeKey& time) {
  // Reads the whole value first so that its other fields, such as the supported types, survive the
  // write.
  SettingResource value = getSettingValueAtTime<SettingResource>(*this, time, text_base_info::kTexture);
  value.path = path;
  // Path and resource change together. When nothing is found the resource becomes null, so that of
  // the previous path does not linger.
  value.resource = AppResourceForPath(path);
  setSettingValueAtTime<SettingResource>(*this, value, time, text_base_info::kTexture);
}

void TextBaseInfoEffect::SetCharsColor(int ctype, uint32_t colour, const std::vector<GradientPoint>& gradient,
                                       float angle) {
  // The result goes to time 0 from a value read at time 0; callers working at another time should
  // use SetCharsAtTime.
  if (!IsCharsKind()) return;
  TitleData value = CharsAtTime(TimeKey(0.0));
  value.ctype = ctype;
  value.gradient = gradient;
  value.angle = angle;
  brevanto::CharDataSetAllColor(value.chars, colour);
  SetCharsAtTime(value, TimeKey(0.0));
}

void TextBaseInfoEffect::ApplyPresetChars(const std::vector<brevanto::CharData>& presetChars, int ctype, float angle,
                                          const std::string& gradient, const std::string& image) {
  if (!IsCharsKind()) return;
  TitleData value = CharsAtTime(TimeKey(0.0));
  if (!value.chars.empty() && !presetChars.empty()) {
    const auto textLines = Lines(value.chars);
    const auto presetLines = Lines(presetChars);
    for (size_t i = 0; i < textLines.size(); ++i) {
      const auto [first, last] = textLines[i];
      const auto [pFirst, pLast] = presetLines[std::min(i, presetLines.size() - 1)];
      // An empty line has no character to style or to take a style from. Skipping it also keeps
      // pLast from being used as an index when it lies before pFirst.
      if (last < first || pLast < pFirst) continue;
      for (int k = first; k <= last; ++k) {
        // The position within the line is clamped to the preset line's end: "abcd" styled by "XY"
        // gives a the style of X, and b, c and d the style of Y.
        const brevanto::CharData& style = presetChars[std::min(pFirst + (k - first), pLast)];
        brevanto::CharData& c = value.chars[k];
        // The assignment below replaces the whole record, so the code point has to be saved and
        // put back or the text would turn into the preset's. Line breaks belong to no pair and
        // keep their own style.
        const uint32_t codepoint = c.codepoint;
        c = style;
        c.codepoint = codepoint;
      }
    }
  }
  // From here on the preset applies even if the text or the preset has no characters: colouring,
  // gradient and texture are replaced regardless.
  value.ctype = ctype;
  value.angle = angle;
  value.gradient = ParseGradientPoints(gradient);
  // A gradient string that yields no points falls back to the default gradient.
  if (value.gradient.empty()) ResetToDefaultGradient(value.gradient);
  SetTexturePathAtTime(image, TimeKey(0.0));
  SetCharsAtTime(value, TimeKey(0.0));
}

void TextBaseInfoEffect::ApplyPresetChars(TextPresetChars& chars, TextPresetAttris& attributes) {
  ApplyPresetChars(chars.chars(), attributes.ctype(), attributes.angle(), attributes.gradient(), attributes.image());
}

// ---- layout kind ----

TitleDirection TextBaseInfoEffect::DirectionAtTime(const TimeKey& time) {
  return getSettingValueAtTime<TitleDirection>(*this, time, text_base_info::kDirection);
}
void TextBaseInfoEffect::SetDirectionAtTime(const TitleDirection& direction, const TimeKey& time) {
  setSettingValueAtTime<TitleDirection>(*this, direction, time, text_base_info::kDirection);
}
int TextBaseInfoEffect::AlignmentAtTime(const TimeKey& time) {
  return getSettingValueAtTime<Segments>(*this, time, text_base_info::kAlignment).select;
}
void TextBaseInfoEffect::SetAlignmentAtTime(int alignment, const TimeKey& time) {
  // The current value is read first because it also carries the item list and ctype; just the
  // selection changes.
  Segments value = getSettingValueAtTime<Segments>(*this, time, text_base_info::kAlignment);
  value.select = alignment;
  setSettingValueAtTime<Segments>(*this, value, time, text_base_info::kAlignment);
}
int TextBaseInfoEffect::CharSpaceAtTime(const TimeKey& time) {
  return getSettingValueAtTime<int>(*this, time, text_base_info::kCharSpace);
}
void TextBaseInfoEffect::SetCharSpaceAtTime(int space, const TimeKey& time) {
  setSettingValueAtTime<int>(*this, space, time, text_base_info::kCharSpace);
}
int TextBaseInfoEffect::LineSpaceAtTime(const TimeKey& time) {
  return getSettingValueAtTime<int>(*this, time, text_base_info::kLineSpace);
}
void TextBaseInfoEffect::SetLineSpaceAtTime(int space, const TimeKey& time) {
  setSettingValueAtTime<int>(*this, space, time, text_base_info::kLineSpace);
}

// ---- position kind ----

int TextBaseInfoEffect::GetResizeRefType() { return getSettingValueAtTime<int>(*this, TimeKey(0.0), text_base_info::kResizeRef); }
// Switches are read and written at time 0, so each holds one state for the whole item.
void TextBaseInfoEffect::SetResizeRefType(int type) {
  setSettingValueAtTime<int>(*this, type, TimeKey(0.0), text_base_info::kResizeRef);
}
bool TextBaseInfoEffect::IsAngleLocked() { return getSettingValueAtTime<bool>(*this, TimeKey(0.0), text_base_info::kAngleLock); }
void TextBaseInfoEffect::SetAngleLocked(bool locked) {
  setSettingValueAtTime<bool>(*this, locked, TimeKey(0.0), text_base_info::kAngleLock);
}
bool TextBaseInfoEffect::IsKeepAspect() { return getSettingValueAtTime<bool>(*this, TimeKey(0.0), text_base_info::kKeepAspect); }
void TextBaseInfoEffect::SetKeepAspect(bool keep) {
  setSettingValueAtTime<bool>(*this, keep, TimeKey(0.0), text_base_info::kKeepAspect);
}
ValueKey TextBaseInfoEffect::WidthScaleAtTime(const TimeKey& time) {
  return getSettingValueAtTime<ValueKey>(*this, time, text_base_info::kWidthScale);
}
ValueKey TextBaseInfoEffect::HeightScaleAtTime(const TimeKey& time) {
  return getSettingValueAtTime<ValueKey>(*this, time, text_base_info::kHeightScale);
}
Scale TextBaseInfoEffect::ScaleAtTime(const TimeKey& time) {
  // The two scales are separate settings, each with its own keys, and are joined into a pair only
  // on reading.
  return Scale(WidthScaleAtTime(time).ToFloat(), HeightScaleAtTime(time).ToFloat());
}
void TextBaseInfoEffect::SetScaleAtTime(const Scale& scale, const TimeKey& time) {
  setSettingValueAtTime<ValueKey>(*this, ValueKey(static_cast<double>(scale.scalex)), time, text_base_info::kWidthScale);
  setSettingValueAtTime<ValueKey>(*this, ValueKey(static_cast<double>(scale.scaley)), time, text_base_info::kHeightScale);
}
ValueKey TextBaseInfoEffect::AngleAtTime(const TimeKey& time) {
  return getSettingValueAtTime<ValueKey>(*this, time, text_base_info::kAngle);
}
void TextBaseInfoEffect::SetAngleAtTime(const ValueKey& angle, const TimeKey& time) {
  // Writes this one angle. The angle lock is honoured by EditAngle and EditAnchorAngle, not by the
  // plain setters, which is why those two can call them without setting each other off.
  setSettingValueAtTime<ValueKey>(*this, angle, time, text_base_info::kAngle);
}
PairF TextBaseInfoEffect::CenterAtTime(const TimeKey& time) { return getSettingValueAtTime<PairF>(*this, time, text_base_info::kCenter); }
void TextBaseInfoEffect::SetCenterAtTime(const PairF& centre, const TimeKey& time) {
  // Takes the anchor along, because the anchor is an offset. With centre (0.5, 0.5) and offset
  // (0.1, 0), moving the centre to (0.6, 0.5) moves the anchor point from (0.6, 0.5) to (0.7,
  // 0.5).
  setSettingValueAtTime<PairF>(*this, centre, time, text_base_info::kCenter);
}
ValueKey TextBaseInfoEffect::AnchorAngleAtTime(const TimeKey& time) {
  return getSettingValueAtTime<ValueKey>(*this, time, text_base_info::kAnchorAngle);
}
void TextBaseInfoEffect::SetAnchorAngleAtTime(const ValueKey& angle, const TimeKey& time) {
  setSettingValueAtTime<ValueKey>(*this, angle, time, text_base_info::kAnchorAngle);
}

// ---- placement geometry ----

PairF TextBaseInfoEffect::AnchorPointAtTime(const TimeKey& time) {
  return CenterAtTime(time) + getSettingValueAtTime<PairF>(*this, time, text_base_info::kAnchorPosition);
}

void TextBaseInfoEffect::SetAnchorPointAtTime(const PairF& point, const TimeKey& time) {
  // The offset is measured from the centre at the same time, so a caller changing both must write
  // the centre first or use SetCenterAndAnchorPointAtTime.
  setSettingValueAtTime<PairF>(*this, point - CenterAtTime(time), time, text_base_info::kAnchorPosition);
}

std::pair<PairF, PairF> TextBaseInfoEffect::CenterAndAnchorPointAtTime(const TimeKey& time) {
  return {CenterAtTime(time), AnchorPointAtTime(time)};
}

void TextBaseInfoEffect::SetCenterAndAnchorPointAtTime(const PairF& centre, const PairF& anchor,
                                                       const TimeKey& time) {
  SetCenterAtTime(centre, time);
  // Subtracts the centre passed in, so the stored offset fits the centre just written and the
  // anchor lands on the requested point.
  setSettingValueAtTime<PairF>(*this, anchor - centre, time, text_base_info::kAnchorPosition);
}

PairF TextBaseInfoEffect::AnchoredCenterAtTime(const TimeKey& time, float aspect) {
  const PairF centre = CenterAtTime(time);
  // Stretching by a zero or invalid aspect has no inverse: the centre stays as it is.
  if (!(aspect > 0.0f) || !std::isfinite(aspect)) return centre;
  const PairF anchor = AnchorPointAtTime(time);
  const float angle = AnchorAngleAtTime(time).ToFloat();
  // Turning needs equal units on both axes. With aspect 2, centre (0.75, 0.5) and anchor (0.5,
  // 0.5) become (1.5, 0.5) and (1.0, 0.5). A quarter turn leaves x at 1.0, which divides back to
  // 0.5, and puts y half a unit from the anchor.
  const glm::vec2 c(centre.x.ToFloat() * aspect, centre.y.ToFloat());
  const glm::vec2 a(anchor.x.ToFloat() * aspect, anchor.y.ToFloat());
  const glm::vec2 turned = AnchoredCentre(c, a, angle);
  return PairF(ValueKey(static_cast<double>(turned.x / aspect)), ValueKey(static_cast<double>(turned.y)));
}

PairF TextBaseInfoEffect::AnchoredCenterAtTime(const TimeKey& time, const PairF& size) {
  // Guards the division. A zero or negative width needs no check here, since the resulting aspect
  // is turned away by the other overload.
  if (size.y.Value() == 0.0) return CenterAtTime(time);
  return AnchoredCenterAtTime(time, static_cast<float>(size.x.Value() / size.y.Value()));
}

bool TextBaseInfoEffect::IsAnchorMovedAtTime(const TimeKey& time) {
  // Compares the offset, not the anchor point, so moving the whole item does not count as moving
  // its anchor. Without the setting the answer is false.
  auto setting = getSettingObject<PairF>(*this, text_base_info::kAnchorPosition);
  if (!setting) return false;
  return !(setting->GetValue(time) == setting->GetDefaultValue());
}

float TextBaseInfoEffect::EditAspect() const {
  // A zero height gives 0, which EditScale and AnchoredCenterAtTime both refuse as an aspect. The
  // idle size of (-1, -1) gives 1, which is a square item.
  if (refSize_.y.Value() == 0.0) return 0.0f;
  return static_cast<float>(refSize_.x.Value() / refSize_.y.Value());
}

// Captures the state at the start of the edit before any change is made; EditScale works out the
// new centre from these values. The time given here is the one that all Edit calls write to.
void TextBaseInfoEffect::BeginEdit(const PairF& itemSize, const TimeKey& time, const std::string& name) {
  refSize_ = itemSize;
  editTime_ = time;
  startCenter_ = CenterAtTime(time);
  startScale_ = ScaleAtTime(time);
  BeginContinuousSetting(name);
}

std::shared_ptr<AttributeCommand> TextBaseInfoEffect::EndEdit(bool push) {
  // Puts the captured values back to their idle state. A later Edit call without a new BeginEdit
  // would work at time -1.
  refSize_ = PairF(-1.0, -1.0);
  editTime_ = ValueKey(-1.0);
  startCenter_ = PairF();
  startScale_ = Scale(1.0f, 1.0f);
  return EndContinuousSetting(push);
}

// Needs an open edit. Width and height are stored as given; the keep-aspect switch is not
// consulted, so keeping them in proportion is up to the caller.
void TextBaseInfoEffect::EditScale(const ValueKey& width, const ValueKey& height) {
  const TimeKey t(editTime_.Value());
  const float k = EditAspect();
  // A zero or invalid aspect (or start scale) gives no sound distance to scale: the centre stays.
  if (GetResizeRefType() != RESIZE_REF_CENTER && k > 0.0f && std::isfinite(k) && startScale_.scalex != 0.0f &&
      startScale_.scaley != 0.0f) {
    const PairF a = AnchorPointAtTime(t);
    const double sx = startCenter_.x.Value() * k, sy = startCenter_.y.Value();
    const double ax = a.x.Value() * k, ay = a.y.Value();
    // With aspect 2, start centre x 0.6, anchor x 0.5, start scale 1 and new width 2: sx is 1.2,
    // ax is 1.0, so nx is 1.0 + 0.2 * 2 = 1.4, stored as 0.7. The distance from the anchor has
    // doubled, from 0.1 to 0.2.
    const double nx = ax + (sx - ax) * width.Value() / startScale_.scalex;
    const double ny = ay + (sy - ay) * height.Value() / startScale_.scaley;
    SetCenterAtTime(PairF(ValueKey(nx / k), ValueKey(ny)), t);
  }
  setSettingValueAtTime<ValueKey>(*this, width, t, text_base_info::kWidthScale);
  setSettingValueAtTime<ValueKey>(*this, height, t, text_base_info::kHeightScale);
}

void TextBaseInfoEffect::EditAngle(const ValueKey& angle) {
  const TimeKey t(editTime_.Value());
  // The difference must be taken before the new angle is stored, or it would be zero. With angle
  // 10, anchor angle 30 and a new angle of 25, the anchor angle becomes 45. Repeating the call
  // with the same angle adds nothing.
  if (IsAngleLocked()) SetAnchorAngleAtTime(AnchorAngleAtTime(t) + (angle - AngleAtTime(t)), t);
  SetAngleAtTime(angle, t);
}

void TextBaseInfoEffect::EditAnchorAngle(const ValueKey& angle) {
  const TimeKey t(editTime_.Value());
  // The mirror of EditAngle, with the same need to read the old anchor angle before overwriting
  // it.
  if (IsAngleLocked()) SetAngleAtTime(AngleAtTime(t) + (angle - AnchorAngleAtTime(t)), t);
  SetAnchorAngleAtTime(angle, t);
}

void TextBaseInfoEffect::EditPosition(const PairF& point) {
  const TimeKey t(editTime_.Value());
  // The point is where the user sees the centre, after the turn about the anchor, so the shift is
  // measured from the turned centre and not from the stored one.
  const PairF offset = point - AnchoredCenterAtTime(t, EditAspect());
  const auto [centre, anchor] = CenterAndAnchorPointAtTime(t);
  // Shifting centre and anchor by the same amount shifts the turned centre by that amount too. If
  // the turned centre is at (0.4, 0.5) and the point is (0.5, 0.6), both move by (0.1, 0.1).
  SetCenterAndAnchorPointAtTime(centre + offset, anchor + offset, t);
}

void TextBaseInfoEffect::EditAnchorPoint(const PairF& point) {
  const TimeKey t(editTime_.Value());
  // With practically no turn, the anchor's place does not affect where the item appears, so the
  // anchor can move alone while the centre stays put.
  if (std::fabs(AnchorAngleAtTime(t).Value()) < 0.0002) {
    SetAnchorPointAtTime(point, t);
    return;
  }
  const auto [centre, anchor] = CenterAndAnchorPointAtTime(t);
  // The stored offset stays the same. With centre (0.5, 0.5), anchor (0.6, 0.5) and point (0.7,
  // 0.5), the centre goes to (0.6, 0.5) and the offset is still 0.1.
  SetCenterAndAnchorPointAtTime(centre + (point - anchor), point, t);
}

// These getters hand out the setting objects themselves, by index and value type. The indices
// carry these meanings in the position kind alone.
std::shared_ptr<EffectSetting<int>> TextBaseInfoEffect::ResizeRefSetting() { return GetSetting<int>(text_base_info::kResizeRef); }
std::shared_ptr<EffectSetting<bool>> TextBaseInfoEffect::AngleLockSetting() { return GetSetting<bool>(text_base_info::kAngleLock); }
std::shared_ptr<EffectSetting<ValueKey>> TextBaseInfoEffect::WidthScaleSetting() {
  return GetSetting<ValueKey>(text_base_info::kWidthScale);
}
std::shared_ptr<EffectSetting<ValueKey>> TextBaseInfoEffect::HeightScaleSetting() {
  return GetSetting<ValueKey>(text_base_info::kHeightScale);
}
std::shared_ptr<EffectSetting<bool>> TextBaseInfoEffect::KeepAspectSetting() { return GetSetting<bool>(text_base_info::kKeepAspect); }
std::shared_ptr<EffectSetting<ValueKey>> TextBaseInfoEffect::AngleSetting() { return GetSetting<ValueKey>(text_base_info::kAngle); }
std::shared_ptr<EffectSetting<PairF>> TextBaseInfoEffect::CenterSetting() { return GetSetting<PairF>(text_base_info::kCenter); }
std::shared_ptr<EffectSetting<ValueKey>> TextBaseInfoEffect::AnchorAngleSetting() {
  return GetSetting<ValueKey>(text_base_info::kAnchorAngle);
}
std::shared_ptr<EffectSetting<PairF>> TextBaseInfoEffect::AnchorPositionSetting() {
  return GetSetting<PairF>(text_base_info::kAnchorPosition);
}

// ---- effect operations ----

std::shared_ptr<Effect> TextBaseInfoEffect::Clone(MediaAttribute* owner) {
  // The copy shares the resource and gets its settings from Copy. The captured values of an open
  // edit are not carried over; the clone starts idle.
  auto copy = std::make_shared<TextBaseInfoEffect>(GetResource(), owner);
  copy->Copy(SharedFromThis());
  return copy;
}

bool TextBaseInfoEffect::Copy(std::shared_ptr<Effect> source) {
  const bool copied = Effect::Copy(source);
  // Runs whatever the base copy returned, and the result still reports the base copy alone.
  if (source) SetPresetEnabled(source->IsPresetEnabled());
  return copied;
}

PluginItemRoot* TextBaseInfoEffect::GetPresetRoot(const std::string& language, const std::string& builtinRoot,
                                                  const std::string& userRoot) {
  if (!IsCharsKind()) return nullptr;
  return TextPresetItemLoader::LoadFolder(language, builtinRoot, userRoot);
}

std::optional<std::string> TextBaseInfoEffect::UserPresetLocation(const std::string& category,
                                                                  const std::string& group) {
  // Both names are checked before they are joined, because a dot inside one would add a level to
  // the location. Two empty names give "root.custom.user_group"; "a.b" gives none.
  if (!IsPlainName(category) || !IsPlainName(group)) return std::nullopt;
  return "root." + (category.empty() ? std::string("custom") : category) + "." +
         (group.empty() ? std::string("user_group") : group);
}

bool TextBaseInfoEffect::SaveAsPreset(const std::string& title, const std::string&, const PresetInfo& range,
                                      const std::string& category, const std::string& group) {
  if (!IsCharsKind()) return false;
  PluginItemRoot* root = TextPresetItemLoader::Instance();
  if (root == nullptr) return false;
  // Settled before the preset is built, so a refused name leaves the tree untouched.
  const std::optional<std::string> location = UserPresetLocation(category, group);
  if (!location) {
    LogPrint(LOG_WARN, "TextRenderEffect_AI", __LINE__, "text preset location refused: %s.%s", category.c_str(),
             group.c_str());
    return false;
  }
  std::unique_ptr<AttributePreset> preset = CreatePreset(range);
  // A borrowed view of the same object. It stays usable after release() below, because by then the
  // tree holds the object. A null preset also ends here, as the cast of null is null.
  auto* item = dynamic_cast<TextPresetItem*>(preset.get());
  if (item == nullptr) return false;
  item->mTitle = title;
  // On failure the unique_ptr still owns the preset and deletes it on return, so ownership must
  // not be released before this call succeeds.
  if (!PluginItemRoot::AddItem(root, item, *location, true)) return false;
  preset.release();  // the tree owns it now
  // Names the preset's pictures and its icon inside its own folder.
  item->CopyImages();
  // Has to follow CopyImages, which settles the icon path used here. If the parent is not a
  // TextMainEffect no picture is drawn, and the preset is saved all the same.
  if (auto* text = dynamic_cast<TextMainEffect*>(GetParentEffect().get())) text->SaveSnapshot(TimeKey(0.0), item->mIcon);
  // A false result here means the folder was not written; the item is already in the tree by then.
  return PluginItemLoader::SaveFolder(root, root->mUserFolder, true, true, true);
}

std::unique_ptr<AttributePreset> TextBaseInfoEffect::CreatePreset(const PresetInfo& range) {
  if (!IsCharsKind()) return nullptr;
  // Just the start of the range is used. A null result is passed on, and SaveAsPreset turns it
  // into false.
  std::unique_ptr<TextPresetItem> preset = TextPresets::CreateTextPresetFromEffect(this, range.start);
  if (preset) preset->mName = GetResourceName();
  return preset;
}

bool TextBaseInfoEffect::ApplyPreset(AttributePreset* preset, const TimeKey& start, const TimeKey&,
                                     std::shared_ptr<AttributeEvent>) {
  if (!IsCharsKind()) return false;
  // The helper receives a null item when the preset is of another type. The true below says that
  // this child is of the characters kind, not that the helper changed anything.
  TextPresets::ApplyTextPresetFromChild(this, dynamic_cast<TextPresetItem*>(preset), start);
  return true;
}
