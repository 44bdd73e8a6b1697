#include "Decoder/FFmpegDecoder/Demuxer/H264Analyser.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/packet.h>
}

#include <cstring>
#include <string>
#include <vector>

#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "SettledPackets.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Owns an AVPacket holding a copy of the bytes.
struct TestPacket {
  explicit TestPacket(const Bytes& bytes) {
    packet = av_packet_alloc();
    av_new_packet(packet, static_cast<int>(bytes.size()));
    // The copy is skipped for an empty vector, whose data pointer may be null.
    if (!bytes.empty()) std::memcpy(packet->data, bytes.data(), bytes.size());
  }
  ~TestPacket() { av_packet_free(&packet); }
  AVPacket* packet;
};

// Slice payloads: first_mb_in_slice 0 ("1"), then slice_type as Exp-Golomb.
const Bytes kAud = {0, 0, 0, 1, 0x09, 0x10};
// The unit type is the low five bits of the byte after the start code: 0x67 gives 7, an SPS.
const Bytes kSps = {0, 0, 0, 1, 0x67, 0x42, 0x00, 0x0a};
const Bytes kPps = {0, 0, 0, 1, 0x68, 0xce, 0x38, 0x80};
// After the header, 0x88 0x84 starts with the bits 1 and 0001000: first_mb_in_slice 0, then three
// zeros, the one and 000, which is 8 - 1 = 7.
const Bytes kIdrI = {0, 0, 1, 0x65, 0x88, 0x84, 0x00};  // slice_type 7
const Bytes kSliceP = {0, 0, 1, 0x41, 0xC0, 0x00};      // slice_type 0
// 0xB0 is 1 011 0000: first_mb_in_slice 0, then 011, which is 3 - 1 = 2.
const Bytes kSliceI = {0, 0, 1, 0x41, 0xB0, 0x00};      // slice_type 2, not IDR

