/*
 * Converts option records to and from the members of a JSON entry. Reading starts at the
 * ReadOptionMembers overload for the base class, which switches on mType, casts the record and
 * hands it to the overload for its class. Writing goes the other way: a Serialize starts from the
 * object its base class built and adds its own members. Positions, sizes, ranges, times and
 * colours travel as comma-separated text, scanned and formatted without regard to the process
 * locale. New strings live in the target document's allocator, so a result belongs in that
 * document.
 */
#include "PluginManager/PluginOptions.h"

#include <rapidjson/document.h>

#include <array>
#include <charconv>
#include <cstring>

#include "Base/StringUtils.h"
#include "PluginManager/PluginLoad.h"
#include "PluginManager/PluginTitleOptions.h"

namespace {

// The position in this table is the numeric option type: OptionTypeFromName returns it and
// OptionTypeName indexes with it, so "bool" is 2 and "angle" is 21. The order has to agree with
// the kOption constants, and a new name goes where its constant points. Entries must be lower
// case, since the name looked up is lowered first.
constexpr std::array<const char*, 22> kTypeNames = {
    "float",    "int",   "bool",    "color4",  "text",  "title", "titleattr", "titlecols",
    "titlebder", "titlesdow", "titlebkgd", "pixpos", "pixsize", "pixrect", "segment", "range",
    "hhmmss",   "farray", "iarray",  "picture", "audio", "angle"};

// Reads numbers from a text the way the C scanf conversions do in the "C" locale: blanks before a
// number are skipped, a literal must follow at once, and reading stops at the first mismatch.
class CScanner {
 public:
  // Keeps pointers into text and copies nothing, so the string must outlive the scanner.
  explicit CScanner(const std::string& text) : position_(text.data()), end_(text.data() + text.size()) {}

  // Assigns value and moves past the number only on success. A failure, which includes a number
  // too large for T, leaves value as it was, so callers can put defaults in beforehand.
  template <typename T>
  bool Number(T& value) {
    while (position_ < end_ && (*position_ == ' ' || (*position_ >= '\t' && *position_ <= '\r'))) ++position_;
    const char* start = position_;
    // from_chars does not accept a leading plus, so it is stepped over here. The test after the
    // conversion then refuses "+-5", which would otherwise read as -5.
    if (start < end_ && *start == '+') ++start;
    T parsed{};
    std::from_chars_result result{};
    if constexpr (std::is_floating_point_v<T>) {
      result = std::from_chars(start, end_, parsed, std::chars_format::general);
    } else {
      // Decimal digits only: "1.5" read as an integer gives 1 and stops at the point, so a comma
      // expected next does not match and the list ends there.
      result = std::from_chars(start, end_, parsed);
    }
    if (result.ec != std::errc() || (start != position_ && *start == '-')) return false;
    value = parsed;
    position_ = result.ptr;
    return true;
  }
  // Blanks are not skipped before the literal: "1, 2" gives two numbers, while "1 ,2" ends after
  // the first.
  bool Literal(char c) {
    if (position_ >= end_ || *position_ != c) return false;
    ++position_;
    return true;
  }

 private:
  const char* position_;
  const char* end_;
};

// Fills the components in order until one does not read; returns how many were read.
template <typename... T>
int ScanList(const std::string& text, T&... components) {
  CScanner scanner(text);
  int count = 0;
  // The fold below visits all components even after a mismatch, so this flag turns the remaining
  // visits into no-ops. For "1,2,x,4" the first two components are set, the others keep their
  // values and the count is 2.
  bool going = true;
  auto one = [&](auto& component) {
    if (!going) return;
    // A comma is required before each component but the first. Text after the last component is
    // not looked at, so "1,2,junk" fills a pair normally.
    if ((count > 0 && !scanner.Literal(',')) || !scanner.Number(component)) {
      going = false;
      return;
    }
    ++count;
  };
  (one(components), ...);
  return count;
}

// "%g" in the C locale.
std::string FormatG(double value) {
  // Six significant digits at most, with trailing zeros dropped: 0.5 gives "0.5" and 1234567 gives
  // "1.23457e+06". Such text fits the buffer with room to spare, which is why the error code is
  // not examined.
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 6);
  return std::string(buffer, result.ptr);
}

