/*
 * Checks the builders that turn FFmpeg codec parameters into the configuration records and format
 * descriptions a decode session takes. H.264 and VP9 records are compared byte by byte, against
 * hand-built ones or against what FFmpeg itself wrote, while the HEVC description is also run
 * through a real session. Small helpers build the input: Parameters owns the extradata, AvcC
 * assembles a record and LogCapture collects log lines, since a log message is what tells a
 * rebuilt H.264 record from one passed through.
 */
#include "Decoder/FFmpegDecoder/Video/ToolBoxFormatDescription.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Base/LogSink.h"
#include "platform/videotoolbox/StreamSamples.h"
#include "support/MediaFixtures.h"
#include "support/TempFolder.h"
#include "videotoolbox/DecodeSession.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Global because the log callback is a plain function that can capture nothing. The LogCapture
// constructor empties it, so captures must not overlap.
std::vector<std::string> logLines;

void CollectLines(void*, int, const char* text, const char*, int, void*) { logLines.emplace_back(text); }

// Routes the log sink into logLines for one scope.
class LogCapture {
 public:
  LogCapture() {
    logLines.clear();
    InitLog(LOG_DEBUG, 4096, nullptr);
    SetLogCallback(&CollectLines);
  }
  ~LogCapture() {
    // Unhooked before the log is released, so that nothing written during the release lands in
    // logLines.
    SetLogCallback(nullptr);
    ReleaseLog();
  }
  bool Saw(const std::string& part) const {
    for (const std::string& line : logLines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
};

// Codec parameters owning a copy of extradata.
struct Parameters {
  AVCodecParameters* p = avcodec_parameters_alloc();
  explicit Parameters(const Bytes& extradata = {}) {
    // Empty input leaves extradata null with size 0, which is the case where no record can be
    // built.
    if (!extradata.empty()) {
      // FFmpeg wants extradata from its own allocator, because avcodec_parameters_free releases
      // it, and wants zeroed padding after the data, because its bit readers may read past the
      // end.
      p->extradata = static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
      std::memcpy(p->extradata, extradata.data(), extradata.size());
      p->extradata_size = static_cast<int>(extradata.size());
    }
  }
  ~Parameters() { avcodec_parameters_free(&p); }
};

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A missing specification reads as a missing atom, so one assertion on the result covers both.
const Bytes* AtomOf(const std::unique_ptr<DecoderSpecification>& decoderSpec, const char* key) {
  return decoderSpec ? decoderSpec->FindAtom(key) : nullptr;
}

// An avcC record around one SPS and one PPS, 4-byte NAL lengths.
Bytes AvcC(const Bytes& sps, const Bytes& pps) {
  // The record starts with version 1 and the profile, compatibility and level bytes copied from
  // the SPS. 0xFF is six reserved bits plus the NAL length size minus one (3), and 0xE1 is three
  // reserved bits plus a count of one SPS. Lengths take two bytes, but the high one is fixed at 0
  // here, so each set must stay below 256 bytes and the SPS needs at least 4.
  return Cat({{1, sps[1], sps[2], sps[3], 0xFF, 0xE1, 0, static_cast<uint8_t>(sps.size())}, sps,
              {1, 0, static_cast<uint8_t>(pps.size())}, pps});
}

// 4 bytes of header and 21 of filling make 25. No two zeros are adjacent, so escaping leaves this
// set alone.
const Bytes kSps25 = Cat({{0x67, 0x64, 0x00, 0x1F}, Bytes(21, 0xAC)});
const Bytes kPps4 = {0x68, 0xEE, 0x3C, 0x80};

TEST(ToolBoxFormatDescriptionTest, TheAvcCOfAFileIsTheRecordFFmpegWrote) {
  StreamSamples stream;
  ASSERT_TRUE(stream.Read(MediaFixture("h264.mp4")));
  Bytes extradata(stream.parameters->extradata, stream.parameters->extradata + stream.parameters->extradata_size);
  std::unique_ptr<DecoderSpecification> decoderSpec = CreateDescriptionInfoForH264(stream.parameters);
  ASSERT_TRUE(decoderSpec);
  EXPECT_TRUE(decoderSpec->enableHardware);
  EXPECT_TRUE(decoderSpec->requireHardware);
  ASSERT_TRUE(AtomOf(decoderSpec, "avcC"));
  EXPECT_EQ(*AtomOf(decoderSpec, "avcC"), extradata);
}

TEST(ToolBoxFormatDescriptionTest, TheAvcCRecordIsBuiltFromTheLastSpsAndPps) {
  // These 8 bytes hold a bare 00 00 01. The escape makes them 9, so the length in the record has
  // to change from 8 to 9 along with the data.
  Bytes spsWithStartCode = Cat({{0x67, 0x4D, 0x40, 0x0A, 0x00, 0x00, 0x01, 0x11}});
  Bytes spsEscaped = Cat({{0x67, 0x4D, 0x40, 0x0A, 0x00, 0x00, 0x03, 0x01, 0x11}});
  Bytes annexB = Cat({{0, 0, 0, 1}, kSps25, {0, 0, 0, 1}, kPps4});
  Bytes truncated = AvcC(kSps25, kPps4);
  // Keeps the 8 bytes in front of the SPS and 12 of its 25 bytes.
  truncated.resize(20);  // the SPS length runs past the end
  struct Case {
    const char* name;
    Bytes input;
    Bytes expected;
    bool passedThrough;
  } cases[] = {
      {"25-byte SPS and 4-byte PPS", AvcC(kSps25, kPps4), AvcC(kSps25, kPps4), false},
      {"an SPS with 00 00 01 is escaped",
       AvcC(spsWithStartCode, kPps4),
       Cat({{1, 0x4D, 0x40, 0x0A, 0xFF, 0xE1, 0, 9}, {0x67, 0x4D, 0x40, 0x0A, 0, 0, 3, 1, 0x11}, {1, 0, 4}, kPps4}),
       false},
      {"an escape already in the SPS stays single", AvcC(spsEscaped, kPps4), AvcC(spsEscaped, kPps4), false},
      {"bytes after the PPS are dropped", Cat({AvcC(kSps25, kPps4), {0xFD, 0xF8, 0xF8, 0}}), AvcC(kSps25, kPps4), false},
      {"Annex B start codes are no lengths", annexB, annexB, true},
      {"a set running past the end", truncated, truncated, true},
      {"no sets at all", {0x12, 0x34, 0x56}, {0x12, 0x34, 0x56}, true},
  };
  // 8 bytes up to the SPS, 25 of SPS, 3 of PPS count and length, 4 of PPS. This guards the helper
  // that the expected values are built with.
  ASSERT_EQ(AvcC(kSps25, kPps4).size(), 40u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    Parameters parameters(c.input);
    std::unique_ptr<DecoderSpecification> decoderSpec = CreateDescriptionInfoForH264(parameters.p);
    ASSERT_TRUE(AtomOf(decoderSpec, "avcC"));
    EXPECT_EQ(*AtomOf(decoderSpec, "avcC"), c.expected);
    // Input and output can be equal in both outcomes, so the log line is needed to tell whether
    // the record was parsed or handed on as it came.
    EXPECT_EQ(log.Saw("could not find SPS and PPS, use data directly."), c.passedThrough);
  }
  Parameters empty;
  EXPECT_FALSE(CreateDescriptionInfoForH264(empty.p));
  EXPECT_FALSE(CreateDescriptionInfoForH264(nullptr));
}

// After two zeros a byte of 0, 1 or 2 gets a 3 in front of it, and the count of zeros starts
// again: five zeros become 0 0 3 0 0 3 0. A 3 that is already there stays single, so escaped data
// does not grow when escaped again, and zeros at the very end get nothing.
TEST(ToolBoxFormatDescriptionTest, EscapingInsertsAnEscapeAfterTwoZerosBeforeALowByte) {
  struct Case {
    Bytes in;
    Bytes out;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 3, 0}},
      {{0, 0, 1}, {0, 0, 3, 1}},
      {{0, 0, 2, 0, 0, 1}, {0, 0, 3, 2, 0, 0, 3, 1}},
      {{0, 0, 0, 0, 0}, {0, 0, 3, 0, 0, 3, 0}},
      {{0, 0, 3, 0}, {0, 0, 3, 0}},
      {{0, 0, 4}, {0, 0, 4}},
      {{5, 0, 0}, {5, 0, 0}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    // With a null output the call just measures. The second call writes into a buffer of exactly
    // that size and must report the same length.
    ASSERT_EQ(escape_ps(nullptr, c.in.data(), c.in.size()), c.out.size());
    Bytes out(c.out.size());
    EXPECT_EQ(escape_ps(out.data(), c.in.data(), c.in.size()), c.out.size());
    EXPECT_EQ(out, c.out);
  }
}

TEST(ToolBoxFormatDescriptionTest, TheVpcCRecordMatchesWhatFFmpegWritesForTheSameStream) {
  std::string webm = MediaFixture("vp9.webm");
  StreamSamples stream;
  ASSERT_TRUE(stream.Read(webm));
  TempFolder folder;
  std::string mp4 = folder / "vp9.mp4";
  // A stream copy keeps the VP9 data as it is and has the tool's MP4 muxer write a vpcC box to
  // compare with.
  ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -i \"" + webm + "\" -c copy \"" + mp4 + "\"").c_str()), 0);
  std::string file = TempFolder::Read(mp4);
  size_t box = file.find("vpcC");
  ASSERT_NE(box, std::string::npos);
  // The payload starts after the four letters of the box type: 4 bytes of version and flags, then
  // 8 bytes of fields.
  Bytes written(file.begin() + box + 4, file.begin() + box + 16);

  std::unique_ptr<DecoderSpecification> decoderSpec = CreateVPCCDescription(stream.parameters);
  ASSERT_TRUE(AtomOf(decoderSpec, "vpcC"));
  Bytes record = *AtomOf(decoderSpec, "vpcC");
  ASSERT_EQ(record.size(), 12u);
  // The level is the stream's own; the muxer works one out when the stream has none.
  EXPECT_EQ(record[5], static_cast<uint8_t>(stream.parameters->level));
  // With the level taken over from the muxer's record, the other eleven bytes can be compared in
  // one go.
  record[5] = written[5];
  EXPECT_EQ(record, written);
}

