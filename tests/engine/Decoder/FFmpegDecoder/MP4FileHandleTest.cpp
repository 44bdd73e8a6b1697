/*
 * Checks that an MP4FileHandle, given a path and stream by Init and then opened, builds codec
 * parameters for the video track, refuses input it cannot describe, and can be cloned.
 * DescribeStream supplies the stream for Init, and a separate FFmpeg open of the same file
 * supplies the extra data to compare with. GetMP4File and GetMP4Track reach the parsed file behind
 * a handle.
 */
#include "Decoder/FFmpegDecoder/MP4FileHandle.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <string>

#include "Decoder/FFmpegDecoder/FFmpegFileHandle.h"
#include "DemuxerTestSupport.h"
#include "mp4/Mp4File.h"
#include "support/MediaFixtures.h"

namespace {

using demuxtest::DescribeStream;
using demuxtest::StreamInfo;

// FFmpeg's own extra data for the file's best video stream.
std::string FFmpegExtraData(const std::string& path) {
  // With a null context avformat_open_input allocates one, and on failure it frees it again, so
  // the early return has nothing to close.
  AVFormatContext* fmt = nullptr;
  std::string out;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return out;
  avformat_find_stream_info(fmt, nullptr);
  int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index >= 0) {
    AVCodecParameters* par = fmt->streams[index]->codecpar;
    // Copied with an explicit length because the data is binary and may hold zero bytes, and
    // copied before the close below frees the stream's parameters.
    out.assign(reinterpret_cast<char*>(par->extradata), par->extradata_size);
  }
  avformat_close_input(&fmt);
  return out;
}

