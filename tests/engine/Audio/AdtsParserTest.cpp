/*
 * Checks the reading of ADTS frame headers, first from hand-made bytes and then by probing real
 * media files opened through libavformat. Header decoding and the sample rate table need no file.
 * The probe reads packets from an open context and so moves its read position, which the last test
 * relies on.
 */
#include "Audio/AudioBasics/AdtsParser.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <memory>

#include "support/MediaFixtures.h"

namespace {

// avformat_close_input takes the address of a pointer and sets it to null; here that is the local
// copy, which is enough because the unique_ptr drops its own.
struct FormatCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

FormatPtr OpenInput(const std::string& path) {
  AVFormatContext* context = nullptr;
  // On failure libavformat has already freed the context, so there is nothing left to close and an
  // empty pointer is returned.
  if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return nullptr;
  return FormatPtr(context);
}

}  // namespace

TEST(AdtsParser, ParsesHeaderFieldsAndRefusesBadSyncword) {
  // In the last case of the valid ones the length is spread over three bytes: 0xFF shifted left by
  // 3 gives 2040, and the top three bits of 0xE0 add 7, which makes 2047. The object type is the
  // two-bit profile plus one.
  struct Case {
    const char* name;
    uint8_t bytes[6];
    bool valid;
    AdtsHeader expected;
  };
  // FF F1 50 80 02 1F: AAC LC, index 4, 2 channels, 16 bytes. 0xE1: the sync bits are not all set.
  const Case cases[] = {
      {"lc-44100-stereo", {0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F}, true, {0xFFF, 1, 2, 4, 2, 16}},
      {"crc-main-48000-6ch", {0xFF, 0xF0, 0x0D, 0x80, 0x00, 0x20}, true, {0xFFF, 0, 1, 3, 6, 1}},
      {"config-0", {0xFF, 0xF9, 0x4C, 0x00, 0xFF, 0xE0}, true, {0xFFF, 1, 2, 3, 0, 2047}},
      {"bad-sync", {0xFF, 0xE1, 0x50, 0x80, 0x02, 0x1F}, false, {}},
      {"bad-first-byte", {0xFE, 0xF1, 0x50, 0x80, 0x02, 0x1F}, false, {}},
  };
  AdtsParser parser;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdtsHeader header;
    header.frameLength = 7777;  // must survive a refused header
    ASSERT_EQ(parser.ParseAdtsHeader(c.bytes, header), c.valid);
    if (!c.valid) {
      EXPECT_EQ(header.frameLength, 7777);
      continue;
    }
    EXPECT_EQ(header.syncword, c.expected.syncword);
    EXPECT_EQ(header.protectionAbsent, c.expected.protectionAbsent);
    EXPECT_EQ(header.objectType, c.expected.objectType);
    EXPECT_EQ(header.samplingFrequencyIndex, c.expected.samplingFrequencyIndex);
    EXPECT_EQ(header.channelConfiguration, c.expected.channelConfiguration);
    EXPECT_EQ(header.frameLength, c.expected.frameLength);
  }
}

// Indexes from 12 upwards give 0, including 255, which is more than the header's four bits can
// hold.
TEST(AdtsParser, SampleRateTableEndsAtIndexEleven) {
  AdtsParser parser;
  const std::pair<uint8_t, int> cases[] = {{0, 96000}, {3, 48000}, {4, 44100}, {11, 8000}, {12, 0}, {15, 0}, {255, 0}};
  for (auto [index, rate] : cases) EXPECT_EQ(parser.AdtsSampleRate(index), rate) << int(index);
}

TEST(AdtsParser, ProbeReadsAdtsFileAndRunsNonAacStreamsToTheEnd) {
  AdtsParser parser;
  FormatPtr aac = OpenInput(MediaFixture("tone.aac"));
  ASSERT_TRUE(aac);
  int channels = -1, rate = -1;
  ASSERT_TRUE(parser.ProbeAdtsAudioParams(aac.get(), 0, channels, rate));
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(rate, 44100);

  FormatPtr wav = OpenInput(MediaFixture("stereo.wav"));
  ASSERT_TRUE(wav);
  // These values must survive a failed probe, so a caller's own defaults stay in place.
  channels = -1, rate = -1;
  EXPECT_FALSE(parser.ProbeAdtsAudioParams(wav.get(), 0, channels, rate));
  EXPECT_EQ(channels, -1);
  EXPECT_EQ(rate, -1);
  AVPacket* packet = av_packet_alloc();
  EXPECT_LT(av_read_frame(wav.get(), packet), 0) << "the probe reads a non-AAC stream to its end";
  av_packet_free(&packet);
}