// The flags byte is depth << 4 | subsampling << 1 | full range. 10-bit with code 0 and limited
// range gives 0xA0, 8-bit with code 1 and full range gives 0x80 + 2 + 1 = 0x83, and 12-bit with
// code 3 gives 0xC0 + 6 = 0xC6.
TEST(ToolBoxFormatDescriptionTest, TheVpcCFlagsByteCarriesDepthSubsamplingAndRange) {
  struct Case {
    const char* name;
    AVPixelFormat format;
    AVChromaLocation location;
    AVColorRange range;
    int subsampling;
    int flags;  // the byte after the level; -1: no record
  } cases[] = {
      {"10-bit 4:2:0 left, limited", AV_PIX_FMT_YUV420P10LE, AVCHROMA_LOC_LEFT, AVCOL_RANGE_MPEG, 0, 0xA0},
      {"8-bit 4:2:0 centre, full", AV_PIX_FMT_YUV420P, AVCHROMA_LOC_CENTER, AVCOL_RANGE_JPEG, 1, 0x83},
      {"8-bit 4:2:2", AV_PIX_FMT_YUV422P, AVCHROMA_LOC_LEFT, AVCOL_RANGE_MPEG, 2, 0x84},
      {"12-bit 4:4:4", AV_PIX_FMT_YUV444P12LE, AVCHROMA_LOC_UNSPECIFIED, AVCOL_RANGE_MPEG, 3, 0xC6},
      {"4:1:0 has no code", AV_PIX_FMT_YUV410P, AVCHROMA_LOC_LEFT, AVCOL_RANGE_MPEG, -1, -1},
      {"no format", AV_PIX_FMT_NONE, AVCHROMA_LOC_LEFT, AVCOL_RANGE_MPEG, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VPXChromaSubsampling(c.format, c.location), c.subsampling);
    Parameters parameters;
    parameters.p->format = c.format;
    parameters.p->chroma_location = c.location;
    parameters.p->color_range = c.range;
    parameters.p->profile = 2;
    parameters.p->level = 31;
    parameters.p->color_primaries = AVCOL_PRI_BT2020;
    parameters.p->color_trc = AVCOL_TRC_SMPTE2084;
    parameters.p->color_space = AVCOL_SPC_BT2020_NCL;
    std::unique_ptr<DecoderSpecification> decoderSpec = CreateVPCCDescription(parameters.p);
    // A format without a subsampling code yields no specification at all, not one with a
    // placeholder in it.
    if (c.flags < 0) {
      EXPECT_FALSE(decoderSpec);
      continue;
    }
    ASSERT_TRUE(AtomOf(decoderSpec, "vpcC"));
    // In order: version 1, three zero flag bytes, profile 2, level 31, the flags byte, then
    // primaries 9, transfer 16 and matrix 9, which are FFmpeg's enum values unchanged, and a
    // two-byte size of 0 for the codec's initialization data.
    EXPECT_EQ(*AtomOf(decoderSpec, "vpcC"), (Bytes{1, 0, 0, 0, 2, 31, static_cast<uint8_t>(c.flags), 9, 16, 9, 0, 0}));
  }
}