// The same units behind 4-byte big-endian lengths instead of start codes.
Bytes LengthPrefixed(std::initializer_list<Bytes> units) {
  Bytes out;
  for (const Bytes& u : units) {
    // A 1 in the third byte marks the short start code. For kAud four bytes are skipped and the
    // result is 0 0 0 2 0x09 0x10.
    size_t skip = u[2] == 1 ? 3 : 4;
    uint32_t n = static_cast<uint32_t>(u.size() - skip);
    out.insert(out.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    out.insert(out.end(), u.begin() + skip, u.end());
  }
  return out;
}

TEST(H264AnalyserTest, CountsUnitsAndFindsTheKeyAccessUnit) {
  struct Case {
    const char* name;
    Bytes data;
    int lengthSize;
    int sps, pps, idr, slices, partitions, iFrames;
    int audOffset;  // -1: none
    std::vector<int> types;
  };
  const Case cases[] = {
      {"AUD SPS PPS IDR", Join({kAud, kSps, kPps, kIdrI}), 0, 1, 1, 1, 1, 0, 1, 0, {9, 7, 8, 5}},
      {"P slices only", Join({kSliceP, kSliceP}), 0, 0, 0, 0, 2, 0, 0, -1, {1, 1}},
      {"type 30 counts as 0", {0, 0, 0, 1, 0x7E, 0x00, 0x00}, 0, 0, 0, 0, 0, 0, 0, -1, {0}},
      {"I slice without IDR", Join({kAud, kSliceI}), 0, 0, 0, 0, 1, 0, 1, 0, {9, 1}},
      {"AUD after the I slice stays out", Join({kSliceP, kAud, kIdrI, kAud}), 0, 0, 0, 1, 2, 0, 1, 6, {1, 9, 5, 9}},
      {"partitions", {0, 0, 1, 0x02, 0, 0, 1, 0x03, 0, 0, 1, 0x04, 0}, 0, 0, 0, 0, 0, 3, 0, -1, {2, 3, 4}},
      {"shorter than a start code and header", {0, 0, 1}, 0, 0, 0, 0, 0, 0, 0, -1, {}},
      {"no start code", {0x11, 0x22, 0x33, 0x44, 0x55}, 0, 0, 0, 0, 0, 0, 0, -1, {}},
      {"length-prefixed", LengthPrefixed({kAud, kSps, kPps, kIdrI}), 4, 1, 1, 1, 1, 0, 1, 0, {9, 7, 8, 5}},
      {"length past the end stops the census", Join({LengthPrefixed({kSliceP}), {0, 0, 0x10, 0, 0x65}}), 4, 0, 0, 0, 1, 0, 0, -1, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPacket p(c.data);
    H264PacketInfo info = H264Analyser::Analyse(p.packet, c.lengthSize);
    EXPECT_EQ(info.spsCount, c.sps);
    EXPECT_EQ(info.ppsCount, c.pps);
    EXPECT_EQ(info.idrCount, c.idr);
    EXPECT_EQ(info.sliceCount, c.slices);
    EXPECT_EQ(info.partitionCount, c.partitions);
    EXPECT_EQ(info.iFrameCount, c.iFrames);
    EXPECT_EQ(info.HasIDR(), c.idr > 0);
    EXPECT_EQ(info.HasIFrame(), c.iFrames > 0);
    // The delimiter is compared as an address inside the packet, so the packet has to outlive the
    // info.
    EXPECT_EQ(info.audStart, c.audOffset < 0 ? nullptr : p.packet->data + c.audOffset);
    std::vector<int> types;
    int total = 0;
    for (const auto& n : info.nalus) {
      types.push_back(n->nalType);
      total += n->size;
    }
    EXPECT_EQ(types, c.types);
    // With start codes the units lie end to end, so their sizes must add up to the distance from
    // the first unit to the end of the packet.
    if (!info.nalus.empty() && c.lengthSize == 0) {
      EXPECT_EQ(total, p.packet->data + p.packet->size - info.nalus.front()->start);
    }
  }
}

TEST(H264AnalyserTest, BitReaderStopsAtTheEnd) {
  const uint8_t bytes[] = {0b10100000, 0b00010000};
  H264BitReader bits(bytes, bytes + 2);
  EXPECT_EQ(bits.ReadBits(3), 5u);
  EXPECT_EQ(bits.ReadUE(), 255u);  // eight zeros, the one, then only four of eight bits are left
  H264BitReader empty(bytes, bytes);
  EXPECT_EQ(empty.ReadUE(), 0u);
  H264BitReader shortRead(bytes, bytes + 1);
  // A read past the end returns the 8 bits that were there, 160, without shifting them up to 12
  // bits.
  EXPECT_EQ(shortRead.ReadBits(12), 0b10100000u);
}

TEST(H264AnalyserTest, TrimCutsTheTailOfThePreviousAccessUnit) {
  int64_t live = SettledPacketCount();
  Bytes unit = Join({kAud, kSps, kPps, kIdrI});
  TestPacket p(Join({Bytes(100, 0x11), unit}));
  // Each property gets a value other than its default, so one that is lost during the trim shows
  // up below.
  p.packet->pts = 3000;
  p.packet->dts = 1000;
  p.packet->duration = 512;
  p.packet->pos = 4096;
  p.packet->stream_index = 2;
  p.packet->time_base = AVRational{1, 12800};
  H264PacketInfo info = H264Analyser::Analyse(p.packet);
  ASSERT_EQ(info.audStart, p.packet->data + 100);
  TrimToAccessUnit(info, p.packet);
  // The 100 foreign bytes are gone and the 6 + 8 + 8 + 7 = 29 bytes of the access unit remain.
  ASSERT_EQ(p.packet->size, static_cast<int>(unit.size()));
  EXPECT_EQ(Bytes(p.packet->data, p.packet->data + p.packet->size), unit);
  EXPECT_TRUE(p.packet->flags & AV_PKT_FLAG_KEY);
  EXPECT_EQ(p.packet->pts, 3000);
  EXPECT_EQ(p.packet->dts, 1000);
  EXPECT_EQ(p.packet->duration, 512);
  EXPECT_EQ(p.packet->pos, 4096);
  EXPECT_EQ(p.packet->stream_index, 2);
  EXPECT_EQ(p.packet->time_base.den, 12800);
  EXPECT_EQ(SettledPacketCount(), live);

  // Starting at its delimiter already: left alone.
  TestPacket whole(unit);
  const uint8_t* before = whole.packet->data;
  TrimToAccessUnit(H264Analyser::Analyse(whole.packet), whole.packet);
  EXPECT_EQ(whole.packet->data, before);
  // The key flag is set only as part of a cut, so this packet stays unflagged although it contains
  // an IDR slice.
  EXPECT_FALSE(whole.packet->flags & AV_PKT_FLAG_KEY);
}

}  // namespace
