#pragma once
// Helpers for segment tests and the segment fuzz seeds: synthetic packets and streams, raw file
// bytes and the record walk of a file.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Exporter/MultiSegmentContext.h"
#include "Exporter/SegmentFile.h"

namespace segtest {

struct PacketOwner {
  AVPacket* p = av_packet_alloc();
  ~PacketOwner() { av_packet_free(&p); }
  PacketOwner() = default;
  PacketOwner(const PacketOwner&) = delete;
  PacketOwner& operator=(const PacketOwner&) = delete;
};

// A packet with a payload of size bytes filled with a pattern derived from pts, time base 1/1000.
inline void FillPacket(AVPacket* p, int64_t pts, int64_t dts, bool key, int size = 16, int stream = 0) {
  av_packet_unref(p);
  av_new_packet(p, size);
  for (int i = 0; i < size; ++i) p->data[i] = static_cast<uint8_t>(pts * 7 + i);
  p->pts = pts;
  p->dts = dts;
  p->flags = key ? AV_PKT_FLAG_KEY : 0;
  p->stream_index = stream;
  p->duration = 40;
  p->pos = -1;
  p->time_base = AVRational{1, 1000};
}

inline SegmentCacheOptions ShortSegments() {
  SegmentCacheOptions o;
  o.segmentMs = 1000;
  o.checkpointIntervalMs = 200;
  return o;
}

// Video with a key frame every 200 ms (40 ms frames) and 100 ms audio packets, from..to ms.
// Returns false at the first failed write.
inline bool WriteStreams(MultiSegmentContext& msc, int64_t from, int64_t to) {
  PacketOwner p;
  for (int64_t t = from; t < to; t += 20) {
    if (t % 40 == 0) {
      FillPacket(p.p, t, t, t % 200 == 0);
      if (!msc.WriteVideo(p.p)) return false;
    }
    if (t % 100 == 0) {
      FillPacket(p.p, t, t, true, 8, 0);
      p.p->duration = 100;
      if (!msc.WriteAudio(p.p)) return false;
    }
  }
  return true;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline uint64_t LeU64(const std::vector<uint8_t>& b, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}
inline uint32_t LeU32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}
inline int64_t LeI64(const std::vector<uint8_t>& b, size_t at) { return static_cast<int64_t>(LeU64(b, at)); }

struct Record {
  uint64_t offset;  // of the length prefix
  uint64_t length;  // payload length
  uint32_t magic;   // first payload word
  uint64_t End() const { return offset + 8 + length; }
};

// Walks the records of the data part [88, dataEnd).
inline std::vector<Record> Records(const std::vector<uint8_t>& b, uint64_t dataEnd) {
  std::vector<Record> out;
  for (uint64_t pos = 88; pos + 8 <= dataEnd;) {
    const uint64_t length = LeU64(b, pos);
    if (pos + 8 + length > dataEnd) break;
    out.push_back({pos, length, LeU32(b, pos + 8)});
    pos += 8 + length;
  }
  return out;
}

}  // namespace segtest
