/*
 * Paints a rectangle under a text item from settings that can change over time. initSettings
 * builds the settings in a fixed order, the AtTime getters and setters reach them by position, and
 * ValuesAtTime gathers one moment's values for draw. draw then works out the rectangle and its
 * rotation and takes one of three paths: picture, plain colour or gradient. The picture stays in
 * cache_ between draws, and copies take it over. initSettings has to run before the getters can
 * find their settings.
 */
#include "TextEffect/TextBkgrdEffect.h"

#include <algorithm>
#include <cmath>

#include "Decoder/FrameColorText.h"
#include "PluginManager/PluginTitleOptions.h"
#include "TextEffect/TextChildSettingAccess.h"
#include "TextEffect/TextDrawUtils.h"
#include "TextEffect/TextFillInfo.h"
#include "TextEffect/TextPreset.h"
#include "canvas/Canvas2D.h"
#include "canvas/Image.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "plugin_base/TitleSettings.h"

namespace {

namespace text_bkgrd {
// Positions in the settings list, so they must follow the order of the AddSetting calls in
// initSettings. A setting inserted in one place and not the other would make the accessors read
// the wrong entry.
enum Setting { kEnable = 0, kColor, kImage, kUsingImage, kRadius, kWidthScale, kHeightScale, kKeepAspect, kDistance,
       kAngle };
}  // namespace text_bkgrd

// Hands back the same setting with its concrete type kept, so a setting can be built, named and
// passed to AddSetting in one expression.
template <typename S>
std::shared_ptr<S> Named(std::shared_ptr<S> setting, const char* id, const char* name) {
  setting->SetBaseInfo(id, name, "");
  return setting;
}

// The geometry of one draw. rect already includes scale and offset but not the turn of the box,
// which is in matrix together with the view transform, so the two must be used together.
struct Shape {
  canvas::RectF rect;
  double radius = 0;
  bool rounded = false;
  canvas::Matrix matrix;
};

// The matrix is applied between Save and Restore, so the caller's transform is back in place for
// whatever is drawn next. The path is built unrotated and the matrix turns it, corners included.
void Fill(canvas::Canvas2D& canvas, const Shape& shape, const canvas::Paint& paint) {
  canvas.Save();
  canvas.Concat(shape.matrix);
  canvas::Path path;
  if (shape.rounded) {
    path.AddRoundRect(shape.rect, shape.radius, shape.radius);
  } else {
    path.AddRect(shape.rect.left, shape.rect.top, shape.rect.right, shape.rect.bottom);
  }
  canvas.DrawPath(path, paint);
  canvas.Restore();
}

void FillColour(canvas::Canvas2D& canvas, const Shape& shape, uint32_t colour) {
  canvas::Paint paint = MakeTextPaint();
  paint.colour = colour;
  paint.style = canvas::PaintStyle::kFill;
  // Destination-over puts the colour beneath pixels already on the canvas, so it shows only where
  // they are partly or fully transparent.
  paint.blend = canvas::BlendMode::kDstOver;
  Fill(canvas, shape, paint);
}

}  // namespace

TextBkgrdEffect::TextBkgrdEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* owner)
    : TextHolderEffect(std::move(resource), owner), cache_(std::make_unique<TextBkgrdImageCache>()) {}

TextBkgrdEffect::TextBkgrdEffect(std::shared_ptr<EffectResource> resource, Effect* parent)
    : TextHolderEffect(std::move(resource), parent), cache_(std::make_unique<TextBkgrdImageCache>()) {}

TextBkgrdEffect::~TextBkgrdEffect() = default;

std::shared_ptr<Effect> TextBkgrdEffect::Clone(MediaAttribute* owner) {
  auto copy = std::make_shared<TextBkgrdEffect>(GetResource(), owner);
  copy->Copy(SharedFromThis());
  return copy;
}

bool TextBkgrdEffect::Copy(std::shared_ptr<Effect> source) {
  if (!Effect::Copy(source)) return false;
  // Copying the struct copies the path and shares the image pointer, so the copy can draw the same
  // picture without loading it again. A source of another effect type fails the cast and leaves
  // this cache alone, yet the method still returns true.
  if (auto other = std::dynamic_pointer_cast<TextBkgrdEffect>(source)) *cache_ = *other->cache_;
  return true;
}

