/*
 * Describes the colour of a picture or video by code numbers, primaries, white point and
 * luminance. ParseICC fills these from an ICC profile, using lcms2 for most tags and a
 * bounds-checked walk of the raw tag table for the luminance. The queries answer from the stored
 * fields, and the presence flags must be read along with the values they cover. ReadICCPrimaryTags
 * stands apart: it checks and logs a profile without changing the object. Serialize and
 * Unserialize carry the whole state through JSON under the same lower-case keys.
 */
#include "Decoder/ColorParameter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <lcms2.h>

#include "Base/BVException.h"
#include "Base/ValueJson.h"
#include "Base/LogSink.h"
#include "Base/ValueKey.h"

namespace {

constexpr uint32_t kLumiSignature = 0x6C756D69;  // 'lumi'
constexpr size_t kIccHeaderSize = 128;
constexpr size_t kIccTagTableStart = 132;  // after the header and the tag count
// Signature, data offset and data size, four bytes each.
constexpr size_t kIccTagEntrySize = 12;

// Each byte is widened to unsigned before the shift; as a plain int, a first byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t ReadBigEndian32(const uint8_t* bytes) {
  return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

// ICC s15Fixed16Number.
double ReadS15Fixed16(const uint8_t* bytes) {
  // The signed cast keeps negative values: 0x00018000 gives 1.5 and 0xFFFF0000 gives -1.0.
  return static_cast<int32_t>(ReadBigEndian32(bytes)) / 65536.0;
}

// The luminance (cd/m²) of the first usable "lumi" tag: its data must lie inside the profile
// and hold the 16 bytes of an XYZ number; the value is the XYZ's Y.
bool FindLumiTag(const uint8_t* profile, size_t length, double* luminance) {
  if (length < kIccTagTableStart) return false;
  // Held in 64 bits so that neither the entry position nor offset + size below can wrap, whatever
  // 32-bit values the profile states.
  const uint64_t count = ReadBigEndian32(profile + kIccHeaderSize);
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t entry = kIccTagTableStart + i * kIccTagEntrySize;
    // Later entries lie further on still, so the walk ends here. This also bounds the loop when
    // the stated count is huge.
    if (entry + kIccTagEntrySize > length) break;
    if (ReadBigEndian32(profile + entry) != kLumiSignature) continue;
    const uint64_t offset = ReadBigEndian32(profile + entry + 4);
    const uint64_t size = ReadBigEndian32(profile + entry + 8);
    // Sixteen bytes cover the type signature and reserved word (8), X (4) and Y (4), so the read
    // at offset + 12 stays inside. An unusable tag is skipped and the search goes on.
    if (offset + size > length || size < 16) continue;
    *luminance = ReadS15Fixed16(profile + offset + 12);
    return true;
  }
  return false;
}

// Chromaticity of an XYZ triple, kept in single precision as the profile reader works.
bool Chromaticity(double X, double Y, double Z, Rational* x, Rational* y) {
  const float fx = static_cast<float>(X);
  const float fy = static_cast<float>(Y);
  const float sum = fx + fy + static_cast<float>(Z);
  // Written as a negation so that a NaN sum is refused too. On refusal x and y keep their earlier
  // values. As an example, XYZ (0.9505, 1, 1.089) sums to 3.0395 and gives x 0.3127, y 0.3290.
  if (!(sum > 0.0001f)) return false;
  *x = Rational(static_cast<double>(fx / sum));
  *y = Rational(static_cast<double>(fy / sum));
  return true;
}

// Closes the profile on every way out of ParseICC. The tag pointers from cmsReadTag belong to the
// open profile, so they must not outlive this object.
struct LcmsProfile {
  cmsHPROFILE handle = nullptr;
  ~LcmsProfile() {
    if (handle != nullptr) cmsCloseProfile(handle);
  }
};

}  // namespace

ColorParameter::ColorParameter() = default;
ColorParameter::~ColorParameter() = default;

bool ColorParameter::IsImage() const { return isImage_; }

bool ColorParameter::IsWideGamut() const {
  // The numbers are those of the cicp tag's ColourPrimaries, which ParseICC stores unchanged.
  return (colorPrimaries_ >= 8 && colorPrimaries_ <= 12) || colorPrimaries_ == 22;
}

