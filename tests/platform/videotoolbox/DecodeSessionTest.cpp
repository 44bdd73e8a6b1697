#include "videotoolbox/DecodeSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/videotoolbox/StreamSamples.h"
#include "support/MediaFixtures.h"
#include "support/TempFolder.h"

namespace {

// What a test keeps of each callback.
struct Delivered {
  DecodeStatus status;
  uint32_t flags;
  int64_t pts;
  std::vector<uint8_t> bytes;
  int width = 0;
  int height = 0;
  uint32_t pixelFormat = 0;
};

struct Collector {
  std::vector<Delivered> pictures;
  DecodeOutputCallback Callback() {
    return [this](const DecodedPicture& picture) {
      Delivered d{picture.status, picture.infoFlags, picture.pts.value, {}};
      if (picture.image) {
        d.bytes = PictureBytes(*picture.image);
        d.width = picture.image->Width();
        d.height = picture.image->Height();
        d.pixelFormat = picture.image->PixelFormat();
      }
      pictures.push_back(std::move(d));
    };
  }
};

// A description the way the hardware decoder makes it from a file's own configuration record.
std::shared_ptr<const VideoFormatDescription> DescriptionFor(const StreamSamples& stream, uint32_t codecType,
                                                             const char* atom) {
  DecoderSpecification extensions;
  if (atom != nullptr)
    extensions.SetAtom(atom, {stream.parameters->extradata, stream.parameters->extradata + stream.parameters->extradata_size});
  return VideoFormatDescription::Create(codecType, stream.parameters->width, stream.parameters->height, &extensions);
}

struct SessionCase {
  const char* name;
  const char* file;
  uint32_t codecType;
  const char* atom;
  uint32_t pixelFormat;
  int width;
  int height;
  bool async;
};

const SessionCase kSessionCases[] = {
    {"h264 8-bit full size", "h264.mp4", kCodecTypeH264, "avcC", kPixelFormat422YpCbCr8, 0, 0, false},
    {"h264 10-bit full size", "h264.mp4", kCodecTypeH264, "avcC", kPixelFormat422YpCbCr10BiPlanar, 0, 0, false},
    {"h264 8-bit reduced", "h264.mp4", kCodecTypeH264, "avcC", kPixelFormat422YpCbCr8, 32, 24, false},
    {"h264 10-bit reduced, asynchronous", "h264.mp4", kCodecTypeH264, "avcC", kPixelFormat422YpCbCr10BiPlanar, 32, 24, true},
    {"h264 8-bit asynchronous", "h264.mp4", kCodecTypeH264, "avcC", kPixelFormat422YpCbCr8, 0, 0, true},
    {"hevc", "hevc.mp4", kCodecTypeHEVC, "hvcC", kPixelFormat422YpCbCr8, 0, 0, false},
    {"vp9", "vp9.webm", kCodecTypeVP9, nullptr, kPixelFormat422YpCbCr8, 0, 0, true},
};

TEST(DecodeSessionTest, EveryPictureComesInDecodeOrderWithItsTimesAndMatchesLibavcodec) {
  for (const SessionCase& c : kSessionCases) {
    SCOPED_TRACE(c.name);
    StreamSamples stream;
    ASSERT_TRUE(stream.Read(MediaFixture(c.file)));
    ASSERT_GT(stream.samples.size(), 10u);

    Collector collector;
    DecodeStatus status = DecodeStatus::kDecoderMalfunction;
    DestinationImageAttributes destination{c.pixelFormat, c.width, c.height};
    auto session = DecodeSession::Create(DescriptionFor(stream, c.codecType, c.atom), nullptr, destination,
                                         collector.Callback(), &status);
    ASSERT_TRUE(session) << DecodeStatusText(status);
    for (size_t i = 0; i < stream.samples.size(); ++i)
      ASSERT_EQ(session->DecodeSample(stream.At(i), c.async ? kDecodeFlagAsynchronous : 0), DecodeStatus::kOk);
    EXPECT_EQ(session->FinishDelayedFrames(), DecodeStatus::kOk);

    ASSERT_EQ(collector.pictures.size(), stream.samples.size());
    auto reference = stream.Reference(c.pixelFormat, c.width, c.height);
    bool reordered = false;
    for (size_t i = 0; i < stream.samples.size(); ++i) {
      const Delivered& d = collector.pictures[i];
      SCOPED_TRACE("sample " + std::to_string(i));
      EXPECT_EQ(d.pts, stream.samples[i].pts);  // decode order: the sample order
      EXPECT_EQ(d.status, DecodeStatus::kOk);
      EXPECT_EQ(d.flags & kDecodeInfoFrameDropped, 0u);
      // Asynchronous samples call back on the worker, except the pictures the decoder held
      // back until FinishDelayedFrames.
      if (!c.async || i == 0) {
        EXPECT_EQ((d.flags & kDecodeInfoAsynchronous) != 0, c.async);
      }
      EXPECT_EQ(d.pixelFormat, c.pixelFormat);
      EXPECT_EQ(d.width, c.width > 0 ? c.width : stream.parameters->width);
      EXPECT_EQ(d.height, c.height > 0 ? c.height : stream.parameters->height);
      ASSERT_EQ(reference.count(d.pts), 1u);
      EXPECT_LE(LargestDifference(d.bytes, reference[d.pts], c.pixelFormat == kPixelFormat422YpCbCr10BiPlanar), 1);
      if (i > 0 && stream.samples[i].pts < stream.samples[i - 1].pts) reordered = true;
    }
    if (c.codecType != kCodecTypeVP9) {
      EXPECT_TRUE(reordered) << "the fixture should have B-frames";
    }
  }
}

TEST(DecodeSessionTest, AskingForHardwareWithoutAUsableRenderNodeDecodesInSoftwareAndSaysWhy) {
  StreamSamples stream;
  ASSERT_TRUE(stream.Read(MediaFixture("h264.mp4")));
  TempFolder empty;
  TempFolder fake;
  fake.Write("renderD128", "not a device");
  struct Case {
    const char* name;
    bool enable;
    std::string folder;
    const char* reason;  // a part of the fallback reason, or "" for none
  } cases[] = {
      {"no render node", true, empty.Path(), "no render node"},
      {"a node VAAPI cannot open", true, fake.Path(), "VAAPI could not open"},
      {"hardware not asked for", false, empty.Path(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecoderSpecification decoderSpec;
    decoderSpec.enableHardware = c.enable;
    decoderSpec.requireHardware = c.enable;
    DecodeSessionOptions options;
    options.renderNodeFolder = c.folder;
    Collector collector;
    DecodeStatus status;
    auto session = DecodeSession::Create(DescriptionFor(stream, kCodecTypeH264, "avcC"), &decoderSpec, {},
                                         collector.Callback(), &status, options);
    ASSERT_TRUE(session) << DecodeStatusText(status);
    EXPECT_FALSE(session->UsesHardware());
    if (*c.reason == '\0')
      EXPECT_EQ(session->HardwareFallbackReason(), "");
    else
      EXPECT_NE(session->HardwareFallbackReason().find(c.reason), std::string::npos) << session->HardwareFallbackReason();
    ASSERT_EQ(session->DecodeSample(stream.At(0), 0), DecodeStatus::kOk);
    session->FinishDelayedFrames();
    ASSERT_EQ(collector.pictures.size(), 1u);
    EXPECT_FALSE(collector.pictures[0].bytes.empty());
    // Picked by bit depth when not asked for.
    EXPECT_EQ(collector.pictures[0].pixelFormat, kPixelFormat422YpCbCr8);
  }
}

TEST(DecodeSessionTest, ACorruptSampleReportsBadDataAndDecodingGoesOn) {
  StreamSamples stream;
  ASSERT_TRUE(stream.Read(MediaFixture("h264.mp4")));
  // A length field that runs past the sample: the decoder cannot split it into NAL units.
  const size_t corrupt = 13;  // the first sample of the second group of pictures
  std::fill(stream.samples[corrupt].bytes.begin(), stream.samples[corrupt].bytes.end(), 0xFF);
  for (bool async : {false, true}) {
    SCOPED_TRACE(async ? "asynchronous" : "synchronous");
    Collector collector;
    auto session = DecodeSession::Create(DescriptionFor(stream, kCodecTypeH264, "avcC"), nullptr, {},
                                         collector.Callback());
    ASSERT_TRUE(session);
    for (size_t i = 0; i < stream.samples.size(); ++i) {
      DecodeStatus status = session->DecodeSample(stream.At(i), async ? kDecodeFlagAsynchronous : 0);
      EXPECT_EQ(status, i == corrupt && !async ? DecodeStatus::kBadData : DecodeStatus::kOk) << i;
    }
    session->FinishDelayedFrames();
    ASSERT_EQ(collector.pictures.size(), stream.samples.size());
    EXPECT_EQ(collector.pictures[corrupt].status, DecodeStatus::kBadData);
    EXPECT_NE(collector.pictures[corrupt].flags & kDecodeInfoFrameDropped, 0u);
    EXPECT_TRUE(collector.pictures[corrupt].bytes.empty());
    int later = 0;
    for (size_t i = corrupt + 1; i < collector.pictures.size(); ++i) later += !collector.pictures[i].bytes.empty();
    EXPECT_GT(later, 20);
  }
}

TEST(DecodeSessionTest, WhatCannotBeDecodedIsRefusedWithItsReason) {
  StreamSamples stream;
  ASSERT_TRUE(stream.Read(MediaFixture("h264.mp4")));
  DecoderSpecification shortVpcc;
  shortVpcc.SetAtom("vpcC", {1, 0, 0});
  struct Case {
    const char* name;
    std::shared_ptr<const VideoFormatDescription> format;
    DestinationImageAttributes destination;
    DecodeStatus expected;
  } cases[] = {
      {"no description", nullptr, {}, DecodeStatus::kInvalidArgument},
      {"MPEG-2", VideoFormatDescription::Create(MakeFourCC('m', 'p', '2', 'v'), 64, 48, nullptr), {}, DecodeStatus::kDecoderNotFound},
      {"H.264 without avcC", VideoFormatDescription::Create(kCodecTypeH264, 64, 48, nullptr), {}, DecodeStatus::kUnsupportedDataFormat},
      {"HEVC without hvcC", VideoFormatDescription::Create(kCodecTypeHEVC, 64, 48, nullptr), {}, DecodeStatus::kUnsupportedDataFormat},
      {"VP9 with a short vpcC", VideoFormatDescription::Create(kCodecTypeVP9, 64, 48, &shortVpcc), {}, DecodeStatus::kUnsupportedDataFormat},
      {"RGB pictures", DescriptionFor(stream, kCodecTypeH264, "avcC"), {MakeFourCC('B', 'G', 'R', 'A'), 0, 0}, DecodeStatus::kInvalidArgument},
      {"a width without a height", DescriptionFor(stream, kCodecTypeH264, "avcC"), {0, 32, 0}, DecodeStatus::kInvalidArgument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodeStatus status = DecodeStatus::kOk;
    EXPECT_FALSE(DecodeSession::Create(c.format, nullptr, c.destination, nullptr, &status));
    EXPECT_EQ(status, c.expected) << DecodeStatusText(status);
  }
  DecodeStatus status = DecodeStatus::kOk;
  EXPECT_FALSE(VideoFormatDescription::Create(kCodecTypeH264, 0, 48, nullptr, &status));
  EXPECT_EQ(status, DecodeStatus::kInvalidArgument);

  for (uint32_t type : {kCodecTypeH264, kCodecTypeHEVC, kCodecTypeVP9, kCodecTypeProRes422, kCodecTypeProRes4444XQ})
    EXPECT_TRUE(CanDecodeCodecType(type)) << type;
  EXPECT_FALSE(CanDecodeCodecType(MakeFourCC('m', 'p', '2', 'v')));
}

TEST(DecodeSessionTest, AfterInvalidateNoCallbackRunsAndEveryCallIsRefused) {
  StreamSamples stream;
  ASSERT_TRUE(stream.Read(MediaFixture("h264.mp4")));
  std::atomic<int> callbacks{0};
  auto session = DecodeSession::Create(DescriptionFor(stream, kCodecTypeH264, "avcC"), nullptr, {},
                                       [&](const DecodedPicture&) { ++callbacks; });
  ASSERT_TRUE(session);
  for (size_t i = 0; i < stream.samples.size(); ++i) session->DecodeSample(stream.At(i), kDecodeFlagAsynchronous);
  session->Invalidate();
  int seen = callbacks;
  EXPECT_LT(seen, static_cast<int>(stream.samples.size()));  // the held-back pictures were dropped
  EXPECT_EQ(session->DecodeSample(stream.At(0), 0), DecodeStatus::kInvalidSession);
  EXPECT_EQ(session->FinishDelayedFrames(), DecodeStatus::kInvalidSession);
  EXPECT_EQ(session->WaitForAsynchronousFrames(), DecodeStatus::kInvalidSession);
  EXPECT_EQ(callbacks, seen);
}

TEST(DecodeSessionTest, TimesCompareAcrossTimescales) {
  EXPECT_EQ(CompareDecodeTimes({1, 25}, {40, 1000}), 0);
  EXPECT_EQ(CompareDecodeTimes({1, 25}, {41, 1000}), -1);
  EXPECT_EQ(CompareDecodeTimes({INT64_MAX, 1}, {INT64_MAX - 1, 1}), 1);
  EXPECT_EQ(CompareDecodeTimes({}, {0, 1}), -1);
  EXPECT_EQ(CompareDecodeTimes({}, {}), 0);
}

}  // namespace
