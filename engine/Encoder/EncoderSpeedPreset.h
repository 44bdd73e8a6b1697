#pragma once
// Speed presets: the configuration's quality level and "best" switch translated, per encoder
// family and codec, into an encoder preset name, quality values and a quantizer range. The video
// encoder asks with the name of the encoder it actually opened and turns the answer into options.
//
// Threads: the family tables are constant (built once, function-local statics); SpeedPresetTable
// reads the configuration at the moment of the call and may run on any thread.

#include <map>
#include <string>

#include "Encoder/EncoderEnums.h"

class EncoderConfig;

struct TierQuality {
  TierQuality() = default;
  // All four values the same.
  explicit TierQuality(int value) : quality(value), qpI(value), qpP(value), qpB(value) {}
  // Per-frame-type quantizers; quality is their mean, truncated.
  TierQuality(int i, int p, int b) : quality((i + p + b) / 3), qpI(i), qpP(p), qpB(b) {}

  int quality = 0;  // constant rate factor / constant quality of the encoder
  int qpI = 0;
  int qpP = 0;
  int qpB = 0;
};

// One row of a family table; a table has six rows: 0 for "best", 1 to 5 for the quality levels.
struct EncoderSpeedPresetRow {
  int qmin = 0;
  int qmax = 0;
  std::map<VIDEO_CODEC, std::string> presets;
  std::map<VIDEO_CODEC, TierQuality> qualities;
};

// What a lookup gives; all zero with an empty preset when the family has no entry for the codec.
struct EncoderSpeedPreset {
  TierQuality quality;
  std::string preset;
  int qmin = 0;
  int qmax = 0;
};

// Family by the encoder's name ("nvenc", "amf", "qsv", else software); row 0 while "best" is on,
// else the stored quality level clamped to 0..5.
EncoderSpeedPreset SpeedPresetTable(EncoderConfig& config, const std::string& encoderName);
