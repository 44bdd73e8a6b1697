/*
 * Checks how stream descriptions are built from FFmpeg data, refined by the first packet and
 * frame, and saved and restored. Fixture files show the results for real containers, while bare
 * contexts, made in memory without any file, isolate single fields such as a missing duration or
 * an odd aspect ratio. The later tests call the metadata helpers directly for frame rate,
 * rotation, colour, alpha and embedded profiles. Stream objects are filled in a fixed order,
 * InitFromStream(), then InitFromPacket(), then InitFromFrame(), and count as fully initialised
 * only after the last.
 */
#include "Decoder/FFmpegDecoder/FFmpegAudioStream.h"
#include "Decoder/FFmpegDecoder/FFmpegVideoStream.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <rapidjson/document.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/mastering_display_metadata.h>
}

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "Base/BVException.h"
#include "Decoder/ColorParameter.h"
#include "Decoder/FFmpegDecoder/FFmpegColorParameter.h"
#include "Decoder/FFmpegDecoder/FFmpegFileHandle.h"
#include "Decoder/FFmpegDecoder/VideoMetadata.h"
#include "engine/Decoder/FFmpegDecoder/DecoderTestUtil.h"
#include "support/MediaFixtures.h"
#include "support/TempFolder.h"

namespace {

// Bare contexts come from avformat_alloc_context() and have no opened input, so they are freed and
// not closed. Freeing one also frees its streams with their parameters, metadata and side data, so
// raw stream pointers die with it.
struct FreeContext {
  void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};
using BareContext = std::unique_ptr<AVFormatContext, FreeContext>;

// The first stream of the media type described by its kind; null when it is refused.
template <typename StreamKind>
std::shared_ptr<StreamKind> Describe(AVFormatContext* context, AVMediaType type) {
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    if (context->streams[i]->codecpar->codec_type != type) continue;
    auto stream = std::make_shared<StreamKind>();
    // Only the first stream of the type is tried. If it is refused the answer is null, even when a
    // later one of the same type would be accepted.
    if (!stream->InitFromStream(context, context->streams[i])) return nullptr;
    return stream;
  }
  return nullptr;
}