bool TextBkgrdEffect::ValueCopy(std::shared_ptr<Effect> source, std::shared_ptr<IBlockDuration> sourceDuration) {
  // As in Copy, a failure in the base step returns before the cache is touched.
  if (!Effect::ValueCopy(source, sourceDuration)) return false;
  if (auto other = std::dynamic_pointer_cast<TextBkgrdEffect>(source)) *cache_ = *other->cache_;
  return true;
}

void TextBkgrdEffect::initSettings(PluginOptions* option, const TimeKey& duration, int) {
  // A null option and one of another type both give null here. The background then starts disabled
  // with the fallback values below, while a matching option starts it enabled.
  const auto* o = dynamic_cast<const PluginOptionsTitleBkgrd*>(option);
  SetTitle("Background");
  // Without this, a second call would append behind the old entries and the fixed positions would
  // still reach the old ones.
  settings.clear();

  auto enable = Named(std::make_shared<EffectSetting<bool>>(REFERENCE_SOURCE_BLOCK_TIME, duration, o != nullptr,
                                                            nullptr, nullptr, nullptr, this),
                      "bkgrd-enable-option", "Enable");
  enable->SetEffectEnableSetting(true);
  enable->SetVisible(true);
  AddSetting(enable);

  TitleColor colour;
  colour.color = 0xFFFFFFFFu;
  if (o) {
    colour.ctype = o->mColorType;
    colour.color = ParseColorHex(o->mColor.c_str());
    colour.gradient = ParseGradientPoints(o->mGradient);
  }
  // A gradient needs two stops to run between, so an empty or one-stop list gets the default. This
  // happens for a plain colour too, which leaves a usable gradient in the value if its type is
  // switched later.
  if (colour.gradient.size() < 2) ResetToDefaultGradient(colour.gradient);
  AddSetting(Named(std::make_shared<SimpleDynamicSetting<TitleColor>>(REFERENCE_SOURCE_BLOCK_TIME, duration, colour,
                                                                       nullptr, nullptr, nullptr, this),
                   "bkgrd-color--option", "Color"));

  SettingResource image;
  // draw loads the picture itself through LoadImageFile and keeps it in cache_, so it takes
  // nothing but the path from this setting.
  image.decode = false;
  image.path = o ? o->mImage : std::string();
  image.supported = {ResourceType::IMAGE};
  auto imageSetting = Named(std::make_shared<EffectSetting<SettingResource>>(REFERENCE_SOURCE_BLOCK_TIME, duration,
                                                                             image, nullptr, nullptr, nullptr, this),
                            "bkgrd-image--option", "Image");
  imageSetting->SetAffectDataOrgnization(true);
  AddSetting(imageSetting);
  AddSetting(Named(std::make_shared<EffectSetting<bool>>(REFERENCE_SOURCE_BLOCK_TIME, duration, false, nullptr,
                                                         nullptr, nullptr, this),
                   "bkgrd-image-using-option", "Using Image"));
  const auto keyed = [&](double value, double min, double max, double step, const char* id, const char* name) {
    return Named(std::make_shared<LinearDynamicSetting<ValueKey>>(REFERENCE_SOURCE_BLOCK_TIME, duration,
                                                                  ValueKey(value), ValueKey(min), ValueKey(max),
                                                                  ValueKey(step), this),
                 id, name);
  };
  AddSetting(keyed(o ? o->mRadius : 50.0, 0, 500, 1, "bkgrd-radius-option", "Radius"));
  AddSetting(keyed(o ? o->mScaleX : 1.0, 0.0001, 10, 0.001, "bkgrd-scaleW-option", "Width Scale"));
  AddSetting(keyed(o ? o->mScaleY : 1.0, 0.0001, 10, 0.001, "bkgrd-scaleH-option", "Height Scale"));
  AddSetting(Named(std::make_shared<EffectSetting<bool>>(REFERENCE_SOURCE_BLOCK_TIME, duration, true, nullptr,
                                                         nullptr, nullptr, this),
                   "bkgrd-keep-aspect-option", "Keep Aspect"));
  // The option gives the offset as x and y, while the settings hold distance and angle, so one
  // conversion feeds the two settings below.
  const Offset offset = o ? Offset::FromPoint(o->mOffX, o->mOffY) : Offset();
  AddSetting(keyed(offset.dist, 0, 999, 0.01, "bkgrd-offdis-option", "Distance"));
  // The angle gets a step but no lowest or highest value; ScaledOffsetRect wraps it into one turn
  // when it is used.
  AddSetting(Named(std::make_shared<LinearDynamicSetting<Angle>>(REFERENCE_SOURCE_BLOCK_TIME, duration,
                                                                 Angle(offset.angle), nullptr, nullptr,
                                                                 std::make_shared<const Angle>(0.001f), this),
                   "bkgrd-offagl-option", "Angle"));
}

