#pragma once
// Text presets: saved text styles read from the built-in and user preset folders
// ("<base>/textpresets", plug-in folders of entity files) and written back for user presets.
//
// An entity holds "chars" (markup), "attri" (main colour, texture, layout), "bkgrd" and any
// number of further parts, objects with "ID" 1 (character colours), 2 (border) or 3 (shadow),
// written back as "other0", "other1", ... The shadow type is written as "type"; reading takes
// "type" and the older "stype".
//
// Safety: picture paths read from a preset file name files of the preset's own entity folder:
// a plain file name is taken there, anything else (absolute, or with folders) is dropped. A
// picture the user picks for a preset made from an effect stays as chosen.
//
// Threads: no locks; the preset root is process-wide and used by the thread that edits text.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "Attribute/BlockAttribute/AttributePreset.h"
#include "Base/TimeKey.h"
#include "PluginManager/PluginItemLoader.h"
#include "TextEngine/CharData.h"
#include "TextEngine/ColorMarkup.h"
#include "plugin_base/EffectSettingUniversalTypes.h"
#include "plugin_base/GradientPoint.h"
#include "plugin_base/TitleColor.h"
#include "plugin_base/TitleData.h"

class PluginItemRoot;

class TextPresetObject {
 public:
  virtual ~TextPresetObject() = default;
  virtual bool Read(const rapidjson::Value& value) = 0;
  virtual rapidjson::Value Write(rapidjson::Document& doc) = 0;
};

class TextPresetChars : public TextPresetObject {
 public:
  // A non-empty string replaces the characters; anything else leaves them.
  bool Read(const rapidjson::Value& value) override;
  rapidjson::Value Write(rapidjson::Document& doc) override;
  std::vector<brevanto::CharData>& chars() { return chars_; }
  void SetFromTitleData(const TitleData& data) { chars_ = data.chars; }
  void SetMarkup(const std::string& markup) { chars_ = brevanto::MarkupToCharData(markup); }
  void SetChars(const std::vector<brevanto::CharData>& chars) { chars_ = chars; }

 private:
  std::vector<brevanto::CharData> chars_;
};

class TextPresetAttris : public TextPresetObject {
 public:
  bool Read(const rapidjson::Value& value) override;
  rapidjson::Value Write(rapidjson::Document& doc) override;
  int ctype() const { return ctype_; }
  float angle() const { return angle_; }
  std::string& color() { return color_; }
  std::string& gradient() { return gradient_; }
  std::string& image() { return image_; }
  int direction() const { return direction_; }
  int alignment() const { return alignment_; }
  void Set(int ctype, const std::string& color, const std::string& gradient, float angle);
  void setImage(const std::string& path) { image_ = path; }
  void setLayout(int direction, int alignment) { direction_ = direction, alignment_ = alignment; }
  void setColorType(int ctype) { ctype_ = ctype; }
  void SetFromTitleData(const TitleData& data);
  void SetFromTitlePattern(const TitlePattern& pattern);

 private:
  int32_t ctype_ = 0;
  float angle_ = 0;
  std::string gradient_;
  std::string color_;
  std::string image_;
  int32_t direction_ = 0;
  int32_t alignment_ = 0;
};

class TextPresetBorder : public TextPresetObject {
 public:
  bool Read(const rapidjson::Value& value) override;
  rapidjson::Value Write(rapidjson::Document& doc) override;
  bool enabled() const { return enabled_; }
  int size() const { return size_; }
  std::string& color() { return color_; }
  void Set(bool enabled, int size, const std::string& color) { enabled_ = enabled, size_ = size, color_ = color; }
  // From a border part: its switch, ColorAtTime (ARGB) and SizeAtTime.
  template <typename Border>
  void SetFromEffect(Border& child, const TimeKey& time) {
    enabled_ = child.isEnabled();
    color_ = brevanto::ColorToMarkup(child.ColorAtTime(time));
    size_ = child.SizeAtTime(time);
  }

 private:
  bool enabled_ = true;
  int32_t size_ = 0;
  std::string color_;
};

class TextPresetShadow : public TextPresetObject {
 public:
  bool Read(const rapidjson::Value& value) override;
  rapidjson::Value Write(rapidjson::Document& doc) override;
  bool enabled() const { return enabled_; }
  int type() const { return type_; }
  std::string& color() { return color_; }
  float expand() const { return expand_; }
  float blur() const { return blur_; }
  float distance() const { return distance_; }
  float angle() const { return angle_; }
  void Set(bool enabled, const std::string& color, float blur, float distance, float angle, float expand);
  // From a shadow part: its switch, ColorAtTime, BlurAtTime, StrengthAtTime and OffsetAtTime.
  template <typename Shadow>
  void SetFromEffect(Shadow& child, const TimeKey& time) {
    enabled_ = child.isEnabled();
    color_ = brevanto::ColorToMarkup(child.ColorAtTime(time));
    blur_ = static_cast<float>(child.BlurAtTime(time));
    expand_ = static_cast<float>(child.StrengthAtTime(time));
    const Offset offset = child.OffsetAtTime(time);
    distance_ = offset.dist;
    angle_ = offset.angle;
  }

