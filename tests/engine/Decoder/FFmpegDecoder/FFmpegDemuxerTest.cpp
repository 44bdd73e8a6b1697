#include "Decoder/FFmpegDecoder/Demuxer/FFmpegDemuxer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "Decoder/FFmpegDecoder/FFmpegFileHandle.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "SettledPackets.h"
#include "DecoderTestUtil.h"
#include "DemuxerTestSupport.h"
#include "OpenedResource.h"
#include "support/MediaFixtures.h"

namespace {

using demuxtest::DescribeStream;
using demuxtest::DrainPackets;
using demuxtest::PacketFacts;
using demuxtest::StreamInfo;

std::shared_ptr<FFmpegFileHandle> OpenHandle(const std::string& path, const std::shared_ptr<Stream>& stream) {
  return demuxtest::OpenHandle<FFmpegFileHandle>(path, stream);
}

// The stream's packets from libavformat's seek over every stream, nothing discarded, to the time
// the demuxer seeks an audio stream to; times counted from the stream's start.
std::vector<PacketFacts> PacketsAfterPlainSeek(const std::string& path, AVMediaType type, double ms) {
  std::vector<PacketFacts> packets;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return packets;
  avformat_find_stream_info(fmt, nullptr);
  int index = av_find_best_stream(fmt, type, -1, -1, nullptr, 0);
  if (index >= 0) {
    AVStream* st = fmt->streams[index];
    int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    int64_t target = static_cast<int64_t>((ms / 1000.0) / av_q2d(st->time_base)) + start;
    av_seek_frame(fmt, -1, av_rescale_q(target, st->time_base, AVRational{1, 1000000}), AVSEEK_FLAG_BACKWARD);
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
      if (pkt->stream_index == index) packets.push_back({pkt->pts - start, pkt->size, (pkt->flags & AV_PKT_FLAG_KEY) != 0});
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
  }
  avformat_close_input(&fmt);
  return packets;
}

TEST(FFmpegDemuxerTest, ReadingToTheEndGivesEveryPacketOnceThenTheEnd) {
  struct Case {
    const char* fixture;
    AVMediaType type;
    double startMs;
  };
  const Case cases[] = {
      {"h264.mp4", AVMEDIA_TYPE_VIDEO, 0},   {"h264.mp4", AVMEDIA_TYPE_AUDIO, 0},
      {"h264.mkv", AVMEDIA_TYPE_VIDEO, 0},   {"h264.mov", AVMEDIA_TYPE_VIDEO, -500},
      {"h264.ts", AVMEDIA_TYPE_VIDEO, 0},    {"h264.ts", AVMEDIA_TYPE_AUDIO, 0},
      {"hevc.mp4", AVMEDIA_TYPE_VIDEO, 0},   {"vp9.webm", AVMEDIA_TYPE_VIDEO, 0},
      {"tone.aac", AVMEDIA_TYPE_AUDIO, 0},   {"cover.mp3", AVMEDIA_TYPE_AUDIO, 0},
  };
  int64_t live = SettledPacketCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + (c.type == AVMEDIA_TYPE_AUDIO ? " audio" : " video"));
    std::string path = MediaFixture(c.fixture);
    StreamInfo info = DescribeStream(path, c.type);
    ASSERT_TRUE(info.stream);
    ASSERT_FALSE(info.packets.empty());
    FFmpegDemuxer demuxer;
    ASSERT_TRUE(demuxer.setFileInfo(nullptr, demuxtest::MakeResource(2000), OpenHandle(path, info.stream)));
    ASSERT_TRUE(demuxer.Start(ValueKey(c.startMs)));
    std::vector<PacketFacts> got = DrainPackets(demuxer);
    EXPECT_TRUE(demuxer.IsPopFinished());
    EXPECT_EQ(got, info.packets);
    // The thread idles at the end and still answers the end of input.
    EXPECT_EQ(demuxer.PopPacket(), nullptr);
    demuxer.Close();
  }
  EXPECT_EQ(SettledPacketCount(), live);
}