// Writes the form ScanList reads, with no blanks: {1.5, 2} becomes "1.5,2". An empty text can mark
// the first value because FormatG yields at least one character.
std::string FormatList(std::initializer_list<double> values) {
  std::string text;
  for (double value : values) {
    if (!text.empty()) text += ',';
    text += FormatG(value);
  }
  return text;
}

// Copies the characters into the document's allocator, so text may be a temporary. Passing the
// length keeps embedded NUL characters.
rapidjson::Value Text(const std::string& text, rapidjson::Document& document) {
  return rapidjson::Value(text.c_str(), static_cast<rapidjson::SizeType>(text.size()), document.GetAllocator());
}

// The object test comes first because FindMember may be used on objects only. The pointer leads
// into entry and is good while entry is unchanged.
const rapidjson::Value* Member(const rapidjson::Value& entry, const char* key) {
  if (!entry.IsObject()) return nullptr;
  auto member = entry.FindMember(key);
  return member != entry.MemberEnd() ? &member->value : nullptr;
}

// The caller must have tested IsString. Using the stored length keeps text beyond an embedded NUL.
std::string StringOf(const rapidjson::Value& value) { return std::string(value.GetString(), value.GetStringLength()); }

// The value of a present member of the expected JSON type; absent members and members of another
// type give the zero value.
template <typename T>
T Extract(const rapidjson::Value& entry, const char* key);

// Takes integers as well as fractions, so 2 gives 2.0f, but the string "2" gives 0.
template <>
float Extract<float>(const rapidjson::Value& entry, const char* key) {
  const rapidjson::Value* value = Member(entry, key);
  return value != nullptr && value->IsNumber() ? static_cast<float>(value->GetDouble()) : 0.0f;
}
// IsInt holds for integers that fit 32 bits: 1.0 and 3000000000 both give 0 rather than a rounded
// or cut value.
template <>
int Extract<int>(const rapidjson::Value& entry, const char* key) {
  const rapidjson::Value* value = Member(entry, key);
  return value != nullptr && value->IsInt() ? value->GetInt() : 0;
}
// Numbers do not count as truth values: 1 gives false.
template <>
bool Extract<bool>(const rapidjson::Value& entry, const char* key) {
  const rapidjson::Value* value = Member(entry, key);
  return value != nullptr && value->IsBool() && value->GetBool();
}
// An absent member and an empty string look the same to the caller.
std::string ExtractText(const rapidjson::Value& entry, const char* key) {
  const rapidjson::Value* value = Member(entry, key);
  return value != nullptr && value->IsString() ? StringOf(*value) : std::string();
}
// The compound types go through their text form. When the member is absent the parser gets an
// empty text, reads nothing and returns the type's initial value.
template <>
PluginRange Extract<PluginRange>(const rapidjson::Value& entry, const char* key) {
  return ParsePluginRange(ExtractText(entry, key));
}
template <>
PluginHms Extract<PluginHms>(const rapidjson::Value& entry, const char* key) {
  return ParsePluginHms(ExtractText(entry, key));
}
template <>
PluginPos Extract<PluginPos>(const rapidjson::Value& entry, const char* key) {
  return ParsePluginPos(ExtractText(entry, key));
}
template <>
PluginSize Extract<PluginSize>(const rapidjson::Value& entry, const char* key) {
  return ParsePluginSize(ExtractText(entry, key));
}
template <>
PluginRect Extract<PluginRect>(const rapidjson::Value& entry, const char* key) {
  return ParsePluginRect(ExtractText(entry, key));
}

// All four fields are overwritten, so a member missing from the entry resets its field instead of
// keeping the earlier value. Nothing here compares the minimum with the maximum or the default
// with either.
template <typename T>
void ReadValues(PluginOptionsValues<T>& option, const rapidjson::Value& entry) {
  option.mDefault = Extract<T>(entry, "default");
  option.mMax = Extract<T>(entry, "max");
  option.mMin = Extract<T>(entry, "min");
  option.mStep = Extract<T>(entry, "step");
}

