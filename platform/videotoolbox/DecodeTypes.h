#pragma once
// Small value types shared by the decompression-session layer: four-character codes for codecs
// and picture formats, status codes and rational times.

#include <cstdint>

constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(d));
}

// Codec types a format description names.
constexpr uint32_t kCodecTypeH264 = MakeFourCC('a', 'v', 'c', '1');
constexpr uint32_t kCodecTypeHEVC = MakeFourCC('h', 'v', 'c', '1');
constexpr uint32_t kCodecTypeVP9 = MakeFourCC('v', 'p', '0', '9');
constexpr uint32_t kCodecTypeProRes422Proxy = MakeFourCC('a', 'p', 'c', 'o');
constexpr uint32_t kCodecTypeProRes422LT = MakeFourCC('a', 'p', 'c', 's');
constexpr uint32_t kCodecTypeProRes422 = MakeFourCC('a', 'p', 'c', 'n');
constexpr uint32_t kCodecTypeProRes422HQ = MakeFourCC('a', 'p', 'c', 'h');
constexpr uint32_t kCodecTypeProRes4444 = MakeFourCC('a', 'p', '4', 'h');
constexpr uint32_t kCodecTypeProRes4444XQ = MakeFourCC('a', 'p', '4', 'x');

// Picture formats a session can deliver. Both are 4:2:2 at the session's output size.
// '2vuy': 8 bit, three planes Y, Cb, Cr (FFmpeg's YUV422P).
constexpr uint32_t kPixelFormat422YpCbCr8 = MakeFourCC('2', 'v', 'u', 'y');
// 'x422': 10 bit, a Y plane and an interleaved CbCr plane, each sample in the high 10 bits of a
// little-endian 16-bit word (FFmpeg's P210LE).
constexpr uint32_t kPixelFormat422YpCbCr10BiPlanar = MakeFourCC('x', '4', '2', '2');

// Results of the layer. 0 is success; every failure is negative.
enum class DecodeStatus : int32_t {
  kOk = 0,
  // The five failures a session's creation distinguishes.
  kDecoderNotAvailableNow = -12913,
  kUnsupportedDataFormat = -12910,
  kDecoderNotFound = -12906,
  kDecoderMalfunction = -12911,
  kBadData = -12909,
  // Ours: misuse and exhaustion.
  kInvalidArgument = -1,
  kInvalidSession = -2,
  kOutOfMemory = -3,
};

// A short English text for the status ("bad data", ...); never null.
const char* DecodeStatusText(DecodeStatus status);

// value / timescale seconds. A timescale of 0 or less marks a time that is not known.
struct DecodeTime {
  int64_t value = 0;
  int32_t timescale = 0;

  bool IsValid() const { return timescale > 0; }
};

// Orders two valid times: -1, 0 or 1. An invalid time sorts before every valid one; two invalid
// times are equal.
int CompareDecodeTimes(const DecodeTime& a, const DecodeTime& b);
