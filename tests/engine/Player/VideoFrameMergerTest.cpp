#include "Decoder/FrontEnd/VideoFrameMerger.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Attribute/BlockAttribute/FitSizeWithin4096.h"
#include "Decoder/FrontEnd/SimpleDecoder.h"
#include "Decoder/SourceFrameQueue.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/CVFrame.h"
#include "Decoder/ColorParameterPresets.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GlobalOpenGL.h"
#include "OpenGL/Texture2D.h"
#include "PlayerFixtures.h"
#include "common/RenderTarget.h"
#include "support/ManualClock.h"

namespace {

struct Output {
  double time;
  double frameTime;
  bool first;
  bool interim;
  double nextTime = -1.0;  // the second frame's, -1 without one
  double position = 0.0;
};

// A GL registry of the test's own (surfaceless EGL), the clip's source and its video decoder;
// the merger measures its waits on a clock that never moves unless the test moves it.
class VideoFrameMergerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry = std::make_unique<GlobalOpenGL>();
    registry->SetHousekeepingEnabled(false);
    ASSERT_TRUE(registry->Init(nullptr)) << "no GL 3.3 context on the surfaceless EGL platform";
    // The application sets the SDR output colour space once; uploads convert into it.
    previousOutput = GLPainter::SDROutputColorParameter();
    GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
    source = VideoSource();
    ASSERT_TRUE(source);
  }

  // Runs one request through decoder and merger and collects its output up to the end marker.
  // With pairFrom, the request is paired from there and decoded from there; with passStart, it
  // goes on with the pass begun there.
  std::vector<Output> Merge(VideoFrameMerger& merger, uint64_t serial, double start, double end, double rate = 25.0,
                            double pairFrom = -1.0, double passStart = -1.0) {
    VideoFrameMerger::Target target{serial, source, ValueKey(rate), ValueKey(start), ValueKey(end)};
    target.pairFrom = ValueKey(pairFrom);
    target.passStart = ValueKey(passStart);
    merger.Start(target);
    SimpleDecoder::Target request;
    request.source = source;
    request.serial = serial;
    request.start = TimeKey(pairFrom >= 0 ? pairFrom : start);
    request.end = TimeKey(end);
    decoder.Seek(request);
    decoder.Resume();
    std::vector<Output> out;
    while (auto target = PopRenderTarget(merger.GetOutputQueue(), serial)) {
      std::shared_ptr<VideoFrame> next;
      ValueKey position(0.0);
      auto frame = target->GetFrame(next, position);
      out.push_back({target->GetTime().Value(), frame ? frame->GetTime().Value() : -1.0, target->IsFirst(),
                     target->IsInterim(), next ? next->GetTime().Value() : -1.0, position.Value()});
      EXPECT_TRUE(frame && frame->IsTexture());
      EXPECT_EQ(target->GetBlock(), source->GetBlock());
      EXPECT_TRUE(position >= ValueKey(0.0) && position <= ValueKey(1.0));
    }
    return out;
  }

  void TearDown() override { GLPainter::SetSDROutputColorParameter(previousOutput); }

  // Moves the next frame of serial from the relay's decode into the merger's source and waits
  // until the merger has taken it; the frame's time, or -1 for the end of the request.
  double RelayOne(SimpleSource& relay, uint64_t serial) {
    std::shared_ptr<MediaFrame> frame = relay.GetFrameQueue()->Pop(serial);
    if (!frame || frame->GetFlag()) {
      source->EndRequest(serial);
      return -1.0;
    }
    // Read before the hand-over: the merger stamps the frame's time on its own thread.
    const double time = frame->GetTime().Value();
    source->GetFrameQueue()->Push(serial, frame);
    EXPECT_TRUE(Eventually([&] { return source->GetFrameQueue()->Empty(); }));
    return time;
  }

  ColorParameter* previousOutput = nullptr;
  std::unique_ptr<GlobalOpenGL> registry;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<SimpleSource> source;
  SimpleDecoder decoder{0};
};

}  // namespace