template <typename T>
void ReadList(PluginOptionsArrayObj<T>& option, const rapidjson::Value& entry) {
  const rapidjson::Value* values = Member(entry, "values");
  // Without an array the option keeps the list it had, unlike the fields set by ReadValues.
  if (values == nullptr || !values->IsArray()) return;
  auto list = std::make_shared<std::vector<T>>();
  list->reserve(values->Size());
  for (const rapidjson::Value& element : values->GetArray()) {
    if constexpr (std::is_floating_point_v<T>) {
      // Elements of another type are dropped and later ones move up: [1,"a",3] becomes 1, 3. In an
      // integer list 2.5 is dropped too.
      if (element.IsNumber()) list->push_back(static_cast<T>(element.GetDouble()));
    } else {
      if (element.IsInt()) list->push_back(element.GetInt());
    }
  }
  // The option is pointed at a new vector instead of having its old one edited, so other holders
  // of the old list see no change.
  option.mValues = std::move(list);
}

}  // namespace

int32_t OptionTypeFromName(const std::string& name) {
  std::string lower = ToLower(name);
  // The three-part colour shares the type of "color4". Whether a colour carries alpha is settled
  // later, by how many components its text holds.
  if (lower == "color3") return kOptionColor;
  for (size_t index = 0; index < kTypeNames.size(); ++index) {
    if (lower == kTypeNames[index]) return static_cast<int32_t>(index);
  }
  return kOptionNone;
}

std::string OptionTypeName(int32_t type) {
  // Both bounds are tested before the cast, because a negative type would turn into a huge index.
  // The word "error" is not in the table, so OptionTypeFromName maps it to kOptionNone.
  if (type < 0 || type >= static_cast<int32_t>(kTypeNames.size())) return "error";
  return kTypeNames[static_cast<size_t>(type)];
}

// Looks for the words anywhere in the text, so order and separators do not matter, but letter case
// does: "data,ctrl" gives 1 | 4 = 5 and "Data" gives 0.
int32_t ParseOptionAffect(const rapidjson::Value& value) {
  if (!value.IsString()) return 0;
  std::string text = StringOf(value);
  int32_t affect = 0;
  if (text.find("data") != std::string::npos) affect |= 1;
  if (text.find("block") != std::string::npos) affect |= 2;
  if (text.find("ctrl") != std::string::npos) affect |= 4;
  return affect;
}

PluginOptions::PluginOptions() = default;

PluginOptions::~PluginOptions() = default;

// The common part that the other Serialize methods extend. The type is written as its number, not
// its name.
rapidjson::Value PluginOptions::Serialize(rapidjson::Document& document) {
  auto& allocator = document.GetAllocator();
  rapidjson::Value object(rapidjson::kObjectType);
  object.AddMember("editable", mEditable, allocator);
  object.AddMember("animate", mAnimate, allocator);
  object.AddMember("title", Text(mTitle, document), allocator);
  object.AddMember("locate", Text(mLocation, document), allocator);
  object.AddMember("uuids", Text(mUuid, document), allocator);
  object.AddMember("type", mType, allocator);
  // Joins the words ParseOptionAffect searches for. A comma goes in only when a word came before,
  // and with no flag set the member is left out altogether.
  std::string affect;
  if (AffectsData()) affect = "data";
  if (AffectsBlock()) affect += affect.empty() ? "block" : ",block";
  if (AffectsCtrl()) affect += affect.empty() ? "ctrl" : ",ctrl";
  if (!affect.empty()) object.AddMember("affect", Text(affect, document), allocator);
  return object;
}

// The count from ScanList is ignored here and in the parsers below, so a short text is not an
// error: "3" sets x and leaves y at its initial value.
PluginPos ParsePluginPos(const std::string& text) {
  PluginPos value;
  ScanList(text, value.x, value.y);
  return value;
}
PluginSize ParsePluginSize(const std::string& text) {
  PluginSize value;
  ScanList(text, value.width, value.height);
  return value;
}
PluginRect ParsePluginRect(const std::string& text) {
  PluginRect value;
  ScanList(text, value.x, value.y, value.width, value.height);
  return value;
}
PluginRange ParsePluginRange(const std::string& text) {
  PluginRange value;
  ScanList(text, value.start, value.end);
  return value;
}
PluginHms ParsePluginHms(const std::string& text) {
  PluginHms value;
  ScanList(text, value.hours, value.minutes, value.seconds);
  return value;
}

