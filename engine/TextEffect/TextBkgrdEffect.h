#pragma once
// TextBkgrdEffect: the background of a text item, one filled rectangle behind the text: a plain
// colour, a linear gradient or a picture, with optionally rounded corners, its own width and
// height scale and an offset (distance and angle) that turns with the item. It is the item's
// last child and is drawn under the text.
// Settings: 0 "bkgrd-enable-option", 1 "bkgrd-color--option" (TitleColor, held keys),
// 2 "bkgrd-image--option", 3 "bkgrd-image-using-option", 4 "bkgrd-radius-option",
// 5 "bkgrd-scaleW-option", 6 "bkgrd-scaleH-option", 7 "bkgrd-keep-aspect-option",
// 8 "bkgrd-offdis-option", 9 "bkgrd-offagl-option".
// Threads: none of its own; the item draws it under its lock, which also keeps the picture
// cache apart from copies.

#include <memory>
#include <string>

#include "TextEffect/TextHolderEffect.h"
#include "canvas/Matrix.h"
#include "plugin_base/EffectSettingUniversalTypes.h"
#include "plugin_base/TitleColor.h"

namespace canvas {
class Image;
}

class TextPresetBkgrd;

struct TextBkgrdImageCache {
  std::string path;  // loaded, or last tried
  std::shared_ptr<canvas::Image> image;
};

struct TextBkgrdValues {
  TitleColor colour;  // kind 2 whenever "Using Image" is on
  std::string imagePath;
  float radius = 0;
  float extraRotation = 0;
  float widthScale = 1;
  float heightScale = 1;
  float offsetDistance = 0;
  float offsetAngle = 0;  // 0 up, 90 right (before the item's rotation)
};

// A style preset's background part.
struct TextBkgrdPresetPart {
  bool affecting = false;
  int btype = 0;
  std::string color;
  std::string gradient;
  std::string image;
  float angle = 0;
  float radius = 0;
  float scaleX = 1;
  float scaleY = 1;
  float distance = 0;
  float offsetAngle = 0;
};

class TextBkgrdEffect : public TextHolderEffect {
 public:
  TextBkgrdEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* owner);
  TextBkgrdEffect(std::shared_ptr<EffectResource> resource, Effect* parent);
  ~TextBkgrdEffect() override;

  std::shared_ptr<Effect> Clone(MediaAttribute* owner) override;
  // The Effect operations, then the other background's picture cache.
  bool Copy(std::shared_ptr<Effect> source) override;
  bool ValueCopy(std::shared_ptr<Effect> source, std::shared_ptr<IBlockDuration> sourceDuration) override;
  // option: a PluginOptionsTitleBkgrd or null; the ordinal is not used.
  void initSettings(PluginOptions* option, const TimeKey& duration, int ordinal) override;
  void draw(const TextDrawState& state) override;
  bool isEnabled() override { return EnabledAtTime(TimeKey(0.0)); }
  void setEnabled(bool enabled) override { SetEnabledAtTime(enabled, TimeKey(0.0)); }

  bool EnabledAtTime(const TimeKey& time);
  TitleColor ColorAtTime(const TimeKey& time);
  std::string ImagePathAtTime(const TimeKey& time);
  bool UsingImageAtTime(const TimeKey& time);
  float RadiusAtTime(const TimeKey& time);
  Scale ScaleAtTime(const TimeKey& time);
  Offset OffsetAtTime(const TimeKey& time);
  void ValuesAtTime(TextBkgrdValues& values, const TimeKey& time);
  void SetEnabledAtTime(bool enabled, const TimeKey& time);
  void SetColorAtTime(const TitleColor& colour, const TimeKey& time);
  // Replaces the path alone; the rest of the resource value stays.
  void SetImagePathAtTime(const std::string& path, const TimeKey& time);
  void SetUsingImageAtTime(bool using_, const TimeKey& time);
  void SetRadiusAtTime(const ValueKey& radius, const TimeKey& time);
  void SetScaleAtTime(const Scale& scale, const TimeKey& time);
  void SetOffsetAtTime(const Offset& offset, const TimeKey& time);

  // Off: switches the background off. On: switches it on and writes colour, picture path,
  // radius, scales and offset; "Using Image" and "Keep Aspect" stay.
  void ApplyPreset(const TextBkgrdPresetPart* part, const TimeKey& time);
  void ApplyPreset(TextPresetBkgrd* part, const TimeKey& time);

  // The background rectangle for a base rectangle: scaled about its centre, moved by the offset
  // turned by the item's rotation phi (degrees).
  static canvas::RectF ScaledOffsetRect(const canvas::RectF& base, const TextBkgrdValues& values, float phi);

  const TextBkgrdImageCache& ImageCache() const { return *cache_; }

 private:
  std::unique_ptr<TextBkgrdImageCache> cache_;
};
