#include "Player/PlayerState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Decoder/FrontEnd/PlayTarget.h"
#include "Decoder/FrontEnd/SimpleSource.h"
#include "Decoder/SourceFrameQueue.h"

namespace {

std::shared_ptr<SimpleSource> SourceOf(double playMs) {
  auto source = std::make_shared<SimpleSource>(nullptr);
  source->SetAttributes(nullptr, BlockDuration::Create(TimeKey(playMs), false, nullptr));
  return source;
}

// videoMs / audioMs below 0: no such source.
std::shared_ptr<PlayTarget> TargetOf(double videoMs, double audioMs) {
  auto target = std::make_shared<PlayTarget>();
  if (videoMs >= 0) target->videoSource = SourceOf(videoMs);
  if (audioMs >= 0) target->audioSource = SourceOf(audioMs);
  return target;
}

struct PlayerStateReports {
  std::vector<double> times;
  std::vector<int> modes;
  std::vector<uint64_t> inferenceTargets;
  std::vector<double> inferenceResults;
};

class PlayerStateTest : public ::testing::Test {
 protected:
  // A 2 s clip at 25 fps, loaded and its first task taken: paused at 0, serial 1.
  void Load(std::shared_ptr<PlayTarget> target = TargetOf(2000, 2000)) {
    state.SetPlayCallbacks([this](PlayerTimeInfo info) { reports.times.push_back(info.time.Value()); },
                           [this](int mode) { reports.modes.push_back(mode); });
    state.SetInferenceCallbacks(
        [this](PreviewInfereceTarget target) { reports.inferenceTargets.push_back(target.serial); },
        [this](PreviewInerenceResult result) { reports.inferenceResults.push_back(result.time.Value()); });
    state.SetTarget(target, ValueKey(25.0), ValueKey(0.0), ValueKey(-1.0), ValueKey(0.0));
    ASSERT_TRUE(state.HasTask());
    state.TakeTask();
    ASSERT_FALSE(state.HasTask());
  }

  PlayerState state;
  PlayerStateReports reports;
};

}  // namespace