// Widening to double is exact, so narrowing on reading gives the same float back, though 0.1f may
// appear in the JSON with more digits than 0.1.
rapidjson::Value OptionConvert::To(float value, rapidjson::Document&) const {
  return rapidjson::Value(static_cast<double>(value));
}
// The document is unused for plain numbers and booleans. The parameter keeps one call form for all
// value types, which SerializeValues relies on.
rapidjson::Value OptionConvert::To(int value, rapidjson::Document&) const { return rapidjson::Value(value); }
rapidjson::Value OptionConvert::To(bool value, rapidjson::Document&) const { return rapidjson::Value(value); }
rapidjson::Value OptionConvert::To(const PluginRange& value, rapidjson::Document& document) const {
  return Text(FormatList({value.start, value.end}), document);
}
rapidjson::Value OptionConvert::To(const PluginHms& value, rapidjson::Document& document) const {
  return Text(std::to_string(value.hours) + "," + std::to_string(value.minutes) + "," + std::to_string(value.seconds),
              document);
}
rapidjson::Value OptionConvert::To(const PluginPos& value, rapidjson::Document& document) const {
  return Text(FormatList({value.x, value.y}), document);
}
rapidjson::Value OptionConvert::To(const PluginSize& value, rapidjson::Document& document) const {
  return Text(FormatList({value.width, value.height}), document);
}
rapidjson::Value OptionConvert::To(const PluginRect& value, rapidjson::Document& document) const {
  return Text(FormatList({value.x, value.y, value.width, value.height}), document);
}

// Adds to an object that already holds the common members, so it runs after
// PluginOptions::Serialize. The keys are the ones ReadValues looks up.
template <typename T>
void PluginOptionsValues<T>::SerializeValues(rapidjson::Value& object, rapidjson::Document& document) {
  OptionConvert convert;
  auto& allocator = document.GetAllocator();
  object.AddMember("default", convert.To(mDefault, document), allocator);
  object.AddMember("min", convert.To(mMin, document), allocator);
  object.AddMember("max", convert.To(mMax, document), allocator);
  object.AddMember("step", convert.To(mStep, document), allocator);
}

// The template body is in this source file, so these instantiations supply it to other files.
// Another value type needs a line here as well as an OptionConvert::To overload and an Extract
// specialisation.
template class PluginOptionsValues<float>;
template class PluginOptionsValues<int>;
template class PluginOptionsValues<bool>;
template class PluginOptionsValues<PluginRange>;
template class PluginOptionsValues<PluginHms>;
template class PluginOptionsValues<PluginPos>;
template class PluginOptionsValues<PluginSize>;
template class PluginOptionsValues<PluginRect>;

rapidjson::Value PluginOptionsFloat::Serialize(rapidjson::Document& document) {
  rapidjson::Value object = PluginOptions::Serialize(document);
  SerializeValues(object, document);
  // StringRef stores the pointer without copying, which is sound because both choices are
  // literals. A subtype other than 1 is written as "float".
  object.AddMember("subtype", rapidjson::StringRef(mSubtype == 1 ? "valuekey" : "float"), document.GetAllocator());
  return object;
}

// One body for the classes that add just the four values. The qualified base call matters: an
// unqualified Serialize would call the same method again without end.
#define ZENTIQ_SERIALIZE_VALUES(Kind)                                \
  rapidjson::Value Kind::Serialize(rapidjson::Document& document) { \
    rapidjson::Value object = PluginOptions::Serialize(document);   \
    SerializeValues(object, document);                              \
    return object;                                                  \
  }
ZENTIQ_SERIALIZE_VALUES(PluginOptionsAngle)
ZENTIQ_SERIALIZE_VALUES(PluginOptionsInt)
ZENTIQ_SERIALIZE_VALUES(PluginOptionsBool)
ZENTIQ_SERIALIZE_VALUES(PluginOptionsRange)
ZENTIQ_SERIALIZE_VALUES(PluginOptionsTime)
ZENTIQ_SERIALIZE_VALUES(PluginOptionsPos)
ZENTIQ_SERIALIZE_VALUES(PluginOptionsSize)
ZENTIQ_SERIALIZE_VALUES(PluginOptionsRect)
#undef ZENTIQ_SERIALIZE_VALUES

