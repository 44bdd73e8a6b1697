#pragma once
// The value types that settings carry beyond plain numbers, text and times, their JSON forms
// (ToJson / FromJson, one overload per type, scalars included) and the operators the setting
// templates use on them: equality and ordering for defaults and bounds, sum, difference and
// scaling for interpolation.
//
// FromJson returns false and leaves the value unchanged when the JSON does not fit, except
// IntArray and FloatArray, which get a new, empty list first. The orderings that compare every
// component are not total: two values can be neither smaller, greater nor equal.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "Base/PairF.h"
#include "Base/ValueKey.h"
#include "plugin_base/CustomSettingData.h"

// An 8-bit colour. ha says whether the colour carries alpha (four-component colours).
class ColorValue : public CustomSettingData {
 public:
  ColorValue() = default;
  ColorValue(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255, bool hasAlpha = true)
      : r(red), g(green), b(blue), a(alpha), ha(hasAlpha) {}
  // Copies the channels and the flag when other is a ColorValue; otherwise the default colour.
  explicit ColorValue(const CustomSettingData& other);
  ColorValue(const ColorValue&) = default;
  ColorValue& operator=(const ColorValue&) = default;

  void Unserialize(const rapidjson::Value& value) override;
  rapidjson::Value ToJsonValue(rapidjson::Document& doc) const override;

  bool operator==(const ColorValue& o) const;
  bool operator<(const ColorValue& o) const;
  bool operator>(const ColorValue& o) const;
  // Per channel as ints, clamped to 0..255; ha from the left.
  ColorValue operator+(const ColorValue& o) const;
  ColorValue operator-(const ColorValue& o) const;
  // Each channel times the factor, to an integer (ValueKey::ToInt), clamped to 0..255.
  ColorValue operator*(const ValueKey& factor) const;

  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 255;
  bool ha = true;
};

// A colour gradient between two colours; read and written only as a whole object, every
// member optional when read.
class ColorValuePair : public CustomSettingData {
 public:
  ColorValuePair() = default;
  ColorValuePair(const ColorValuePair&) = default;
  ColorValuePair& operator=(const ColorValuePair&) = default;

  void Unserialize(const rapidjson::Value& value) override;
  rapidjson::Value ToJsonValue(rapidjson::Document& doc) const override;

  bool operator==(const ColorValuePair& o) const;
  ColorValuePair operator+(const ColorValuePair& o) const;
  ColorValuePair operator-(const ColorValuePair& o) const;
  ColorValuePair operator*(const ValueKey& factor) const;

  bool changingGradual = false;
  ValueKey rotate{0.0};
  ColorValue start;
  ColorValue end;
};

// A position in frame-relative coordinates.
class PixPos : public CustomSettingData {
 public:
  PixPos() = default;
  PixPos(float px, float py) : x(px), y(py) {}
  PixPos(const PixPos&) = default;
  PixPos& operator=(const PixPos&) = default;

  void Unserialize(const rapidjson::Value& value) override;
  rapidjson::Value ToJsonValue(rapidjson::Document& doc) const override;

  bool operator==(const PixPos& o) const { return x == o.x && y == o.y; }
  bool operator<(const PixPos& o) const { return x < o.x && y < o.y; }
  bool operator>(const PixPos& o) const { return x > o.x && y > o.y; }
  PixPos operator+(const PixPos& o) const { return PixPos(x + o.x, y + o.y); }
  PixPos operator-(const PixPos& o) const { return PixPos(x - o.x, y - o.y); }
  PixPos operator*(double f) const { return PixPos(static_cast<float>(x * f), static_cast<float>(y * f)); }

  float x = 0.5f;
  float y = 0.5f;
};

// A size in frame-relative units; keep is carried along (it keeps the aspect ratio).
class PixSize : public CustomSettingData {
 public:
  PixSize() = default;
  PixSize(float width, float height, bool keepRatio = true) : w(width), h(height), keep(keepRatio) {}
  PixSize(const PixSize&) = default;
  PixSize& operator=(const PixSize&) = default;

  void Unserialize(const rapidjson::Value& value) override;
  rapidjson::Value ToJsonValue(rapidjson::Document& doc) const override;

  bool operator==(const PixSize& o) const { return w == o.w && h == o.h && keep == o.keep; }
  bool operator<(const PixSize& o) const { return w < o.w && h < o.h; }
  bool operator>(const PixSize& o) const { return w > o.w && h > o.h; }
  PixSize operator+(const PixSize& o) const { return PixSize(w + o.w, h + o.h, keep); }
  PixSize operator-(const PixSize& o) const { return PixSize(w - o.w, h - o.h, keep); }
  PixSize operator*(double f) const { return PixSize(static_cast<float>(w * f), static_cast<float>(h * f), keep); }