// Each queued target holds its canvas pictures: an export of large frames queues fewer, never
// none, and frames up to 1440p, or without a size, keep two.
TEST(VideoFrameMergerBudgetTest, ExportOutputHeldToACanvasBudgetAtLargeSizes) {
  struct Case {
    int width, height, depth;
  } cases[] = {{1920, 1080, 2}, {2560, 1440, 2}, {3840, 2160, 1}, {7680, 4320, 1}, {0, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(VideoFrameMerger::ExportOutputCapacityFor(c.width, c.height), c.depth);
  }
}

TEST_F(VideoFrameMergerTest, OneTargetPerOutputTimeWithTheLastCutToTheEnd) {
  for (bool exportMode : {false, true}) {
    SCOPED_TRACE(exportMode ? "export" : "preview");
    source->Reset();
    VideoFrameMerger merger(exportMode, registry.get(), clock);
    std::vector<Output> out = Merge(merger, 1, 1000, 1100);
    ASSERT_EQ(out.size(), 4u);
    const double times[] = {1000, 1040, 1080, 1100};
    const double frames[] = {1000, 1040, 1080, 1080};  // the source frame at or before each time
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_DOUBLE_EQ(out[i].time, times[i]);
      EXPECT_NEAR(out[i].frameTime, frames[i], 1.0);
      EXPECT_EQ(out[i].first, i == 0);
      EXPECT_FALSE(out[i].interim);
    }
    // The first frame acknowledged the request, so the decoder may take the next.
    EXPECT_EQ(source->AcknowledgedSerial(), 1u);
    decoder.Stop();
    merger.Stop();
  }
}

// A frame over 4096 wide reaches its target fitted into 4096 x 4096 with its time and stream:
// the red half stays left, the blue half right. A host picture is uploaded as it is; a decoded
// one is converted to the canvas first.
TEST_F(VideoFrameMergerTest, FramesOver4096AreReducedToFit) {
  PairF fitted(4160.0, 32.0);
  FitSizeWithin4096(fitted);
  auto check = [&](const std::shared_ptr<RenderTarget>& target) {
    ASSERT_NE(target, nullptr);
    std::shared_ptr<VideoFrame> next;
    ValueKey position(0.0);
    std::shared_ptr<VideoFrame> frame = target->GetFrame(next, position);
    ASSERT_TRUE(frame && frame->HasTexture());
    EXPECT_EQ(frame->Size(), fitted);
    EXPECT_NEAR(frame->GetTime().Value(), 0.0, 1.0);
    EXPECT_NE(frame->GetVideoStream(), nullptr);
    GLDevice* device = registry->CreateDevice("reader", true);
    ASSERT_NE(device, nullptr);
    {
      GLEnvironment environment(device);
      EXPECT_TRUE(frame->WaitTexture());
      const int width = frame->Width(), height = frame->Height();
      std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4));
      FrameBufferObject fbo;
      ASSERT_TRUE(fbo.AttachTexturePlane(frame->Texture(), 0, false));
      frame->Texture()->ExportToHost(pixels.data(), 0, 1);
      fbo.Unbind(false);
      auto at = [&](int x) { return &pixels[static_cast<size_t>((height / 2 * width + x) * 4)]; };
      for (int x : {0, width / 4, width / 2 - 2}) {
        EXPECT_GE(at(x)[0], 240) << x;
        EXPECT_LE(at(x)[2], 15) << x;
      }
      for (int x : {width / 2 + 2, width * 3 / 4, width - 1}) {
        EXPECT_LE(at(x)[0], 15) << x;
        EXPECT_GE(at(x)[2], 240) << x;
      }
    }
    registry->RecycleDevice(device);
  };

  {
    SCOPED_TRACE("host picture");
    VideoFrameMerger merger(true, registry.get(), clock);
    merger.Start({1, source, ValueKey(25.0), ValueKey(0.0), ValueKey(40.0)});
    source->RaiseRequest(1);
    auto picture = std::make_shared<cv::Mat>(32, 4160, CV_8UC4, cv::Scalar(255, 0, 0, 255));
    picture->colRange(2080, 4160).setTo(cv::Scalar(0, 0, 255, 255));
    std::shared_ptr<CVFrame> host = CVFrame::Create(picture);
    host->SetTime(ValueKey(0.0));
    source->GetFrameQueue()->Push(1, host);
    source->EndRequest(1);
    check(PopRenderTarget(merger.GetOutputQueue(), 1));
    merger.Stop();
  }
  {
    SCOPED_TRACE("decoded frame");
    source = VideoSource("wide-halves.mp4");
    ASSERT_TRUE(source);
    VideoFrameMerger merger(true, registry.get(), clock);
    merger.Start({2, source, ValueKey(25.0), ValueKey(0.0), ValueKey(40.0)});
    decoder.Seek({source, 2, TimeKey(0.0), TimeKey(40.0)});
    decoder.Resume();
    check(PopRenderTarget(merger.GetOutputQueue(), 2));
    decoder.Stop();
    merger.Stop();
  }
}