bool ColorParameter::IsHDR() const {
  return transferCharacteristic_ == 16 || transferCharacteristic_ == 17 || transferCharacteristic_ == 18;
}

// The flag alone is not enough: ParseICC sets it once the three colorant tags are present, even if
// Chromaticity refused one of them and left its pair alone. Each coordinate must therefore also
// lie strictly between 0 and 1.
bool ColorParameter::HasValidDisplayPrimaries() const {
  if (!hasPrimaries_) return false;
  auto inside = [](const Rational& r) {
    const ValueKey v = r.ToValueKey();
    return !(v <= 0) && !(v >= 1);
  };
  for (const Rational& r : displayPrimaries_) {
    if (!inside(r)) return false;
  }
  for (const Rational& r : whitePoint_) {
    if (!inside(r)) return false;
  }
  return true;
}

// The value is tested as well, because a "lumi" tag holding zero or less still sets the flag.
bool ColorParameter::HasMaxLuminance() const { return hasLuminance_ && maxLuminance_.ToValueKey() > 0; }

// Updates the fields that the profile speaks for and leaves the rest, so earlier values survive a
// missing tag. A profile that cannot be opened changes nothing.
void ColorParameter::ParseICC(const void* profile, size_t length) {
  LcmsProfile icc;
  // lcms2 takes a 32-bit length; a longer buffer is refused rather than cut short by the cast.
  if (profile != nullptr && length <= UINT32_MAX) {
    icc.handle = cmsOpenProfileFromMemTHR(nullptr, profile, static_cast<cmsUInt32Number>(length));
  }
  if (icc.handle == nullptr) {
    std::fputs("skcms_Parse failed!\n", stderr);
    return;
  }

  const auto* cicp = static_cast<const cmsVideoSignalType*>(cmsReadTag(icc.handle, cmsSigcicpTag));
  if (cicp != nullptr) {
    colorPrimaries_ = cicp->ColourPrimaries;
    transferCharacteristic_ = cicp->TransferCharacteristics;
    colorSpace_ = cicp->MatrixCoefficients;
    // 2 stands for full range and 1 for limited.
    colorRange_ = cicp->VideoFullRangeFlag != 0 ? 2 : 1;
  } else {
    // Without a cicp tag the range is taken as full, while the three code numbers stay as they
    // were.
    colorRange_ = 2;
  }

  // The colorant tags are the columns of the profile's matrix to XYZ (D50).
  const auto* red = static_cast<const cmsCIEXYZ*>(cmsReadTag(icc.handle, cmsSigRedColorantTag));
  const auto* green = static_cast<const cmsCIEXYZ*>(cmsReadTag(icc.handle, cmsSigGreenColorantTag));
  const auto* blue = static_cast<const cmsCIEXYZ*>(cmsReadTag(icc.handle, cmsSigBlueColorantTag));
  if (red != nullptr && green != nullptr && blue != nullptr) {
    hasPrimaries_ = true;
    const cmsCIEXYZ* columns[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c) {
      // Pairs are stored x then y, in the order red, green, blue: green (c = 1) goes to elements 2
      // and 3.
      Chromaticity(columns[c]->X, columns[c]->Y, columns[c]->Z, &displayPrimaries_[2 * c],
                   &displayPrimaries_[2 * c + 1]);
    }
  }

  const auto* white = static_cast<const cmsCIEXYZ*>(cmsReadTag(icc.handle, cmsSigMediaWhitePointTag));
  // The white point is read on its own, whether or not the colorants were found, and does not
  // affect hasPrimaries_.
  if (white != nullptr) Chromaticity(white->X, white->Y, white->Z, &whitePoint_[0], &whitePoint_[1]);

  double luminance = 0.0;
  // The profile pointer cannot be null here, since the handle was opened from it. A stated
  // luminance takes precedence over the PQ assumption below: 203.4 is kept as the maximum and
  // rounds to a maxCLL_ of 203.
  if (FindLumiTag(static_cast<const uint8_t*>(profile), length, &luminance)) {
    hasLuminance_ = true;
    maxLuminance_ = Rational(luminance);
    minLuminance_ = Rational(0.0);
    // A negative luminance is nonsense; it must not wrap around in the unsigned level.
    maxCLL_ = static_cast<uint32_t>(std::round(std::max(luminance, 0.0)));
  } else if (cicp != nullptr && cicp->TransferCharacteristics == 16) {
    // PQ without a stated luminance: assume the usual 1000 cd/m² mastering peak.
    hasLuminance_ = true;
    maxLuminance_ = Rational(1000.0);
    maxCLL_ = 1000;
  }
}

