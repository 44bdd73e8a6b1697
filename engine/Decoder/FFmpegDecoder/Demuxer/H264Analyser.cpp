/*
 * Splits a compressed H.264 packet into NAL units, by start codes or length prefixes, and can cut
 * the packet at an access-unit delimiter. Both splitters pass their units to ParseNalHeader, which
 * reads slice types through H264BitReader. Analyse then counts the kinds and notes the delimiter
 * at which TrimToAccessUnit cuts. Units point into the packet's data, so a cut leaves them
 * dangling.
 */
#include "Decoder/FFmpegDecoder/Demuxer/H264Analyser.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

#include <cstring>

#include "Decoder/FFmpegDecoder/PacketTracker.h"

// Gathers bits across bytes: with 3 bits left in a byte, a count of 5 takes those 3, then the top
// 2 of the next byte. At the end of the range the result holds just the bits read, not shifted up
// to the full count.
uint32_t H264BitReader::ReadBits(int count) {
  static const uint8_t kMasks[9] = {0, 1, 3, 7, 15, 31, 63, 127, 255};
  uint32_t value = 0;
  while (count > 0 && current_ < end_) {
    int take = count < bitsLeft_ ? count : bitsLeft_;
    int shift = bitsLeft_ - take;
    value = (value << take) | ((*current_ >> shift) & kMasks[take]);
    bitsLeft_ -= take;
    count -= take;
    if (bitsLeft_ == 0) {
      ++current_;
      bitsLeft_ = 8;
    }
  }
  return value;
}

// The loop also consumes the 1 that ends the zeros, so only the suffix is left to read. Bits 00111
// give two zeros, then 4 - 1 + 3 = 6.
uint32_t H264BitReader::ReadUE() {
  int zeros = 0;
  while (zeros < 32 && current_ < end_ && ReadBits(1) == 0) ++zeros;
  return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + ReadBits(zeros));
}

namespace {

int FrameTypeOfSlice(uint32_t sliceType) {
  switch (sliceType) {
    case 0: case 5: return FRAME_P;
    case 1: case 6: return FRAME_B;
    case 2: case 7: return FRAME_I;
    case 3: case 8: return FRAME_SP;
    case 4: case 9: return FRAME_SI;
    default: return 0;
  }
}

// Needs nalu.size set, since it bounds the slice header read. A header byte of 0x65 gives type 5,
// 0x41 type 1.
void ParseNalHeader(NALU& nalu, const uint8_t* end) {
  const uint8_t* header = nalu.start + nalu.startCodeLength;
  if (header >= end) return;
  nalu.nalType = *header & 0x1F;
  if (nalu.nalType > 12) nalu.nalType = 0;
  if (nalu.nalType != 1 && nalu.nalType != 5) return;
  int payloadLength = nalu.size - nalu.startCodeLength - 1;
  if (payloadLength <= 0) return;
  H264BitReader bits(header + 1, header + 1 + payloadLength);
  bits.ReadUE();  // first_mb_in_slice
  nalu.frameType = FrameTypeOfSlice(bits.ReadUE());
}

void FindAnnexBUnits(const uint8_t* data, int size, std::vector<std::shared_ptr<NALU>>& nalus) {
  // The bounds leave at least one byte after a start code, so a unit found here has its header
  // byte.
  for (int i = 0; i < size - 3; ++i) {
    if (data[i] != 0 || data[i + 1] != 0) continue;
    int codeLength = 0;
    if (data[i + 2] == 1) {
      codeLength = 3;
    } else if (i < size - 4 && data[i + 2] == 0 && data[i + 3] == 1) {
      codeLength = 4;
    } else {
      continue;
    }
    // A unit's size is known only once the next one starts, so its header is parsed here.
    if (!nalus.empty()) {
      NALU& before = *nalus.back();
      before.size = static_cast<int>(data + i - before.start);
      ParseNalHeader(before, data + size);
    }
    auto nalu = std::make_shared<NALU>();
    nalu->start = data + i;
    nalu->startCodeLength = codeLength;
    nalus.push_back(nalu);
    // Steps over the code, since the last three bytes of 00 00 00 01 would match again as another
    // unit.
    i += codeLength - 1;
  }
  if (!nalus.empty()) {
    NALU& last = *nalus.back();
    last.size = static_cast<int>(data + size - last.start);
    ParseNalHeader(last, data + size);
  }
}

void FindLengthPrefixedUnits(const uint8_t* data, int size, int lengthSize,
                             std::vector<std::shared_ptr<NALU>>& nalus) {
  int64_t pos = 0;
  while (pos + lengthSize < size) {
    uint32_t length = 0;
    for (int k = 0; k < lengthSize; ++k) length = length << 8 | data[pos + k];
    // A length that runs past the packet ends the census: the rest is not trusted.
    if (length == 0 || length > static_cast<uint64_t>(size - pos - lengthSize)) break;
    auto nalu = std::make_shared<NALU>();
    nalu->start = data + pos;
    nalu->startCodeLength = lengthSize;
    // With 4-byte prefixes, a length of 5 gives a size of 9, and the next prefix is read 9 bytes
    // on.
    nalu->size = static_cast<int>(lengthSize + length);
    ParseNalHeader(*nalu, data + size);
    nalus.push_back(nalu);
    pos += lengthSize + length;
  }
}

}  // namespace