 private:
  bool enabled_ = true;
  int32_t type_ = 0;
  std::string color_;
  float expand_ = 0;
  float blur_ = 0;
  float distance_ = 0;
  float angle_ = 0;
};

class TextPresetBkgrd : public TextPresetObject {
 public:
  bool Read(const rapidjson::Value& value) override;
  // "image" as its file name only.
  rapidjson::Value Write(rapidjson::Document& doc) override;
  std::string& color() { return color_; }
  std::string& image() { return image_; }
  std::string& gradient() { return gradient_; }
  int btype() const { return btype_; }
  float angle() const { return angle_; }
  float radius() const { return radius_; }
  float scaleX() const { return scaleX_; }
  float scaleY() const { return scaleY_; }
  float distance() const { return distance_; }
  float offsetAngle() const { return offsetAngle_; }
  bool affecting() const { return affecting_; }
  void setImage(const std::string& path) { image_ = path; }
  // From a background part at the time.
  template <typename Bkgrd>
  void SetFromEffect(Bkgrd& child, const TimeKey& time) {
    affecting_ = child.EnabledAtTime(time);
    const TitleColor colour = child.ColorAtTime(time);
    btype_ = colour.ctype;
    color_ = brevanto::ColorToMarkup(colour.color);
    gradient_ = GradientPointsToString(colour.gradient);
    angle_ = colour.angle;
    image_ = child.ImagePathAtTime(time);
    radius_ = static_cast<float>(child.RadiusAtTime(time));
    const auto scale = child.ScaleAtTime(time);
    scaleX_ = scale.scalex;
    scaleY_ = scale.scaley;
    const Offset offset = child.OffsetAtTime(time);
    distance_ = offset.dist;
    offsetAngle_ = offset.angle;
  }

 private:
  std::string color_;
  std::string image_;
  std::string gradient_;
  int32_t btype_ = 0;
  float angle_ = 0;
  float radius_ = 0;
  float scaleX_ = 1.0f;
  float scaleY_ = 1.0f;
  float distance_ = 0;
  float offsetAngle_ = 0;
  bool affecting_ = false;
};

class TextPresetItem : public AttributePreset {
 public:
  TextPresetItem();
  ~TextPresetItem() override;

  // The base item fields, then the parts; false without a uuid.
  bool LoadJson(const std::string& language, const rapidjson::Value& value) override;
  bool Read(const std::string& language, const rapidjson::Value& value) { return LoadJson(language, value); }
  // Resolves the pictures against the item's entity folder (see the file comment).
  void OnLoaded(const std::string& folder) override;
  rapidjson::Document SaveJson() override;
  rapidjson::Document Write() { return SaveJson(); }

  TextPresetAttris* AttrisAt(int n);
  TextPresetBorder* BorderAt(int n);
  TextPresetShadow* ShadowAt(int n);
  // Copies the pictures into the entity folder as "<uuid>_bkgrd.<ext>" and "<uuid>_tex.<ext>"
  // (a failed copy empties the path) and names the icon "icon_<uuid>.png" there.
  void CopyImages();
  void RemoveImages();

  TextPresetChars chars;
  TextPresetAttris attris;
  TextPresetBkgrd bkgrd;
  std::vector<std::unique_ptr<TextPresetObject>> items;
};

class TextPresetItemLoader : public PluginItemLoader {
 public:
  using PluginItemLoader::PluginItemLoader;
  ~TextPresetItemLoader() override;

  std::unique_ptr<PluginItem> CreateItem(const rapidjson::Value& value) override;
  std::unique_ptr<PluginItem> NewItem() override;

  // Loads "<builtin>/textpresets" and "<user>/textpresets" (made when missing) once; later calls
  // return the same root whatever they pass.
  static PluginItemRoot* LoadFolder(const std::string& language, const std::string& builtinBase,
                                    const std::string& userBase);
  static PluginItemRoot* Instance();
  static void Release();
};

// The folder an item's entity files live in (the user or built-in folder's "entity"); empty when
// the item is detached.
std::string TextPresetEntityFolder(const PluginItem* item);
