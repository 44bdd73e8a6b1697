#pragma once
// Mends the checksums of fuzzed segment files and manifests, so that mutations reach the code
// behind the checks instead of stopping at them. Mirrors the writer's chain: every recovery and
// checkpoint record carries the running CRC-32 of everything before its length prefix, and the
// trailer carries the CRC of the whole data part and one of its own first 264 bytes.

#include <cstdio>
#include <string>

#include "Exporter/MultiSegmentContext.h"
#include "Exporter/SegmentFile.h"
#include "FuzzTarget.h"
#include "engine/Exporter/SegmentTestSupport.h"

namespace fuzz {

inline void FixSegmentChecksums(std::string& bytes) {
  using S = SegmentFile;
  if (bytes.size() < S::kHeaderSize) return;
  auto* p = reinterpret_cast<uint8_t*>(bytes.data());
  const uint64_t size = bytes.size();
  const bool trailer = size >= S::kHeaderSize + S::kTrailerSize && GetU32(p + size - S::kTrailerSize) == S::kTrailerMagic;
  const uint64_t dataEnd = trailer ? size - S::kTrailerSize : size;
  uint64_t pos = S::kHeaderSize;
  uint32_t crc = SegmentCrc32(p, S::kHeaderSize, 0);
  while (pos + 8 <= dataEnd) {
    const uint64_t length = GetU64(p + pos);
    if (length == 0 || length > S::kMaxRecordLength || pos + 8 + length > dataEnd) break;
    uint8_t* record = p + pos + 8;
    if (length == S::kRecoverySize && GetU32(record) == S::kRecoveryMagic) PutU32(record + 232, crc);
    if (length == S::kCheckpointSize && GetU32(record) == S::kCheckpointMagic) PutU32(record + 24, crc);
    crc = SegmentCrc32(p + pos, 8 + length, crc);
    pos += 8 + length;
  }
  if (!trailer) return;
  uint8_t* t = p + dataEnd;
  PutU64(t + 8, size);
  PutU32(t + 16, SegmentCrc32(p, dataEnd, 0));
  PutU64(t + 256, dataEnd);
  PutU32(t + 264, SegmentCrc32(t, 264, 0));
}

// "SEGMANIFEST ..." text with its "SUM" line recomputed (other texts are left alone).
inline void FixManifestSum(std::string& text) {
  if (text.compare(0, 12, "SEGMANIFEST ") != 0) return;
  const size_t sum = text.find("\nSUM ");
  if (sum == std::string::npos) return;
  const std::string body = text.substr(0, sum + 1);
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", SegmentCrc32(body.data(), body.size(), 0));
  if (text.size() < sum + 5 + 8) text.resize(sum + 5 + 8, '0');
  text.replace(sum + 5, 8, hex);
}

// A segment cache for outPath written by the cache's own writer: 40 ms video frames with a key
// frame every 200 ms and 100 ms audio packets over [0, 2600) ms, 1 s segments. Unfinished, the
// last segments keep no trailer, as after a crash.
inline void WriteSampleCache(const std::string& outPath, bool finish) {
  MultiSegmentContext cache;
  if (!cache.Open(outPath, MultiSegmentContext::WRITE, segtest::ShortSegments())) return;
  segtest::WriteStreams(cache, 0, 2600);
  if (finish) {
    cache.WriteVideo(nullptr);
    cache.WriteAudio(nullptr);
  }
}

}  // namespace fuzz
