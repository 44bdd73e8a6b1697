#pragma once
// ContentLightMeter: the light levels of HDR pictures (BT.2020 non-constant-luminance Y'CbCr, PQ
// transfer, limited range unless a picture says full): MaxCLL, the largest max(R, G, B) of any
// pixel, and MaxFALL, the largest picture average of that value, both in cd/m² as players read
// them (CTA-861.3). An export measures the pictures decoded from what it stores (DecodedLight).
//
// A pixel's max(R', G', B') is Y' plus the largest of the three chroma terms, which depend on the
// chroma sample alone, and PQ is monotonic: so each luma sample costs one add and one table
// lookup, each chroma sample three lookups, and the measure is that of the picture as coded (each
// chroma sample taken for the pixels it covers, the chroma terms rounded to a quarter of a luma
// code).
//
// Threads: Measure (and MeasurePicture) on one thread; Seed, Levels and Frames from any. One
// mutex guards the running maxima; the lookup table is the measuring thread's.

#include <cstdint>
#include <mutex>
#include <vector>

#include "Encoder/Video/ContentLightLevels.h"

struct AVFrame;

// One picture's light in cd/m²: its brightest pixel and its mean.
struct PictureLight {
  double peak = 0.0;
  double mean = 0.0;
};

class ContentLightMeter {
 public:
  // Folds one picture into the maxima. False (nothing changes) for a picture of a layout it cannot
  // read: RGB, palette, float, big-endian or 8-bit, or chroma subsampled more than 2 x 2.
  bool Measure(const AVFrame* picture);
  // The light of one picture, without touching the maxima; false as for Measure.
  bool MeasurePicture(const AVFrame* picture, PictureLight& light);
  // Raises the maxima to levels measured elsewhere (the part of an export a resume skips).
  void Seed(const ContentLightLevels& levels);
  ContentLightLevels Levels() const;
  int64_t Frames() const;

  // PQ (SMPTE ST 2084) to cd/m² for a non-linear value in 0..1.
  static double PqToNits(double value);

 private:
  // Measuring thread only, for one bit depth and range: cd/m² per quarter code of luma, and the
  // chroma terms of R', G' and B' in quarter codes per chroma code.
  std::vector<float> table_;
  std::vector<int> redFromCr_, greenFromCb_, greenFromCr_, blueFromCb_;
  int tableDepth_ = 0;
  bool tableFull_ = false;

  // Guards peak_, fall_ and frames_.
  mutable std::mutex mutex_;
  double peak_ = 0.0;
  double fall_ = 0.0;
  int64_t frames_ = 0;
};
