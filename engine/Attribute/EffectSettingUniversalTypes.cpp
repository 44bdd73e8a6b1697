/*
 * Gives the effect setting value types their JSON form, equality, channel arithmetic and blending
 * between two values. A ToJson and FromJson overload per type does the conversion; the Unserialize
 * and ToJsonValue members forward to them, except in ColorValuePair, which builds and reads its
 * own object. FromJson checks the JSON before it writes and reports a refusal by false, which
 * Unserialize drops, so a caller that must know whether a read worked has to call FromJson itself.
 * A refused read leaves the value as it was, except for IntArray and FloatArray, which end up
 * empty. Memory for composite JSON comes from the document passed in, so that document must
 * outlive the result.
 */
#include "plugin_base/EffectSettingUniversalTypes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Json = rapidjson::Value;

// True only when json is an object and each key is there with a number, integer or floating.
// Callers run it before they use json[key], because RapidJSON's operator[] asserts on a missing
// member.
bool HasNumbers(const Json& json, std::initializer_list<const char*> keys) {
  if (!json.IsObject()) return false;
  for (const char* key : keys) {
    auto it = json.FindMember(key);
    if (it == json.MemberEnd() || !it->value.IsNumber()) return false;
  }
  return true;
}

// Needs a key already checked by HasNumbers. GetDouble also converts integers, so 3 and 3.0 read
// alike.
float NumberAsFloat(const Json& json, const char* key) { return static_cast<float>(json[key].GetDouble()); }

// Takes an int so that channel sums and differences arrive here before they are narrowed: 200 +
// 100 gives 255 and 10 - 20 gives 0, where a plain cast to uint8_t would wrap.
uint8_t ClampChannel(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Low 8 bits of a channel read from JSON.
bool ReadChannel(const Json& json, const char* key, uint8_t& out) {
  // Out of range integers wrap here rather than clamp: 256 reads as 0 and -1 as 255. A floating
  // number such as 12.0 is refused, and out is written only on success.
  auto it = json.FindMember(key);
  if (it == json.MemberEnd() || !it->value.IsInt()) return false;
  out = static_cast<uint8_t>(static_cast<uint32_t>(it->value.GetInt()) & 0xFFu);
  return true;
}

}  // namespace

// ---- ColorValue

ColorValue::ColorValue(const CustomSettingData& other) {
  // The pointer form of dynamic_cast gives null for another setting type instead of throwing, so
  // such a source leaves the members at their initial values.
  if (auto* color = dynamic_cast<const ColorValue*>(&other)) {
    r = color->r;
    g = color->g;
    b = color->b;
    a = color->a;
    ha = color->ha;
  }
}

// A refused value is ignored silently and the colour stays unchanged.
void ColorValue::Unserialize(const rapidjson::Value& value) { FromJson(*this, value); }
rapidjson::Value ColorValue::ToJsonValue(rapidjson::Document& doc) const { return ToJson(*this, doc); }

bool ColorValue::operator==(const ColorValue& o) const {
  return r == o.r && g == o.g && b == o.b && a == o.a && ha == o.ha;
}
// Less and greater need every channel to agree, and ha takes no part. Colours with r 1, g 5 and r
// 2, g 3 are therefore neither less, greater nor equal, so these operators cannot serve as the
// ordering of a sort or a sorted container.
bool ColorValue::operator<(const ColorValue& o) const { return r < o.r && g < o.g && b < o.b && a < o.a; }
bool ColorValue::operator>(const ColorValue& o) const { return r > o.r && g > o.g && b > o.b && a > o.a; }

// Alpha is added like the other channels and ha comes from the left operand. Clamping loses
// information: 200 + 100 stops at 255, and taking 100 off again gives 155, not 200.
ColorValue ColorValue::operator+(const ColorValue& o) const {
  return ColorValue(ClampChannel(r + o.r), ClampChannel(g + o.g), ClampChannel(b + o.b), ClampChannel(a + o.a), ha);
}

ColorValue ColorValue::operator-(const ColorValue& o) const {
  return ColorValue(ClampChannel(r - o.r), ClampChannel(g - o.g), ClampChannel(b - o.b), ClampChannel(a - o.a), ha);
}

