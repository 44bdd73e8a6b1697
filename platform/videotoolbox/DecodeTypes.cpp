/*
 * Gives status values a readable text and orders media times exactly, without converting them to
 * floating point.
 */
#include "videotoolbox/DecodeTypes.h"

const char* DecodeStatusText(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::kOk: return "no error";
    case DecodeStatus::kDecoderNotAvailableNow: return "decoder not available now";
    case DecodeStatus::kUnsupportedDataFormat: return "unsupported data format";
    case DecodeStatus::kDecoderNotFound: return "no decoder for this format";
    case DecodeStatus::kDecoderMalfunction: return "decoder malfunction";
    case DecodeStatus::kBadData: return "bad data";
    case DecodeStatus::kInvalidArgument: return "invalid argument";
    case DecodeStatus::kInvalidSession: return "invalid session";
    case DecodeStatus::kOutOfMemory: return "out of memory";
  }
  // Reached only by a value outside the listed enumerators.
  return "unknown status";
}

// Invalid times sort before valid ones and equal each other. For positive timescales, 1/30 against
// 1001/30000 compares 1 * 30000 with 1001 * 30, so 30000 < 30030 gives -1.
int CompareDecodeTimes(const DecodeTime& a, const DecodeTime& b) {
  if (!a.IsValid() || !b.IsValid()) return a.IsValid() == b.IsValid() ? 0 : (a.IsValid() ? 1 : -1);
  // Cross-multiplied in 128 bits: values times timescales of 32 bits cannot overflow there.
  __int128 left = static_cast<__int128>(a.value) * b.timescale;
  __int128 right = static_cast<__int128>(b.value) * a.timescale;
  return left < right ? -1 : (left > right ? 1 : 0);
}
