#include "Decoder/FFmpegDecoder/Demuxer/MP4Demuxer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

extern "C" {
#include <libavcodec/packet.h>
}

#include "Decoder/FFmpegDecoder/ContainerQueries.h"
#include "Decoder/FFmpegDecoder/Demuxer/FFmpegDemuxer.h"
#include "Decoder/FFmpegDecoder/FFmpegFileHandle.h"
#include "Decoder/FFmpegDecoder/MP4FileHandle.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "SettledPackets.h"
#include "DecoderTestUtil.h"
#include "DemuxerTestSupport.h"
#include "support/MediaFixtures.h"
#include "support/TempFolder.h"

namespace {

using demuxtest::DescribeStream;
using demuxtest::DrainPackets;
using demuxtest::PacketFacts;
using demuxtest::StreamInfo;

std::shared_ptr<MP4FileHandle> OpenMp4Handle(const std::string& path, const std::shared_ptr<Stream>& stream) {
  return demuxtest::OpenHandle<MP4FileHandle>(path, stream);
}

TEST(MP4DemuxerTest, ReadingToTheEndGivesTheSamePacketsAsFFmpeg) {
  int64_t live = SettledPacketCount();
  for (const char* fixture : {"h264-video.mp4", "h264.mp4", "h264.mov", "hevc.mp4", "mpeg4.mp4"}) {
    SCOPED_TRACE(fixture);
    std::string path = MediaFixture(fixture);
    StreamInfo info = DescribeStream(path, AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(info.stream);
    MP4Demuxer demuxer;
    ASSERT_TRUE(demuxer.setFileInfo(nullptr, demuxtest::MakeResource(2000), OpenMp4Handle(path, info.stream)));
    ASSERT_TRUE(demuxer.Start(ValueKey(0.0)));
    // Same bytes, same presentation times (the edit list FFmpeg applies comes back through the
    // recorded first packet), same key flags, then the end of input.
    EXPECT_EQ(DrainPackets(demuxer), info.packets);
    EXPECT_TRUE(demuxer.IsPopFinished());
    demuxer.Close();
  }
  EXPECT_EQ(SettledPacketCount(), live);
}

TEST(MP4DemuxerTest, SeekingLandsOnTheSyncSampleAtOrBeforeTheTime) {
  std::string path = MediaFixture("h264-video.mp4");
  StreamInfo info = DescribeStream(path, AVMEDIA_TYPE_VIDEO);
  ASSERT_TRUE(info.stream);
  int64_t lastKey = -1;
  for (const PacketFacts& p : info.packets)
    if (p.key) lastKey = p.pts;
  MP4Demuxer demuxer;
  auto handle = OpenMp4Handle(path, info.stream);
  ASSERT_NE(GetCodecParameters(handle), nullptr);
  EXPECT_EQ(GetCodecParameters(handle), handle->CodecParameters());
  ASSERT_TRUE(demuxer.setFileInfo(nullptr, demuxtest::MakeResource(2000), handle));
  // Times at or past the end, and past what 32 bits of milliseconds hold, land on the last key
  // sample instead of an unchecked index (or one wrapped onto the start).
  const double times[] = {1000, 500, 0, 700, 1999, 2000, 5000, 4294967296.0 + 500, -300};
  for (double ms : times) {
    SCOPED_TRACE("at " + std::to_string(ms));
    int64_t target = static_cast<int64_t>(std::max(ms, 0.0) / 1000.0 * info.timeBase.den / info.timeBase.num);
    int64_t expected = -1;
    for (const PacketFacts& p : info.packets)
      if (p.key && p.pts <= target && p.pts > expected) expected = p.pts;
    if (ms >= 2000) expected = lastKey;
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

// Reaches demux without the thread.
struct DirectMP4Demuxer : MP4Demuxer {
  using MP4Demuxer::demux;
};

// Recorded stream times so far out that a sample's packet time leaves int64 (a project file may
// hold any): refused, never wrapped round onto some other time.
TEST(MP4DemuxerTest, PacketTimesBeyondInt64AreRefusedNotWrapped) {
  std::string path = MediaFixture("h264-video.mp4");
  {
    StreamInfo info = DescribeStream(path, AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(info.stream);
    info.stream->SetFirstPacket(std::numeric_limits<int64_t>::min() + 1);
    MP4Demuxer demuxer;
    EXPECT_FALSE(demuxer.setFileInfo(nullptr, demuxtest::MakeResource(2000), OpenMp4Handle(path, info.stream)));
  }
  StreamInfo info = DescribeStream(path, AVMEDIA_TYPE_VIDEO);
  ASSERT_TRUE(info.stream);
  info.stream->SetStartInfo(std::numeric_limits<int64_t>::min() + 1);
  MP4Demuxer demuxer;
  ASSERT_TRUE(demuxer.setFileInfo(nullptr, demuxtest::MakeResource(2000), OpenMp4Handle(path, info.stream)));
  ASSERT_TRUE(demuxer.Start(ValueKey(0.0)));
  // Only a packet at the recorded start or before it still has a time; the input ends there.
  std::vector<PacketFacts> packets = DrainPackets(demuxer);
  EXPECT_LT(packets.size(), info.packets.size());
  for (const PacketFacts& p : packets) EXPECT_GE(p.pts, 0);
  EXPECT_TRUE(demuxer.IsPopFinished());
  demuxer.Close();
}

// A real file that the MP4 reader refuses for a limit (here its count of top-level boxes) still
// opens as a resource, and its video plays through FFmpeg's demuxer, every packet.
TEST(MP4DemuxerTest, FilesPastTheReadersLimitsPlayThroughFFmpeg) {
  TempFolder tmp;
  const std::string path = tmp / "many-boxes.mp4";
  std::filesystem::copy_file(MediaFixture("h264.mp4"), path);
  {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    const char freeBox[8] = {0, 0, 0, 8, 'f', 'r', 'e', 'e'};
    for (int i = 0; i < 100001; ++i) out.write(freeBox, sizeof freeBox);
  }
  auto resource = std::make_shared<FFmpegResource>();
  ASSERT_TRUE(resource->Init(path));
  std::shared_ptr<VideoStream> video = resource->GetVideoStream();
  ASSERT_TRUE(video);
  std::shared_ptr<FileHandle> handle = resource->CreateFileHandle(video->Index());
  ASSERT_TRUE(handle);
  EXPECT_EQ(dynamic_cast<MP4FileHandle*>(handle.get()), nullptr);
  ASSERT_TRUE(handle->Open());
  FFmpegDemuxer demuxer;
  ASSERT_TRUE(demuxer.setFileInfo(nullptr, demuxtest::MakeResource(2000), handle));
  ASSERT_TRUE(demuxer.Start(ValueKey(0.0)));
  EXPECT_EQ(DrainPackets(demuxer).size(), DescribeStream(MediaFixture("h264.mp4"), AVMEDIA_TYPE_VIDEO).packets.size());
  demuxer.Close();
}

TEST(MP4DemuxerTest, HandlesOfOtherKindsAreRefused) {
  std::string path = MediaFixture("h264-video.mp4");
  StreamInfo info = DescribeStream(path, AVMEDIA_TYPE_VIDEO);
  auto ffmpeg = std::make_shared<FFmpegFileHandle>();
  ASSERT_TRUE(ffmpeg->Init(path, info.stream));
  ASSERT_TRUE(ffmpeg->Open());
  ffmpegtest::LogCapture log;
  DirectMP4Demuxer demuxer;
  EXPECT_FALSE(demuxer.setFileInfo(nullptr, demuxtest::MakeResource(2000), ffmpeg));
  EXPECT_FALSE(demuxer.Start(ValueKey(0.0)));
  TrackedPacket pkt(AllocTrackedAVPacket("MP4DemuxerTest"));
  EXPECT_EQ(demuxer.demux(pkt.get()), kDemuxError);
  EXPECT_NE(ffmpegtest::LogCapture::Find("\"demux\" is not allowed while \"setFileInfo\" is not called right!"), "");
}

}  // namespace
