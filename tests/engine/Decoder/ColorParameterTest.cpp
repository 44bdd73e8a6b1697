/*
 * Checks the colour description of a picture: its JSON form, its answers about wide gamut, HDR and
 * usable primaries, its presets, and what it takes from an ICC profile. The JSON text also serves
 * as a fingerprint, showing that refused input left an object unchanged. For the ICC tests
 * MakeProfile has Little CMS build a real profile in memory, and one test then damages its tag
 * table through the big-endian helpers. Fractions are compared through ValueKey, by value instead
 * of by numerator and denominator.
 */
#include "Decoder/ColorParameter.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2.h>

#include "Decoder/ColorParameterPresets.h"
#include "DecoderTestKinds.h"

namespace {

// Marks the absence of a lumi tag; a luminance of 0 would still write one.
constexpr double kNoLumi = -1.0;

// Fields a test does not name keep these defaults, so MakeProfile({}) has neither a cicp nor a
// lumi tag. The transfer and range fields count only when cicp is set.
struct ProfileOptions {
  bool cicp = false;
  uint8_t transfer = 16;
  bool fullRange = true;
  double lumi = kNoLumi;  // cd/m²
};

// An RGB matrix-shaper profile with BT.709 primaries and a D65 white, built by Little CMS.
std::vector<uint8_t> MakeProfile(const ProfileOptions& options) {
  cmsCIExyY white = {0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  // All three channels share one curve, so it is freed once below.
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  if (options.cicp) {
    // The fields are primaries, transfer, matrix and full range flag. Primaries code 9 disagrees
    // with the BT.709 colorants, so a test can tell that the code came from this tag.
    cmsVideoSignalType signal{9, options.transfer, 0, static_cast<cmsUInt8Number>(options.fullRange ? 1 : 0)};
    EXPECT_TRUE(cmsWriteTag(profile, cmsSigcicpTag, &signal));
  }
  if (options.lumi != kNoLumi) {
    // The lumi tag carries its luminance in Y; X and Z stay zero.
    cmsCIEXYZ luminance = {0.0, options.lumi, 0.0};
    EXPECT_TRUE(cmsWriteTag(profile, cmsSigLuminanceTag, &luminance));
  }
  cmsUInt32Number size = 0;
  // With a null buffer the call only reports the size needed; the second call writes the bytes.
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsFreeToneCurve(gamma);
  cmsCloseProfile(profile);
  return bytes;
}

// The first byte is widened before the shift, as a value of 128 or more moved up by 24 bits would
// reach the sign bit of an int.
uint32_t ReadBe32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

void WriteBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// The tag table entry with that signature, or null.
uint8_t* FindTagEntry(std::vector<uint8_t>& profile, uint32_t signature) {
  // An ICC profile has a 128-byte header, then the tag count, then 12-byte entries of signature,
  // offset and size, 4 bytes each. Entry 2, for example, starts at 132 + 24 = 156. The returned
  // pointer leads into the vector, so writes through it change the profile, and resizing the
  // vector would invalidate it.
  const uint32_t count = ReadBe32(&profile[128]);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* entry = &profile[132 + 12 * i];
    if (ReadBe32(entry) == signature) return entry;
  }
  return nullptr;
}

}  // namespace

TEST(ColorParameterTest, DefaultParametersSerialiseWithUnspecifiedCodesAndEmptyFractions) {
  ColorParameter colour;
  // Compared as text, so the order of the keys and the way numbers are written are part of the
  // expectation.
  const std::string json = ToJson(colour);
  EXPECT_EQ(json,
            R"({"isimage":true,"colorprimaries":2,"colortransfercharacteristic":2,"colorspace":2,"colorrange":0,)"
            R"("maxcll":0,"maxfall":0,"displayprimaries":[[0,0],[0,0],[0,0],[0,0],[0,0],[0,0]],)"
            R"("whitepoint":[[0,0],[0,0]],"minluminance":[0,0],"maxluminance":[0,0],"primaries":false,)"
            R"("luminance":false})");
  ColorParameter restored;
  restored.Unserialize(ParseJson(json));
  EXPECT_EQ(ToJson(restored), json);
}