// The product is formed as a ValueKey and clamped only after conversion to int, so 200 times 2
// ends at 255 and a negative factor ends at 0. Alpha is scaled too.
ColorValue ColorValue::operator*(const ValueKey& factor) const {
  auto scale = [&factor](uint8_t channel) { return ClampChannel((ValueKey(channel) * factor).ToInt()); };
  return ColorValue(scale(r), scale(g), scale(b), scale(a), ha);
}

rapidjson::Value ToJson(const ColorValue& value, rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  Json object(rapidjson::kObjectType);
  // Channels are written as ints, the form ReadChannel accepts. The member names are string
  // literals, which RapidJSON references without copying; a name built at run time would need its
  // own copy in the allocator.
  object.AddMember("r", static_cast<int>(value.r), allocator);
  object.AddMember("g", static_cast<int>(value.g), allocator);
  object.AddMember("b", static_cast<int>(value.b), allocator);
  object.AddMember("a", static_cast<int>(value.a), allocator);
  object.AddMember("ha", value.ha, allocator);
  return object;
}

bool FromJson(ColorValue& value, const rapidjson::Value& json) {
  if (!json.IsObject()) return false;
  // Channels go into a temporary first, so a bad "a" or "ha" after a good "r" cannot leave a
  // colour that is half old and half new.
  ColorValue read;
  if (!ReadChannel(json, "r", read.r) || !ReadChannel(json, "g", read.g) || !ReadChannel(json, "b", read.b) ||
      !ReadChannel(json, "a", read.a)) {
    return false;
  }
  auto ha = json.FindMember("ha");
  // "ha" is required here, unlike "keep" in PixSize, which may be absent.
  if (ha == json.MemberEnd() || !ha->value.IsBool()) return false;
  value.r = read.r;
  value.g = read.g;
  value.b = read.b;
  value.a = read.a;
  value.ha = ha->value.GetBool();
  return true;
}

// Blends each channel linearly and drops the fraction: from 10 to 20 at t 0.25 gives 12.5, stored
// as 12. t itself is not limited; beyond 0..1 the channel runs on until the clamp stops it, so 200
// to 250 at 1.5 gives 275, stored as 255. ha does not blend and stays that of from.
ColorValue InterpolateColorValue(const ColorValue& from, const ColorValue& to, float t) {
  auto channel = [t](uint8_t f, uint8_t e) {
    // The difference is taken in signed ints, since a falling channel makes it negative.
    int d = static_cast<int>(e) - static_cast<int>(f);
    float v = static_cast<float>(d) * t + static_cast<float>(f);
    v = std::clamp(v, 0.0f, 255.0f);
    return static_cast<uint8_t>(v);
  };
  return ColorValue(channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b), channel(from.a, to.a),
                    from.ha);
}

// ---- ColorValuePair

void ColorValuePair::Unserialize(const rapidjson::Value& value) {
  // Each member is read on its own, and one that is absent or mistyped keeps its current value.
  // {"rotate": 90} thus changes rotate alone, and a malformed "start" does not stop "end" from
  // being read.
  if (!value.IsObject()) return;
  auto it = value.FindMember("changingGradual");
  if (it != value.MemberEnd() && it->value.IsBool()) changingGradual = it->value.GetBool();
  it = value.FindMember("rotate");
  if (it != value.MemberEnd() && it->value.IsNumber()) rotate.SetValue(it->value.GetDouble());
  it = value.FindMember("start");
  if (it != value.MemberEnd()) FromJson(start, it->value);
  it = value.FindMember("end");
  if (it != value.MemberEnd()) FromJson(end, it->value);
}

rapidjson::Value ColorValuePair::ToJsonValue(rapidjson::Document& doc) const {
  auto& allocator = doc.GetAllocator();
  Json object(rapidjson::kObjectType);
  object.AddMember("changingGradual", changingGradual, allocator);
  object.AddMember("rotate", rotate.Value(), allocator);
  // The nested colours must come from the same doc: AddMember moves them into this object without
  // copying, so their memory has to belong to the same allocator.
  object.AddMember("start", ToJson(start, doc), allocator);
  object.AddMember("end", ToJson(end, doc), allocator);
  return object;
}