TEST(FFmpegDemuxerTest, SeekingLandsOnTheKeyPacketAtOrBeforeTheTime) {
  for (const char* fixture : {"h264.mp4", "h264.mkv", "h264.mov", "hevc.mp4"}) {
    std::string path = MediaFixture(fixture);
    StreamInfo info = DescribeStream(path, AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(info.stream);
    FFmpegDemuxer demuxer;
    ASSERT_TRUE(demuxer.setFileInfo(nullptr, demuxtest::MakeResource(2000), OpenHandle(path, info.stream)));
    for (double ms : {1000.0, 500.0, 0.0, 700.0}) {
      SCOPED_TRACE(std::string(fixture) + " at " + std::to_string(ms));
      int64_t target = static_cast<int64_t>(ms / 1000.0 * info.timeBase.den / info.timeBase.num);
      int64_t expected = -1;
      for (const PacketFacts& p : info.packets)
        if (p.key && p.pts <= target && p.pts > expected) expected = p.pts;
      demuxer.Stop();
      ASSERT_TRUE(demuxer.Start(ValueKey(ms)));
      AVPacket* first = demuxer.PopPacket();
      ASSERT_NE(first, nullptr);
      EXPECT_TRUE(first->flags & AV_PKT_FLAG_KEY);
      EXPECT_EQ(first->pts, expected);
      FreeAVPacket(&first);
    }
    demuxer.Close();
  }
}

// The part of a cut Matroska file that survives holds one key frame and no cues: FFmpeg can
// seek to no time before that key frame, yet that is where reading from such a time must start.
// The resource aligns the video to the audio's earlier start, so time 0 lies before it.
TEST(FFmpegDemuxerTest, ACutFileSeeksToItsOnlyKeyFrameFromAnEarlierTime) {
  std::string path = MediaFixture("one-key-cut.mkv");
  StreamInfo info = DescribeStream(path, AVMEDIA_TYPE_VIDEO);
  ASSERT_GT(info.packets.size(), 10u);
  ASSERT_TRUE(info.packets.front().key);
  ASSERT_GT(info.startPts, 0);
  std::shared_ptr<FFmpegResource> resource = Opened("one-key-cut.mkv");
  ASSERT_TRUE(resource);
  ffmpegtest::LogCapture log;
  FFmpegDemuxer demuxer;
  ASSERT_TRUE(demuxer.setFileInfo(nullptr, resource, OpenHandle(path, resource->GetVideoStream())));
  // Again after a pass to the end, as a second export of the file reads it.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    demuxer.Stop();
    ASSERT_TRUE(demuxer.Start(ValueKey(0.0)));
    std::vector<PacketFacts> got = DrainPackets(demuxer);
    ASSERT_EQ(got.size(), info.packets.size());
    EXPECT_TRUE(got.front().key);
    EXPECT_EQ(got.front().pts, info.startPts);
  }
  EXPECT_EQ(ffmpegtest::LogCapture::Find("Seek failed"), "");
  demuxer.Close();
}