bool TextBkgrdEffect::EnabledAtTime(const TimeKey& time) { return getSettingValueAtTime<bool>(*this, time, text_bkgrd::kEnable); }
TitleColor TextBkgrdEffect::ColorAtTime(const TimeKey& time) {
  return getSettingValueAtTime<TitleColor>(*this, time, text_bkgrd::kColor);
}
std::string TextBkgrdEffect::ImagePathAtTime(const TimeKey& time) {
  return getSettingValueAtTime<SettingResource>(*this, time, text_bkgrd::kImage).path;
}
bool TextBkgrdEffect::UsingImageAtTime(const TimeKey& time) {
  return getSettingValueAtTime<bool>(*this, time, text_bkgrd::kUsingImage);
}
float TextBkgrdEffect::RadiusAtTime(const TimeKey& time) {
  return getSettingValueAtTime<ValueKey>(*this, time, text_bkgrd::kRadius).ToFloat();
}
Scale TextBkgrdEffect::ScaleAtTime(const TimeKey& time) {
  return Scale(getSettingValueAtTime<ValueKey>(*this, time, text_bkgrd::kWidthScale).ToFloat(),
               getSettingValueAtTime<ValueKey>(*this, time, text_bkgrd::kHeightScale).ToFloat());
}
Offset TextBkgrdEffect::OffsetAtTime(const TimeKey& time) {
  return Offset(getSettingValueAtTime<ValueKey>(*this, time, text_bkgrd::kDistance).ToFloat(),
                getSettingValueAtTime<Angle>(*this, time, text_bkgrd::kAngle).angle);
}

void TextBkgrdEffect::ValuesAtTime(TextBkgrdValues& values, const TimeKey& time) {
  const bool usingImage = UsingImageAtTime(time);
  values.colour = ColorAtTime(time);
  values.imagePath = ImagePathAtTime(time);
  // The switch wins over the stored colour type: type 0 with the switch on comes out as 2. With
  // the switch off the type passes unchanged, so a type 2 written by a preset still selects the
  // picture.
  if (usingImage) values.colour.ctype = 2;
  values.radius = RadiusAtTime(time);
  // draw adds this to the item's own angle, so zero makes the background turn exactly with the
  // item.
  values.extraRotation = 0;
  const Scale scale = ScaleAtTime(time);
  values.widthScale = scale.scalex;
  values.heightScale = scale.scaley;
  const Offset offset = OffsetAtTime(time);
  values.offsetDistance = offset.dist;
  values.offsetAngle = offset.angle;
}

void TextBkgrdEffect::SetEnabledAtTime(bool enabled, const TimeKey& time) {
  setSettingValueAtTime<bool>(*this, enabled, time, text_bkgrd::kEnable);
}
void TextBkgrdEffect::SetColorAtTime(const TitleColor& colour, const TimeKey& time) {
  setSettingValueAtTime<TitleColor>(*this, colour, time, text_bkgrd::kColor);
}
void TextBkgrdEffect::SetImagePathAtTime(const std::string& path, const TimeKey& time) {
  SettingResource value = getSettingValueAtTime<SettingResource>(*this, time, text_bkgrd::kImage);
  value.path = path;
  setSettingValueAtTime<SettingResource>(*this, value, time, text_bkgrd::kImage);
}
void TextBkgrdEffect::SetUsingImageAtTime(bool using_, const TimeKey& time) {
  setSettingValueAtTime<bool>(*this, using_, time, text_bkgrd::kUsingImage);
}
void TextBkgrdEffect::SetRadiusAtTime(const ValueKey& radius, const TimeKey& time) {
  setSettingValueAtTime<ValueKey>(*this, radius, time, text_bkgrd::kRadius);
}
void TextBkgrdEffect::SetScaleAtTime(const Scale& scale, const TimeKey& time) {
  // Width and height are separate settings, so both are written at the same time value to keep the
  // pair together.
  setSettingValueAtTime<ValueKey>(*this, ValueKey(static_cast<double>(scale.scalex)), time, text_bkgrd::kWidthScale);
  setSettingValueAtTime<ValueKey>(*this, ValueKey(static_cast<double>(scale.scaley)), time, text_bkgrd::kHeightScale);
}
void TextBkgrdEffect::SetOffsetAtTime(const Offset& offset, const TimeKey& time) {
  setSettingValueAtTime<ValueKey>(*this, ValueKey(static_cast<double>(offset.dist)), time, text_bkgrd::kDistance);
  setSettingValueAtTime<Angle>(*this, Angle(offset.angle), time, text_bkgrd::kAngle);
}

