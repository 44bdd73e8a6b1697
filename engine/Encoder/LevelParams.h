#pragma once
// Codec levels: for the output size, frame rate, chroma, bit depth and quality of an export, the
// level to signal, the largest bitrate that level allows and a recommended bitrate; and the
// profile and tier to pass to the encoder. One table per level-bearing codec (H.264, H.265, AV1,
// VP9), each in rising level order. Bitrates are bits per second in 64 bits: the top levels go
// past what an int holds, so the configuration clamps them when it stores them.
//
// Threads: the tables are built once (function-local statics) and only read; the functions read
// the configuration at the moment of the call and may run on any thread.

#include <cstdint>
#include <vector>

#include "Base/ValueKey.h"

class EncoderConfig;

class LevelParams {
 public:
  // Bitrates in megabits per second (1,000,000 bit/s); highBitrate 0 means no high tier.
  LevelParams(const char* name, uint64_t maxPictureSize, uint64_t maxSampleRate, ValueKey mainBitrate,
              ValueKey highBitrate);
  virtual ~LevelParams() = default;
  LevelParams(const LevelParams&) = delete;
  LevelParams& operator=(const LevelParams&) = delete;

  virtual const char* Name() const;
  // Bits per second for the flags; the base form is the tier's bitrate.
  virtual uint64_t MaxBitrate(bool yuv444, bool yuv422, bool tenBit, bool high) const;
  // Whether the level holds width x height at frameRate with a non-zero bitrate in the tier.
  virtual bool Supports(int64_t width, int64_t height, int64_t frameRate, bool highTier) const;

  const char* name;
  uint64_t maxPictureSize;  // luma samples
  uint64_t maxSampleRate;   // luma samples per second
  ValueKey mainBitrate;     // Mbit/s
  ValueKey highBitrate;     // Mbit/s
};

class H264LevelParams : public LevelParams {
 public:
  // The high tier carries 1.25 times the bitrate.
  H264LevelParams(const char* name, uint64_t maxPictureSize, uint64_t maxSampleRate, ValueKey bitrate);
  uint64_t MaxBitrate(bool yuv444, bool yuv422, bool tenBit, bool high) const override;
};

class H265LevelParams : public LevelParams {
 public:
  H265LevelParams(const char* name, uint64_t maxPictureSize, uint64_t maxSampleRate, ValueKey mainBitrate,
                  ValueKey highBitrate);
  uint64_t MaxBitrate(bool yuv444, bool yuv422, bool tenBit, bool high) const override;
};

class AV1LevelParams : public LevelParams {
 public:
  AV1LevelParams(const char* name, int64_t maxWidth, int64_t maxHeight, uint64_t maxPictureSize,
                 uint64_t maxSampleRate, ValueKey mainBitrate, ValueKey highBitrate);
  bool Supports(int64_t width, int64_t height, int64_t frameRate, bool highTier) const override;

  int64_t maxWidth;
  int64_t maxHeight;
};

class VP9LevelParams : public LevelParams {
 public:
  // One bitrate for both tiers.
  VP9LevelParams(const char* name, uint64_t maxPictureSize, uint64_t maxSampleRate, ValueKey bitrate);
  uint64_t MaxBitrate(bool yuv444, bool yuv422, bool tenBit, bool high) const override;
};

using LevelTable = std::vector<const LevelParams*>;

const LevelTable& H264LevelTable();
const LevelTable& H265LevelTable();
const LevelTable& AV1LevelTable();
const LevelTable& VP9LevelTable();

// The level of the configuration's codec, or null for a codec without a table (whose bitrates
// then come from the H.264 table). Either bitrate pointer may be null; the target is left as
// the caller preset it for a quality above 5.
const char* LevelForCodec(EncoderConfig& config, uint64_t* maxBitrate, uint64_t* targetBitrate);
// The same for one given table; the last level when none holds the video.
const char* SelectLevel(EncoderConfig& config, const LevelTable& table, uint64_t* maxBitrate,
                        uint64_t* targetBitrate);
// FFmpeg profile number, level name and tier name for the configuration's codec. Nothing is
// written for GIF, WebP, PNG and unknown codecs; a cell without a value leaves the caller's.
// The strings are static.
void EncoderProfileLevelTier(EncoderConfig& config, int* profile, const char** level, const char** tier);