// Stricter than FindLumiTag: the whole tag table must fit in the profile, and all four tags must
// be well formed, or the result is false.
bool ColorParameter::ReadICCPrimaryTags(const void* profile, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(profile);
  if (bytes == nullptr || length < kIccTagTableStart) return false;
  const uint64_t count = ReadBigEndian32(bytes + kIccHeaderSize);
  // Checked once for the full table, so the loop below can read each entry without a test of its
  // own.
  if (count * kIccTagEntrySize + kIccTagTableStart > length) return false;

  static constexpr uint32_t kSignatures[4] = {0x77747074 /* wtpt */, 0x7258595A /* rXYZ */,
                                              0x6758595A /* gXYZ */, 0x6258595A /* bXYZ */};
  static constexpr const char* kNames[4] = {"white", "red  ", "green", "blue "};
  uint64_t offsets[4] = {0, 0, 0, 0};
  uint64_t sizes[4] = {0, 0, 0, 0};
  bool found[4] = {false, false, false, false};
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* entry = bytes + kIccTagTableStart + i * kIccTagEntrySize;
    const uint32_t signature = ReadBigEndian32(entry);
    for (int t = 0; t < 4; ++t) {
      if (signature == kSignatures[t]) {
        // If a signature occurs more than once, the last entry wins.
        offsets[t] = ReadBigEndian32(entry + 4);
        sizes[t] = ReadBigEndian32(entry + 8);
        found[t] = true;
      }
    }
  }
  double x[4];
  double y[4];
  for (int t = 0; t < 4; ++t) {
    // An XYZ tag with one triple is exactly 20 bytes: type signature 4, reserved 4, and three
    // 4-byte numbers, at 8, 12 and 16.
    if (!found[t] || sizes[t] != 20 || offsets[t] + sizes[t] > length) return false;
    const uint8_t* tag = bytes + offsets[t];
    if (ReadBigEndian32(tag) != 0x58595A20 /* 'XYZ ' */) return false;
    const double X = ReadS15Fixed16(tag + 8);
    const double Y = ReadS15Fixed16(tag + 12);
    const double Z = ReadS15Fixed16(tag + 16);
    const double sum = X + Y + Z;
    // Keeps the divisions below away from a zero or negative sum.
    if (!(sum > 0)) return false;
    x[t] = X / sum;
    y[t] = Y / sum;
  }
  // Logged in a second pass, after all four tags have passed, so a refused profile leaves no
  // partial output.
  for (int t = 0; t < 4; ++t) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "tag: %s, x: %.6f, y: %.6f\n", kNames[t], x[t], y[t]);
  }
  return true;
}