bool ColorValuePair::operator==(const ColorValuePair& o) const {
  return changingGradual == o.changingGradual && rotate == o.rotate && start == o.start && end == o.end;
}

ColorValuePair ColorValuePair::operator+(const ColorValuePair& o) const {
  // Starting from a copy of the left operand carries over changingGradual, which has no sum. The
  // colours clamp per channel while rotate is added as it is. The difference and the product below
  // follow the same pattern.
  ColorValuePair result(*this);
  result.rotate = rotate + o.rotate;
  result.start = start + o.start;
  result.end = end + o.end;
  return result;
}

ColorValuePair ColorValuePair::operator-(const ColorValuePair& o) const {
  ColorValuePair result(*this);
  result.rotate = rotate - o.rotate;
  result.start = start - o.start;
  result.end = end - o.end;
  return result;
}

ColorValuePair ColorValuePair::operator*(const ValueKey& factor) const {
  ColorValuePair result(*this);
  result.rotate = rotate * factor;
  result.start = start * factor;
  result.end = end * factor;
  return result;
}

ColorValuePair InterpolateColorValuePair(const ColorValuePair& from, const ColorValuePair& to, float t) {
  ColorValuePair result(from);
  // rotate moves in a straight line between the two numbers and is not wrapped: 350 to 10 at t 0.5
  // gives 180, not 0. changingGradual stays that of from for the whole blend.
  result.rotate = from.rotate + (to.rotate - from.rotate) * t;
  result.start = InterpolateColorValue(from.start, to.start, t);
  result.end = InterpolateColorValue(from.end, to.end, t);
  return result;
}

// ---- PixPos, PixSize, PixRect, Range, HHMMSS

void PixPos::Unserialize(const rapidjson::Value& value) { FromJson(*this, value); }
rapidjson::Value PixPos::ToJsonValue(rapidjson::Document& doc) const { return ToJson(*this, doc); }

rapidjson::Value ToJson(const PixPos& value, rapidjson::Document& doc) {
  Json object(rapidjson::kObjectType);
  // Widening float to double is exact, so narrowing it again in FromJson gives back the same
  // float.
  object.AddMember("x", static_cast<double>(value.x), doc.GetAllocator());
  object.AddMember("y", static_cast<double>(value.y), doc.GetAllocator());
  return object;
}

bool FromJson(PixPos& value, const rapidjson::Value& json) {
  // Both members are checked before either is written, so a point is never half updated.
  if (!HasNumbers(json, {"x", "y"})) return false;
  value.x = NumberAsFloat(json, "x");
  value.y = NumberAsFloat(json, "y");
  return true;
}

void PixSize::Unserialize(const rapidjson::Value& value) { FromJson(*this, value); }
rapidjson::Value PixSize::ToJsonValue(rapidjson::Document& doc) const { return ToJson(*this, doc); }

rapidjson::Value ToJson(const PixSize& value, rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  Json object(rapidjson::kObjectType);
  object.AddMember("w", static_cast<double>(value.w), allocator);
  object.AddMember("h", static_cast<double>(value.h), allocator);
  object.AddMember("keep", value.keep, allocator);
  return object;
}

bool FromJson(PixSize& value, const rapidjson::Value& json) {
  if (!HasNumbers(json, {"w", "h"})) return false;
  // An absent "keep" reads as true, not as the value held before; a "keep" that is present but not
  // a bool refuses the whole size.
  bool keep = true;
  auto it = json.FindMember("keep");
  if (it != json.MemberEnd()) {
    if (!it->value.IsBool()) return false;
    keep = it->value.GetBool();
  }
  value.w = NumberAsFloat(json, "w");
  value.h = NumberAsFloat(json, "h");
  value.keep = keep;
  return true;
}

void PixRect::Unserialize(const rapidjson::Value& value) { FromJson(*this, value); }
rapidjson::Value PixRect::ToJsonValue(rapidjson::Document& doc) const { return ToJson(*this, doc); }

