#pragma once
// Colour description of a video stream or a still picture: matrix, primaries, transfer
// function and range (ITU-T H.273 codes as FFmpeg numbers them, stored unchanged), content
// light levels and the mastering display's colour volume.
//
// Threads: no lock. Built and filled by one thread (stream set-up or deserialisation), read
// by any thread afterwards.
// Ownership: a VideoStream owns its ColorParameter and deletes it through the virtual
// destructor; the presets are process-wide and never destroyed.

#include <array>
#include <cstddef>
#include <cstdint>

#include <rapidjson/document.h>

#include "Base/Rational.h"
#include "Base/SerializationBase.h"

class ColorParameter : public SerializationBase {
 public:
  ColorParameter();
  ~ColorParameter() override;

  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Throws SerializationException "error unserialize color parameter object" unless the value
  // is an object with all thirteen keys of their types; the fields are then unchanged.
  void Unserialize(const rapidjson::Value& value) override;

  virtual bool IsImage() const;
  // Primaries 8 to 12 or 22.
  virtual bool IsWideGamut() const;
  // Transfer 16 (PQ), 17 (ST 428) or 18 (HLG).
  virtual bool IsHDR() const;

  int ColorSpace() const { return colorSpace_; }
  int ColorRange() const { return colorRange_; }
  int ColorPrimaries() const { return colorPrimaries_; }
  int TransferCharacteristic() const { return transferCharacteristic_; }
  uint32_t MaxCLL() const { return maxCLL_; }
  uint32_t MaxFALL() const { return maxFALL_; }

  Rational& PrimaryRedX() { return displayPrimaries_[0]; }
  Rational& PrimaryRedY() { return displayPrimaries_[1]; }
  Rational& PrimaryGreenX() { return displayPrimaries_[2]; }
  Rational& PrimaryGreenY() { return displayPrimaries_[3]; }
  Rational& PrimaryBlueX() { return displayPrimaries_[4]; }
  Rational& PrimaryBlueY() { return displayPrimaries_[5]; }
  Rational& WhitePointX() { return whitePoint_[0]; }
  Rational& WhitePointY() { return whitePoint_[1]; }
  Rational& MinLuminance() { return minLuminance_; }
  Rational& MaxLuminance() { return maxLuminance_; }

  // The primaries flag is set and all eight coordinates lie strictly inside (0, 1).
  bool HasValidDisplayPrimaries() const;
  // The luminance flag is set and the maximum luminance is above 0.
  bool HasMaxLuminance() const;

  // Fills codes, primaries, white point and luminance from an ICC profile (Little CMS plus a
  // walk of the tag table for "lumi"). An unreadable profile changes nothing; nothing throws.
  void ParseICC(const void* profile, size_t length);

  // Diagnostic: logs the chromaticities of the wtpt/rXYZ/gXYZ/bXYZ tags; false when the
  // profile lacks one of them or one is malformed.
  static bool ReadICCPrimaryTags(const void* profile, size_t length);

 protected:
  // Filled directly by the decoder's kinds.
  bool isImage_ = true;
  int colorSpace_ = 2;
  int colorRange_ = 0;  // 0 unspecified, 1 limited, 2 full
  int colorPrimaries_ = 2;
  int transferCharacteristic_ = 2;
  uint32_t maxCLL_ = 0;   // cd/m²
  uint32_t maxFALL_ = 0;  // cd/m²
  bool hasPrimaries_ = false;
  // red x, red y, green x, green y, blue x, blue y (CIE 1931 xy)
  std::array<Rational, 6> displayPrimaries_{Rational(0, 0), Rational(0, 0), Rational(0, 0),
                                            Rational(0, 0), Rational(0, 0), Rational(0, 0)};
  std::array<Rational, 2> whitePoint_{Rational(0, 0), Rational(0, 0)};
  bool hasLuminance_ = false;
  Rational minLuminance_{0, 0};  // cd/m²
  Rational maxLuminance_{0, 0};  // cd/m²
};