TEST_F(PlayerStateTest, SetTargetClampsTheRangeAndDropsWhatCannotPlay) {
  struct Case {
    const char* name;
    double videoMs, audioMs, mediaStart, mediaEnd, start, end, time;
    bool playable;
    double trimStart, trimEnd, seekTime;
  };
  const Case cases[] = {
      {"whole clip", 2000, 1500, 0, -1, 0, -1, 0, true, 0, 2000, 0},
      {"range within media bounds", 2000, 2000, 500, 1500, 0, 1800, 1700, true, 500, 1500, 1500},
      {"time before the start", 2000, -1, 0, -1, 300, 900, 100, true, 300, 900, 300},
      {"end before start is raised", 2000, -1, 0, -1, 800, 400, 0, true, 800, 800, 800},
      {"no sources", -1, -1, 0, -1, 0, -1, 0, false, 0, -1, 0},
      {"zero durations", 0, 0, 0, -1, 0, -1, 0, false, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerState state;
    auto target = TargetOf(c.videoMs, c.audioMs);
    target->mediaStart = ValueKey(c.mediaStart);
    target->mediaEnd = ValueKey(c.mediaEnd);
    const uint64_t serial = state.Serial();
    state.SetTarget(target, ValueKey(0.0), ValueKey(c.start), ValueKey(c.end), ValueKey(c.time));
    EXPECT_EQ(state.Target() != nullptr, c.playable);
    // Even without a target the seek happens, so the next task stops the workers.
    EXPECT_EQ(state.Serial(), serial + 1);
    EXPECT_DOUBLE_EQ(state.TrimStart().Value(), c.trimStart);
    EXPECT_DOUBLE_EQ(state.TrimEnd().Value(), c.trimEnd);
    auto task = state.TakeTask();
    EXPECT_TRUE(task->seekBegin && task->seekEnd);
    EXPECT_DOUBLE_EQ(task->time.Value(), c.seekTime);
    if (c.playable) { EXPECT_DOUBLE_EQ(state.FrameRate().Value(), 30.0); }  // the target's default rate
  }
}

TEST_F(PlayerStateTest, SeeksTakeNewSerialsButARepeatedPausedSeekDoesNot) {
  Load();
  EXPECT_EQ(state.Serial(), 1u);
  state.Seek(ValueKey(500.0), false);
  EXPECT_EQ(state.Serial(), 2u);
  auto task = state.TakeTask();
  EXPECT_TRUE(task->seekBegin);
  EXPECT_FALSE(task->seekEnd);
  state.FinishSeek();
  state.TakeTask();
  EXPECT_EQ(state.AppliedSerial(), 2u);

  state.Seek(ValueKey(500.0), false);  // paused, idle, the frame already shown
  EXPECT_EQ(state.Serial(), 2u);
  EXPECT_FALSE(state.HasTask());
  state.Seek(ValueKey(500.0), true);
  EXPECT_EQ(state.Serial(), 3u);
  state.Seek(ValueKey(-100.0), true);
  EXPECT_DOUBLE_EQ(state.TakeTask()->time.Value(), 0.0);
  state.Seek(ValueKey(9000.0), true);
  EXPECT_DOUBLE_EQ(state.TakeTask()->time.Value(), 2000.0);
}

TEST_F(PlayerStateTest, SerialAfterTheLargestIsOneAndTheNextTaskResets) {
  Load();
  state.SetSerial(std::numeric_limits<uint64_t>::max() - 1);
  state.Seek(ValueKey(100.0), true);
  EXPECT_EQ(state.Serial(), std::numeric_limits<uint64_t>::max());
  EXPECT_FALSE(state.TakeTask()->reset);
  state.Seek(ValueKey(200.0), true);
  EXPECT_EQ(state.Serial(), 1u);
  EXPECT_TRUE(state.TakeTask()->reset);
  state.Seek(ValueKey(300.0), true);
  EXPECT_FALSE(state.TakeTask()->reset);
}

TEST_F(PlayerStateTest, StepsForwardAreCountedAndStepsBackAreSeeks) {
  struct Case {
    const char* name;
    double shownMs;        // video position before the steps
    double pendingSeekMs;  // a seek not yet taken; < 0: none
    const char* steps;     // '+' forward, '-' backward
    uint64_t newSerials;
    int taskSteps;
    double taskTimeMs;  // time of the task's seek; < 0: no seek
  };
  const Case cases[] = {
      {"three forward steps are one task", 400, -1, "+++", 0, 3, -1},
      {"forward then back cancels out", 400, -1, "+-", 0, 0, -1},
      {"back at the trim start stays", 0, -1, "-", 0, 0, -1},
      {"forward at the trim end stays", 2000, -1, "+", 0, 0, -1},
      {"back one frame", 1000, -1, "-", 1, 0, 960},
      {"back from between frames snaps to the frame before", 1010, -1, "-", 1, 0, 960},
      {"forward while a seek is pending seeks on", 400, 500, "+", 1, 0, 520},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports = {};
    state.Reset();
    Load();
    state.UpdateVideoTime(state.Serial(), ValueKey(c.shownMs));
    if (c.pendingSeekMs >= 0) state.Seek(ValueKey(c.pendingSeekMs), true);
    const uint64_t serial = state.Serial();
    reports.times.clear();
    for (const char* s = c.steps; *s; ++s) state.Step(*s == '-');
    EXPECT_EQ(state.Serial(), serial + c.newSerials);
    ASSERT_TRUE(state.HasTask());
    auto task = state.TakeTask();
    EXPECT_EQ(task->stepCount, c.taskSteps);
    ASSERT_TRUE(task->playState);
    EXPECT_EQ(task->playState->mode, 1);
    if (c.taskTimeMs >= 0) {
      EXPECT_TRUE(task->seekBegin && task->seekEnd);
      EXPECT_DOUBLE_EQ(task->time.Value(), c.taskTimeMs);
      // The step's new position is reported once its task is taken.
      EXPECT_EQ(reports.times, std::vector<double>{c.taskTimeMs});
    } else {
      EXPECT_FALSE(task->seekBegin || task->seekEnd);
    }
  }
}

TEST_F(PlayerStateTest, ModeAskedForDuringASeekWaitsForTheSeekToBeTaken) {
  Load();
  state.Seek(ValueKey(700.0), false);
  state.SetPlayMode(0);  // play during a drag finishes the seek
  auto task = state.TakeTask();
  EXPECT_TRUE(task->seekBegin && task->seekEnd);
  ASSERT_TRUE(task->playState);
  EXPECT_EQ(task->playState->mode, 1);
  ASSERT_TRUE(state.HasTask());
  task = state.TakeTask();
  ASSERT_TRUE(task->playState);
  EXPECT_EQ(task->playState->mode, 0);
  EXPECT_EQ(reports.modes, std::vector<int>{0});
  EXPECT_FALSE(state.HasTask());
}

TEST_F(PlayerStateTest, ReportsOfAnOlderSerialChangeNothing) {
  Load();
  state.Seek(ValueKey(400.0), true);
  const uint64_t current = state.Serial();
  const uint64_t old = current - 1;
  reports = {};

  state.UpdateVideoTime(old, ValueKey(900.0));
  state.SetMeasuredFrameRate(old, ValueKey(24.0));
  state.OnInferenceTarget({old, ValueKey(400.0)});
  state.OnInferenceFinished({old, ValueKey(400.0), 0, ""});
  EXPECT_FALSE(state.OnVideoEnded(old));
  EXPECT_FALSE(state.OnAudioEnded(old));
  EXPECT_DOUBLE_EQ(state.CurrentTime().Value(), 400.0);
  EXPECT_DOUBLE_EQ(state.MeasuredFrameRate().Value(), -1.0);
  EXPECT_TRUE(reports.times.empty());
  EXPECT_TRUE(reports.inferenceTargets.empty());
  EXPECT_TRUE(reports.inferenceResults.empty());

  // The current serial gets through; a result for another frame than the shown one does not.
  state.OnInferenceTarget({current, ValueKey(400.0)});
  state.OnInferenceFinished({current, ValueKey(440.0), 0, ""});
  state.OnInferenceFinished({current, ValueKey(400.0), 0, ""});
  state.UpdateVideoTime(current, ValueKey(9000.0));  // cut to the trim end
  EXPECT_EQ(reports.inferenceTargets, std::vector<uint64_t>{current});
  EXPECT_EQ(reports.inferenceResults, std::vector<double>{400.0});
  EXPECT_EQ(reports.times, std::vector<double>{2000.0});
}

TEST_F(PlayerStateTest, BothEndsReachedReportTheEndOnceAndLeaveNoWork) {
  Load();
  state.SetPlayMode(0);
  state.TakeTask();
  const uint64_t serial = state.Serial();
  state.UpdateAudioTime(serial, ValueKey(1500.0));
  EXPECT_FALSE(state.OnVideoEnded(serial));
  // The audio clock still runs: it stays the master clock.
  EXPECT_DOUBLE_EQ(state.SyncTime().Value(), 1500.0);
  EXPECT_TRUE(state.OnAudioEnded(serial));
  ASSERT_TRUE(state.HasTask());
  auto task = state.TakeTask();
  ASSERT_TRUE(task->playState);
  EXPECT_EQ(task->playState->mode, 1);  // the players only pause
  EXPECT_FALSE(state.HasTask());
  EXPECT_EQ(reports.modes, (std::vector<int>{0, 3}));
  EXPECT_EQ(state.RequestedMode(), 3);
  // A later seek turns the end back into paused.
  state.Seek(ValueKey(100.0), false);
  EXPECT_EQ(state.RequestedMode(), 1);
}

TEST_F(PlayerStateTest, TheClockPassesToTheStreamThatStillRuns) {
  // Video only: the audio side counts as ended, so the video clock leads once ahead.
  Load(TargetOf(2000, -1));
  state.UpdateVideoTime(state.Serial(), ValueKey(600.0));
  EXPECT_EQ(state.SyncClock(), 0);
  EXPECT_DOUBLE_EQ(state.SyncTime().Value(), 600.0);

  // Audio only: its time is reported once it runs ahead of the (absent) video.
  PlayerState audioOnly;
  std::vector<double> times;
  audioOnly.SetPlayCallbacks([&](PlayerTimeInfo info) { times.push_back(info.time.Value()); }, nullptr);
  audioOnly.SetTarget(TargetOf(-1, 2000), ValueKey(25.0), ValueKey(0.0), ValueKey(-1.0), ValueKey(0.0));
  audioOnly.TakeTask();
  audioOnly.UpdateAudioTime(audioOnly.Serial(), ValueKey(500.0));
  EXPECT_EQ(times, std::vector<double>{500.0});
  EXPECT_DOUBLE_EQ(audioOnly.CurrentTime().Value(), 500.0);
}

TEST_F(PlayerStateTest, TakingTheTaskOfANullTargetReleasesTheOldSources) {
  auto target = TargetOf(2000, 2000);
  Load(target);
  state.SetTarget(nullptr, ValueKey(25.0), ValueKey(0.0), ValueKey(-1.0), ValueKey(0.0));
  state.TakeTask();
  EXPECT_FALSE(target->videoSource->GetFrameQueue()->IsEnabled());
  EXPECT_FALSE(target->audioSource->GetFrameQueue()->IsEnabled());
  EXPECT_EQ(state.AppliedVideoSource(), nullptr);
}