rapidjson::Value ToJson(const PixRect& value, rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  Json object(rapidjson::kObjectType);
  object.AddMember("x", static_cast<double>(value.x), allocator);
  object.AddMember("y", static_cast<double>(value.y), allocator);
  object.AddMember("w", static_cast<double>(value.w), allocator);
  object.AddMember("h", static_cast<double>(value.h), allocator);
  return object;
}

bool FromJson(PixRect& value, const rapidjson::Value& json) {
  // There are no defaults for a rectangle: all four numbers must be present.
  if (!HasNumbers(json, {"x", "y", "w", "h"})) return false;
  value.x = NumberAsFloat(json, "x");
  value.y = NumberAsFloat(json, "y");
  value.w = NumberAsFloat(json, "w");
  value.h = NumberAsFloat(json, "h");
  return true;
}

void Range::Unserialize(const rapidjson::Value& value) { FromJson(*this, value); }
rapidjson::Value Range::ToJsonValue(rapidjson::Document& doc) const { return ToJson(*this, doc); }

rapidjson::Value ToJson(const Range& value, rapidjson::Document& doc) {
  Json object(rapidjson::kObjectType);
  object.AddMember("start", value.start, doc.GetAllocator());
  object.AddMember("stop", value.stop, doc.GetAllocator());
  return object;
}

bool FromJson(Range& value, const rapidjson::Value& json) {
  if (!HasNumbers(json, {"start", "stop"})) return false;
  value.start = json["start"].GetDouble();
  value.stop = json["stop"].GetDouble();
  return true;
}

// The time in seconds: 1, 2, 3 gives 3600 + 120 + 3 = 3723. Fields need not be normalised, so mm
// 90 counts as 5400, and negative fields work through the wrap: mm -1 with ss 30 gives -30.
int32_t HHMMSS::Total() const {
  // Unsigned arithmetic wraps like the 32-bit sum it stands for, without signed overflow.
  uint32_t total = static_cast<uint32_t>(hh) * 3600u + static_cast<uint32_t>(mm) * 60u + static_cast<uint32_t>(ss);
  return static_cast<int32_t>(total);
}

void HHMMSS::Unserialize(const rapidjson::Value& value) { FromJson(*this, value); }
rapidjson::Value HHMMSS::ToJsonValue(rapidjson::Document& doc) const { return ToJson(*this, doc); }

rapidjson::Value ToJson(const HHMMSS& value, rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  Json object(rapidjson::kObjectType);
  object.AddMember("hh", value.hh, allocator);
  object.AddMember("mm", value.mm, allocator);
  object.AddMember("ss", value.ss, allocator);
  return object;
}

bool FromJson(HHMMSS& value, const rapidjson::Value& json) {
  if (!json.IsObject()) return false;
  // All three are tested before the first write. IsInt refuses floating numbers, 5.0 included.
  for (const char* key : {"hh", "mm", "ss"}) {
    auto it = json.FindMember(key);
    if (it == json.MemberEnd() || !it->value.IsInt()) return false;
  }
  value.hh = json["hh"].GetInt();
  value.mm = json["mm"].GetInt();
  value.ss = json["ss"].GetInt();
  return true;
}

// ---- Scale, Angle, Offset

void Scale::Unserialize(const rapidjson::Value& value) { FromJson(*this, value); }
rapidjson::Value Scale::ToJsonValue(rapidjson::Document& doc) const { return ToJson(*this, doc); }

rapidjson::Value ToJson(const Scale& value, rapidjson::Document& doc) {
  Json object(rapidjson::kObjectType);
  object.AddMember("scalex", static_cast<double>(value.scalex), doc.GetAllocator());
  object.AddMember("scaley", static_cast<double>(value.scaley), doc.GetAllocator());
  return object;
}