// The decoder's cache hands a frame out again after a seek back (the same object, uploaded in
// place) while the player still draws the target that holds it and reads its time. The merger
// catches the replay on its own thread meanwhile; the race detector's tree reports a time read and
// written without a lock both take.
TEST_F(VideoFrameMergerTest, AReplayedFrameIsCaughtWhileThePlayerReadsItsTime) {
  VideoFrameMerger merger(false, registry.get(), clock);
  merger.Start({1, source, ValueKey(25.0), ValueKey(0.0), ValueKey(40.0)});
  source->RaiseRequest(1);
  std::shared_ptr<CVFrame> host = CVFrame::Create(std::make_shared<cv::Mat>(16, 16, CV_8UC4, cv::Scalar(0, 0, 255, 255)));
  host->SetTime(ValueKey(0.0));
  source->GetFrameQueue()->Push(1, host);
  source->EndRequest(1);
  std::shared_ptr<RenderTarget> shown = PopRenderTarget(merger.GetOutputQueue(), 1);
  ASSERT_NE(shown, nullptr);
  std::shared_ptr<VideoFrame> next;
  ValueKey position(0.0);
  std::shared_ptr<VideoFrame> frame = shown->GetFrame(next, position);
  ASSERT_TRUE(frame && frame->IsTexture());
  while (PopRenderTarget(merger.GetOutputQueue(), 1)) {
  }

  std::atomic<int> reads{0};
  std::atomic<bool> done{false};
  std::thread player([&] {
    while (!done) {
      EXPECT_NEAR(frame->GetTime().Value(), 0.0, 1.0);
      ++reads;
    }
  });
  ASSERT_TRUE(Eventually([&] { return reads > 0; }));
  merger.Start({2, source, ValueKey(25.0), ValueKey(0.0), ValueKey(40.0)});
  source->RaiseRequest(2);
  source->GetFrameQueue()->Push(2, frame);
  source->EndRequest(2);
  std::shared_ptr<RenderTarget> replayed = PopRenderTarget(merger.GetOutputQueue(), 2);
  done = true;
  player.join();
  ASSERT_NE(replayed, nullptr);
  EXPECT_EQ(replayed->GetFrame(next, position), frame);
  EXPECT_NEAR(frame->GetTime().Value(), 0.0, 1.0);
  merger.Stop();
}

TEST_F(VideoFrameMergerTest, AStartOnAFrameBoundaryIsNotLostToRounding) {
  // At 30 fps 1000 / 33.33... lands just below 30; counted as 30, no output time repeats.
  VideoFrameMerger merger(true, registry.get(), clock);
  std::vector<Output> out = Merge(merger, 1, 1000, 1070, 30.0);
  std::vector<double> times;
  for (const Output& o : out) times.push_back(std::round(o.time * 10) / 10);
  EXPECT_EQ(times, (std::vector<double>{1000.0, 1033.3, 1066.7, 1070.0}));
  decoder.Stop();
  merger.Stop();
}