void TextBkgrdEffect::ApplyPreset(const TextBkgrdPresetPart* part, const TimeKey& time) {
  if (!part) return;
  // The other settings keep their values, so enabling the background again brings back its earlier
  // look.
  if (!part->affecting) {
    SetEnabledAtTime(false, time);
    return;
  }
  // Starting from the current value keeps whatever TitleColor fields are not overwritten below.
  // Unlike in initSettings, the parsed gradient goes in without default stops, so draw has to cope
  // with an empty or one-stop list.
  TitleColor colour = ColorAtTime(time);
  colour.ctype = part->btype;
  colour.color = ParseColorHex(part->color.c_str());
  colour.gradient = ParseGradientPoints(part->gradient);
  colour.angle = part->angle;
  SetColorAtTime(colour, time);
  SetImagePathAtTime(part->image, time);
  SetEnabledAtTime(true, time);
  SetRadiusAtTime(ValueKey(static_cast<double>(part->radius)), time);
  SetScaleAtTime(Scale(part->scaleX, part->scaleY), time);
  SetOffsetAtTime(Offset(part->distance, part->offsetAngle), time);
}

// Reads the accessors into the plain struct, so both preset forms go through one routine and write
// the settings in the same way.
void TextBkgrdEffect::ApplyPreset(TextPresetBkgrd* part, const TimeKey& time) {
  if (!part) return;
  TextBkgrdPresetPart values;
  values.affecting = part->affecting();
  values.btype = part->btype();
  values.color = part->color();
  values.gradient = part->gradient();
  values.image = part->image();
  values.angle = part->angle();
  values.radius = part->radius();
  values.scaleX = part->scaleX();
  values.scaleY = part->scaleY();
  values.distance = part->distance();
  values.offsetAngle = part->offsetAngle();
  ApplyPreset(&values, time);
}

// Scales from the centre and then adds the turned offset. With no offset, a base of 100 by 40 at
// 0,0 and scales 1.2 and 1.5 gives 120 by 60 at -10,-10. The result is not rotated itself; that is
// left to the matrix in draw.
canvas::RectF TextBkgrdEffect::ScaledOffsetRect(const canvas::RectF& base, const TextBkgrdValues& values, float phi) {
  // The added 270 turns an angle counted from up into one counted from the right: 0 becomes 270
  // and 90 becomes 0. fmod keeps the sign of its operand, so a thousand whole turns are added to
  // make it positive: -300 ends as 330.
  const float theta = std::fmod(values.offsetAngle + 270.0f + 360000.0f, 360.0f);
  const PairF d = Offset(values.offsetDistance, theta).ToPoint();
  const double r = static_cast<double>(phi) * M_PI / 180.0;
  // Standard rotation by phi, so the offset follows the item. An offset of (0, -10) with phi at 90
  // becomes (10, 0).
  const double dx = d.x.Value() * std::cos(r) - d.y.Value() * std::sin(r);
  const double dy = d.x.Value() * std::sin(r) + d.y.Value() * std::cos(r);
  const double w = base.Width() * values.widthScale, h = base.Height() * values.heightScale;
  const double cx = (base.left + base.right) / 2, cy = (base.top + base.bottom) / 2;
  const float left = static_cast<float>(cx - w * 0.5 + dx), top = static_cast<float>(cy - h * 0.5 + dy);
  return canvas::RectF::XYWH(left, top, w, h);
}