template <typename T>
rapidjson::Value PluginOptionsArrayObj<T>::Serialize(rapidjson::Document& document) {
  rapidjson::Value object = PluginOptions::Serialize(document);
  rapidjson::Value values(rapidjson::kArrayType);
  // A null list is written as an empty array, so after reading back it is an empty list, no longer
  // null.
  if (mValues) {
    for (T value : *mValues) values.PushBack(rapidjson::Value(value), document.GetAllocator());
  }
  // AddMember moves the array into the object and leaves values null, so it must not be used after
  // this.
  object.AddMember("values", values, document.GetAllocator());
  return object;
}

template class PluginOptionsArrayObj<float>;
template class PluginOptionsArrayObj<int32_t>;

rapidjson::Value PluginOptionsFile::Serialize(rapidjson::Document& document) {
  rapidjson::Value object = PluginOptions::Serialize(document);
  // The path goes out as the record holds it, which after ReadPath means with the folder in front.
  object.AddMember("path", Text(mPath, document), document.GetAllocator());
  return object;
}

rapidjson::Value PluginOptionsPicture::Serialize(rapidjson::Document& document) {
  rapidjson::Value object = PluginOptionsFile::Serialize(document);
  object.AddMember("ftype", Text(mFileType, document), document.GetAllocator());
  return object;
}

rapidjson::Value PluginOptionsString::Serialize(rapidjson::Document& document) {
  rapidjson::Value object = PluginOptions::Serialize(document);
  // The key is referenced, not copied, so the text KeyName returns must last as long as the
  // document. Reading uses the same KeyName, which keeps both directions in step.
  object.AddMember(rapidjson::StringRef(KeyName()), Text(mValue, document), document.GetAllocator());
  return object;
}

rapidjson::Value PluginOptionsColor::Serialize(rapidjson::Document& document) {
  rapidjson::Value object = PluginOptions::Serialize(document);
  // to_string promotes the 8-bit parts to int, so they come out as digits and not as characters:
  // 255, 128 and 0 give "255,128,0". The fourth part follows only if mHasAlpha is set, which
  // preserves the three-part form.
  std::string text = std::to_string(mRed) + "," + std::to_string(mGreen) + "," + std::to_string(mBlue);
  if (mHasAlpha) text += "," + std::to_string(mAlpha);
  object.AddMember("default", Text(text, document), document.GetAllocator());
  return object;
}

rapidjson::Value PluginOptionsSegments::Serialize(rapidjson::Document& document) {
  auto& allocator = document.GetAllocator();
  rapidjson::Value object = PluginOptions::Serialize(document);
  object.AddMember("select", mSelect, allocator);
  rapidjson::Value list(rapidjson::kArrayType);
  if (mList) {
    for (const SegmentItem& item : *mList) {
      rapidjson::Value segment(rapidjson::kObjectType);
      // Empty titles and icons are left out, and ExtractText turns the missing member into an
      // empty text again on reading. The other three members are written for each segment.
      if (!item.title.empty()) segment.AddMember("title", Text(item.title, document), allocator);
      if (!item.icon.empty()) segment.AddMember("icon", Text(item.icon, document), allocator);
      segment.AddMember("data", item.data, allocator);
      segment.AddMember("enable", item.enable, allocator);
      segment.AddMember("visibility", item.visibility, allocator);
      list.PushBack(segment, allocator);
    }
  }
  object.AddMember("list", list, allocator);
  return object;
}