// Key names and value types must stay in step with the checks in Unserialize, which refuses the
// object if a single one is missing or of another type.
rapidjson::Value ColorParameter::Serialize(rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value object(rapidjson::kObjectType);
  object.AddMember("isimage", isImage_, allocator);
  object.AddMember("colorprimaries", colorPrimaries_, allocator);
  object.AddMember("colortransfercharacteristic", transferCharacteristic_, allocator);
  object.AddMember("colorspace", colorSpace_, allocator);
  object.AddMember("colorrange", colorRange_, allocator);
  object.AddMember("maxcll", maxCLL_, allocator);
  object.AddMember("maxfall", maxFALL_, allocator);
  rapidjson::Value primaries(rapidjson::kArrayType);
  for (const Rational& r : displayPrimaries_) {
    rapidjson::Value element;
    WriteRationalJson(element, r, doc);
    // PushBack moves the element and leaves it null, hence a fresh one in each round.
    primaries.PushBack(element, allocator);
  }
  object.AddMember("displayprimaries", primaries, allocator);
  rapidjson::Value white(rapidjson::kArrayType);
  for (const Rational& r : whitePoint_) {
    rapidjson::Value element;
    WriteRationalJson(element, r, doc);
    white.PushBack(element, allocator);
  }
  object.AddMember("whitepoint", white, allocator);
  rapidjson::Value minLuminance;
  WriteRationalJson(minLuminance, minLuminance_, doc);
  object.AddMember("minluminance", minLuminance, allocator);
  rapidjson::Value maxLuminance;
  WriteRationalJson(maxLuminance, maxLuminance_, doc);
  object.AddMember("maxluminance", maxLuminance, allocator);
  object.AddMember("primaries", hasPrimaries_, allocator);
  object.AddMember("luminance", hasLuminance_, allocator);
  return object;
}

// Tests the shape of the whole object before the first assignment, so a refusal leaves the current
// state untouched. The array elements are not tested here; ReadRationalJson deals with them.
void ColorParameter::Unserialize(const rapidjson::Value& value) {
  auto has = [&value](const char* key, bool (rapidjson::Value::*test)() const) {
    auto it = value.FindMember(key);
    return it != value.MemberEnd() && (it->value.*test)();
  };
  auto isLuminance = [&value](const char* key) {
    auto it = value.FindMember(key);
    // A luminance may be a plain double or an array. IsDouble is false for a number parsed as an
    // integer, so 1000.0 passes and 1000 does not.
    return it != value.MemberEnd() && (it->value.IsDouble() || it->value.IsArray());
  };
  // The order matters: FindMember needs an object, and Size needs the array test before it. Maxcll
  // and maxfall are tested as unsigned, so a negative level is refused.
  const bool valid = value.IsObject() && has("isimage", &rapidjson::Value::IsBool) &&
                     has("primaries", &rapidjson::Value::IsBool) && has("luminance", &rapidjson::Value::IsBool) &&
                     has("colorprimaries", &rapidjson::Value::IsInt) &&
                     has("colortransfercharacteristic", &rapidjson::Value::IsInt) &&
                     has("colorspace", &rapidjson::Value::IsInt) && has("colorrange", &rapidjson::Value::IsInt) &&
                     has("maxcll", &rapidjson::Value::IsUint) && has("maxfall", &rapidjson::Value::IsUint) &&
                     has("displayprimaries", &rapidjson::Value::IsArray) &&
                     value["displayprimaries"].Size() >= 6 && has("whitepoint", &rapidjson::Value::IsArray) &&
                     value["whitepoint"].Size() >= 2 && isLuminance("minluminance") && isLuminance("maxluminance");
  if (!valid) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "unserialize color parameter: %s", CompactJsonText(value).c_str());
    throw SerializationException("error unserialize color parameter object", "Unserialize", __FILE__, __LINE__);
  }
  isImage_ = value["isimage"].GetBool();
  colorPrimaries_ = value["colorprimaries"].GetInt();
  transferCharacteristic_ = value["colortransfercharacteristic"].GetInt();
  colorSpace_ = value["colorspace"].GetInt();
  colorRange_ = value["colorrange"].GetInt();
  maxCLL_ = value["maxcll"].GetUint();
  maxFALL_ = value["maxfall"].GetUint();
  const rapidjson::Value& primaries = value["displayprimaries"];
  // Runs over the held elements, so extra ones in the JSON array are ignored.
  for (rapidjson::SizeType i = 0; i < displayPrimaries_.size(); ++i) ReadRationalJson(primaries[i], displayPrimaries_[i]);
  const rapidjson::Value& white = value["whitepoint"];
  for (rapidjson::SizeType i = 0; i < whitePoint_.size(); ++i) ReadRationalJson(white[i], whitePoint_[i]);
  ReadRationalJson(value["minluminance"], minLuminance_);
  ReadRationalJson(value["maxluminance"], maxLuminance_);
  hasPrimaries_ = value["primaries"].GetBool();
  hasLuminance_ = value["luminance"].GetBool();
}