// An export resumed at 1250 ms at four times the clip's rate (25 fps, a speed curve): 1250 lies a
// quarter of the way into the pair 1240/1280. Going on with the pass begun at 0 and paired from
// its lead-in at 1110 ms, the request gives from 1250 on the targets of one that ran from the
// start: the same pairs at the same positions. Its place in the pair needs no lead-in; a request
// that begins its own pass at 1250 takes 1250 for the start of its pair.
TEST_F(VideoFrameMergerTest, AResumedRequestPairedFromItsLeadInIsTheUninterruptedOne) {
  auto merge = [&](uint64_t serial, double start, double pairFrom, double passStart) {
    source->Reset();
    VideoFrameMerger merger(true, registry.get(), clock);
    std::vector<Output> out = Merge(merger, serial, start, 1500, 100.0, pairFrom, passStart);
    decoder.Stop();
    merger.Stop();
    return out;
  };
  const std::vector<Output> whole = merge(1, 0, -1, -1);
  ASSERT_EQ(whole.size(), 151u);
  auto from = [&](double time) {
    std::vector<Output> rest;
    for (const Output& o : whole)
      if (o.time > time - 1.0) rest.push_back(o);
    return rest;
  };
  const std::vector<Output> expected = from(1250);
  ASSERT_EQ(expected.front().position, 0.25);
  const std::vector<Output> resumed = merge(2, 1250, 1110, 0);
  ASSERT_EQ(resumed.size(), expected.size());
  for (size_t i = 0; i < resumed.size(); ++i) {
    SCOPED_TRACE(expected[i].time);
    EXPECT_DOUBLE_EQ(resumed[i].time, expected[i].time);
    EXPECT_NEAR(resumed[i].frameTime, expected[i].frameTime, 1.0);
    EXPECT_NEAR(resumed[i].nextTime, expected[i].nextTime, 1.0);
    EXPECT_DOUBLE_EQ(resumed[i].position, expected[i].position);
    EXPECT_EQ(resumed[i].first, i == 0);
  }
  const std::vector<Output> unled = merge(3, 1250, -1, 0);
  ASSERT_FALSE(unled.empty());
  EXPECT_EQ(unled.front().position, 0.25) << "without a lead-in the pass's place was lost";
  const std::vector<Output> own = merge(4, 1250, -1, -1);
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(own.front().position, 0.0) << "a pass begun at 1250 starts its pair there";
}

// The rates the window converts between: 29.97, 23.976, 30 and 59.94 fps sources to 60 and 50 fps
// and slowed twice and four times (their own rate times the ratio), exported from the start and,
// at 29.97 and 23.976 to 60, from a range that starts between two frames. An export resumed at a
// restart point between two source frames, paired from a lead-in as short as the exporter's (two
// and a half source frames and the longer of a source frame and an output step), places every
// output time from there on as the pass that ran from the range's start: the same pair at the
// same position. The pass's offset into a pair is the smallest it met since its start, which a
// grid that meets the frames only every 1001 output frames (29.97 or 23.976 to 60) does not meet
// again in a lead-in.
TEST_F(VideoFrameMergerTest, AResumedRequestPlacesEveryOutputTimeAsTheWholePassAtEveryRateOfTheWindow) {
  struct Case {
    const char* fixture;
    double sourceRate;
    double outputRate;
    double startNearMs = 0;  // the range starts at the first output time from here on
  };
  const double ntsc = 30000.0 / 1001, film = 24000.0 / 1001, ntsc60 = 60000.0 / 1001;
  const Case cases[] = {
      {"h264-video-2997.mp4", ntsc, 60},         {"h264-video-2997.mp4", ntsc, 60, 350},
      {"h264-video-2997.mp4", ntsc, 50},         {"h264-video-2997.mp4", ntsc, 2 * ntsc},
      {"h264-video-2997.mp4", ntsc, 4 * ntsc},   {"h264-video-23976.mp4", film, 60},
      {"h264-video-23976.mp4", film, 60, 350},   {"h264-video-23976.mp4", film, 50},
      {"h264-video-23976.mp4", film, 2 * film},  {"h264-video-23976.mp4", film, 4 * film},
      {"h264-video-30.mp4", 30, 60},             {"h264-video-30.mp4", 30, 50},
      {"h264-video-30.mp4", 30, 120},            {"h264-video-5994.mp4", ntsc60, 60},
      {"h264-video-5994.mp4", ntsc60, 50},       {"h264-video-5994.mp4", ntsc60, 2 * ntsc60},
      {"h264-video-5994.mp4", ntsc60, 4 * ntsc60},
  };
  uint64_t serial = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " to " + std::to_string(c.outputRate) + " fps from " +
                 std::to_string(c.startNearMs) + " ms");
    source = VideoSource(c.fixture);
    ASSERT_TRUE(source);
    auto merge = [&](double start, double pairFrom, double passStart) {
      VideoFrameMerger merger(true, registry.get(), clock);
      std::vector<Output> out = Merge(merger, ++serial, start, 1900, c.outputRate, pairFrom, passStart);
      decoder.Stop();
      merger.Stop();
      source->Reset();
      return out;
    };
    const double step = 1000.0 / c.outputRate, frame = 1000.0 / c.sourceRate;
    const double rangeStart = std::ceil(c.startNearMs / step - 1e-9) * step;
    const std::vector<Output> whole = merge(rangeStart, -1, -1);
    ASSERT_GT(whole.size(), 70u);
    if (c.outputRate > 1.05 * c.sourceRate) {
      EXPECT_TRUE(std::any_of(whole.begin(), whole.end(),
                              [](const Output& o) { return o.position > 0 && o.position < 1; }))
          << "no output time lies between its pair";
    }
    // The first output time from 1.2 s on that lies 3 ms or more off the source frames.
    long long n = static_cast<long long>(std::ceil(1200.0 / step));
    while (std::fabs(std::remainder(static_cast<double>(n) * step, frame)) < 3.0) ++n;
    const double restart = static_cast<double>(n) * step;
    const double lead = 2.5 * frame + std::max(frame, step);
    const double pairFrom = std::ceil((restart - lead - 1.0) / step) * step;
    const std::vector<Output> resumed = merge(restart, pairFrom, rangeStart);
    std::vector<Output> expected;
    for (const Output& o : whole)
      if (o.time > restart - 1.0) expected.push_back(o);
    ASSERT_EQ(resumed.size(), expected.size());
    int misplaced = 0;
    for (size_t i = 0; i < resumed.size(); ++i) {
      SCOPED_TRACE(expected[i].time);
      EXPECT_DOUBLE_EQ(resumed[i].time, expected[i].time);
      EXPECT_NEAR(resumed[i].frameTime, expected[i].frameTime, 1.0);
      EXPECT_NEAR(resumed[i].nextTime, expected[i].nextTime, 1.0);
      if (resumed[i].position != expected[i].position) ++misplaced;
      EXPECT_EQ(resumed[i].first, i == 0);
    }
    EXPECT_EQ(misplaced, 0) << "of " << resumed.size() << " output times from " << restart << " ms";
  }
}