H264PacketInfo H264Analyser::Analyse(const AVPacket* packet, int lengthSize) {
  H264PacketInfo info;
  if (packet == nullptr || packet->data == nullptr || packet->size < 4) return info;
  if (lengthSize == 1 || lengthSize == 2 || lengthSize == 4) {
    FindLengthPrefixedUnits(packet->data, packet->size, lengthSize, info.nalus);
  } else {
    FindAnnexBUnits(packet->data, packet->size, info.nalus);
  }
  for (const auto& nalu : info.nalus) {
    switch (nalu->nalType) {
      case 7: ++info.spsCount; break;
      case 8: ++info.ppsCount; break;
      case 5: ++info.idrCount; ++info.sliceCount; break;
      case 1: ++info.sliceCount; break;
      case 2: case 3: case 4: ++info.partitionCount; break;
      case 9:
        if (info.iFrameCount == 0) info.audStart = nalu->start;
        break;
      default: break;
    }
    if (nalu->frameType == FRAME_I) ++info.iFrameCount;
  }
  if (info.iFrameCount == 0) info.audStart = nullptr;
  return info;
}

void TrimToAccessUnit(const H264PacketInfo& info, AVPacket* packet) {
  if (packet == nullptr || info.audStart == nullptr || info.audStart == packet->data) return;
  if (info.audStart < packet->data || info.audStart >= packet->data + packet->size) return;
  AVPacket* cut = AllocTrackedAVPacket("ref");
  if (cut == nullptr) return;
  cut->pts = packet->pts;
  cut->dts = packet->dts;
  cut->duration = packet->duration;
  cut->pos = packet->pos;
  cut->stream_index = packet->stream_index;
  cut->time_base = packet->time_base;
  cut->flags = AV_PKT_FLAG_KEY;
  int length = static_cast<int>(packet->data + packet->size - info.audStart);
  auto* buffer = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(length) + AV_INPUT_BUFFER_PADDING_SIZE));
  if (buffer != nullptr) {
    std::memcpy(buffer, info.audStart, static_cast<size_t>(length));
    std::memset(buffer + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    // On success the packet owns the buffer, so only a failure frees it here.
    if (av_packet_from_data(cut, buffer, length) == 0) {
      // This may free the bytes audStart points to, so the copy has to come first.
      av_packet_unref(packet);
      av_packet_ref(packet, cut);
    } else {
      av_free(buffer);
    }
  }
  FreeAVPacket(&cut);
}