// Absent members go back to their defaults, so an empty object reads as the default value.
bool FromJson(Scale& value, const rapidjson::Value& json) {
  if (!json.IsObject()) return false;
  // The defaults are 1, not the current scale: {"scalex": 2} read into 3, 3 gives 2, 1. A present
  // but mistyped member refuses the whole object and keeps 3, 3.
  float x = 1.0f;
  float y = 1.0f;
  auto it = json.FindMember("scalex");
  if (it != json.MemberEnd()) {
    if (!it->value.IsNumber()) return false;
    x = static_cast<float>(it->value.GetDouble());
  }
  it = json.FindMember("scaley");
  if (it != json.MemberEnd()) {
    if (!it->value.IsNumber()) return false;
    y = static_cast<float>(it->value.GetDouble());
  }
  value.scalex = x;
  value.scaley = y;
  return true;
}

void Angle::Unserialize(const rapidjson::Value& value) { FromJson(*this, value); }
rapidjson::Value Angle::ToJsonValue(rapidjson::Document& doc) const { return ToJson(*this, doc); }

// An angle is a bare JSON number, not an object with a member, and FromJson expects the same form.
rapidjson::Value ToJson(const Angle& value, rapidjson::Document&) { return Json(static_cast<double>(value.angle)); }

bool FromJson(Angle& value, const rapidjson::Value& json) {
  if (!json.IsNumber()) return false;
  value.angle = static_cast<float>(json.GetDouble());
  return true;
}

// Turns a point into distance and angle in degrees, between -180 and 180; ToPoint is the way back.
Offset Offset::FromPoint(float x, float y) {
  const float s = x * x + y * y;
  // Points closer to the origin than about 0.014 (s is the squared distance) count as the origin.
  // They have no usable direction, and the division below would fail for a distance of zero.
  if (static_cast<double>(s) < 0.0002) return Offset(0.0f, 0.0f);
  const float distance = std::sqrt(s);
  // The cosine can land a rounding step outside [-1, 1]; acos would then give NaN.
  const double cosine = std::clamp(static_cast<double>(x) / distance, -1.0, 1.0);
  // Radians to degrees. For the point 0, -2 the distance is 2 and the cosine 0, so acos gives 90,
  // which the sign of y turns into -90.
  double degrees = std::acos(cosine) * 57.29578;
  // acos alone covers only 0..180 degrees; the sign of y picks the half plane.
  if (y < 0.0f) degrees = -degrees;
  return Offset(distance, static_cast<float>(degrees));
}

PairF Offset::ToPoint() const {
  // Uses the same constant as FromPoint, so the two conversions undo each other up to rounding.
  // Distance 2 at -90 degrees gives x near 0 and y -2.
  const double radians = static_cast<double>(angle) / 57.29578;
  return PairF(ValueKey(std::cos(radians) * dist), ValueKey(std::sin(radians) * dist));
}

void Offset::Unserialize(const rapidjson::Value& value) { FromJson(*this, value); }
rapidjson::Value Offset::ToJsonValue(rapidjson::Document& doc) const { return ToJson(*this, doc); }

rapidjson::Value ToJson(const Offset& value, rapidjson::Document& doc) {
  Json object(rapidjson::kObjectType);
  object.AddMember("dist", static_cast<double>(value.dist), doc.GetAllocator());
  object.AddMember("angle", static_cast<double>(value.angle), doc.GetAllocator());
  return object;
}

bool FromJson(Offset& value, const rapidjson::Value& json) {
  if (!json.IsObject()) return false;
  // Absent members read as 0 rather than keeping the old offset, so an empty object resets it.
  float dist = 0.0f;
  float angle = 0.0f;
  auto it = json.FindMember("dist");
  if (it != json.MemberEnd()) {
    if (!it->value.IsNumber()) return false;
    dist = static_cast<float>(it->value.GetDouble());
  }
  it = json.FindMember("angle");
  if (it != json.MemberEnd()) {
    if (!it->value.IsNumber()) return false;
    angle = static_cast<float>(it->value.GetDouble());
  }
  value.dist = dist;
  value.angle = angle;
  return true;
}

// ---- IntArray, FloatArray, BinaryData

