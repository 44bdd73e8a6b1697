#pragma once
// SRSScale: how large a super-resolved picture is to be and at which size the model is fed.
// The user states the output as one of three exclusive choices (an integer scale factor, a
// predefined resolution code 1 to 4, or a custom size); SetInputSize reconciles that choice
// with the source size, the scales for which models exist, the largest GL texture and a
// ceiling of 4096 pixels a side. Afterwards InputSize is the size the source is resized to
// before the model, GetTargetSize the output and GetModelScale the model to run.
//
// A plain value: no lock. Broken preconditions are logged at error level and abandon the
// operation (the value keeps what was done so far). GetSupportedScales and GetModelScale read
// the catalogue of ImageAI::Instance(), which guards itself.

#include <cstdint>
#include <set>
#include <string>

#include "Base/PairF.h"
#include "Base/ValueKey.h"

enum SRSResolutionCode : int32_t {
  SRS_RES_720P = 1,
  SRS_RES_1080P = 2,
  SRS_RES_1440P = 3,
  SRS_RES_2160P = 4,
};

class SRSScale {
 public:
  static constexpr int32_t kMaximumSide = 4096;
  static constexpr int32_t kMinimumCustomSide = 32;

  explicit SRSScale(int32_t scaleFactor = 1, const std::string& style = "");
  SRSScale(SRSResolutionCode code, const std::string& style);
  SRSScale(const PairF& customSize, const std::string& style);

  bool IsCustomSize() const;
  PairF CustomSize() const { return customSize; }
  bool IsPredefinedRes() const;
  int32_t PredefinedRes() const { return predefinedRes; }
  bool IsScaleFactor() const;
  int32_t ScaleFactor() const { return scaleFactor; }
  PairF InputSize() const { return inputSize; }
  const std::string& Style() const { return style; }
  int32_t Platform() const { return platform; }
  bool IsValid() const;

  void Reset();
  void SetScaleFactor(int32_t factor);
  void SetPredefinedRes(int32_t code);
  void SetCustomSize(const PairF& size);
  void SetStyle(const std::string& value) { style = value; }
  void SetInputSize(int32_t platformCode, const PairF& size);

  PairF GetTargetBox(const PairF& input) const;
  PairF GetTargetSize() const;
  ValueKey GetRealScale() const;
  ValueKey GetModelScale() const;
  bool NeedsResize() const;

  // Compare the choice only (mode and that mode's value).
  bool operator==(const SRSScale& other) const;
  bool operator!=(const SRSScale& other) const { return !(*this == other); }
  bool operator<(const SRSScale& other) const;

  // GL's largest texture side (GlobalOpenGL::MaxTextureSize); 0 before GL is initialised, which
  // makes every input size invalid.
  static int32_t MaxTextureSize();

 private:
  bool HasValidInputSize() const;

  PairF inputSize;
  PairF customSize;
  int32_t predefinedRes = 0;
  int32_t scaleFactor = 1;
  std::string style;
  int32_t platform = 0;
};

// The scales of the "video_super_resolution" models on the platform, of the style (every style
// when empty), from the catalogue's valid parameter sets. Built afresh on each call.
std::set<int32_t> GetSupportedScales(int32_t platform, const std::string& style);