  float w = 0.5f;
  float h = 0.5f;
  bool keep = true;
};

// A rectangle in frame-relative units; only the size takes part in the ordering.
class PixRect : public CustomSettingData {
 public:
  PixRect() = default;
  PixRect(float px, float py, float width, float height) : x(px), y(py), w(width), h(height) {}
  PixRect(const PixRect&) = default;
  PixRect& operator=(const PixRect&) = default;

  void Unserialize(const rapidjson::Value& value) override;
  rapidjson::Value ToJsonValue(rapidjson::Document& doc) const override;

  bool operator==(const PixRect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
  bool operator<(const PixRect& o) const { return w < o.w && h < o.h; }
  bool operator>(const PixRect& o) const { return w > o.w && h > o.h; }
  PixRect operator+(const PixRect& o) const { return PixRect(x + o.x, y + o.y, w + o.w, h + o.h); }
  PixRect operator-(const PixRect& o) const { return PixRect(x - o.x, y - o.y, w - o.w, h - o.h); }
  PixRect operator*(double f) const {
    return PixRect(static_cast<float>(x * f), static_cast<float>(y * f), static_cast<float>(w * f),
                   static_cast<float>(h * f));
  }

  float x = 0.5f;
  float y = 0.5f;
  float w = 0.5f;
  float h = 0.5f;
};

class Range : public CustomSettingData {
 public:
  Range() = default;
  Range(double first, double last) : start(first), stop(last) {}
  Range(const Range&) = default;
  Range& operator=(const Range&) = default;

  void Unserialize(const rapidjson::Value& value) override;
  rapidjson::Value ToJsonValue(rapidjson::Document& doc) const override;

  bool operator==(const Range& o) const { return start == o.start && stop == o.stop; }
  bool operator<(const Range& o) const { return start < o.start && stop < o.stop; }
  bool operator>(const Range& o) const { return start > o.start && stop > o.stop; }

  double start = 0.0;
  double stop = 0.0;
};

// A time code; the fields are not normalised, values compare by their total in seconds.
class HHMMSS : public CustomSettingData {
 public:
  HHMMSS() = default;
  HHMMSS(int32_t hours, int32_t minutes, int32_t seconds) : hh(hours), mm(minutes), ss(seconds) {}
  HHMMSS(const HHMMSS&) = default;
  HHMMSS& operator=(const HHMMSS&) = default;

  void Unserialize(const rapidjson::Value& value) override;
  rapidjson::Value ToJsonValue(rapidjson::Document& doc) const override;

  // hh * 3600 + mm * 60 + ss, wrapping like 32-bit arithmetic.
  int32_t Total() const;
  bool operator==(const HHMMSS& o) const { return Total() == o.Total(); }
  bool operator<(const HHMMSS& o) const { return Total() < o.Total(); }
  bool operator>(const HHMMSS& o) const { return Total() > o.Total(); }

  int32_t hh = 0;
  int32_t mm = 0;
  int32_t ss = 0;
};

// Two scale factors; the flag is carried, compared and copied from the left operand but has
// no JSON or text form.
class Scale : public CustomSettingData {
 public:
  Scale() = default;
  Scale(float x, float y, bool f = true) : scalex(x), scaley(y), flag(f) {}
  Scale(const Scale&) = default;
  Scale& operator=(const Scale&) = default;

  void Unserialize(const rapidjson::Value& value) override;
  rapidjson::Value ToJsonValue(rapidjson::Document& doc) const override;

  bool operator==(const Scale& o) const { return scalex == o.scalex && scaley == o.scaley && flag == o.flag; }
  bool operator<(const Scale& o) const { return scalex < o.scalex && scaley < o.scaley; }
  bool operator>(const Scale& o) const { return scalex > o.scalex && scaley > o.scaley; }
  Scale operator+(const Scale& o) const { return Scale(scalex + o.scalex, scaley + o.scaley, flag); }
  Scale operator-(const Scale& o) const { return Scale(scalex - o.scalex, scaley - o.scaley, flag); }
  Scale operator*(double f) const {
    return Scale(static_cast<float>(scalex * f), static_cast<float>(scaley * f), flag);
  }

  float scalex = 1.0f;
  float scaley = 1.0f;
  bool flag = true;
};

// An angle in degrees; its JSON is a bare number.
class Angle : public CustomSettingData {
 public:
  Angle() = default;
  explicit Angle(float degrees) : angle(degrees) {}
  Angle(const Angle&) = default;
  Angle& operator=(const Angle&) = default;