TEST_F(VideoFrameMergerTest, ARequestWithoutFramesEndsWithoutAcknowledgement) {
  VideoFrameMerger merger(false, registry.get(), clock);
  source->EndRequest(5);  // the decoding side ended serial 5 before any frame
  merger.Start({5, source, ValueKey(25.0), ValueKey(0.0), ValueKey(100.0)});
  EXPECT_EQ(PopRenderTarget(merger.GetOutputQueue(), 5), nullptr);
  EXPECT_EQ(source->AcknowledgedSerial(), 0u);
  // An empty source is no request.
  merger.Start({6, nullptr, ValueKey(25.0), ValueKey(0.0), ValueKey(100.0)});
  merger.Stop();
}

// A clock that counts its readings, so that the test knows when the merger has started a request's
// stopwatch.
class CountingClock : public ManualClock {
 public:
  int64_t NowNs() override {
    ++reads;
    return ManualClock::NowNs();
  }
  std::atomic<int> reads{0};
};

// Block 1400 to 1900 holds source frame 1400. A continuous forward scrub (the third request on
// the source) asks for block 1600 to 1700 there. Its frames come from a real decode of the same
// block, handed to the merger by the test so that decoding can stall on the clock: the request's
// stopwatch runs, the clock passes the held segment's wait (five frame waits), and only then the
// decode's first frame (the key frame before the held one) arrives.
TEST_F(VideoFrameMergerTest, AHeldSegmentStopsWaitingInPreviewButNeverInExport) {
  ASSERT_TRUE(source->GetBlockDuration()->AddFrozenFrame(TimeKey(1400.0), TimeKey(500.0), false, nullptr));
  ASSERT_TRUE(source->GetBlockDuration()->IsInFrozenFrame(TimeKey(1600.0)));
  for (bool exportMode : {false, true}) {
    SCOPED_TRACE(exportMode ? "export" : "preview");
    source->Reset();
    auto counting = std::make_shared<CountingClock>();
    VideoFrameMerger merger(exportMode, registry.get(), counting);
    ASSERT_EQ(Merge(merger, 1, 200, 240).size(), 2u);
    ASSERT_EQ(Merge(merger, 2, 400, 440).size(), 2u);
    decoder.Stop();

    auto relay = std::make_shared<SimpleSource>(source->GetBlock());
    relay->SetAttributes(source->GetMediaAttribute(), source->GetBlockDuration());
    SimpleDecoder relayDecoder(0);
    relayDecoder.Seek({relay, 3, TimeKey(1600.0), TimeKey(1700.0)});
    relayDecoder.Resume();
    merger.Start({3, source, ValueKey(25.0), ValueKey(1600.0), ValueKey(1700.0)});
    const int readsBefore = counting->reads;
    source->RaiseRequest(3);
    ASSERT_TRUE(Eventually([&] { return counting->reads > readsBefore; }));  // the stopwatch started
    // Preview gives up at exactly 5 x 66 ms; export is shown ten minutes.
    counting->AdvanceMs(exportMode ? 600000 : 330);

    std::vector<Output> out;
    auto take = [&] {
      auto target = PopRenderTarget(merger.GetOutputQueue(), 3);
      if (!target) return false;
      std::shared_ptr<VideoFrame> next;
      ValueKey position(0.0);
      auto frame = target->GetFrame(next, position);
      out.push_back({target->GetTime().Value(), frame ? frame->GetTime().Value() : -1.0, target->IsFirst(),
                     target->IsInterim(), next ? next->GetTime().Value() : -1.0, position.Value()});
      return true;
    };
    // The decode runs from the key frame at 960 up to the held frame and the one after it.
    ASSERT_DOUBLE_EQ(RelayOne(*relay, 3), 960.0);
    if (!exportMode) {
      // The frame it has is shown as an interim picture; the request is not acknowledged yet.
      ASSERT_TRUE(Eventually([&] { return !merger.GetOutputQueue().Empty(); }));
      ASSERT_TRUE(take());
      EXPECT_EQ(source->AcknowledgedSerial(), 2u);
    }
    for (double expectedTime = 1000.0; expectedTime <= 1440.0; expectedTime += 40.0) {
      if (exportMode) {
        // Each frame taken means the one before it was looked at, with the clock an hour on.
        EXPECT_TRUE(merger.GetOutputQueue().Empty()) << "before " << expectedTime;
        counting->AdvanceMs(3600000);
      }
      ASSERT_NEAR(RelayOne(*relay, 3), expectedTime, 1.0);
    }
    while (take()) {
    }

    std::vector<Output> expected;
    if (!exportMode) expected.push_back({1600, 960, false, true});
    for (double t : {1600.0, 1640.0, 1680.0, 1700.0}) expected.push_back({t, 1400, t == 1600.0, false});
    ASSERT_EQ(out.size(), expected.size());
    for (size_t i = 0; i < out.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_DOUBLE_EQ(out[i].time, expected[i].time);
      EXPECT_NEAR(out[i].frameTime, expected[i].frameTime, 1.0);
      EXPECT_EQ(out[i].first, expected[i].first);
      EXPECT_EQ(out[i].interim, expected[i].interim);
    }
    EXPECT_EQ(source->AcknowledgedSerial(), 3u);
    relay->Disable();  // the decode is blocked on the relay's full queue
    relayDecoder.Stop();
    merger.Stop();
  }
}

