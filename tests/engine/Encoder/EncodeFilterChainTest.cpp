/*
 * Runs a real one-filter pipeline and drives it from the test thread: frames go in through
 * PushFrame, pass the filter and come out of PopFrame. A null frame travels the same way as the
 * end mark. The tests cover the ways a chain ends: a drained end mark, an exception in the filter,
 * a failed build and a Stop while the queues are full.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "Decoder/MediaFrame.h"
#include "Encoder/EncodeFilterPipeline.h"
#include "EncoderTestSupport.h"

namespace {

std::shared_ptr<MediaFrame> FrameAt(double ms) {
  auto frame = std::make_shared<MediaFrame>();
  frame->SetTime(TimeKey(ms));
  return frame;
}

// Passes frames on; the frame at 99 ms makes it throw.
class PassFilter : public EncodeFilter {
 public:
  // Exit runs while the object is still a PassFilter; from the base destructor a call to Process
  // would no longer reach this override.
  ~PassFilter() override { Exit(true); }
  std::shared_ptr<MediaFrame> Process(std::shared_ptr<MediaFrame> frame) override {
    if (frame->GetTime() == TimeKey(99.0)) throw std::runtime_error("bad frame");
    return frame;
  }
};

class OneFilterPipeline : public EncodeFilterPipeline {
 public:
  bool Build(std::shared_ptr<IEncoderConfig>, AVEncoder*, std::vector<EncodeFilter*>& filters) override {
    if (fail) return false;
    // The pipeline gets the address of a member, so it must be done with the filter before this
    // object goes.
    filters.push_back(&filter);
    return true;
  }
  // The destructor body runs before the members are destroyed, so the chain is stopped while
  // filter still exists.
  ~OneFilterPipeline() { Stop(); }

  bool fail = false;
  PassFilter filter;
};

std::vector<double> PopTimesUntilEnd(EncodeFilterPipeline& pipeline) {
  std::vector<double> times;
  while (auto frame = pipeline.PopFrame()) times.push_back(frame->GetTime().Value());
  return times;
}

using EncodeFilterChainTest = encodertest::EncoderTest;

TEST_F(EncodeFilterChainTest, EndMarkDrainsQueuedFramesThenEndsTheSink) {
  OneFilterPipeline pipeline;
  ASSERT_TRUE(pipeline.Init(nullptr, nullptr));
  // Five frames fit without a consumer: two queued, one in hand, two in the sink.
  for (double t : {0.0, 1.0, 2.0, 3.0, 4.0}) ASSERT_TRUE(pipeline.PushFrame(FrameAt(t)));
  ASSERT_TRUE(pipeline.PushFrame(nullptr));
  EXPECT_EQ(PopTimesUntilEnd(pipeline), (std::vector<double>{0, 1, 2, 3, 4}));
  // The end is lasting: another pop after it answers null again instead of waiting for a frame.
  EXPECT_EQ(pipeline.PopFrame(), nullptr);
  // The previous chain has ended: a new one may be built.
  pipeline.filter.Join();
  EXPECT_TRUE(pipeline.Init(nullptr, nullptr));
}

TEST_F(EncodeFilterChainTest, AThrowingFilterEndsTheStreamDownstream) {
  OneFilterPipeline pipeline;
  ASSERT_TRUE(pipeline.Init(nullptr, nullptr));
  ASSERT_TRUE(pipeline.PushFrame(FrameAt(1.0)));
  ASSERT_TRUE(pipeline.PushFrame(FrameAt(99.0)));
  EXPECT_EQ(PopTimesUntilEnd(pipeline), (std::vector<double>{1}));
  EXPECT_EQ(CountLog(LOG_WARN, "EncodeFilter Error: bad frame"), 1);
  // Without the Join the push below could arrive before the filter has closed its input.
  pipeline.filter.Join();
  EXPECT_FALSE(pipeline.PushFrame(FrameAt(2.0)));  // the filter closed its input
}

TEST_F(EncodeFilterChainTest, InitRefusesWhileRunningAndAFailedBuildRefusesFrames) {
  OneFilterPipeline pipeline;
  ASSERT_TRUE(pipeline.Init(nullptr, nullptr));
  EXPECT_FALSE(pipeline.Init(nullptr, nullptr));
  pipeline.Stop();

  OneFilterPipeline failing;
  failing.fail = true;
  EXPECT_FALSE(failing.Init(nullptr, nullptr));
  EXPECT_FALSE(failing.PushFrame(FrameAt(0.0)));
  EXPECT_FALSE(failing.filter.IsRunning());
}

TEST_F(EncodeFilterChainTest, StopReleasesAChainBlockedOnFullQueues) {
  OneFilterPipeline pipeline;
  ASSERT_TRUE(pipeline.Init(nullptr, nullptr));
  for (double t : {0.0, 1.0, 2.0, 3.0, 4.0}) ASSERT_TRUE(pipeline.PushFrame(FrameAt(t)));
  pipeline.Stop();  // returns although every queue is full
  EXPECT_FALSE(pipeline.filter.IsRunning());
  EXPECT_EQ(pipeline.PopFrame(), nullptr);
  EXPECT_FALSE(pipeline.PushFrame(FrameAt(5.0)));
}

}  // namespace