  void Unserialize(const rapidjson::Value& value) override;
  rapidjson::Value ToJsonValue(rapidjson::Document& doc) const override;

  bool operator==(const Angle& o) const { return angle == o.angle; }
  bool operator<(const Angle& o) const { return angle < o.angle; }
  bool operator>(const Angle& o) const { return angle > o.angle; }
  Angle operator+(const Angle& o) const { return Angle(angle + o.angle); }
  Angle operator-(const Angle& o) const { return Angle(angle - o.angle); }
  Angle operator*(double f) const { return Angle(static_cast<float>(angle * f)); }

  float angle = 0.0f;
};

// A displacement as a distance and a direction in degrees.
class Offset : public CustomSettingData {
 public:
  Offset() = default;
  Offset(float distance, float degrees) : dist(distance), angle(degrees) {}
  Offset(const Offset&) = default;
  Offset& operator=(const Offset&) = default;

  // The offset of the displacement (x, y); a displacement shorter than about 0.014 gives (0, 0).
  // The angle lies in -180..180 degrees and keeps the sign of y.
  static Offset FromPoint(float x, float y);
  // The displacement (cos(angle) * dist, sin(angle) * dist).
  PairF ToPoint() const;

  void Unserialize(const rapidjson::Value& value) override;
  rapidjson::Value ToJsonValue(rapidjson::Document& doc) const override;

  bool operator==(const Offset& o) const { return dist == o.dist && angle == o.angle; }
  bool operator<(const Offset& o) const { return dist < o.dist && angle < o.angle; }
  bool operator>(const Offset& o) const { return dist > o.dist && angle > o.angle; }
  Offset operator+(const Offset& o) const { return Offset(dist + o.dist, angle + o.angle); }
  Offset operator-(const Offset& o) const { return Offset(dist - o.dist, angle - o.angle); }
  Offset operator*(double f) const { return Offset(static_cast<float>(dist * f), static_cast<float>(angle * f)); }

  float dist = 0.0f;
  float angle = 0.0f;
};

// A list of ints behind a pointer. Every value owns its list: construction from a list and
// copies take a copy of the numbers, so a setting, its default, its undo snapshot and the
// plug-in option it came from never change each other's list. A move hands the list over.
class IntArray : public CustomSettingData {
 public:
  IntArray() = default;
  explicit IntArray(const std::shared_ptr<std::vector<int32_t>>& values) : list(CopyList(values)) {}
  IntArray(const IntArray& o) : CustomSettingData(o), list(CopyList(o.list)) {}
  IntArray(IntArray&& o) noexcept = default;
  IntArray& operator=(const IntArray& o) {
    CustomSettingData::operator=(o);
    list = CopyList(o.list);
    return *this;
  }
  IntArray& operator=(IntArray&& o) noexcept = default;

  void Unserialize(const rapidjson::Value& value) override;
  rapidjson::Value ToJsonValue(rapidjson::Document& doc) const override;

  // Equal contents (no list equals an empty one).
  bool operator==(const IntArray& o) const;
  // Number lists have no order: never below another, so never out of bounds.
  bool operator<(const IntArray&) const { return false; }

  std::shared_ptr<std::vector<int32_t>> list;

 private:
  static std::shared_ptr<std::vector<int32_t>> CopyList(const std::shared_ptr<std::vector<int32_t>>& values) {
    return values ? std::make_shared<std::vector<int32_t>>(*values) : nullptr;
  }
};

// A list of floats, owned by each value like IntArray's.
class FloatArray : public CustomSettingData {
 public:
  FloatArray() = default;
  explicit FloatArray(const std::shared_ptr<std::vector<float>>& values) : list(CopyList(values)) {}
  FloatArray(const FloatArray& o) : CustomSettingData(o), list(CopyList(o.list)) {}
  FloatArray(FloatArray&& o) noexcept = default;
  FloatArray& operator=(const FloatArray& o) {
    CustomSettingData::operator=(o);
    list = CopyList(o.list);
    return *this;
  }
  FloatArray& operator=(FloatArray&& o) noexcept = default;

  void Unserialize(const rapidjson::Value& value) override;
  rapidjson::Value ToJsonValue(rapidjson::Document& doc) const override;

  bool operator==(const FloatArray& o) const;

  std::shared_ptr<std::vector<float>> list;

 private:
  static std::shared_ptr<std::vector<float>> CopyList(const std::shared_ptr<std::vector<float>>& values) {
    return values ? std::make_shared<std::vector<float>>(*values) : nullptr;
  }
};

// Untyped data that the setting does not own; no JSON and no text form.
class BinaryData : public CustomSettingData {
 public:
  BinaryData() = default;
  BinaryData(const void* bytes, uint64_t size) : data(bytes), length(size) {}
  BinaryData(const BinaryData&) = default;
  BinaryData& operator=(const BinaryData&) = default;