TEST(ColorParameterTest, UnserializeNeedsAllThirteenKeysWithTheirTypes) {
  const std::string complete = ToJson(*ColorParameterBT2020::Instance());
  // If the text to replace is not found, replace throws for the position npos, so a pattern that
  // no longer fits the preset's JSON cannot quietly test the unchanged text.
  auto with = [&complete](const std::string& from, const std::string& to) {
    std::string json = complete;
    json.replace(json.find(from), from.size(), to);
    return json;
  };
  struct Case {
    const char* name;
    std::string json;
    bool accepted;
  };
  // The patterns depend on the values of the BT.2020 preset, such as its maxcll of 1000. The one
  // for the missing flag includes the comma before it, so the remaining text is still valid JSON
  // and only the absent key can be at fault.
  const Case cases[] = {
      {"complete", complete, true},
      {"minimum luminance as a number", with(R"("minluminance":[0,0])", R"("minluminance":0.005)"), true},
      {"missing luminance flag", with(R"(,"luminance":false)", ""), false},
      {"five display primaries", with("[[0,0],[0,0],[0,0],[0,0],[0,0],[0,0]]", "[[0,0],[0,0],[0,0],[0,0],[0,0]]"),
       false},
      {"negative maxcll", with(R"("maxcll":1000)", R"("maxcll":-1)"), false},
      {"maximum luminance as text", with(R"("maxluminance":[0,0])", R"("maxluminance":"1")"), false},
      {"integer maximum luminance", with(R"("maxluminance":[0,0])", R"("maxluminance":1000)"), false},
      {"array", "[1]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ColorParameter colour;
    const std::string before = ToJson(colour);
    const std::string message = ThrownMessage([&] { colour.Unserialize(ParseJson(c.json)); });
    if (c.accepted) {
      EXPECT_EQ(message, "");
    } else {
      EXPECT_EQ(message, "error unserialize color parameter object");
      // Refusal is all or nothing: values that precede the bad key must not stay behind in the
      // object.
      EXPECT_EQ(ToJson(colour), before);
    }
  }
  ColorParameter colour;
  // Shows that the plain number really arrives as the minimum luminance, next to the preset's
  // other values.
  colour.Unserialize(ParseJson(with(R"("minluminance":[0,0])", R"("minluminance":0.005)")));
  EXPECT_EQ(colour.MinLuminance().ToValueKey(), ValueKey(0.005));
  EXPECT_EQ(colour.TransferCharacteristic(), 16);
  EXPECT_EQ(colour.MaxFALL(), 400u);
}

TEST(ColorParameterTest, GamutAndTransferTestsFollowTheCodes) {
  struct Case {
    int primaries;
    bool wide;
  };
  // The codes use the H.273 numbering, in which 1 is BT.709, 2 is unspecified and 9 is BT.2020.
  // Unspecified counts as not wide.
  for (const Case c : {Case{1, false}, Case{2, false}, Case{4, false}, Case{7, false}, Case{8, true},
                       Case{9, true}, Case{12, true}, Case{13, false}, Case{22, true}}) {
    TestColorParameter colour;
    colour.colorPrimaries_ = c.primaries;
    EXPECT_EQ(colour.IsWideGamut(), c.wide) << c.primaries;
  }
  // The struct is reused here: primaries holds a transfer code and wide the expected HDR answer.
  // 16 is PQ and 18 is HLG; linear (8) and sRGB (13) are not HDR.
  for (const Case c : {Case{16, true}, Case{17, true}, Case{18, true}, Case{1, false}, Case{8, false},
                       Case{13, false}}) {
    TestColorParameter colour;
    colour.transferCharacteristic_ = c.primaries;
    EXPECT_EQ(colour.IsHDR(), c.wide) << c.primaries;
  }
  EXPECT_TRUE(ColorParameterBT2020::Instance()->IsHDR());
  EXPECT_EQ(ColorParameterBT2020::Instance()->MaxCLL(), 1000u);
  EXPECT_FALSE(ColorParameterBT709::Instance()->IsWideGamut());
  EXPECT_EQ(ColorParameterSRGB::Instance()->TransferCharacteristic(), 13);
  EXPECT_EQ(ColorParameterSRGB::Instance()->ColorRange(), 1);
  // The scRGB preset answers with its constants although its codes say BT.709 and linear.
  EXPECT_TRUE(ColorParameterSCRGB::Instance()->IsWideGamut());
  EXPECT_TRUE(ColorParameterSCRGB::Instance()->IsHDR());
  // Both calls give the same object, so the preset is shared and not made anew.
  EXPECT_EQ(ColorParameterSCRGB::Instance(), ColorParameterSCRGB::Instance());

  ColorParameterScreen screen;
  screen.SetDisplayLuminance(1600.0f, 0.01f);
  EXPECT_TRUE(screen.HasMaxLuminance());
  EXPECT_EQ(screen.MaxLuminance().ToValueKey(), ValueKey(1600.0));
  // 0.01f widened to double is about 0.0099999998, so this equality holds only because close
  // values are rounded together.
  EXPECT_EQ(screen.MinLuminance().ToValueKey(), ValueKey(0.01));
}

TEST(ColorParameterTest, DisplayPrimariesAreValidOnlyStrictlyInsideTheUnitRange) {
  // Only the white point's y varies and the other seven coordinates are a valid 0.3, so the answer
  // depends on that value alone.
  auto make = [](double value) {
    auto colour = std::make_unique<TestColorParameter>();
    colour->hasPrimaries_ = true;
    for (Rational* r : {&colour->PrimaryRedX(), &colour->PrimaryRedY(), &colour->PrimaryGreenX(),
                        &colour->PrimaryGreenY(), &colour->PrimaryBlueX(), &colour->PrimaryBlueY(),
                        &colour->WhitePointX(), &colour->WhitePointY()}) {
      *r = Rational(0.3);
    }
    colour->WhitePointY() = Rational(value);
    return colour;
  };
  EXPECT_TRUE(make(0.329)->HasValidDisplayPrimaries());
  EXPECT_FALSE(make(0.0)->HasValidDisplayPrimaries());
  EXPECT_FALSE(make(1.0)->HasValidDisplayPrimaries());
  // Below 1 as a double, yet refused: a value this close to the limit counts as having reached it.
  EXPECT_FALSE(make(1.0 - 1e-10)->HasValidDisplayPrimaries());
  auto invalid = make(0.329);
  invalid->PrimaryBlueX() = Rational(0, 0);  // counts as 0
  EXPECT_FALSE(invalid->HasValidDisplayPrimaries());
  // The same coordinates as the accepted case, so the missing flag alone makes the answer false.
  auto unflagged = make(0.329);
  unflagged->hasPrimaries_ = false;
  EXPECT_FALSE(unflagged->HasValidDisplayPrimaries());
}

TEST(ColorParameterTest, IccProfileWithPqCicpAndNoLumiGetsTheDefaultPeak) {
  const std::vector<uint8_t> profile = MakeProfile({.cicp = true, .transfer = 16, .fullRange = true});
  TestColorParameter colour;
  colour.ParseICC(profile.data(), profile.size());
  EXPECT_EQ(colour.TransferCharacteristic(), 16);
  EXPECT_EQ(colour.ColorPrimaries(), 9);
  EXPECT_EQ(colour.ColorSpace(), 0);
  // The tag's full range flag of 1 becomes range 2; a flag of 0 becomes range 1, as the next test
  // shows.
  EXPECT_EQ(colour.ColorRange(), 2);
  EXPECT_TRUE(colour.HasMaxLuminance());
  EXPECT_EQ(colour.MaxLuminance().ToValueKey(), ValueKey(1000.0));
  EXPECT_EQ(colour.MaxCLL(), 1000u);
  // Colorants are adapted to D50, so red moves a little from BT.709's 0.64.
  EXPECT_TRUE(colour.HasValidDisplayPrimaries());
  EXPECT_NEAR(colour.PrimaryRedX().ToValueKey().Value(), 0.648, 0.002);
  EXPECT_NEAR(colour.PrimaryGreenY().ToValueKey().Value(), 0.598, 0.002);
  // This is the x of D50, not the 0.3127 of the D65 white given to MakeProfile.
  EXPECT_NEAR(colour.WhitePointX().ToValueKey().Value(), 0.3457, 0.001);
}

TEST(ColorParameterTest, IccLumiTagSetsTheLuminanceUnlessItsDataIsShort) {
  std::vector<uint8_t> profile = MakeProfile({.cicp = true, .transfer = 16, .fullRange = false, .lumi = 203.5});
  TestColorParameter colour;
  // A non-zero start, so that the 0 expected below shows that reading the lumi tag overwrites the
  // minimum too.
  colour.MinLuminance() = Rational(0.5);
  colour.ParseICC(profile.data(), profile.size());
  EXPECT_EQ(colour.ColorRange(), 1);
  EXPECT_EQ(colour.MaxLuminance().ToValueKey(), ValueKey(203.5));
  EXPECT_EQ(colour.MinLuminance().ToValueKey(), ValueKey(0.0));
  // MaxCLL is a whole number, so 203.5 is rounded up here while the maximum luminance keeps its
  // fraction.
  EXPECT_EQ(colour.MaxCLL(), 204u);

  // A lumi entry claiming 8 bytes is not used; PQ then gives the default peak.
  uint8_t* entry = FindTagEntry(profile, 0x6C756D69);
  ASSERT_NE(entry, nullptr);
  // Offset 8 of the entry is the size field. A lumi tag takes 20 bytes: 4 of type signature, 4
  // reserved and 12 for X, Y and Z, so 8 bytes end before any number.
  WriteBe32(entry + 8, 8);
  TestColorParameter shortLumi;
  shortLumi.ParseICC(profile.data(), profile.size());
  EXPECT_EQ(shortLumi.MaxCLL(), 1000u);
  // A lumi entry pointing past the end is not used either.
  WriteBe32(entry + 8, 20);
  // The size is back at 20, so only the offset is wrong: starting 10 bytes before the end, the
  // data would run 10 bytes past it.
  WriteBe32(entry + 4, static_cast<uint32_t>(profile.size()) - 10);
  TestColorParameter outside;
  outside.ParseICC(profile.data(), profile.size());
  EXPECT_EQ(outside.MaxCLL(), 1000u);
}

TEST(ColorParameterTest, IccProfileWithoutCicpSetsFullRangeAndKeepsTheCodes) {
  const std::vector<uint8_t> profile = MakeProfile({.lumi = 100.0});
  TestColorParameter colour;
  // These three differ from the default of 2, so codes that were kept can be told from codes that
  // were reset.
  colour.colorPrimaries_ = 5;
  colour.transferCharacteristic_ = 6;
  colour.colorSpace_ = 7;
  colour.ParseICC(profile.data(), profile.size());
  EXPECT_EQ(colour.ColorRange(), 2);
  EXPECT_EQ(colour.ColorPrimaries(), 5);
  EXPECT_EQ(colour.TransferCharacteristic(), 6);
  EXPECT_EQ(colour.ColorSpace(), 7);
  // The lumi tag is used even though the transfer code is not PQ.
  EXPECT_EQ(colour.MaxCLL(), 100u);

  const std::vector<uint8_t> plain = MakeProfile({});
  TestColorParameter untouched;
  untouched.ParseICC(plain.data(), plain.size());
  // With neither a lumi tag nor a PQ transfer no default peak is filled in.
  EXPECT_FALSE(untouched.HasMaxLuminance());
  EXPECT_TRUE(ColorParameter::ReadICCPrimaryTags(plain.data(), plain.size()));
  // 100 bytes do not even cover the 128-byte header.
  EXPECT_FALSE(ColorParameter::ReadICCPrimaryTags(plain.data(), 100));
}

TEST(ColorParameterTest, UnreadableIccProfileChangesNothing) {
  // Longer than a header, so its content and not just its length makes it unreadable; the null
  // profile covers the other case.
  std::vector<uint8_t> garbage(300, 0x5A);
  TestColorParameter colour;
  const std::string before = ToJson(colour);
  testing::internal::CaptureStderr();
  colour.ParseICC(garbage.data(), garbage.size());
  colour.ParseICC(nullptr, 0);
  // Each failed parse prints one line and neither call throws. Fetching the text also ends the
  // capture begun above.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "skcms_Parse failed!\nskcms_Parse failed!\n");
  EXPECT_EQ(ToJson(colour), before);
}