// An audio stream gives the packets that reading every stream gives, from where a seek over every
// stream lands (with the video's key frame before the time), also after a run that read to the
// end. Nearly every byte of the noise file is video: reading its audio skips them.
TEST(FFmpegDemuxerTest, AnAudioStreamSkipsTheOtherStreamsBytesAndSeeksAsBefore) {
  for (const char* fixture : {"noise-tone.mp4", "h264.mp4", "h264.mov", "h264.mkv"}) {
    std::string path = MediaFixture(fixture);
    StreamInfo info = DescribeStream(path, AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(info.stream) << fixture;
    std::shared_ptr<FFmpegFileHandle> handle = OpenHandle(path, info.stream);
    AVIOContext* io = handle->FormatContext()->pb;
    FFmpegDemuxer demuxer;
    ASSERT_TRUE(demuxer.setFileInfo(nullptr, demuxtest::MakeResource(1000), handle));
    for (double ms : {0.0, 700.0, 300.0}) {
      SCOPED_TRACE(std::string(fixture) + " at " + std::to_string(ms));
      const std::vector<PacketFacts> expected = PacketsAfterPlainSeek(path, AVMEDIA_TYPE_AUDIO, ms);
      ASSERT_FALSE(expected.empty());
      demuxer.Stop();
      ASSERT_TRUE(demuxer.Start(ValueKey(ms)));
      const int64_t before = io->bytes_read;
      EXPECT_EQ(DrainPackets(demuxer), expected);
      if (ms == 0.0 && std::string(fixture) == "noise-tone.mp4") {
        EXPECT_LT(io->bytes_read - before, static_cast<int64_t>(std::filesystem::file_size(path) / 2));
      }
    }
    demuxer.Close();
  }
}

TEST(FFmpegDemuxerTest, TransportStreamSeekWithoutDurationSeeksByTime) {
  std::string path = MediaFixture("h264.ts");
  StreamInfo info = DescribeStream(path, AVMEDIA_TYPE_VIDEO);
  ASSERT_TRUE(info.stream);
  for (double duration : {0.0, 2000.0}) {
    SCOPED_TRACE("duration " + std::to_string(duration));
    ffmpegtest::LogCapture log;
    FFmpegDemuxer demuxer;
    ASSERT_TRUE(demuxer.setFileInfo(nullptr, demuxtest::MakeResource(duration), OpenHandle(path, info.stream)));
    ASSERT_TRUE(demuxer.Start(ValueKey(1500.0)));
    AVPacket* first = demuxer.PopPacket();
    ASSERT_NE(first, nullptr);
    // After a seek only a packet holding an I slice opens the stream, cut to its access unit.
    EXPECT_TRUE(first->flags & AV_PKT_FLAG_KEY);
    EXPECT_GE(first->pts, 0.9 * info.timeBase.den / info.timeBase.num);
    EXPECT_EQ(first->data[4] & 0x1F, 9);
    EXPECT_EQ(ffmpegtest::LogCapture::Find("Seek Byte failed."), "");
    FreeAVPacket(&first);
    demuxer.Close();
  }
}

TEST(FFmpegDemuxerTest, StillImageIsServedAgainWithoutReadingTheFile) {
  std::string path = MediaFixture("still.png");
  StreamInfo info = DescribeStream(path, AVMEDIA_TYPE_VIDEO);
  ASSERT_TRUE(info.stream);
  auto handle = OpenHandle(path, info.stream);
  ASSERT_TRUE(handle->IsImage());
  FFmpegDemuxer demuxer;
  ASSERT_TRUE(demuxer.setFileInfo(nullptr, demuxtest::MakeResource(0), handle));
  ASSERT_TRUE(demuxer.Start(ValueKey(0.0)));
  std::vector<PacketFacts> first = DrainPackets(demuxer);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].pts, 0);
  EXPECT_TRUE(first[0].key);
  EXPECT_TRUE(demuxer.HasHeldPacket());

  demuxer.Stop();
  handle->Close();  // nothing left to read from
  ASSERT_TRUE(demuxer.Start(ValueKey(300.0)));
  EXPECT_EQ(DrainPackets(demuxer), first);
  EXPECT_TRUE(demuxer.IsPopFinished());

  demuxer.Stop();
  demuxer.ReleaseHeldPacket();
  EXPECT_FALSE(demuxer.HasHeldPacket());
  demuxer.Close();
}

