// The frame renderer's state: pacing against the master clock, the pending and applied halves
// across seeks, plays, steps and ends, and the inference answer for an idle paused renderer.

#include "Player/VideoPlayer/VideoPlayerState.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Base/BVException.h"
#include "common/RenderTarget.h"
#include "support/ManualClock.h"

namespace {

std::shared_ptr<RenderTarget> Frame(uint64_t serial, double timeMs, bool first = false, bool interim = false) {
  auto frame = std::make_shared<RenderTarget>();
  frame->SetIndex(serial);
  frame->SetTime(TimeKey(timeMs));
  frame->SetFirst(first);
  frame->SetInterim(interim);
  return frame;
}

class VideoPlayerStateTest : public ::testing::Test {
 protected:
  VideoPlayerStateTest()
      : state([this](std::shared_ptr<AVPlayer::Status> s) { statuses.push_back(*s); }, [this] { return syncType; },
              [this] { return TimeKey(masterMs); }, clock) {}

  // Seeks to serial 1 (start 0), shows its first frame and plays.
  void StartPlaying() {
    AVPlayer::Target target;
    target.serial = 1;
    state.SetTarget(target, PairF(64, 48));
    EXPECT_TRUE(state.ApplyPending());
    EXPECT_TRUE(state.NeedsNewFrame());
    auto first = Frame(1, 0, true);
    EXPECT_EQ(state.FrameDelay(first), 0);
    state.FramePresented(first);
    state.FinishIteration();
    state.SetPaused(0);
    state.ApplyPending();
    EXPECT_FALSE(state.IsPaused());
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  SyncType syncType = SyncType::Audio;
  double masterMs = 0;
  std::vector<AVPlayer::Status> statuses;
  VideoPlayerState state;
};

}  // namespace

TEST_F(VideoPlayerStateTest, PacingFollowsSpeedAndCorrectsDrift) {
  struct Case {
    const char* name;
    double speed;
    double driftMs;  // how far the video runs ahead of the master clock
    SyncType sync;
    int64_t lateMs;  // how much later than due the frame arrives
    double frameMs;  // the paced frame's time (the one before it is at 40)
    int64_t expectedDelay;
    int64_t expectedElapsed;  // the playback clock afterwards; -1: not checked
  };
  const Case cases[] = {
      {"speed 1 waits the frame distance", 1, 0, SyncType::Audio, 0, 80, 40, 40},
      {"speed 2 waits half of it", 2, 0, SyncType::Audio, 0, 80, 20, 40},
      {"a short distance waits at least 4 ms", 2, 0, SyncType::Audio, 0, 45, 4, 40},
      {"60 ms behind adds nothing to the target", 1, -60, SyncType::Audio, 0, 80, 4, 40},
      {"60 ms ahead adds twice the distance", 1, 60, SyncType::Audio, 0, 80, 80, 40},
      {"within the threshold paces normally", 1, 49, SyncType::Audio, 0, 80, 40, 40},
      {"behind and far off the target re-anchors", 1, -60, SyncType::Audio, 150, 80, 4, 40},
      {"a late frame under the audio clock only hurries", 1, 0, SyncType::Audio, 60, 80, 4, 100},
      {"a late frame under the video clock re-anchors", 1, 0, SyncType::Video, 60, 80, 40, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    statuses.clear();
    state.Reset();
    syncType = c.sync;
    masterMs = 0;
    StartPlaying();
    auto second = Frame(1, 40);
    ASSERT_EQ(state.FrameDelay(second), 40);
    clock->AdvanceMs(40);
    state.FramePresented(second);
    state.FinishIteration();
    EXPECT_EQ(state.ClockElapsed(), 40);

    if (c.speed != 1) state.SetSpeed(ValueKey(c.speed));
    masterMs = 40 - c.driftMs;
    clock->AdvanceMs(c.lateMs);
    EXPECT_EQ(state.FrameDelay(Frame(1, c.frameMs)), c.expectedDelay);
    if (c.expectedElapsed >= 0) {
      EXPECT_EQ(state.ClockElapsed(), c.expectedElapsed);
    }
    state.SetSpeed(ValueKey(1.0));
  }
}

TEST_F(VideoPlayerStateTest, PausedFirstAndInterimFramesAreShownAtOnce) {
  StartPlaying();
  EXPECT_EQ(state.FrameDelay(Frame(1, 40, true)), 0);
  EXPECT_EQ(state.FrameDelay(Frame(1, 40, false, true)), 0);
  state.SetPaused(1);
  state.ApplyPending();
  EXPECT_EQ(state.FrameDelay(Frame(1, 40)), 0);
  // The paused clock stands still however far the wall clock moves.
  const int64_t elapsed = state.ClockElapsed();
  clock->AdvanceMs(500);
  EXPECT_EQ(state.ClockElapsed(), elapsed);
}

TEST_F(VideoPlayerStateTest, SeekStepsAndEndMoveThroughTheStates) {
  // A seek without source takes 30 fps and start 0; its serial starts paused and wants a frame.
  AVPlayer::Target target;
  target.serial = 3;
  target.start = TimeKey(500.0);
  state.SetTarget(target, PairF(64, 48));
  state.SetPaused(0);
  state.ApplyPending();
  EXPECT_TRUE(state.IsPaused());
  EXPECT_EQ(state.GetSerial(), 3u);
  EXPECT_DOUBLE_EQ(state.LastFrameTime().Value(), 0.0);
  EXPECT_TRUE(state.NeedsNewFrame());

  // An interim frame is shown but does not count; a stale frame changes nothing but the picture.
  state.FramePresented(Frame(3, 0, false, true));
  EXPECT_TRUE(state.NeedsNewFrame());
  state.FramePresented(Frame(2, 999));
  EXPECT_DOUBLE_EQ(state.LastFrameTime().Value(), 0.0);
  EXPECT_TRUE(statuses.empty());

  // The first regular frame sends no status, every later one does.
  state.FramePresented(Frame(3, 0, true));
  EXPECT_TRUE(statuses.empty());
  state.ApplyPending();  // now playing
  EXPECT_FALSE(state.IsPaused());
  state.FramePresented(Frame(3, 33));
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0].serial, 3u);
  EXPECT_DOUBLE_EQ(statuses[0].time.Value(), 33.0);