void ReadOptionMembers(PluginOptionsFloat& option, const rapidjson::Value& entry, const std::string&) {
  ReadValues(option, entry);
  // An absent or unknown subtype leaves mSubtype as it was, whereas the four values above fall
  // back to zero. Letter case is ignored, so "ValueKey" selects 1.
  const rapidjson::Value* subtype = Member(entry, "subtype");
  if (subtype != nullptr && subtype->IsString()) {
    std::string text = ToLower(StringOf(*subtype));
    if (text == "float") {
      option.mSubtype = 0;
    } else if (text == "valuekey") {
      option.mSubtype = 1;
    }
  }
}
void ReadOptionMembers(PluginOptionsAngle& option, const rapidjson::Value& entry, const std::string&) {
  ReadValues(option, entry);
}
void ReadOptionMembers(PluginOptionsInt& option, const rapidjson::Value& entry, const std::string&) {
  ReadValues(option, entry);
}
void ReadOptionMembers(PluginOptionsBool& option, const rapidjson::Value& entry, const std::string&) {
  ReadValues(option, entry);
}
void ReadOptionMembers(PluginOptionsRange& option, const rapidjson::Value& entry, const std::string&) {
  ReadValues(option, entry);
}
void ReadOptionMembers(PluginOptionsTime& option, const rapidjson::Value& entry, const std::string&) {
  ReadValues(option, entry);
}
void ReadOptionMembers(PluginOptionsPos& option, const rapidjson::Value& entry, const std::string&) {
  ReadValues(option, entry);
}
void ReadOptionMembers(PluginOptionsSize& option, const rapidjson::Value& entry, const std::string&) {
  ReadValues(option, entry);
}
void ReadOptionMembers(PluginOptionsRect& option, const rapidjson::Value& entry, const std::string&) {
  ReadValues(option, entry);
}
void ReadOptionMembers(PluginOptionsFArray& option, const rapidjson::Value& entry, const std::string&) {
  ReadList(option, entry);
}
void ReadOptionMembers(PluginOptionsIArray& option, const rapidjson::Value& entry, const std::string&) {
  ReadList(option, entry);
}

namespace {
// "path" joined to the folder. Sub-folders are fine; an absolute path, "..", "." or a backslash
// is not taken, so plug-in data can never reach a file outside the folder.
void ReadPath(PluginOptionsFile& option, const rapidjson::Value& entry, const std::string& folder) {
  const rapidjson::Value* path = Member(entry, "path");
  if (path == nullptr || !path->IsString()) return;
  std::string relative = StringOf(*path);
  // A refused path leaves mPath unchanged and raises no error. With folder "/a", "b/c.png" becomes
  // "/a/b/c.png"; whether the file exists is not asked here.
  if (IsPluginRelativePath(relative)) option.mPath = folder + "/" + relative;
}
}  // namespace

void ReadOptionMembers(PluginOptionsPicture& option, const rapidjson::Value& entry, const std::string& folder) {
  ReadPath(option, entry, folder);
  const rapidjson::Value* fileType = Member(entry, "ftype");
  if (fileType != nullptr && fileType->IsString()) option.mFileType = StringOf(*fileType);
}
void ReadOptionMembers(PluginOptionsAudio& option, const rapidjson::Value& entry, const std::string& folder) {
  ReadPath(option, entry, folder);
}
void ReadOptionMembers(PluginOptionsString& option, const rapidjson::Value& entry, const std::string&) {
  // Assigned even when the member is absent or not a string, so an earlier value is cleared.
  option.mValue = ExtractText(entry, option.KeyName());
}

void ReadOptionMembers(PluginOptionsColor& option, const rapidjson::Value& entry, const std::string&) {
  // These stand for components the text does not supply: black and fully opaque. "255,0" therefore
  // gives red 255, green and blue 0 and alpha 255.
  int red = 0, green = 0, blue = 0, alpha = 255;
  int count = ScanList(ExtractText(entry, "default"), red, green, blue, alpha);
  // Masking keeps the low eight bits, so out-of-range parts wrap instead of being clamped: 300
  // becomes 44 and -1 becomes 255.
  option.mRed = static_cast<uint8_t>(red & 0xFF);
  option.mGreen = static_cast<uint8_t>(green & 0xFF);
  option.mBlue = static_cast<uint8_t>(blue & 0xFF);
  option.mAlpha = static_cast<uint8_t>(alpha & 0xFF);
  // Set only if all four parts were read, so an alpha of 255 written in the text can be told from
  // the default one.
  option.mHasAlpha = count == 4;
}

