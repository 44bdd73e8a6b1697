#include "Decoder/FrontEnd/VideoFrameMerger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Decoder/FrontEnd/SimpleDecoder.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/ColorParameterPresets.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GlobalOpenGL.h"
#include "PlayerFixtures.h"
#include "common/RenderTarget.h"
#include "support/ManualClock.h"

namespace {

struct Output {
  double time;
  double frameTime;
  bool first;
  bool interim;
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
  std::vector<Output> Merge(VideoFrameMerger& merger, uint64_t serial, double start, double end, double rate = 25.0) {
    merger.Start({serial, source, ValueKey(rate), ValueKey(start), ValueKey(end)});
    SimpleDecoder::Target request;
    request.source = source;
    request.serial = serial;
    request.start = TimeKey(start);
    request.end = TimeKey(end);
    decoder.Seek(request);
    decoder.Resume();
    std::vector<Output> out;
    while (auto target = PopRenderTarget(merger.GetOutputQueue(), serial)) {
      std::shared_ptr<VideoFrame> next;
      ValueKey position(0.0);
      auto frame = target->GetFrame(next, position);
      out.push_back({target->GetTime().Value(), frame ? frame->GetTime().Value() : -1.0, target->IsFirst(),
                     target->IsInterim()});
      EXPECT_TRUE(frame && frame->IsTexture());
      EXPECT_EQ(target->GetBlock(), source->GetBlock());
      EXPECT_TRUE(position >= ValueKey(0.0) && position <= ValueKey(1.0));
    }
    return out;
  }

  void TearDown() override { GLPainter::SetSDROutputColorParameter(previousOutput); }

  ColorParameter* previousOutput = nullptr;
  std::unique_ptr<GlobalOpenGL> registry;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<SimpleSource> source;
  SimpleDecoder decoder{0};
};

}  // namespace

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
