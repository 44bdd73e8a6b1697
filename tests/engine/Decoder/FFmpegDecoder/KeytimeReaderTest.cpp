// The key-frame index of one stream: every sync sample of an MP4 (also under a capitalised
// extension), a packet scan elsewhere that stops after 101 key frames and marks where it
// stopped, and packets without a presentation time left out.

#include "Decoder/FFmpegDecoder/KeytimeReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/VideoStream.h"
#include "support/MediaFixtures.h"
#include "support/TempFolder.h"

namespace {

struct ProbedPacket {
  int64_t pts;
  bool key;
};

// The video packets of a file in file order, as ffprobe lists them.
std::vector<ProbedPacket> ProbePackets(const std::string& path) {
  std::string command = "ffprobe -v error -select_streams v:0 -show_entries packet=pts,flags -of csv=p=0 '" + path + "'";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  std::vector<ProbedPacket> packets;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos || line.compare(0, comma, "N/A") == 0) continue;
    packets.push_back({std::stoll(line.substr(0, comma)), line.find('K', comma) != std::string::npos});
  }
  return packets;
}

std::shared_ptr<VideoStream> OpenedVideo(const std::string& path, std::shared_ptr<FFmpegResource>& keep) {
  keep = std::make_shared<FFmpegResource>();
  EXPECT_TRUE(keep->Init(path)) << path;
  std::shared_ptr<VideoStream> stream = keep->GetVideoStream();
  EXPECT_NE(stream, nullptr) << path;
  return stream;
}

int64_t StartOf(const VideoStream& stream) { return stream.StartInfo() ? *stream.StartInfo() : 0; }

TEST(KeytimeReaderTest, AnMp4ListsEverySyncSampleOnThePacketTimeBase) {
  TempFolder folder;
  const std::string mp4 = MediaFixture("keyframes300.mp4");
  const std::string mov = folder.Path() + "/KEYFRAMES.MOV";
  std::filesystem::copy_file(mp4, mov);
  for (const std::string& path : {mp4, mov}) {
    SCOPED_TRACE(path);
    std::shared_ptr<FFmpegResource> resource;
    std::shared_ptr<VideoStream> stream = OpenedVideo(path, resource);
    ASSERT_NE(stream, nullptr);
    std::set<int64_t> expected;
    for (const ProbedPacket& packet : ProbePackets(path)) {
      if (packet.key) expected.insert(packet.pts - StartOf(*stream));
    }
    ASSERT_EQ(expected.size(), 300u);
    // 300 entries, not 101 + 1: the sample tables were read, not a packet scan.
    EXPECT_EQ(KeytimeReader::ReadKeyTimes(path, stream), expected);
  }
}

TEST(KeytimeReaderTest, APacketScanStopsAfter101KeyFramesOrMarksTheLastPacket) {
  struct Case {
    const char* fixture;
    size_t keyFrames;       // listed by the scan
    bool addsLastPacket;    // the scan reached the end: the last packet read is added
  };
  const Case cases[] = {
      {"keyframes300.mkv", 101, false},
      {"h264.mkv", 5, true},
      {"h264.ts", 5, true},  // key frames told by the I slices
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string path = MediaFixture(c.fixture);
    std::shared_ptr<FFmpegResource> resource;
    std::shared_ptr<VideoStream> stream = OpenedVideo(path, resource);
    ASSERT_NE(stream, nullptr);
    const int64_t start = StartOf(*stream);
    std::set<int64_t> expected;
    int64_t last = 0;
    for (const ProbedPacket& packet : ProbePackets(path)) {
      if (!c.addsLastPacket && expected.size() == c.keyFrames) break;
      last = packet.pts - start;
      if (packet.key) expected.insert(last);
    }
    ASSERT_EQ(expected.size(), c.keyFrames);
    if (c.addsLastPacket) expected.insert(last);
    EXPECT_EQ(KeytimeReader::ReadKeyTimes(path, stream), expected);
  }
}

// AVI packets carry no presentation time: none of them may be placed at a made-up time.
TEST(KeytimeReaderTest, PacketsWithoutPtsTakeNoPartInTheScan) {
  const std::string path = MediaFixture("h264.avi");
  std::shared_ptr<FFmpegResource> resource;
  std::shared_ptr<VideoStream> stream = OpenedVideo(path, resource);
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(KeytimeReader::ReadKeyTimes(path, stream).empty());
}

}  // namespace