TEST(FFmpegDemuxerTest, StartFailsWhenNoThreadRunsOrTheSeekFails) {
  std::string path = MediaFixture("h264-video.mp4");
  StreamInfo info = DescribeStream(path, AVMEDIA_TYPE_VIDEO);
  ffmpegtest::LogCapture log;
  {
    // Never set up: the seek is refused.
    FFmpegDemuxer demuxer;
    EXPECT_FALSE(demuxer.Start(ValueKey(0.0)));
    EXPECT_NE(ffmpegtest::LogCapture::Find("\"seek\" is not allowed"), "");
    EXPECT_FALSE(demuxer.setFileInfo(nullptr, nullptr, OpenHandle(path, info.stream)));
    // Only a media file's own resource can be read.
    auto other = std::make_shared<InvalidResource>();
    other->SetDuration(TimeKey(2000.0));
    EXPECT_FALSE(demuxer.setFileInfo(nullptr, other, OpenHandle(path, info.stream)));
  }
  {
    FFmpegDemuxer demuxer;
    ASSERT_TRUE(demuxer.setFileInfo(nullptr, demuxtest::MakeResource(2000), OpenHandle(path, info.stream)));
    demuxer.Exit(true);
    EXPECT_FALSE(demuxer.Start(ValueKey(0.0)));
    // The consumer is not left waiting for a producer that never came.
    EXPECT_EQ(demuxer.PopPacket(), nullptr);
    EXPECT_FALSE(demuxer.Enabled());
  }
}

TEST(FFmpegDemuxerTest, StopWhileTheQueueIsFullFreesEveryPacket) {
  std::string path = MediaFixture("h264-video.mp4");
  StreamInfo info = DescribeStream(path, AVMEDIA_TYPE_VIDEO);
  ASSERT_GT(info.packets.size(), static_cast<size_t>(AVDemuxer::kPacketQueueCapacity));
  int64_t live = SettledPacketCount();
  FFmpegDemuxer demuxer;
  ASSERT_TRUE(demuxer.setFileInfo(nullptr, demuxtest::MakeResource(2000), OpenHandle(path, info.stream)));
  ASSERT_TRUE(demuxer.Start(ValueKey(0.0)));
  for (int i = 0; i < 200 && SettledPacketCount() < live + AVDemuxer::kPacketQueueCapacity + 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(SettledPacketCount(), live + AVDemuxer::kPacketQueueCapacity + 1);  // queue + the blocked one
  demuxer.Stop();
  EXPECT_EQ(SettledPacketCount(), live);
  EXPECT_EQ(demuxer.PopPacket(), nullptr);
  // A restart after the stop reads again from the new time.
  ASSERT_TRUE(demuxer.Start(ValueKey(0.0)));
  EXPECT_EQ(DrainPackets(demuxer), info.packets);
  demuxer.Close();
}

TEST(FFmpegDemuxerTest, TargetIsWithinReachUpToTheKeyTimeAfterTheNext) {
  std::string path = MediaFixture("h264-video.mp4");
  StreamInfo info = DescribeStream(path, AVMEDIA_TYPE_VIDEO);
  std::set<int64_t> keys;
  for (const PacketFacts& p : info.packets)
    if (p.key) keys.insert(p.pts);
  ASSERT_GE(keys.size(), 3u);
  int64_t second = *std::next(keys.begin());
  std::static_pointer_cast<VideoStream>(info.stream)->SetKeyTimes(keys);
  FFmpegDemuxer demuxer;
  ASSERT_TRUE(demuxer.setFileInfo(nullptr, demuxtest::MakeResource(2000), OpenHandle(path, info.stream)));
  ASSERT_TRUE(demuxer.Start(ValueKey(0.0)));
  EXPECT_FALSE(demuxer.IsTargetWithinReach(1));  // nothing popped yet
  AVPacket* first = demuxer.PopPacket();
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->pts, 0);
  FreeAVPacket(&first);
  EXPECT_TRUE(demuxer.IsTargetWithinReach(second));
  EXPECT_FALSE(demuxer.IsTargetWithinReach(second + 1));
  DrainPackets(demuxer);
  EXPECT_FALSE(demuxer.IsTargetWithinReach(1));  // after the end of input
  demuxer.Close();
}

}  // namespace