namespace {

// Compares contents, not pointers, and treats a null list and an empty one as equal. This matters
// for a round trip: ToJson writes a null list as [], which reads back as an empty list that is not
// null.
template <typename E>
bool SameList(const std::shared_ptr<std::vector<E>>& a, const std::shared_ptr<std::vector<E>>& b) {
  if (a == b) return true;
  const bool aEmpty = !a || a->empty();
  const bool bEmpty = !b || b->empty();
  if (aEmpty || bEmpty) return aEmpty && bEmpty;
  return *a == *b;
}

// The value gets a new, empty list first (never the old one emptied: a list handed out before
// stays as it was); a non-array or a mistyped element leaves it empty and gives false.
template <typename E, typename Test, typename Get>
bool ReadList(std::shared_ptr<std::vector<E>>& list, const rapidjson::Value& json, Test test, Get get) {
  list = std::make_shared<std::vector<E>>();
  if (!json.IsArray()) return false;
  for (const auto& element : json.GetArray()) {
    if (!test(element)) {
      list->clear();
      return false;
    }
  }
  list->reserve(json.Size());
  // Runs only once every element has passed the test, so get may convert without checking.
  for (const auto& element : json.GetArray()) list->push_back(get(element));
  return true;
}

}  // namespace

void IntArray::Unserialize(const rapidjson::Value& value) { FromJson(*this, value); }
rapidjson::Value IntArray::ToJsonValue(rapidjson::Document& doc) const { return ToJson(*this, doc); }
bool IntArray::operator==(const IntArray& o) const { return SameList(list, o.list); }

rapidjson::Value ToJson(const IntArray& value, rapidjson::Document& doc) {
  Json array(rapidjson::kArrayType);
  if (value.list) {
    for (int32_t v : *value.list) array.PushBack(v, doc.GetAllocator());
  }
  return array;
}

bool FromJson(IntArray& value, const rapidjson::Value& json) {
  // The test must admit only what get can read, as GetInt asserts on other types. [1, 2.5] is
  // refused and leaves an empty list.
  return ReadList(
      value.list, json, [](const Json& e) { return e.IsInt(); }, [](const Json& e) { return e.GetInt(); });
}

void FloatArray::Unserialize(const rapidjson::Value& value) { FromJson(*this, value); }
rapidjson::Value FloatArray::ToJsonValue(rapidjson::Document& doc) const { return ToJson(*this, doc); }
bool FloatArray::operator==(const FloatArray& o) const { return SameList(list, o.list); }

rapidjson::Value ToJson(const FloatArray& value, rapidjson::Document& doc) {
  Json array(rapidjson::kArrayType);
  if (value.list) {
    for (float v : *value.list) array.PushBack(static_cast<double>(v), doc.GetAllocator());
  }
  return array;
}

bool FromJson(FloatArray& value, const rapidjson::Value& json) {
  // Integers are accepted as well as floating numbers; each is narrowed to float.
  return ReadList(
      value.list, json, [](const Json& e) { return e.IsNumber(); },
      [](const Json& e) { return static_cast<float>(e.GetDouble()); });
}

// Binary data is not carried in JSON: it is written as null, and reading always refuses and leaves
// the value alone.
rapidjson::Value ToJson(const BinaryData&, rapidjson::Document&) { return Json(); }
bool FromJson(BinaryData&, const rapidjson::Value&) { return false; }

// ---- Scalars

rapidjson::Value ToJson(bool value, rapidjson::Document&) { return Json(value); }
// Written as its numeric code, not as text: 'A' becomes 65.
rapidjson::Value ToJson(char value, rapidjson::Document&) { return Json(static_cast<int>(value)); }
rapidjson::Value ToJson(int value, rapidjson::Document&) { return Json(value); }
// The cast picks RapidJSON's int64_t constructor. Where int64_t is long, long long is a different
// type and the call would be ambiguous without it; the unsigned overload below casts for the same
// reason.
rapidjson::Value ToJson(long long value, rapidjson::Document&) { return Json(static_cast<int64_t>(value)); }
rapidjson::Value ToJson(unsigned char value, rapidjson::Document&) { return Json(static_cast<unsigned>(value)); }
rapidjson::Value ToJson(unsigned int value, rapidjson::Document&) { return Json(value); }
rapidjson::Value ToJson(unsigned long long value, rapidjson::Document&) { return Json(static_cast<uint64_t>(value)); }
rapidjson::Value ToJson(float value, rapidjson::Document&) { return Json(static_cast<double>(value)); }
rapidjson::Value ToJson(double value, rapidjson::Document&) { return Json(value); }

