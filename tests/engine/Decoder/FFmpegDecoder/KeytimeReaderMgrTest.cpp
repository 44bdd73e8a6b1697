// The key-frame index manager: opening a moving video queues its stream and the index arrives
// on the stream; requests it cannot serve return the reader at once; the throttle timer runs
// only while there is work; after Release nothing is taken and no thread remains.

#include "Decoder/FFmpegDecoder/KeytimeReaderMgr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/FFmpegDecoder/FFmpegVideoStream.h"
#include "Decoder/FFmpegDecoder/KeytimeReader.h"
#include "Decoder/VideoStream.h"
#include "HandMadeResource.h"
#include "support/MediaFixtures.h"

namespace {

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 20000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The key times a saved form of the stream holds.
std::set<int64_t> SavedKeyTimes(VideoStream& stream) {
  rapidjson::Document doc;
  const rapidjson::Value form = stream.Serialize(doc);
  std::set<int64_t> times;
  if (form.HasMember("keytime")) {
    for (const rapidjson::Value& time : form["keytime"].GetArray()) times.insert(time.GetInt64());
  }
  return times;
}

// A resource holding one FFmpeg video stream that nobody has indexed yet.
class UnindexedResource : public HandMadeResource {
 public:
  UnindexedResource(const std::string& path, bool still) {
    SetRelativePath(path);
    auto stream = std::make_shared<FFmpegVideoStream>();
    stream->SetStartInfo(0);
    if (still) AddVideo(VideoShape{true}, 1);  // a hand-made, non-FFmpeg stream at index 1
    videoStreams.insert(videoStreams.begin(), stream);
    video = stream;
  }
  std::shared_ptr<FFmpegVideoStream> video;
};

TEST(KeytimeReaderMgrTest, OpeningAMovingVideoIndexesItsStreamInTheBackground) {
  auto resource = std::make_shared<FFmpegResource>();
  ASSERT_TRUE(resource->Init(MediaFixture("keyframes300.mkv")));
  std::shared_ptr<VideoStream> stream = resource->GetVideoStream();
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(WaitFor([&] { return stream->HasKeyTimes(); }));
  EXPECT_GT(stream->Gop().Value(), 0.0);
  // The timer does not outlive the work.
  EXPECT_TRUE(WaitFor([] { return KeytimeReaderMgr::Instance().BusyCount() == 0; }));
  EXPECT_TRUE(WaitFor([] { return !KeytimeReaderMgr::Instance().IsThrottling(); }, 2000));
}

// The open moves every stream's start to the earliest stream's (the sound of this file starts
// before its picture); the key times are measured from the start it settles, however soon after
// the picture's probe their reading runs.
TEST(KeytimeReaderMgrTest, KeyTimesAreMeasuredFromTheStartTheOpenSettles) {
  const std::string path = MediaFixture("h264.ts");
  for (int open = 0; open < 40; ++open) {
    SCOPED_TRACE(open);
    auto resource = std::make_shared<FFmpegResource>();
    ASSERT_TRUE(resource->Init(path));
    std::shared_ptr<VideoStream> stream = resource->GetVideoStream();
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(*stream->StartInfo(), *stream->FirstPacket());
    ASSERT_TRUE(WaitFor([&] { return stream->HasKeyTimes(); }));
    const std::set<int64_t> expected = KeytimeReader::ReadKeyTimes(path, stream);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(SavedKeyTimes(*stream), expected);
  }
}

// The manager's end stops the readers (KeytimeReader::StopAndWait). A scan cut short knows only
// the start of the stream, or nothing: handed over, it would be the stream's index for good, and
// every form saved afterwards (the recovery backup written at quit) would carry it, since the first
// set a stream gets stays. Handed nothing, the stream is indexed again once restored.
TEST(KeytimeReaderMgrTest, AScanCutShortByAStopHandsNoKeyTimesOver) {
  const std::string path = MediaFixture("keyframes300.mkv");  // a key frame in every packet
  auto resource = std::make_shared<UnindexedResource>(path, false);
  KeytimeReader reader(nullptr);
  // Paused and never resumed, the scan reads a packet every 100 ms: it is under way when stopped.
  reader.Pause();
  reader.StartRead(resource, 0);
  ASSERT_TRUE(WaitFor([&] { return reader.IsRunning(); }));
  reader.StopAndWait();
  rapidjson::Document doc;
  const rapidjson::Value form = resource->video->Serialize(doc);
  // None; or all, had the scan ended between the stop's resume and its request (a stopping thread
  // held back for long).
  if (form.HasMember("keytime")) {
    EXPECT_EQ(SavedKeyTimes(*resource->video), KeytimeReader::ReadKeyTimes(path, resource->video));
  }
}

TEST(KeytimeReaderMgrTest, AManagerOfItsOwnIndexesServesAndReleases) {
  KeytimeReaderMgr manager;
  auto resource = std::make_shared<UnindexedResource>(MediaFixture("h264.mkv"), true);
  // Not served: no resource, a missing index, a stream that is not FFmpeg's.
  manager.AddTask(nullptr, 0);
  manager.AddTask(resource, 7);
  manager.AddTask(resource, 1);
  manager.AddTask(resource, 0);
  ASSERT_TRUE(WaitFor([&] { return resource->video->HasKeyTimes(); }));
  EXPECT_EQ(resource->video->KeyTimeRange(0, 0).first, 0);
  EXPECT_TRUE(WaitFor([&] { return manager.BusyCount() == 0; }));
  EXPECT_TRUE(WaitFor([&] { return !manager.IsThrottling(); }, 2000));

  manager.Release();
  EXPECT_FALSE(manager.IsRunning());
  auto later = std::make_shared<UnindexedResource>(MediaFixture("h264.mkv"), false);
  manager.AddTask(later, 0);
  EXPECT_EQ(manager.BusyCount(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(later->video->HasKeyTimes());
  EXPECT_FALSE(manager.IsRunning());
}

}  // namespace