void ReadOptionMembers(PluginOptionsSegments& option, const rapidjson::Value& entry, const std::string& folder) {
  const rapidjson::Value* select = Member(entry, "select");
  option.mSelect = select != nullptr && select->IsInt() ? select->GetInt() : 0;
  // Replaced in all cases, so after reading the list is non-null even if the entry has none.
  option.mList = std::make_shared<std::vector<SegmentItem>>();
  const rapidjson::Value* list = Member(entry, "list");
  if (list != nullptr && list->IsArray()) {
    for (const rapidjson::Value& element : list->GetArray()) {
      // Skipped elements take no place in the list, so mSelect counts the accepted items and not
      // the positions in the JSON array.
      if (!element.IsObject()) continue;
      SegmentItem item;
      item.title = ExtractText(element, "title");
      std::string icon = ExtractText(element, "icon");
      // Icons are looked for in the "entity" folder below the plug-in folder. An empty or refused
      // name leaves the icon empty, and the segment is still added.
      if (IsPluginRelativePath(icon)) item.icon = folder + "/entity/" + icon;
      option.mList->push_back(std::move(item));
    }
  }
  // The selection is fitted to the list once its final size is known: with three items 5 becomes 2
  // and -4 becomes 0. An empty list gives -1, so test for that before indexing.
  int32_t size = static_cast<int32_t>(option.mList->size());
  if (size == 0) {
    option.mSelect = -1;
  } else if (option.mSelect < 0) {
    option.mSelect = 0;
  } else if (option.mSelect >= size) {
    option.mSelect = size - 1;
  }
}

namespace {
// The overload is chosen at compile time from Kind. A Kind with no overload for itself or a nearer
// base would resolve to the PluginOptions one below and dispatch again without end.
template <typename Kind>
void ReadAs(PluginOptions& option, const rapidjson::Value& entry, const std::string& folder) {
  // A record whose class does not match its kind index is left as it is.
  if (auto* typed = dynamic_cast<Kind*>(&option)) ReadOptionMembers(*typed, entry, folder);
}
}  // namespace

// The record's mType must be set before this call, since it alone selects the branch. A type
// without a case, such as kOptionNone, leaves the record untouched. A new kind needs a case here,
// an overload for its class and a name in kTypeNames.
void ReadOptionMembers(PluginOptions& option, const rapidjson::Value& entry, const std::string& folder) {
  switch (option.mType) {
    case kOptionFloat: return ReadAs<PluginOptionsFloat>(option, entry, folder);
    case kOptionInt: return ReadAs<PluginOptionsInt>(option, entry, folder);
    case kOptionBool: return ReadAs<PluginOptionsBool>(option, entry, folder);
    case kOptionColor: return ReadAs<PluginOptionsColor>(option, entry, folder);
    case kOptionText: return ReadAs<PluginOptionsText>(option, entry, folder);
    case kOptionTitle: return ReadAs<PluginOptionsTitle>(option, entry, folder);
    case kOptionTitleAttr: return ReadAs<PluginOptionsTitleAttr>(option, entry, folder);
    case kOptionTitleColors: return ReadAs<PluginOptionsTitleColors>(option, entry, folder);
    case kOptionTitleBorder: return ReadAs<PluginOptionsTitleBorder>(option, entry, folder);
    case kOptionTitleShadow: return ReadAs<PluginOptionsTitleShadow>(option, entry, folder);
    case kOptionTitleBkgrd: return ReadAs<PluginOptionsTitleBkgrd>(option, entry, folder);
    case kOptionPos: return ReadAs<PluginOptionsPos>(option, entry, folder);
    case kOptionSize: return ReadAs<PluginOptionsSize>(option, entry, folder);
    case kOptionRect: return ReadAs<PluginOptionsRect>(option, entry, folder);
    case kOptionSegments: return ReadAs<PluginOptionsSegments>(option, entry, folder);
    case kOptionRange: return ReadAs<PluginOptionsRange>(option, entry, folder);
    case kOptionTime: return ReadAs<PluginOptionsTime>(option, entry, folder);
    case kOptionFArray: return ReadAs<PluginOptionsFArray>(option, entry, folder);
    case kOptionIArray: return ReadAs<PluginOptionsIArray>(option, entry, folder);
    case kOptionPicture: return ReadAs<PluginOptionsPicture>(option, entry, folder);
    case kOptionAudio: return ReadAs<PluginOptionsAudio>(option, entry, folder);
    case kOptionAngle: return ReadAs<PluginOptionsAngle>(option, entry, folder);
    default: return;
  }
}