TEST(MP4FileHandleTest, OpenBuildsTheCodecParametersOfTheFirstVideoTrack) {
  struct Case {
    const char* fixture;
    AVCodecID codec;
    bool sameAsFFmpeg;  // else FFmpeg's record has more after ours (H.264 high-profile extension)
  };
  for (const Case& c : {Case{"h264.mp4", AV_CODEC_ID_H264, false}, Case{"h264.mov", AV_CODEC_ID_H264, false},
                        Case{"hevc.mp4", AV_CODEC_ID_HEVC, true}, Case{"mpeg4.mp4", AV_CODEC_ID_MPEG4, true}}) {
    SCOPED_TRACE(c.fixture);
    std::string path = MediaFixture(c.fixture);
    StreamInfo info = DescribeStream(path, AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(info.stream);
    auto handle = std::make_shared<MP4FileHandle>();
    ASSERT_TRUE(handle->Init(path, info.stream));
    EXPECT_EQ(handle->NativeStream(), nullptr);
    ASSERT_TRUE(handle->Open());
    EXPECT_TRUE(handle->Open());  // already open
    ASSERT_NE(GetMP4File(handle), nullptr);
    ASSERT_NE(GetMP4Track(handle), nullptr);
    EXPECT_EQ(GetMP4Track(handle)->Type(), Mp4TrackType::kVideo);
    AVCodecParameters* par = handle->CodecParameters();
    ASSERT_NE(par, nullptr);
    EXPECT_EQ(par->codec_type, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(par->codec_id, c.codec);
    EXPECT_EQ(par->width, 64);
    EXPECT_EQ(par->height, 48);
    std::string ours(reinterpret_cast<char*>(par->extradata), par->extradata_size);
    std::string theirs = FFmpegExtraData(path);
    if (c.sameAsFFmpeg) {
      EXPECT_EQ(ours, theirs);
    } else {
      ASSERT_LE(ours.size(), theirs.size());
      EXPECT_EQ(ours, theirs.substr(0, ours.size()));
      const Mp4AvcConfig& avc = GetMP4Track(handle)->AvcConfig();
      // The H.264 record has 7 fixed bytes: five of header, one count of sequence sets and one of
      // picture sets. Each set follows a two-byte length. A 25-byte sequence set and a 4-byte
      // picture set would give 7 + 2 + 25 + 2 + 4 = 40.
      EXPECT_EQ(ours.size(), 7 + 2 + avc.sequenceParameters[0].size() + 2 + avc.pictureParameters[0].size());
      // The record starts with its version, which is 1.
      EXPECT_EQ(ours[0], 1);
    }
    // FFmpeg's bit readers may read past the end of the extra data, so it must be followed by
    // zeroed padding that extradata_size does not count.
    for (size_t i = 0; i < 64; ++i) ASSERT_EQ(par->extradata[par->extradata_size + i], 0) << "padding " << i;

    handle->Close();
    // The second Close checks that closing a closed handle does no harm.
    handle->Close();
    EXPECT_EQ(handle->CodecParameters(), nullptr);
    EXPECT_EQ(GetMP4File(handle), nullptr);
  }
}

TEST(MP4FileHandleTest, FilesAndStreamsItCannotServeFailToOpen) {
  struct Case {
    const char* fixture;
    AVMediaType type;
  };
  // Fragmented: the reader refuses it. VP9: no H.264, HEVC or MPEG-4 description. Audio: the
  // stream is no video description.
  for (const Case& c : {Case{"fragmented.mp4", AVMEDIA_TYPE_VIDEO}, Case{"vp9.mp4", AVMEDIA_TYPE_VIDEO},
                        Case{"h264.mp4", AVMEDIA_TYPE_AUDIO}, Case{"h264.mkv", AVMEDIA_TYPE_VIDEO}}) {
    SCOPED_TRACE(c.fixture);
    std::string path = MediaFixture(c.fixture);
    StreamInfo info = DescribeStream(path, c.type);
    ASSERT_TRUE(info.stream);
    auto handle = std::make_shared<MP4FileHandle>();
    // Init accepts all of these cases; the refusal comes from Open, which must leave no codec
    // parameters behind.
    ASSERT_TRUE(handle->Init(path, info.stream));
    EXPECT_FALSE(handle->Open());
    EXPECT_EQ(handle->CodecParameters(), nullptr);
    handle->Close();
  }
}

TEST(MP4FileHandleTest, CloneIsClosedAndKeepsTheCodecParameters) {
  std::string path = MediaFixture("h264-video.mp4");
  StreamInfo info = DescribeStream(path, AVMEDIA_TYPE_VIDEO);
  auto handle = std::make_shared<MP4FileHandle>();
  ASSERT_TRUE(handle->Init(path, info.stream));
  ASSERT_TRUE(handle->Open());
  auto clone = std::dynamic_pointer_cast<MP4FileHandle>(handle->Clone());
  ASSERT_TRUE(clone);
  // The clone has no native handle yet, but its codec parameters are there before Open is called
  // on it.
  EXPECT_EQ(clone->NativeHandle(), nullptr);
  EXPECT_EQ(clone->GetPath(), path);
  EXPECT_EQ(clone->GetStream(), info.stream);
  ASSERT_NE(clone->CodecParameters(), nullptr);
  // The pointers must differ: Close drops a handle's parameters, and a shared struct would tie the
  // clone to the original's lifetime.
  EXPECT_NE(clone->CodecParameters(), handle->CodecParameters());
  EXPECT_EQ(clone->CodecParameters()->extradata_size, handle->CodecParameters()->extradata_size);
  EXPECT_TRUE(clone->Open());

  // Other kinds of handle have no MP4 file.
  auto ffmpeg = std::make_shared<FFmpegFileHandle>();
  ASSERT_TRUE(ffmpeg->Init(path, info.stream));
  ASSERT_TRUE(ffmpeg->Open());
  EXPECT_EQ(GetMP4File(ffmpeg), nullptr);
  EXPECT_EQ(GetMP4Track(ffmpeg), nullptr);
  EXPECT_EQ(GetMP4Track(nullptr), nullptr);
}

}  // namespace