void TextBkgrdEffect::draw(const TextDrawState& state) {
  if (!state.holder || !state.canvas || !EnabledAtTime(state.time)) return;
  TextBkgrdValues values;
  ValuesAtTime(values, state.time);
  TextDataHolder& holder = *state.holder;

  // The same wrap into 0 to 360 as for the offset angle: an item turned by -30 gives 330.
  const float phi = static_cast<float>(
      std::fmod(static_cast<float>(static_cast<double>(holder.Angle() + values.extraRotation) + 360000.0), 360.0f));
  const canvas::RectF box = holder.ItemRect();
  // The item's scale is applied about the centre of its box, so the box grows evenly to both
  // sides: a width of 100 from 0 at scale 2 runs from -50 to 150.
  const double iw = box.Width() * holder.Scale().width, ih = box.Height() * holder.Scale().height;
  const double icx = (box.left + box.right) / 2, icy = (box.top + box.bottom) / 2;
  const canvas::RectF item = canvas::RectF::XYWH(icx - iw / 2, icy - ih / 2, iw, ih);

  const auto shapeOf = [&](const canvas::RectF& base) {
    Shape shape;
    shape.rect = ScaledOffsetRect(base, values, phi);
    const double w = shape.rect.Width(), h = shape.rect.Height();
    // A corner radius cannot exceed half the shorter side, so a 200 by 60 box with radius 50 uses
    // 30 and gets fully round ends.
    shape.radius = std::min(std::min(w, h) * 0.5, static_cast<double>(values.radius));
    shape.rounded = values.radius > 0;
    const double cx = (shape.rect.left + shape.rect.right) / 2, cy = (shape.rect.top + shape.rect.bottom) / 2;
    // Read from right to left: move the box centre to the origin, rotate, move back, then apply
    // the view. Since the offset was already turned by phi, spinning the box about its own centre
    // gives the same place as turning box and offset together about the item's centre.
    shape.matrix = holder.Matrices().viewMatrix * canvas::Matrix::Translate(cx, cy) *
                   canvas::Matrix::RotateDegrees(phi) * canvas::Matrix::Translate(-cx, -cy);
    return shape;
  };

  const int kind = values.colour.ctype;
  if (kind == 2) {
    // Reloads when the path changes or no image is held. The path is stored before loading, but a
    // failed load leaves image null, so the next draw tries again.
    if (!cache_->image || cache_->path != values.imagePath) {
      cache_->path = values.imagePath;
      cache_->image = LoadImageFile(values.imagePath);
    }
    // A picture that cannot be loaded or decoded draws nothing; there is no fallback to the
    // colour.
    if (!cache_->image || !cache_->image->Decode()) return;
    canvas::RectF base = FitRectCentered(brevanto::Size{static_cast<float>(iw), static_cast<float>(ih)},
                                         brevanto::Size{static_cast<float>(cache_->image->Width()),
                                                        static_cast<float>(cache_->image->Height())});
    // The fit was computed from sizes alone, so its position is relative to the item's corner and
    // has to be moved there before scale and offset apply.
    base = canvas::RectF::XYWH(base.left + item.left, base.top + item.top, base.Width(), base.Height());
    const Shape shape = shapeOf(base);
    if (shape.rect.IsEmpty()) return;
    state.canvas->Save();
    state.canvas->Concat(shape.matrix);
    // The clip comes after the matrix so that it turns with the picture, and the Restore below
    // removes both.
    if (shape.rounded) state.canvas->ClipRoundRect(shape.rect, shape.radius, shape.radius);
    // Drawn over a layer the background is the first to touch: source-over lands as
    // destination-over would.
    state.canvas->DrawImageRect(*cache_->image, shape.rect, false);
    state.canvas->Restore();
    return;
  }
  const Shape shape = shapeOf(item);
  if (shape.rect.IsEmpty()) return;
  if (kind == 0) {
    FillColour(*state.canvas, shape, values.colour.color);
    return;
  }
  // Reached by colour types other than 0 and 2. An empty list falls back to the plain colour and a
  // single stop fills with its own colour, so the gradient code below gets at least two stops.
  const auto& stops = values.colour.gradient;
  if (stops.empty()) {
    FillColour(*state.canvas, shape, values.colour.color);
    return;
  }
  if (stops.size() == 1) {
    FillColour(*state.canvas, shape, stops.front().colour);
    return;
  }
  TextFillInfo fill;
  fill.strokeWidth = 0;
  fill.angle = values.colour.angle;
  fill.stops = stops;
  // The gradient is laid out on the unrotated rectangle, the same one Fill uses for its path
  // before applying the matrix.
  ComputeLinearGradient(stops, fill, shape.rect);
  canvas::Paint paint = MakeFillPaint(fill, true);
  paint.blend = canvas::BlendMode::kDstOver;
  Fill(*state.canvas, shape, paint);
}