rapidjson::Value ToJson(const std::string& value, rapidjson::Document& doc) {
  // The text is copied into the allocator, so the JSON does not depend on value staying alive.
  // Passing the length keeps embedded zero characters.
  return Json(value.data(), static_cast<rapidjson::SizeType>(value.size()), doc.GetAllocator());
}

rapidjson::Value ToJson(const ValueKey& value, rapidjson::Document&) { return Json(value.Value()); }

rapidjson::Value ToJson(const PairF& value, rapidjson::Document& doc) {
  Json object(rapidjson::kObjectType);
  object.AddMember("x", value.x.Value(), doc.GetAllocator());
  object.AddMember("y", value.y.Value(), doc.GetAllocator());
  return object;
}

bool FromJson(bool& value, const rapidjson::Value& json) {
  // Only true and false are accepted; the numbers 0 and 1 are refused.
  if (!json.IsBool()) return false;
  value = json.GetBool();
  return true;
}

bool FromJson(char& value, const rapidjson::Value& json) {
  if (!json.IsInt()) return false;
  // Keeps the low 8 bits, so 300 becomes 44.
  value = static_cast<char>(static_cast<uint32_t>(json.GetInt()) & 0xFFu);
  return true;
}

bool FromJson(int& value, const rapidjson::Value& json) {
  if (!json.IsInt()) return false;
  value = json.GetInt();
  return true;
}

bool FromJson(long long& value, const rapidjson::Value& json) {
  // Also accepts smaller integers, since IsInt64 holds for any integer that fits 64 signed bits.
  if (!json.IsInt64()) return false;
  value = json.GetInt64();
  return true;
}

bool FromJson(unsigned char& value, const rapidjson::Value& json) {
  // Negative numbers are refused here, while those above 255 wrap as for char.
  if (!json.IsUint()) return false;
  value = static_cast<unsigned char>(json.GetUint() & 0xFFu);
  return true;
}

bool FromJson(unsigned int& value, const rapidjson::Value& json) {
  if (!json.IsUint()) return false;
  value = json.GetUint();
  return true;
}

bool FromJson(unsigned long long& value, const rapidjson::Value& json) {
  // Takes the full unsigned range, including numbers too large for int64_t; negative ones are
  // refused.
  if (!json.IsUint64()) return false;
  value = json.GetUint64();
  return true;
}

bool FromJson(float& value, const rapidjson::Value& json) {
  // Accepts only numbers held as floating point: 2.0 reads, the integer 2 is refused. ToJson
  // writes a double, so its own output passes.
  if (!json.IsDouble()) return false;
  const double d = json.GetDouble();
  // Guards the cast, as converting a double beyond float's range is undefined. The negated form
  // also refuses NaN, for which every comparison is false.
  if (!(std::fabs(d) <= 3.4028234e38)) return false;
  value = static_cast<float>(d);
  return true;
}

bool FromJson(double& value, const rapidjson::Value& json) {
  if (!json.IsDouble()) return false;
  value = json.GetDouble();
  return true;
}

bool FromJson(std::string& value, const rapidjson::Value& json) {
  if (!json.IsString()) return false;
  // Uses the stored length, so text with embedded zero characters comes back whole.
  value.assign(json.GetString(), json.GetStringLength());
  return true;
}

bool FromJson(ValueKey& value, const rapidjson::Value& json) {
  // As with float and double, an integer such as 2 is refused, although the ValueKey members of
  // PairF below accept it through HasNumbers.
  if (!json.IsDouble()) return false;
  value.SetValue(json.GetDouble());
  return true;
}

bool FromJson(PairF& value, const rapidjson::Value& json) {
  if (!HasNumbers(json, {"x", "y"})) return false;
  value.x.SetValue(json["x"].GetDouble());
  value.y.SetValue(json["y"].GetDouble());
  return true;
}
