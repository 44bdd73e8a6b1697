#pragma once
// PluginOptions: one adjustable parameter of a plug-in resource, read from the "options" array of
// its entity file (PluginResItemLoader). The record describes the parameter (title, identifier,
// the shader's name for it, editable and animate flags, what a change affects) and, per kind, its
// default with bounds and step or the kind's own members. Every record can also write itself as a
// JSON object (Serialize), a form nothing reads back: "location" and "uuid" are written as
// "locate" and "uuids", and "type" as the kind index.
//
// The title kinds (indices 6 to 10) are in PluginTitleOptions.h.
//
// Numbers in texts are read and written in the C locale whatever the process locale is. Paths
// taken from an entry (files, segment icons) must stay inside the plug-in folder; others are left
// empty.
//
// Threads: records are built by one loader thread and only read afterwards.

#include <rapidjson/fwd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugin_base/SegmentItem.h"

// Kind indices of the entity's "type" names.
enum PluginOptionType : int32_t {
  kOptionFloat = 0,       // "float"
  kOptionInt = 1,         // "int"
  kOptionBool = 2,        // "bool"
  kOptionColor = 3,       // "color3" or "color4"
  kOptionText = 4,        // "text"
  kOptionTitle = 5,       // "title"
  kOptionTitleAttr = 6,   // "titleattr"
  kOptionTitleColors = 7, // "titlecols"
  kOptionTitleBorder = 8, // "titlebder"
  kOptionTitleShadow = 9, // "titlesdow"
  kOptionTitleBkgrd = 10, // "titlebkgd"
  kOptionPos = 11,        // "pixpos"
  kOptionSize = 12,       // "pixsize"
  kOptionRect = 13,       // "pixrect"
  kOptionSegments = 14,   // "segment"
  kOptionRange = 15,      // "range"
  kOptionTime = 16,       // "hhmmss"
  kOptionFArray = 17,     // "farray"
  kOptionIArray = 18,     // "iarray"
  kOptionPicture = 19,    // "picture"
  kOptionAudio = 20,      // "audio"
  kOptionAngle = 21,      // "angle"
  kOptionNone = 1008611,  // no kind
};

// The kind of a "type" name, ignoring case; kOptionNone for any other text.
int32_t OptionTypeFromName(const std::string& name);
// The name of a kind ("color4" for kOptionColor); "error" outside 0 to 21.
std::string OptionTypeName(int32_t type);

// The "affect" bits of a text: "data" bit 0, "block" bit 1, "ctrl" bit 2, found anywhere (case
// matters); 0 for a value that is not a string.
int32_t ParseOptionAffect(const rapidjson::Value& value);

class PluginOptions {
 public:
  PluginOptions();
  virtual ~PluginOptions();
  PluginOptions(const PluginOptions&) = delete;
  PluginOptions& operator=(const PluginOptions&) = delete;

  // A new object (allocated in document) with the base members, then the kind's members.
  virtual rapidjson::Value Serialize(rapidjson::Document& document);

  bool AffectsData() const { return (mAffect & 1) != 0; }
  bool AffectsBlock() const { return (mAffect & 2) != 0; }
  bool AffectsCtrl() const { return (mAffect & 4) != 0; }

  bool mEditable = true;
  bool mAnimate = false;
  std::string mTitle;
  std::string mLocation;  // the shader's name for the value
  std::string mUuid;
  int32_t mType = 0;    // kind index, set by the loader
  int32_t mAffect = 0;  // bit 0 data, bit 1 block, bit 2 ctrl
};

// Value types of the compound kinds, read from texts such as "1,2" and written back with "%g".
struct PluginRange {
  double start = 0.0;
  double end = 0.0;
};
struct PluginHms {
  int32_t hours = 0;
  int32_t minutes = 0;
  int32_t seconds = 0;
};
struct PluginPos {
  float x = 0.0f;
  float y = 0.0f;
};
struct PluginSize {
  float width = 0.0f;
  float height = 0.0f;
};
struct PluginRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

// Parse a compound text: the components the text gives, in order, up to the first that does not
// read; the rest stay zero.
PluginPos ParsePluginPos(const std::string& text);
PluginSize ParsePluginSize(const std::string& text);
PluginRect ParsePluginRect(const std::string& text);
PluginRange ParsePluginRange(const std::string& text);
PluginHms ParsePluginHms(const std::string& text);

// The serialized form of the stored values: numbers and booleans as JSON, compound values as
// texts ("%g" per component, commas between, no spaces), allocated in document.
struct OptionConvert {
  rapidjson::Value To(float value, rapidjson::Document& document) const;
  rapidjson::Value To(int value, rapidjson::Document& document) const;
  rapidjson::Value To(bool value, rapidjson::Document& document) const;
  rapidjson::Value To(const PluginRange& value, rapidjson::Document& document) const;
  rapidjson::Value To(const PluginHms& value, rapidjson::Document& document) const;
  rapidjson::Value To(const PluginPos& value, rapidjson::Document& document) const;
  rapidjson::Value To(const PluginSize& value, rapidjson::Document& document) const;
  rapidjson::Value To(const PluginRect& value, rapidjson::Document& document) const;
};

// A value with bounds and step; each absent member is the zero value.
template <typename T>
class PluginOptionsValues : public PluginOptions {
 public:
  T mDefault{};
  T mMax{};
  T mMin{};
  T mStep{};

 protected:
  // Appends "default", "min", "max" and "step", in that order.
  void SerializeValues(rapidjson::Value& object, rapidjson::Document& document);
};

