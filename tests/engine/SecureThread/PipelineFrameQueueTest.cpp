#include "SecureThread/PipelineFrameQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "SecureThread/PipelineProcessor.h"

namespace {

using namespace std::chrono_literals;
using Pipeline::Frame;
using Pipeline::FrameQueue;

struct Picture : Frame {
  Picture() = default;
  explicit Picture(int v) : value(v) {}
  int value = 0;
};

std::shared_ptr<Frame> Content(int value) { return std::make_shared<Picture>(value); }
// -1 for a marker or a frame that is not a Picture.
int ValueOf(const std::shared_ptr<Frame>& frame) {
  auto picture = std::dynamic_pointer_cast<Picture>(frame);
  return picture && !picture->GetFlag() ? picture->value : -1;
}

TEST(FrameQueueTest, EndMarkCompletesItsIndexAndEverythingBelow) {
  FrameQueue queue(4);
  queue.PushEnd(5);
  EXPECT_TRUE(queue.IsDone(5));
  EXPECT_TRUE(queue.IsDone(3));
  EXPECT_FALSE(queue.IsDone(6));
  EXPECT_FALSE(queue.Push(4, Content(4)));
  EXPECT_TRUE(queue.PopFrame(5)->GetFlag());
  EXPECT_TRUE(queue.Push(6, Content(6)));
}

TEST(FrameQueueTest, HigherIndexCompletesThePreviousOneAndIndexedPopDropsOlderFrames) {
  FrameQueue queue(4);
  queue.Push(7, Content(70));
  EXPECT_FALSE(queue.IsComplete(7));
  queue.Push(8, Content(80));
  EXPECT_TRUE(queue.HasPushed(8));
  EXPECT_FALSE(queue.HasPushed(9));
  EXPECT_FALSE(queue.IsComplete(7));  // frame 7 is still queued
  auto frame = queue.PopFrame(8);
  EXPECT_EQ(ValueOf(frame), 80);
  EXPECT_EQ(frame->GetIndex(), 8u);
  EXPECT_TRUE(queue.IsDone(7));
  EXPECT_TRUE(queue.Empty());
}

TEST(FrameQueueTest, FramesSharingAnIndexArePoppedInOrder) {
  FrameQueue queue(4);
  queue.Push(3, Content(1));
  queue.Push(3, Content(2));
  EXPECT_FALSE(queue.IsDone(2));  // nothing is complete yet
  EXPECT_EQ(ValueOf(queue.PopFrame(3)), 1);
  EXPECT_EQ(ValueOf(queue.PopFrame(3)), 2);
  EXPECT_FALSE(queue.IsDone(3));
  queue.PushEnd(3);
  EXPECT_TRUE(queue.PopFrame(3)->GetFlag());
}

TEST(FrameQueueTest, FlaggedFrameIsNeverStoredAndNeverWaits) {
  FrameQueue queue(1);
  queue.Push(1, Content(1));
  EXPECT_TRUE(queue.Full());
  auto marker = std::make_shared<Picture>();
  marker->SetFlag(true);
  EXPECT_FALSE(queue.IsDone(9));
  ASSERT_TRUE(queue.Push(9, marker));
  EXPECT_FALSE(queue.IsDone(9));  // frame 1 is still queued below it
  EXPECT_TRUE(queue.HasFrame(1));
  queue.PopFrame();
  EXPECT_TRUE(queue.IsDone(9));
}

TEST(FrameQueueTest, BlockedContentPushEndsByPopDisableOrCompletion) {
  enum class Release { Pop, Disable, Complete };
  for (Release how : {Release::Pop, Release::Disable, Release::Complete}) {
    SCOPED_TRACE(static_cast<int>(how));
    FrameQueue queue(2);
    queue.Push(1, Content(1));
    queue.Push(2, Content(2));
    std::atomic<int> result{-1};
    std::thread producer([&] { result = queue.Push(3, Content(3)) ? 1 : 0; });
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(result.load(), -1);
    switch (how) {
      case Release::Pop: queue.PopFrame(); break;
      case Release::Disable: queue.SetEnabled(false); break;
      case Release::Complete: queue.PushEnd(3); break;
    }
    producer.join();
    EXPECT_EQ(result.load(), how == Release::Pop ? 1 : 0);
  }
}

TEST(FrameQueueTest, TypedPopsNeverReturnNull) {
  FrameQueue queue(4);
  queue.PushEnd(2);
  auto marker = queue.Pop<Picture>(2);
  ASSERT_NE(marker, nullptr);
  EXPECT_TRUE(marker->GetFlag());
  queue.Push(3, Content(30));
  auto picture = queue.PopTo<Picture>(3);
  EXPECT_FALSE(picture->GetFlag());
  EXPECT_EQ(picture->value, 30);
  queue.Push(4, std::make_shared<Frame>());  // content, but not a Picture
  EXPECT_TRUE(queue.Pop<Picture>()->GetFlag());
}

TEST(FrameQueueTest, DisablingWakesABlockedConsumerAndForgetsEverything) {
  FrameQueue queue(4);
  std::shared_ptr<Frame> popped = std::make_shared<Frame>();
  std::thread consumer([&] { popped = queue.PopFrame(); });
  std::this_thread::sleep_for(20ms);
  queue.SetEnabled(false);
  consumer.join();
  EXPECT_EQ(popped, nullptr);
  EXPECT_TRUE(queue.Empty());
  EXPECT_FALSE(queue.HasPushed(0));
  EXPECT_TRUE(queue.IsDone(12345));
  EXPECT_FALSE(queue.IsComplete(0));  // disabled, but no done index
  EXPECT_FALSE(queue.Push(0, Content(0)));
  queue.SetEnabled(true);
  EXPECT_FALSE(queue.IsDone(0));
}

TEST(FrameQueueTest, EndMarksArrivingWhileDisabledDoNotOutliveTheReopen) {
  for (bool viaReset : {false, true}) {
    SCOPED_TRACE(viaReset ? "Reset" : "SetEnabled");
    FrameQueue queue(4);
    queue.SetEnabled(false);
    queue.PushEnd(5);  // a stage being stopped ends its task
    if (viaReset) {
      queue.Reset();
    } else {
      queue.SetEnabled(true);
    }
    EXPECT_FALSE(queue.IsDone(0));
    EXPECT_TRUE(queue.Push(0, Content(0)));
    EXPECT_EQ(ValueOf(queue.PopFrame(0)), 0);
  }
}

TEST(FrameQueueTest, HasFrameScansUpToTheFirstHigherIndex) {
  FrameQueue queue(4);
  queue.Push(2, Content(2));
  queue.Push(4, Content(4));
  queue.Push(6, Content(6));
  EXPECT_TRUE(queue.HasFrame(4));
  EXPECT_FALSE(queue.HasFrame(5));

  FrameQueue other(4);
  other.Push(2, Content(2));
  other.Push(5, Content(5));
  EXPECT_FALSE(other.HasFrame(4));
}

TEST(CheckFatalDeathTest, FailedCheckStopsTheProcess) {
  CheckFatal("fine", true, "nothing");
  EXPECT_DEATH(CheckFatal("render", false, "no texture"), "0 && error");
}

}  // namespace