  // Two steps while paused: two frames, then the last one is drawn once more.
  state.SetPaused(1);
  state.AddSteps(2);
  state.ApplyPending();
  EXPECT_TRUE(state.IsPaused());
  EXPECT_EQ(state.GetCurrentFrame(), nullptr);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(state.NeedsNewFrame()) << i;
    state.FramePresented(Frame(3, 66 + 33 * i));
    state.FinishIteration();
  }
  EXPECT_FALSE(state.NeedsNewFrame());
  EXPECT_FALSE(state.HasWork());
  EXPECT_TRUE(state.ApplyPending());
  EXPECT_TRUE(state.HasWork());
  state.FinishIteration();
  EXPECT_FALSE(state.HasWork());

  // The end of the serial pauses the renderer until a new serial arrives.
  state.SetPaused(0);
  state.ApplyPending();
  state.MarkEndReached();
  ASSERT_FALSE(statuses.empty());
  EXPECT_TRUE(statuses.back().finished);
  EXPECT_DOUBLE_EQ(statuses.back().renderRate.Value(), 0.0);
  state.ApplyPending();
  EXPECT_TRUE(state.IsPaused());
  EXPECT_FALSE(state.NeedsNewFrame());
  // An end reported for a serial already replaced is ignored.
  target.serial = 4;
  state.SetTarget(target, PairF(64, 48));
  const size_t reports = statuses.size();
  state.MarkEndReached();
  EXPECT_EQ(statuses.size(), reports);
  state.ApplyPending();
  EXPECT_TRUE(state.NeedsNewFrame());
}

TEST_F(VideoPlayerStateTest, InferenceRequestIsAnsweredForTheStateItWillMeet) {
  AVPlayer::Target target;
  target.serial = 1;
  state.SetTarget(target, PairF(64, 48));
  state.ApplyPending();
  // Nothing shown yet: no inference.
  EXPECT_FALSE(state.RequestInference());
  state.ApplyPending();
  state.FramePresented(Frame(1, 0, true));
  state.FinishIteration();
  state.FinishSeek();
  // An idle paused renderer with its frame shown: the request will run at the next apply.
  EXPECT_TRUE(state.RequestInference());
  EXPECT_FALSE(state.ShouldInferNow());
  state.ApplyPending();
  EXPECT_TRUE(state.ShouldInferNow());
  EXPECT_FALSE(state.MayRequestInference());
  // Valid for one iteration only.
  state.FinishIteration();
  state.ApplyPending();
  EXPECT_FALSE(state.ShouldInferNow());
  EXPECT_TRUE(state.MayRequestInference());
  // A pending play or step makes it wait.
  state.SetPaused(0);
  EXPECT_FALSE(state.RequestInference());
  state.SetPaused(1);
  state.AddSteps(1);
  EXPECT_FALSE(state.RequestInference());
}

TEST(VideoPlayerStateInitTest, MissingRequiredCallbacksFailConstruction) {
  auto update = [](std::shared_ptr<AVPlayer::Status>) {};
  auto time = [] { return TimeKey(0.0); };
  EXPECT_THROW((VideoPlayerState{nullptr, nullptr, time}), BVException);
  EXPECT_THROW((VideoPlayerState{update, nullptr, nullptr}), BVException);
  EXPECT_NO_THROW((VideoPlayerState{update, nullptr, time}));
}