class PluginOptionsFloat : public PluginOptionsValues<float> {
 public:
  rapidjson::Value Serialize(rapidjson::Document& document) override;
  int32_t mSubtype = 0;  // 0 "float", 1 "valuekey"
};
class PluginOptionsAngle : public PluginOptionsValues<float> {
 public:
  rapidjson::Value Serialize(rapidjson::Document& document) override;
};
class PluginOptionsInt : public PluginOptionsValues<int> {
 public:
  rapidjson::Value Serialize(rapidjson::Document& document) override;
};
class PluginOptionsBool : public PluginOptionsValues<bool> {
 public:
  rapidjson::Value Serialize(rapidjson::Document& document) override;
};
class PluginOptionsRange : public PluginOptionsValues<PluginRange> {
 public:
  rapidjson::Value Serialize(rapidjson::Document& document) override;
};
class PluginOptionsTime : public PluginOptionsValues<PluginHms> {
 public:
  rapidjson::Value Serialize(rapidjson::Document& document) override;
};
class PluginOptionsPos : public PluginOptionsValues<PluginPos> {
 public:
  rapidjson::Value Serialize(rapidjson::Document& document) override;
};
class PluginOptionsSize : public PluginOptionsValues<PluginSize> {
 public:
  rapidjson::Value Serialize(rapidjson::Document& document) override;
};
class PluginOptionsRect : public PluginOptionsValues<PluginRect> {
 public:
  rapidjson::Value Serialize(rapidjson::Document& document) override;
};

// A shared list of numbers ("values"); no list until read.
template <typename T>
class PluginOptionsArrayObj : public PluginOptions {
 public:
  rapidjson::Value Serialize(rapidjson::Document& document) override;
  std::shared_ptr<std::vector<T>> mValues;
};
class PluginOptionsFArray : public PluginOptionsArrayObj<float> {};
class PluginOptionsIArray : public PluginOptionsArrayObj<int32_t> {};

// A file below the plug-in folder; mPath is absolute once read.
class PluginOptionsFile : public PluginOptions {
 public:
  rapidjson::Value Serialize(rapidjson::Document& document) override;
  std::string mPath;
};
class PluginOptionsPicture : public PluginOptionsFile {
 public:
  rapidjson::Value Serialize(rapidjson::Document& document) override;
  std::string mFileType;  // "ftype"
};
class PluginOptionsAudio : public PluginOptionsFile {};

// One text, held in the member KeyName names.
class PluginOptionsString : public PluginOptions {
 public:
  rapidjson::Value Serialize(rapidjson::Document& document) override;
  virtual const char* KeyName() const = 0;
  std::string mValue;
};
class PluginOptionsText : public PluginOptionsString {
 public:
  const char* KeyName() const override { return "text"; }
};
class PluginOptionsTitle : public PluginOptionsString {
 public:
  const char* KeyName() const override { return "content"; }
};

// An RGB or RGBA colour; alpha is 255 unless the text gave four components.
class PluginOptionsColor : public PluginOptions {
 public:
  rapidjson::Value Serialize(rapidjson::Document& document) override;
  uint8_t mRed = 0;
  uint8_t mGreen = 0;
  uint8_t mBlue = 0;
  uint8_t mAlpha = 255;
  bool mHasAlpha = false;
};

// A list of choices with the selected index (-1 for an empty list).
class PluginOptionsSegments : public PluginOptions {
 public:
  rapidjson::Value Serialize(rapidjson::Document& document) override;
  int32_t mSelect = 0;
  std::shared_ptr<std::vector<SegmentItem>> mList;
};

// The kind's own members of an entry, read after the common ones. folder is the plug-in folder
// being loaded; paths are made absolute against it.
void ReadOptionMembers(PluginOptionsFloat& option, const rapidjson::Value& entry, const std::string& folder);
void ReadOptionMembers(PluginOptionsAngle& option, const rapidjson::Value& entry, const std::string& folder);
void ReadOptionMembers(PluginOptionsInt& option, const rapidjson::Value& entry, const std::string& folder);
void ReadOptionMembers(PluginOptionsBool& option, const rapidjson::Value& entry, const std::string& folder);
void ReadOptionMembers(PluginOptionsRange& option, const rapidjson::Value& entry, const std::string& folder);
void ReadOptionMembers(PluginOptionsTime& option, const rapidjson::Value& entry, const std::string& folder);
void ReadOptionMembers(PluginOptionsPos& option, const rapidjson::Value& entry, const std::string& folder);
void ReadOptionMembers(PluginOptionsSize& option, const rapidjson::Value& entry, const std::string& folder);
void ReadOptionMembers(PluginOptionsRect& option, const rapidjson::Value& entry, const std::string& folder);
void ReadOptionMembers(PluginOptionsFArray& option, const rapidjson::Value& entry, const std::string& folder);
void ReadOptionMembers(PluginOptionsIArray& option, const rapidjson::Value& entry, const std::string& folder);
void ReadOptionMembers(PluginOptionsPicture& option, const rapidjson::Value& entry, const std::string& folder);
void ReadOptionMembers(PluginOptionsAudio& option, const rapidjson::Value& entry, const std::string& folder);
void ReadOptionMembers(PluginOptionsString& option, const rapidjson::Value& entry, const std::string& folder);
void ReadOptionMembers(PluginOptionsColor& option, const rapidjson::Value& entry, const std::string& folder);
void ReadOptionMembers(PluginOptionsSegments& option, const rapidjson::Value& entry, const std::string& folder);
// The reader of the record's kind (mType), title kinds included.
void ReadOptionMembers(PluginOptions& option, const rapidjson::Value& entry, const std::string& folder);