TEST(VideoFrameMergerPairTest, PositionBetweenPairedFramesUnderASpeedCurve) {
  struct Case {
    const char* name;
    double prevMs, nextMs, tMs;
    double expected;
  };
  // 25 fps: one output frame is 40 ms. Each case first meets its pair at the pair's start.
  const Case cases[] = {
      {"one frame apart: below the middle snaps to 0", 1000, 1040, 1010, 0.0},
      {"one frame apart: above the middle snaps to 1", 1000, 1040, 1030, 1.0},
      {"two frames apart follows the fraction", 1000, 1080, 1040, 0.5},
      {"two frames apart: near the start is 0", 1000, 1080, 1002, 0.0},
      {"two frames at one block time give 0", 1000, 1000, 1000, 0.0},
  };
  auto duration = BlockDuration::Create(TimeKey(2000.0), true, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoFrameMerger::Task task(nullptr);
    task.frameRate = ValueKey(25.0);
    auto prev = std::make_shared<VideoFrame>();
    prev->SetTime(TimeKey(c.prevMs));
    auto next = std::make_shared<VideoFrame>();
    next->SetTime(TimeKey(c.nextMs));
    ValueKey atStart =
        VideoFrameMerger::PairPosition(task, prev, next, *duration, ValueKey(c.prevMs), nullptr);
    EXPECT_DOUBLE_EQ(atStart.Value(), 0.0);
    ValueKey position = VideoFrameMerger::PairPosition(task, prev, next, *duration, ValueKey(c.tMs), nullptr);
    EXPECT_TRUE(std::isfinite(position.Value()));
    EXPECT_DOUBLE_EQ(position.Value(), c.expected);
  }
}
