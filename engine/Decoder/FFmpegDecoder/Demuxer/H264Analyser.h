#pragma once
// A census of the NAL units of one compressed H.264 packet: which kinds it holds, above all
// whether it carries an I slice or an IDR slice. Only NAL headers and the first two fields of
// slice headers are read; nothing is decoded, and malformed data only yields fewer units.
//
// Threads: none of its own; pure functions of the packet.

#include <cstdint>
#include <memory>
#include <vector>

struct AVPacket;

enum H264FrameType : int {
  FRAME_I = 13,
  FRAME_P = 14,
  FRAME_B = 15,
  FRAME_SI = 16,
  FRAME_SP = 17,
};

struct NALU {
  const uint8_t* start = nullptr;  // first byte of the start code (or length prefix)
  int size = 0;                    // start code included, up to the next unit or the end
  int startCodeLength = 0;         // 3 or 4 for start codes; the prefix size for lengths
  int nalType = 0;                 // nal_unit_type; values above 12 are 0
  int frameType = 0;               // an H264FrameType for slices (types 1 and 5), else 0
};

// Pointers point into the analysed packet's data and hold only while it is unchanged.
struct H264PacketInfo {
  int spsCount = 0;
  int ppsCount = 0;
  int idrCount = 0;
  int sliceCount = 0;      // types 1 and 5
  int partitionCount = 0;  // types 2, 3 and 4
  int iFrameCount = 0;
  std::vector<std::shared_ptr<NALU>> nalus;  // packet order
  // The last access-unit delimiter before the first I slice; null without an I slice.
  const uint8_t* audStart = nullptr;

  bool HasIFrame() const { return iFrameCount > 0; }
  bool HasIDR() const { return idrCount > 0; }
};

// MSB-first bits over a byte range; reads stop at its end and return what they have.
class H264BitReader {
 public:
  H264BitReader(const uint8_t* data, const uint8_t* end) : current_(data), end_(end) {}
  uint32_t ReadBits(int count);
  // Unsigned Exp-Golomb: at most 32 leading zeros, never past the end.
  uint32_t ReadUE();

 private:
  const uint8_t* current_;
  const uint8_t* end_;
  int bitsLeft_ = 8;  // in *current_
};

class H264Analyser {
 public:
  // lengthSize 0: Annex B (units behind 00 00 01 or 00 00 00 01 start codes). 1, 2 or 4: units
  // behind big-endian length prefixes of that size, as MP4 and Matroska store them; the census
  // is the same, the prefix standing for the start code.
  static H264PacketInfo Analyse(const AVPacket* packet, int lengthSize = 0);
};

// Cuts a key packet so that it starts at its access-unit delimiter (info.audStart): the bytes
// before it, the tail of the previous access unit, go. The packet then carries its own times,
// position, stream index and time base and the key flag, and no side data. Nothing happens when
// there is no delimiter to cut at, or it is already the first byte, or a new buffer cannot be
// made. info must come from this packet, unchanged since.
void TrimToAccessUnit(const H264PacketInfo& info, AVPacket* packet);