  bool operator==(const BinaryData& o) const { return data == o.data && length == o.length; }
  bool operator<(const BinaryData& o) const { return length < o.length; }
  bool operator>(const BinaryData& o) const { return length > o.length; }

  const void* data = nullptr;
  uint64_t length = 0;
};

// Scalar forms. Integer readers take only JSON integers that fit; the float, double and
// ValueKey readers take only numbers in floating-point form (5.0, not 5).
rapidjson::Value ToJson(bool value, rapidjson::Document& doc);
rapidjson::Value ToJson(char value, rapidjson::Document& doc);
rapidjson::Value ToJson(int value, rapidjson::Document& doc);
rapidjson::Value ToJson(long long value, rapidjson::Document& doc);
rapidjson::Value ToJson(unsigned char value, rapidjson::Document& doc);
rapidjson::Value ToJson(unsigned int value, rapidjson::Document& doc);
rapidjson::Value ToJson(unsigned long long value, rapidjson::Document& doc);
rapidjson::Value ToJson(float value, rapidjson::Document& doc);
rapidjson::Value ToJson(double value, rapidjson::Document& doc);
rapidjson::Value ToJson(const std::string& value, rapidjson::Document& doc);
// A JSON number, as the engine writes every ValueKey.
rapidjson::Value ToJson(const ValueKey& value, rapidjson::Document& doc);
rapidjson::Value ToJson(const PairF& value, rapidjson::Document& doc);
bool FromJson(bool& value, const rapidjson::Value& json);
bool FromJson(char& value, const rapidjson::Value& json);
bool FromJson(int& value, const rapidjson::Value& json);
bool FromJson(long long& value, const rapidjson::Value& json);
bool FromJson(unsigned char& value, const rapidjson::Value& json);
bool FromJson(unsigned int& value, const rapidjson::Value& json);
bool FromJson(unsigned long long& value, const rapidjson::Value& json);
bool FromJson(float& value, const rapidjson::Value& json);
bool FromJson(double& value, const rapidjson::Value& json);
bool FromJson(std::string& value, const rapidjson::Value& json);
bool FromJson(ValueKey& value, const rapidjson::Value& json);
// An object with both "x" and "y", each any JSON number.
bool FromJson(PairF& value, const rapidjson::Value& json);

// Structured forms (ColorValuePair has only its members ToJsonValue and Unserialize).
rapidjson::Value ToJson(const ColorValue& value, rapidjson::Document& doc);
rapidjson::Value ToJson(const PixPos& value, rapidjson::Document& doc);
rapidjson::Value ToJson(const PixSize& value, rapidjson::Document& doc);
rapidjson::Value ToJson(const PixRect& value, rapidjson::Document& doc);
rapidjson::Value ToJson(const Range& value, rapidjson::Document& doc);
rapidjson::Value ToJson(const HHMMSS& value, rapidjson::Document& doc);
rapidjson::Value ToJson(const Scale& value, rapidjson::Document& doc);
rapidjson::Value ToJson(const Angle& value, rapidjson::Document& doc);
rapidjson::Value ToJson(const Offset& value, rapidjson::Document& doc);
rapidjson::Value ToJson(const IntArray& value, rapidjson::Document& doc);
rapidjson::Value ToJson(const FloatArray& value, rapidjson::Document& doc);
rapidjson::Value ToJson(const BinaryData& value, rapidjson::Document& doc);
bool FromJson(ColorValue& value, const rapidjson::Value& json);
bool FromJson(PixPos& value, const rapidjson::Value& json);
bool FromJson(PixSize& value, const rapidjson::Value& json);
bool FromJson(PixRect& value, const rapidjson::Value& json);
bool FromJson(Range& value, const rapidjson::Value& json);
bool FromJson(HHMMSS& value, const rapidjson::Value& json);
bool FromJson(Scale& value, const rapidjson::Value& json);
bool FromJson(Angle& value, const rapidjson::Value& json);
bool FromJson(Offset& value, const rapidjson::Value& json);
bool FromJson(IntArray& value, const rapidjson::Value& json);
bool FromJson(FloatArray& value, const rapidjson::Value& json);
bool FromJson(BinaryData& value, const rapidjson::Value& json);

// The colour at fraction t between two colours: per channel (to - from) * t + from in float,
// clamped to 0..255 and truncated; ha from `from`.
ColorValue InterpolateColorValue(const ColorValue& from, const ColorValue& to, float t);
ColorValuePair InterpolateColorValuePair(const ColorValuePair& from, const ColorValuePair& to, float t);