// The stream is 64x48 and a reduced size is recorded just when both sides are smaller: 32x48 still
// has the full height, so it asks for nothing, and 32x24 does.
TEST(ToolBoxFormatDescriptionTest, AnHEVCDescriptionFromTheParameterSetsDecodesAndAsksForReducedSizeOnlyWhenSmaller) {
  StreamSamples stream;
  ASSERT_TRUE(stream.Read(MediaFixture("hevc.mp4")));
  struct Case {
    int width;
    int height;
    bool reduced;
  } cases[] = {{-1, -1, false}, {64, 48, false}, {32, 48, false}, {32, 24, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    auto description = CreateHEVCFormatDescription(stream.parameters, c.width, c.height);
    ASSERT_TRUE(description);
    EXPECT_EQ(description->CodecType(), kCodecTypeHEVC);
    // The description keeps the coded size even when a reduced one is asked for; the reduction
    // sits in the extensions.
    EXPECT_EQ(description->Width(), 64);
    EXPECT_EQ(description->Height(), 48);
    EXPECT_EQ(description->Extensions().HasReducedResolution(), c.reduced);
    if (c.reduced) {
      EXPECT_EQ(description->Extensions().ReducedWidth(), c.width);
      EXPECT_EQ(description->Extensions().ReducedHeight(), c.height);
    }
  }

  // The session decodes every sample from the sets found, at the reduced size asked for.
  int pictures = 0;
  // Pictures of any other size are not counted, so a session that ignored the reduction would fail
  // the count below.
  auto session = DecodeSession::Create(CreateHEVCFormatDescription(stream.parameters, 32, 24), nullptr, {},
                                       [&](const DecodedPicture& picture) {
                                         if (picture.image && picture.image->Width() == 32 &&
                                             picture.image->Height() == 24)
                                           ++pictures;
                                       });
  ASSERT_TRUE(session);
  for (size_t i = 0; i < stream.samples.size(); ++i) session->DecodeSample(stream.At(i), 0);
  // The session may still be holding pictures back, so they have to be flushed out before the
  // count is compared.
  session->FinishDelayedFrames();
  EXPECT_EQ(pictures, static_cast<int>(stream.samples.size()));

  Parameters noSets(Bytes{1, 2, 3, 4, 5, 6});
  EXPECT_FALSE(CreateHEVCFormatDescription(noSets.p, -1, -1));
  // Sets found but not valid ones: the layer refuses them.
  Parameters badSets(Bytes{0, 2, 0x40, 0x01, 0, 2, 0x42, 0x01, 0, 2, 0x44, 0x01});
  // Each set here is a two-byte length of 2 followed by a bare NAL header: 0x40, 0x42 and 0x44 are
  // types 32, 33 and 34, the VPS, SPS and PPS. They are found by type but have no content to
  // parse.
  EXPECT_FALSE(CreateHEVCFormatDescription(badSets.p, -1, -1));
}

TEST(ToolBoxFormatDescriptionTest, ReducedResolutionAndAssetExtensions) {
  DecoderSpecification decoderSpec;
  AddReducedResolution(decoderSpec, 1280, 720);
  EXPECT_EQ(decoderSpec.ReducedWidth(), 1280);
  EXPECT_EQ(decoderSpec.ReducedHeight(), 720);
  decoderSpec.RemoveReducedResolution();
  EXPECT_FALSE(decoderSpec.HasReducedResolution());
  EXPECT_FALSE(ExtensionsFromAsset(MediaFixture("h264.mp4"), true));
}

TEST(ToolBoxFormatDescriptionTest, CodesPrintAsTheirFourCharactersAndErrorsAreLoggedWithTheirStatus) {
  EXPECT_STREQ(FourCCString(kPixelFormat422YpCbCr8), "2vuy");
  EXPECT_STREQ(FourCCString(kPixelFormat422YpCbCr10BiPlanar), "x422");
  EXPECT_STREQ(FourCCString(kCodecTypeProRes4444XQ), "ap4x");
  LogCapture log;
  // The status must show up in the log as a signed decimal number, not as an unsigned or
  // hexadecimal one.
  LogDecompressError(static_cast<int32_t>(DecodeStatus::kBadData));
  EXPECT_TRUE(log.Saw("Decompressed error:"));
  EXPECT_TRUE(log.Saw("-12909"));
}

}  // namespace