TEST(FFmpegVideoStreamTest, FixturesAreDescribedFromTheirContainers) {
  struct Case {
    const char* fixture;
    int width;
    // The width as coded, while width above is the width for display. They differ only for
    // sar16x15.mp4, where 64 * 16 / 15 is 68.27 and becomes 68.
    int codecWidth;
    int rotation;
    int frameRateNum;
    int frameRateDen;
    // FFmpeg's field order value: 0 is unknown and 1 progressive, so only values above 1 ask for
    // deinterlacing.
    int fieldOrder;
    bool isStatic;
    bool coverArt;
    double durationMs;
  };
  // A still picture is described as one frame at 25 frames per second, hence 40 ms. The cover
  // picture in the mp3 is static too, but takes the 2000 ms of the sound it belongs to.
  const Case cases[] = {
      {"h264.mp4", 64, 64, 0, 25, 1, 1, false, false, 2000},
      {"h264.mkv", 64, 64, 0, 25, 1, 1, false, false, 2000},
      {"h264.mov", 64, 64, 0, 25, 1, 1, false, false, 2000},
      {"h264.ts", 64, 64, 0, 25, 1, 1, false, false, 2000},
      {"hevc.mp4", 64, 64, 0, 25, 1, 1, false, false, 1000},
      {"vp9.webm", 64, 64, 0, 25, 1, 1, false, false, 1000},
      // This ffmpeg writes the tag "rotate=90" as a quarter turn counter-clockwise.
      {"rotate90.mp4", 64, 64, 270, 25, 1, 1, false, false, 2000},
      {"sar16x15.mp4", 68, 64, 0, 25, 1, 1, false, false, 1000},
      {"interlaced.mkv", 64, 64, 0, 25, 1, 2, false, false, 1000},
      {"still.png", 64, 64, 0, 25, 1, 0, true, false, 40},
      {"still.jpg", 64, 64, 0, 25, 1, 0, true, false, 40},
      {"cover.mp3", 64, 64, 0, 25, 1, 0, true, true, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    ffmpegtest::InputContext context(FFmpegFileHandle::OpenFile(MediaFixture(c.fixture)));
    ASSERT_NE(context, nullptr);
    auto stream = Describe<FFmpegVideoStream>(context.get(), AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Width(), c.width);
    EXPECT_EQ(stream->Height(), 48);
    EXPECT_EQ(stream->CodecWidth(), c.codecWidth);
    EXPECT_EQ(stream->CodecHeight(), 48);
    EXPECT_EQ(stream->Rotation(), c.rotation);
    EXPECT_EQ(stream->Framerate().Numerator(), c.frameRateNum);
    EXPECT_EQ(stream->Framerate().Denominator(), c.frameRateDen);
    EXPECT_EQ(stream->NeedDeinterlacing(), c.fieldOrder > 1);
    EXPECT_EQ(stream->IsStatic(), c.isStatic);
    EXPECT_EQ(stream->IsCoverArt(), c.coverArt);
    // The tolerance is one and a half frames at 25 frames per second, because containers round or
    // pad the end of a stream differently.
    EXPECT_NEAR(stream->Duration().Value(), c.durationMs, 60.0);
    EXPECT_TRUE(stream->IsVflip());
    ASSERT_NE(stream->ColorParams(), nullptr);
    EXPECT_EQ(stream->ColorParams()->IsImage(), c.isStatic);
    // The base class pointer has to hold the FFmpeg kind of colour parameters.
    EXPECT_NE(dynamic_cast<FFmpegColorParameter*>(stream->ColorParams()), nullptr);
    EXPECT_FALSE(stream->IsHDR());
    EXPECT_FALSE(stream->IsAlphaValid());
    EXPECT_EQ(stream->CodecID(), context->streams[stream->Index()]->codecpar->codec_id);
    // Only the container has been looked at so far. The packet and frame steps are still open.
    EXPECT_FALSE(stream->IsFullyInited());
  }
}

TEST(FFmpegVideoStreamTest, PqTenBitStreamIsHdrWithItsCodes) {
  ffmpegtest::InputContext context(FFmpegFileHandle::OpenFile(MediaFixture("hevc-pq10.mkv")));
  ASSERT_NE(context, nullptr);
  // No packet or frame is passed in by this test, so the colour codes below must be available from
  // InitFromStream() alone.
  auto stream = Describe<FFmpegVideoStream>(context.get(), AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(stream->IsHDR());
  EXPECT_EQ(stream->PixelFormat(), AV_PIX_FMT_YUV420P10LE);
  ColorParameter* color = stream->ColorParams();
  ASSERT_NE(color, nullptr);
  EXPECT_FALSE(color->IsImage());
  EXPECT_EQ(color->TransferCharacteristic(), AVCOL_TRC_SMPTE2084);
  EXPECT_EQ(color->ColorPrimaries(), AVCOL_PRI_BT2020);
  EXPECT_EQ(color->ColorSpace(), AVCOL_SPC_BT2020_NCL);
  EXPECT_EQ(color->ColorRange(), AVCOL_RANGE_MPEG);
}

TEST(FFmpegVideoStreamTest, RefusedStreamsAndOneTimeSteps) {
  BareContext context(avformat_alloc_context());
  AVStream* raw = avformat_new_stream(context.get(), nullptr);
  raw->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  // The size set below is valid, so the refusal can come only from the codec.
  raw->codecpar->codec_id = AV_CODEC_ID_ANSI;
  raw->codecpar->width = 64;
  raw->codecpar->height = 48;
  FFmpegVideoStream ansi;
  EXPECT_FALSE(ansi.InitFromStream(context.get(), raw));
  // Now the codec is acceptable and the zero width is the one thing left to refuse.
  raw->codecpar->codec_id = AV_CODEC_ID_H264;
  raw->codecpar->width = 0;
  FFmpegVideoStream empty;
  EXPECT_FALSE(empty.InitFromStream(context.get(), raw));
  EXPECT_FALSE(empty.InitFromStream(nullptr, raw));

  // Neither the stream nor the container knows a duration: a still image.
  raw->codecpar->width = 64;
  // A time base is set but no duration, so there are no ticks to convert and the duration comes
  // out as 0.
  raw->time_base = AVRational{1, 1000};
  FFmpegVideoStream noDuration;
  ASSERT_TRUE(noDuration.InitFromStream(context.get(), raw));
  EXPECT_EQ(noDuration.Duration().Value(), 0.0);
  EXPECT_TRUE(noDuration.IsStatic());

  // Only the first packet counts.
  AVPacket* packet = av_packet_alloc();
  uint8_t* matrix = av_packet_new_side_data(packet, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t));
  av_display_rotation_set(reinterpret_cast<int32_t*>(matrix), 90);  // clockwise
  AVPacket* plain = av_packet_alloc();
  // The plain packet uses up the one-time packet step. The packet with the matrix is still
  // accepted afterwards, but the rotation stays at 0.
  EXPECT_TRUE(noDuration.InitFromPacket(plain));
  EXPECT_TRUE(noDuration.InitFromPacket(packet));
  EXPECT_EQ(noDuration.Rotation(), 0);
  // A fresh object meets the matrix packet first, so this time the 90 degrees are taken.
  FFmpegVideoStream rotated;
  ASSERT_TRUE(rotated.InitFromStream(context.get(), raw));
  EXPECT_TRUE(rotated.InitFromPacket(packet));
  EXPECT_EQ(rotated.Rotation(), 90);
  EXPECT_FALSE(rotated.IsFullyInited());
  AVFrame* frame = av_frame_alloc();
  // Even an empty frame completes the last step, which is what turns IsFullyInited() to true.
  EXPECT_TRUE(rotated.InitFromFrame(frame));
  EXPECT_TRUE(rotated.IsFullyInited());
  av_frame_free(&frame);
  // The matrix is side data owned by the packet and goes with it.
  av_packet_free(&packet);
  av_packet_free(&plain);
}

TEST(FFmpegVideoStreamTest, DisplayWidthFollowsTheSampleAspectRatio) {
  struct Case {
    int width;
    int height;
    AVRational sar;
    int displayWidth;
  };
  // Display width is the coded width times the sample aspect ratio: 720 * 16 / 15 is 768. A ratio
  // of 0/1 means unknown and leaves the 64 as it is. The height is not changed in any row.
  const Case cases[] = {
      {720, 576, {16, 15}, 768},
      {720, 480, {32, 27}, 854},  // 853.3 is cut to 853, then made even
      {64, 48, {1, 1}, 64},
      {64, 48, {0, 1}, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.displayWidth);
    BareContext context(avformat_alloc_context());
    AVStream* raw = avformat_new_stream(context.get(), nullptr);
    raw->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    raw->codecpar->codec_id = AV_CODEC_ID_H264;
    raw->codecpar->width = c.width;
    raw->codecpar->height = c.height;
    raw->sample_aspect_ratio = c.sar;
    raw->time_base = AVRational{1, 25};
    raw->avg_frame_rate = AVRational{25, 1};
    // 50 ticks of 1/25 second make two seconds. With no duration at all the stream would be
    // described as a still, as the previous test shows.
    raw->duration = 50;
    FFmpegVideoStream stream;
    ASSERT_TRUE(stream.InitFromStream(context.get(), raw));
    EXPECT_FALSE(stream.IsStatic());
    EXPECT_EQ(stream.Width(), c.displayWidth);
    EXPECT_EQ(stream.Height(), c.height);
    EXPECT_EQ(stream.CodecWidth(), c.width);
  }
}

TEST(FFmpegVideoStreamTest, SavedFormReadsBackAndRefusesANegativeCodecTag) {
  ffmpegtest::InputContext context(FFmpegFileHandle::OpenFile(MediaFixture("hevc-pq10.mkv")));
  ASSERT_NE(context, nullptr);
  auto stream = Describe<FFmpegVideoStream>(context.get(), AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(stream, nullptr);
  // There is no packet to read from, and the call has to cope with null.
  stream->InitFromPacket(nullptr);
  rapidjson::Document doc;
  rapidjson::Value saved = stream->Serialize(doc);
  // The end of the test writes to this member, and rapidjson's operator[] requires that it exists.
  ASSERT_TRUE(saved.HasMember("CodecTag"));

  FFmpegVideoStream restored;
  restored.Unserialize(saved);
  EXPECT_EQ(restored.Width(), stream->Width());
  EXPECT_EQ(restored.CodecID(), stream->CodecID());
  EXPECT_EQ(restored.CodecTag(), stream->CodecTag());
  EXPECT_EQ(restored.PixelFormat(), stream->PixelFormat());
  EXPECT_EQ(restored.Framerate().ToValueKey(), stream->Framerate().ToValueKey());
  EXPECT_EQ(restored.Duration(), stream->Duration());
  EXPECT_TRUE(restored.IsHDR());
  // Reading back has to recreate the FFmpeg kind of colour parameters, not just the base class
  // values.
  ASSERT_NE(dynamic_cast<FFmpegColorParameter*>(restored.ColorParams()), nullptr);
  EXPECT_EQ(restored.ColorParams()->TransferCharacteristic(), AVCOL_TRC_SMPTE2084);
  rapidjson::Document again;
  rapidjson::Value resaved = restored.Serialize(again);
  // rapidjson compares objects member by member whatever their order, so this checks the content
  // of the saved form and not its layout.
  EXPECT_TRUE(resaved == saved);

  // Changes one value in a record that was just read without trouble, so the negative tag is the
  // only possible reason for the exception.
  saved["CodecTag"].SetInt(-1);
  FFmpegVideoStream refused;
  try {
    refused.Unserialize(saved);
    ADD_FAILURE() << "a negative codec tag was read";
  } catch (const SerializationException& e) {
    EXPECT_NE(std::string(e.what()).find("error unserialize ffmpeg video stream object"), std::string::npos);
  }
}

TEST(FFmpegAudioStreamTest, FixturesAreDescribedFromTheirContainers) {
  struct Case {
    const char* fixture;
    // The name of FFmpeg's demuxer, which for some containers is a whole list joined by commas.
    const char* formatName;
    int sampleRate;
    double durationMs;
  };
  const Case cases[] = {
      {"h264.mp4", "mov,mp4,m4a,3gp,3g2,mj2", 44100, 2000},
      {"h264.mkv", "matroska,webm", 44100, 2000},
      {"cover.mp3", "mp3", 44100, 2000},
      {"tone.aac", "aac", 44100, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    ffmpegtest::InputContext context(FFmpegFileHandle::OpenFile(MediaFixture(c.fixture)));
    ASSERT_NE(context, nullptr);
    auto stream = Describe<FFmpegAudioStream>(context.get(), AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(stream, nullptr);
    // The expected name is asked from FFmpeg itself, so the test holds whichever decoder the
    // installed build prefers for the codec.
    const AVCodec* decoder = avcodec_find_decoder(context->streams[stream->Index()]->codecpar->codec_id);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(stream->CodeName(), decoder->name);
    EXPECT_EQ(stream->FormatName(), c.formatName);
    EXPECT_EQ(stream->SampleRate(), c.sampleRate);
    EXPECT_EQ(stream->Channels(), 1);
    // The layout is a bit mask of speakers, with front centre as the third bit, so it is 4 for
    // mono and not a channel count.
    EXPECT_EQ(stream->ChannelLayout(), 4);  // front centre
    EXPECT_EQ(stream->ChannelLayoutName(), "mono");
    EXPECT_NEAR(stream->Duration().Value(), c.durationMs, 120.0);
  }
}

TEST(FFmpegAudioStreamTest, StreamsWithoutDecoderChannelsOrDurationAreLeftOut) {
  struct Case {
    const char* name;
    AVCodecID codec;
    int channels;
    int64_t streamDuration;
    int64_t containerDuration;
    bool taken;
    const char* logged;
    double durationMs;
  };
  // Each refused row has a single defect. 48000 ticks of 1/48000 second give 1000 ms. Without them
  // the container's duration is used, which counts microseconds, so 3000000 gives 3000 ms.
  const Case cases[] = {
      {"complete", AV_CODEC_ID_PCM_S16LE, 2, 48000, AV_NOPTS_VALUE, true, "", 1000},
      {"container duration", AV_CODEC_ID_PCM_S16LE, 2, AV_NOPTS_VALUE, 3000000, true, "", 3000},
      {"no duration", AV_CODEC_ID_PCM_S16LE, 2, AV_NOPTS_VALUE, AV_NOPTS_VALUE, false,
       "FFmpegAudioStream:duration error", 0},
      {"no channels", AV_CODEC_ID_PCM_S16LE, 0, 48000, AV_NOPTS_VALUE, false,
       "FFmpegAudioStream::init() channels  = 0", 0},
      {"no decoder", AV_CODEC_ID_NONE, 2, 48000, AV_NOPTS_VALUE, false,
       "getDisplayWaveFormFromFile: Failed to find audio codec", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ffmpegtest::LogCapture log;
    BareContext context(avformat_alloc_context());
    context->duration = c.containerDuration;
    AVStream* raw = avformat_new_stream(context.get(), nullptr);
    raw->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    raw->codecpar->codec_id = c.codec;
    raw->codecpar->sample_rate = 48000;
    // Only a channel count is given and no speaker positions. For two channels the description
    // still has to come out as stereo, whose mask is 3 for front left and front right.
    raw->codecpar->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
    raw->codecpar->ch_layout.nb_channels = c.channels;
    raw->time_base = AVRational{1, 48000};
    raw->duration = c.streamDuration;
    // The key only begins with the word language, and its value is taken as the language all the
    // same.
    av_dict_set(&raw->metadata, "language-x", "rus", 0);
    FFmpegAudioStream stream;
    EXPECT_EQ(stream.InitFromStream(context.get(), raw), c.taken);
    if (c.taken) {
      EXPECT_EQ(stream.Channels(), 2);
      EXPECT_EQ(stream.ChannelLayout(), 3);
      EXPECT_EQ(stream.ChannelLayoutName(), "stereo");
      // A bare context has no demuxer to name, so a fixed word is used in its place.
      EXPECT_EQ(stream.FormatName(), "unknown");
      EXPECT_EQ(stream.Language(), "rus");
      EXPECT_NEAR(stream.Duration().Value(), c.durationMs, 1e-6);
    } else {
      // Compared as a whole: the logged line carries no further detail after this text.
      EXPECT_EQ(log.Find(c.logged), c.logged);
    }
  }
}

TEST(FFmpegAudioStreamTest, SavedFormReadsBackWithItsFlags) {
  ffmpegtest::InputContext context(FFmpegFileHandle::OpenFile(MediaFixture("h264.mp4")));
  ASSERT_NE(context, nullptr);
  auto stream = Describe<FFmpegAudioStream>(context.get(), AVMEDIA_TYPE_AUDIO);
  ASSERT_NE(stream, nullptr);
  AVFrame* frame = av_frame_alloc();
  // The only thing set on the frame, so the sample format checked below shows that the frame step
  // took it over.
  frame->format = AV_SAMPLE_FMT_S16;
  // A null packet still counts as the packet step, because the object is fully initialised once
  // the frame has followed.
  stream->InitFromPacket(nullptr);
  stream->InitFromFrame(frame);
  av_frame_free(&frame);
  EXPECT_TRUE(stream->IsFullyInited());
  EXPECT_EQ(stream->Format(), AV_SAMPLE_FMT_S16);
  rapidjson::Document doc;
  rapidjson::Value saved = stream->Serialize(doc);
  FFmpegAudioStream restored;
  restored.Unserialize(saved);
  // The progress flags are part of the saved form, so a restored stream does not need to see a
  // packet or frame again.
  EXPECT_TRUE(restored.IsFullyInited());
  EXPECT_EQ(restored.CodeName(), stream->CodeName());
  EXPECT_EQ(restored.ChannelLayout(), 4);
  rapidjson::Document again;
  EXPECT_TRUE(restored.Serialize(again) == saved);

  // The flag is required when reading: without it the whole record is refused and no default is
  // assumed.
  saved.RemoveMember("frameInited");
  FFmpegAudioStream refused;
  EXPECT_THROW(refused.Unserialize(saved), SerializationException);
}

// The average rate serves as the yardstick: a guess or real base rate close to it is preferred,
// and one far from it is ignored. Without an average the others are tried in turn, and 25/1 is the
// last resort.
TEST(VideoMetadataTest, FrameRateCandidatesAreWeighedInOrder) {
  struct Case {
    const char* name;
    AVRational average;
    AVRational realBase;
    AVRational guessed;
    int num;
    int den;
  };
  // 2997/125 is 23.976, so 24000/1001 is close enough to replace it. 25.1 is 0.4% away from 25 and
  // wins, while 30 is 20% away and 40 is 60% away. A real base of 1000 counts as unusable, so the
  // last row falls back to 25.
  const Case cases[] = {
      {"guess within 2%", {2997, 125}, {0, 1}, {24000, 1001}, 24000, 1001},
      {"real base within 2%", {25, 1}, {251, 10}, {30, 1}, 251, 10},
      {"average alone", {25, 1}, {40, 1}, {30, 1}, 25, 1},
      {"guess without average", {0, 1}, {40, 1}, {30, 1}, 30, 1},
      {"real base last", {0, 1}, {40, 1}, {0, 0}, 40, 1},
      {"nothing usable", {0, 1}, {1000, 1}, {0, 0}, 25, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rational rate = ChooseVideoFrameRate(c.average, c.realBase, c.guessed);
    EXPECT_EQ(rate.Numerator(), c.num);
    EXPECT_EQ(rate.Denominator(), c.den);
  }
}

TEST(VideoMetadataTest, TagsSnapTheRateToAStandardOne) {
  // 1438 / 60 is about 23.967. That is only 0.01 below 24000/1001, yet already too far to be
  // snapped to it.
  EXPECT_FALSE(SnapToStandardFrameRate(1438.0 / 60.0).has_value());
  const std::optional<Rational> ntsc = SnapToStandardFrameRate(23.976023);
  ASSERT_TRUE(ntsc.has_value());
  EXPECT_EQ(ntsc->Numerator(), 24000);
  EXPECT_EQ(ntsc->Denominator(), 1001);
  EXPECT_FALSE(SnapToStandardFrameRate(0).has_value());

  struct DurationCase {
    const char* text;
    double seconds;  // negative: refused
  };
  // The text has to hold hours, minutes and seconds: 1:02:03.5 is 3600 + 120 + 3.5. Words after
  // the seconds are ignored, but a missing part, a negative part, a letter or an infinite value
  // refuses the whole text.
  const DurationCase durations[] = {
      {"00:01:00.000000000", 60}, {"1:02:03.5", 3723.5}, {"00:00:01.5 trailing", 1.5}, {"-1:00:00", -1},
      {"00:00", -1},             {"a:00:00", -1},         {"00:00:x", -1},              {"00:00:inf", -1},
      {"00:00:-1", -1},
  };
  for (const DurationCase& d : durations) {
    SCOPED_TRACE(d.text);
    const std::optional<double> seconds = ParseTagDuration(d.text);
    if (d.seconds < 0) {
      EXPECT_FALSE(seconds.has_value());
    } else {
      // The value is read in the next line, which is allowed only when the optional holds one.
      ASSERT_TRUE(seconds.has_value());
      EXPECT_DOUBLE_EQ(*seconds, d.seconds);
    }
  }

  BareContext context(avformat_alloc_context());
  AVStream* stream = avformat_new_stream(context.get(), nullptr);
  stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  stream->time_base = AVRational{1, 1000};
  stream->avg_frame_rate = AVRational{2397, 100};
  // The tolerance is the rate times one tick of the time base: 23.976 * 0.001 is 0.023976.
  EXPECT_DOUBLE_EQ(FrameRateTolerance(stream, 23.976), 0.023976);
  // 24000 frames in 16 minutes 41 seconds, which is 1001 seconds, give exactly 24000/1001. The
  // average of 23.97 is 0.006 away, inside the tolerance, so the exact rate replaces it.
  av_dict_set(&stream->metadata, "number_of_frames", "24000", 0);
  av_dict_set(&stream->metadata, "DURATION", "00:16:41.000000000", 0);
  Rational snapped = GuessVideoFrameRate(context.get(), stream);
  EXPECT_EQ(snapped.Numerator(), 24000);
  EXPECT_EQ(snapped.Denominator(), 1001);

  // Dictionary keys ignore case unless asked otherwise, so this replaces the lower-case entry set
  // above. 1438 frames in 60 seconds match no standard rate, and the average of 2397/100 stays.
  av_dict_set(&stream->metadata, "NUMBER_OF_FRAMES", "1438", 0);
  av_dict_set(&stream->metadata, "DURATION", "00:01:00.000000000", 0);
  Rational unsnapped = GuessVideoFrameRate(context.get(), stream);
  EXPECT_EQ(unsnapped.Numerator(), 2397);

  // A tick of 1/90000 would allow only about 0.0003, so the lower bound of 0.02 applies. A tick of
  // a whole second would allow 23.976 and is cut to the upper bound of 0.25.
  stream->time_base = AVRational{1, 90000};
  EXPECT_DOUBLE_EQ(FrameRateTolerance(stream, 23.976), 0.02);
  stream->time_base = AVRational{1, 1};
  EXPECT_DOUBLE_EQ(FrameRateTolerance(stream, 23.976), 0.25);
}

TEST(VideoMetadataTest, RotationComesFromTagsOrTheDisplayMatrix) {
  // Builds the nine numbers of a display matrix for a clockwise angle. The flip, when wanted, is
  // applied to the finished rotation and is vertical only.
  auto matrix = [](double angle, bool flip) {
    std::vector<int32_t> m(9);
    av_display_rotation_set(m.data(), angle);
    if (flip) av_display_matrix_flip(m.data(), 0, 1);
    return m;
  };
  struct Case {
    const char* name;
    const char* key;
    const char* value;
    std::vector<int32_t> matrix;
    bool found;
    int rotation;  // starts at 11
  };
  // Results lie in 0 to 360, so -90 becomes 270, and an unrotated matrix gives 360 rather than 0.
  // The rotate key must match in case, while an orientation key matches by its beginning in either
  // case. Orientation values 3, 6 and 8 mean 180, 90 and 270. An unknown value such as 9 counts as
  // found but changes nothing.
  const Case cases[] = {
      {"rotate -90", "rotate", "-90", {}, true, 270},
      {"rotate 180", "rotate", "180", {}, true, 180},
      {"Rotate is not rotate", "Rotate", "90", {}, false, 11},
      {"Orientation 6", "Orientation", "6", {}, true, 90},
      {"orientation 3 by prefix", "orientationTag", "3", {}, true, 180},
      {"Orientation 8", "Orientation", "8", {}, true, 270},
      {"Orientation 9 keeps the value", "Orientation", "9", {}, true, 11},
      {"matrix 90 clockwise", nullptr, nullptr, matrix(90, false), true, 90},
      {"matrix 90 counter-clockwise", nullptr, nullptr, matrix(-90, false), true, 270},
      {"identity matrix", nullptr, nullptr, matrix(0, false), true, 360},
      {"vertical flip", nullptr, nullptr, matrix(0, true), true, 360},
      {"degenerate matrix", nullptr, nullptr, std::vector<int32_t>(9, 0), false, 11},
      {"nothing", nullptr, nullptr, {}, false, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AVDictionary* dictionary = nullptr;
    if (c.key != nullptr) av_dict_set(&dictionary, c.key, c.value, 0);
    AVPacketSideData side{};
    // The case is const and side data needs a writable pointer, so the matrix is copied. The copy
    // has to live until the call below is done.
    std::vector<int32_t> m = c.matrix;
    side.type = AV_PKT_DATA_DISPLAYMATRIX;
    side.data = reinterpret_cast<uint8_t*>(m.data());
    side.size = m.size() * sizeof(int32_t);
    // 11 is no possible rotation, so an output left alone cannot be mistaken for a real answer.
    int rotation = 11;
    // Rows without a matrix pass a null pointer with a count of 0, so that only the tags are left
    // to read.
    EXPECT_EQ(ReadDisplayRotation(dictionary, m.empty() ? nullptr : &side, m.empty() ? 0 : 1, rotation), c.found);
    EXPECT_EQ(rotation, c.rotation);
    av_dict_free(&dictionary);
  }
  // FFmpeg reports the angle of a degenerate matrix as NaN, which has to give no rotation instead
  // of being rounded to some number.
  EXPECT_FALSE(RotationFromDisplayAngle(std::nan("")).has_value());
}

TEST(VideoMetadataTest, MasteringDisplayIsTakenOnlyForHdrVideo) {
  struct Case {
    const char* name;
    AVColorPrimaries primaries;
    AVColorTransferCharacteristic transfer;
    bool image;
    bool takesPrimaries;
    bool takesLuminance;
  };
  // Luminance is taken for any PQ video. The mastering primaries are taken only when the stream
  // names none itself, so BT.2020 in the first row keeps them out. SDR video and still images take
  // neither.
  const Case cases[] = {
      {"PQ with BT.2020 primaries", AVCOL_PRI_BT2020, AVCOL_TRC_SMPTE2084, false, false, true},
      {"PQ with unspecified primaries", AVCOL_PRI_UNSPECIFIED, AVCOL_TRC_SMPTE2084, false, true, true},
      {"SDR", AVCOL_PRI_UNSPECIFIED, AVCOL_TRC_BT709, false, false, false},
      {"PQ still image", AVCOL_PRI_UNSPECIFIED, AVCOL_TRC_SMPTE2084, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BareContext context(avformat_alloc_context());
    AVStream* stream = avformat_new_stream(context.get(), nullptr);
    stream->codecpar->color_primaries = c.primaries;
    stream->codecpar->color_trc = c.transfer;
    auto* mastering = reinterpret_cast<AVMasteringDisplayMetadata*>(
        av_stream_new_side_data(stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, sizeof(AVMasteringDisplayMetadata)));
    *mastering = AVMasteringDisplayMetadata{};
    // The fractions are chosen so that the checks can tell them apart: 17 appears only in red x,
    // and 1000 is the denominator of white y.
    mastering->display_primaries[0][0] = AVRational{17, 25};
    mastering->display_primaries[0][1] = AVRational{8, 25};
    mastering->white_point[0] = AVRational{3127, 10000};
    mastering->white_point[1] = AVRational{329, 1000};
    mastering->min_luminance = AVRational{1, 10000};
    mastering->max_luminance = AVRational{1000, 1};
    // Both parts are marked as present in each row, so whatever is left out below is left out by
    // the rule and not for lack of data.
    mastering->has_primaries = 1;
    mastering->has_luminance = 1;
    auto* light = reinterpret_cast<AVContentLightMetadata*>(
        av_stream_new_side_data(stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, sizeof(AVContentLightMetadata)));
    light->MaxCLL = 1000;
    light->MaxFALL = 400;
    FFmpegColorParameter color;
    // Has to be set before the fill, because being an image decides what is taken.
    color.SetImage(c.image);
    FillColorParameterFromStream(color, stream);
    // The primaries code stays as the stream gave it, even where the mastering coordinates were
    // taken over.
    EXPECT_EQ(color.ColorPrimaries(), c.primaries);
    EXPECT_EQ(color.PrimaryRedX().Numerator(), c.takesPrimaries ? 17 : 0);
    EXPECT_EQ(color.WhitePointY().Denominator(), c.takesPrimaries ? 1000 : 0);
    EXPECT_EQ(color.HasMaxLuminance(), c.takesLuminance);
    // The light levels follow no such rule: they are taken in all four rows, SDR and still image
    // included.
    EXPECT_EQ(color.MaxCLL(), 1000u);
    EXPECT_EQ(color.MaxFALL(), 400u);
  }
}

TEST(VideoMetadataTest, FrameColoursReplaceOnlySpecifiedCodes) {
  FFmpegColorParameter color;
  color.SetImage(false);
  // Starts from a complete set of BT.709 codes, so it shows which of them the frame replaces.
  color.SetCodes(AVCOL_RANGE_MPEG, AVCOL_SPC_BT709, AVCOL_PRI_BT709, AVCOL_TRC_BT709);
  AVFrame* frame = av_frame_alloc();
  frame->color_range = AVCOL_RANGE_UNSPECIFIED;
  frame->colorspace = AVCOL_SPC_UNSPECIFIED;
  frame->color_primaries = AVCOL_PRI_UNSPECIFIED;
  // The one colour code the frame does specify. The three unspecified ones above must leave the
  // earlier values in place.
  frame->color_trc = AVCOL_TRC_ARIB_STD_B67;
  AVContentLightMetadata* light = av_content_light_metadata_create_side_data(frame);
  light->MaxCLL = 800;
  light->MaxFALL = 200;
  FillColorParameterFromFrame(color, frame);
  EXPECT_EQ(color.ColorRange(), AVCOL_RANGE_MPEG);
  EXPECT_EQ(color.ColorPrimaries(), AVCOL_PRI_BT709);
  EXPECT_EQ(color.TransferCharacteristic(), AVCOL_TRC_ARIB_STD_B67);
  // The HLG transfer alone makes this HDR, since the primaries are still those of BT.709.
  EXPECT_TRUE(color.IsHDR());
  EXPECT_EQ(color.MaxCLL(), 800u);
  EXPECT_EQ(color.MaxFALL(), 200u);
  // Also frees the light level data, which belongs to the frame.
  av_frame_free(&frame);
}

TEST(VideoMetadataTest, AlphaFormats) {
  struct Case {
    AVPixelFormat format;
    bool alpha;
  };
  // The answer follows its own list of formats and not whether a format has an alpha plane:
  // YUVA420P and GBRAP have one and still answer false, while the palette format answers true.
  const Case cases[] = {
      {AV_PIX_FMT_RGBA, true},          {AV_PIX_FMT_PAL8, true},         {AV_PIX_FMT_YUVA444P, true},
      {AV_PIX_FMT_YUVA420P10LE, true},  {AV_PIX_FMT_YUVA444P12BE, true}, {AV_PIX_FMT_BGRA64LE, true},
      {AV_PIX_FMT_YA16BE, true},        {AV_PIX_FMT_YUVA420P, false},    {AV_PIX_FMT_GBRAP, false},
      {AV_PIX_FMT_AYUV64LE, false},     {AV_PIX_FMT_YUV420P, false},     {AV_PIX_FMT_NONE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(PixelFormatHasAlpha(c.format), c.alpha);
  }
}

// A BT.2020 PQ profile (by its coding-independent code points) placed in a JPEG's APP2 segment.
std::string WriteJpegWithProfile(const TempFolder& folder) {
  cmsCIExyY white = {0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE primaries = {{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}};
  // An ordinary 2.2 curve, not PQ. If the image is later described as PQ, that can have come only
  // from the code points tag written below.
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  // The three channels share one curve, so it is freed once.
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  // The 9 stands for BT.2020 primaries and the 16 for the PQ transfer, the same numbers that
  // FFmpeg's colour constants use.
  cmsVideoSignalType signal{9, 16, 0, 1};
  cmsWriteTag(profile, cmsSigcicpTag, &signal);
  cmsUInt32Number size = 0;
  // The first call has no buffer and only reports the size. The second one writes into a buffer of
  // that size.
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8_t> icc(size);
  cmsSaveProfileToMem(profile, icc.data(), &size);
  cmsFreeToneCurve(gamma);
  cmsCloseProfile(profile);

  std::ifstream in(MediaFixture("still.jpg"), std::ios::binary);
  std::vector<uint8_t> jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  static const char kMarker[] = "ICC_PROFILE";
  std::vector<uint8_t> segment = {0xFF, 0xE2};
  // The length field counts itself (2), the name with its closing zero (12), the two chunk bytes
  // and the profile, but not the marker. It has 16 bits, so the profile can be at most 65519 bytes
  // long.
  const size_t length = 2 + sizeof(kMarker) + 2 + icc.size();
  // The length is stored with its high byte first.
  segment.push_back(static_cast<uint8_t>(length >> 8));
  segment.push_back(static_cast<uint8_t>(length));
  segment.insert(segment.end(), kMarker, kMarker + sizeof(kMarker));
  // The chunk number followed by the chunk count: this is chunk 1 of 1, as the whole profile fits
  // in one segment.
  segment.push_back(1);
  segment.push_back(1);
  segment.insert(segment.end(), icc.begin(), icc.end());
  // The first two bytes mark the start of the image and have to stay in front, so the segment goes
  // in right after them.
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  const std::string path = folder / "profiled.jpg";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
  return path;
}

TEST(VideoMetadataTest, StillImagesTakeTheirEmbeddedProfile) {
  TempFolder folder;
  const std::string path = WriteJpegWithProfile(folder);
  // The profile is first read directly, so that a failure here is told apart from one in how the
  // stream uses it.
  EXPECT_FALSE(ReadStillImageIccProfile(path).empty());
  ffmpegtest::InputContext context(FFmpegFileHandle::OpenFile(path));
  ASSERT_NE(context, nullptr);
  auto stream = Describe<FFmpegVideoStream>(context.get(), AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(stream, nullptr);
  // Only a still image takes its colours from an embedded profile, so this has to hold before the
  // codes are checked.
  ASSERT_TRUE(stream->IsStatic());
  EXPECT_EQ(stream->ColorParams()->ColorPrimaries(), AVCOL_PRI_BT2020);
  EXPECT_EQ(stream->ColorParams()->TransferCharacteristic(), AVCOL_TRC_SMPTE2084);

  // The same picture without the added segment must not come out as BT.2020, which shows that the
  // codes above were taken from the profile.
  ffmpegtest::InputContext plain(FFmpegFileHandle::OpenFile(MediaFixture("still.jpg")));
  auto unprofiled = Describe<FFmpegVideoStream>(plain.get(), AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(unprofiled, nullptr);
  EXPECT_NE(unprofiled->ColorParams()->ColorPrimaries(), AVCOL_PRI_BT2020);

  // The capture is given the info level because the messages looked for below may lie under the
  // default one.
  ffmpegtest::LogCapture log(LOG_INFO);
  // A file that is missing and one that is no image both give an empty profile. Only the log tells
  // the two apart.
  EXPECT_TRUE(ReadStillImageIccProfile(folder / "missing.png").empty());
  EXPECT_FALSE(log.Find("FileOpen failed.").empty());
  const std::string text = folder / "text.png";
  // The unnamed stream closes at the end of the statement, so the text is on disk before the
  // reader opens the file.
  std::ofstream(text) << "not an image";
  EXPECT_TRUE(ReadStillImageIccProfile(text).empty());
  EXPECT_FALSE(log.Find("Exiv2::ImageFactory::open open failed:").empty());
}

}  // namespace
