#pragma once
// PlayerState: the preview player's shared control state. The interface thread records
// *requested* state (target, trim, seeks, play mode, steps); the manager thread takes a
// PlayerTask whenever requested and *applied* state differ; the audio and video players feed
// back their *running* positions and read the master clock. Every seek takes a new serial and
// whatever carries an older serial is dropped. Milliseconds throughout.
//
// Threads: any. mutex_ (recursive: SetTarget and Step seek, OnVideoEnded sets the mode, all
// while holding it) guards everything but the two atomics; callbacks are called after it is
// released, on the calling thread, so a callback may call back in.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Base/ValueKey.h"
#include "Player/SyncType.h"

struct PlayTarget;
class SimpleSource;

// Play modes: 0 playing, 1 paused, 3 the end was reached (2 is treated like 3).
struct PlayState {
  int mode = 1;
};

// 2 and 3 become 1: the players only ever receive 0 or 1.
int EffectiveMode(int mode);

struct PlayerTask {
  bool reset = false;                     // stop and restart every worker
  std::shared_ptr<PlayState> playState;   // null, or the (effective) mode to apply
  bool seekBegin = false;                 // reposition the video side at time
  bool seekEnd = false;                   // reposition the audio side at time, resume both decoders
  ValueKey time{0.0};
  int stepCount = 0;                      // frames to step forward; never negative
};

struct PlayerTimeInfo {
  ValueKey time{0.0};
  ValueKey duration{0.0};
  ValueKey frameRate{-1.0};  // measured; -1 until measured
};

struct PreviewInfereceTarget {
  uint64_t serial = 0;
  ValueKey time{0.0};
};

struct PreviewInerenceResult {
  uint64_t serial = 0;
  ValueKey time{0.0};
  int32_t code = 0;
  std::string text;
};

class PlayerState {
 public:
  using TimeCallback = std::function<void(PlayerTimeInfo)>;
  using StateCallback = std::function<void(int)>;
  using InferenceTargetCallback = std::function<void(PreviewInfereceTarget)>;
  using InferenceFinishedCallback = std::function<void(PreviewInerenceResult)>;

  PlayerState() = default;
  PlayerState(const PlayerState&) = delete;
  PlayerState& operator=(const PlayerState&) = delete;

  void SetPlayCallbacks(TimeCallback time, StateCallback state);
  void SetInferenceCallbacks(InferenceTargetCallback target, InferenceFinishedCallback finished);

  ::SyncType SyncType() const { return static_cast<::SyncType>(syncType_.load()); }
  // The master clock: the configured one, unless it has ended and the other runs ahead.
  ValueKey SyncTime();
  int SyncClock();
  ValueKey CurrentTime();

  // Requests (interface thread).
  void SetTarget(std::shared_ptr<PlayTarget> target, ValueKey frameRate, ValueKey start, ValueKey end,
                 ValueKey time);
  void Seek(ValueKey time, bool force);
  void FinishSeek();
  void SetPlayMode(int mode);
  void Step(bool backward);
  // Manager thread.
  bool HasTask();
  std::shared_ptr<PlayerTask> TakeTask();
  // After the manager thread has gone idle; serials stay unique for the object's life.
  void Reset();
  // The next seek takes serial + 1 (wrapping to 1, with a reset, after the largest serial).
  void SetSerial(uint64_t serial);

  // Player feedback; reports of another serial than the current one are ignored.
  void SetMeasuredFrameRate(uint64_t serial, ValueKey value);
  void UpdateVideoTime(uint64_t serial, ValueKey time);
  void UpdateAudioTime(uint64_t serial, ValueKey time);
  // True when both streams are done now (the caller wakes the manager thread).
  bool OnVideoEnded(uint64_t serial);
  bool OnAudioEnded(uint64_t serial);

  void OnInferenceTarget(const PreviewInfereceTarget& target);
  void OnInferenceFinished(const PreviewInerenceResult& result);

  // Locked copies.
  std::shared_ptr<PlayTarget> Target();
  ValueKey FrameRate();
  ValueKey TrimStart();
  ValueKey TrimEnd();
  ValueKey TotalDuration();
  ValueKey MeasuredFrameRate();
  uint64_t Serial();
  uint64_t AppliedSerial();
  ValueKey AppliedFrameRate();
  std::shared_ptr<SimpleSource> AppliedVideoSource();
  std::shared_ptr<SimpleSource> AppliedAudioSource();
  ValueKey AppliedVideoEnd();
  ValueKey AppliedAudioEnd();
  int RequestedMode();

 private:
  int ClockOfLocked(int preferred) const;
  void FinishSeekLocked();
  bool ShouldReportVideoLocked() const;
  bool ShouldReportAudioLocked() const;
  void ReportTime(ValueKey t);
  void ReportPlayMode();

  std::recursive_mutex mutex_;
  TimeCallback timeCallback_;
  StateCallback stateCallback_;
  InferenceTargetCallback inferenceTargetCallback_;
  InferenceFinishedCallback inferenceFinishedCallback_;

  // Fixed for the object's life; read without the mutex.
  std::atomic<int> syncType_{1};
  std::atomic<int> reportClock_{0};

  // Requested (interface operations).
  std::shared_ptr<PlayTarget> target_;
  ValueKey frameRate_{25.0};
  ValueKey videoDuration_{0.0};
  ValueKey audioDuration_{0.0};
  ValueKey totalDuration_{0.0};
  ValueKey trimStart_{0.0};
  ValueKey trimEnd_{0.0};
  bool resetRequested_ = false;
  bool seeking_ = false;
  bool seekBegun_ = false;
  bool seekEnded_ = false;
  int stepCount_ = 0;
  bool reportAfterTake_ = false;
  int requestedMode_ = 1;
  std::shared_ptr<PlayState> pendingPlayState_;

  // Applied (TakeTask only).
  std::shared_ptr<PlayTarget> appliedTarget_;
  ValueKey appliedFrameRate_{25.0};
  ValueKey appliedTotalDuration_{0.0};
  ValueKey appliedVideoDuration_{0.0};
  ValueKey appliedAudioDuration_{0.0};
  ValueKey appliedTrimStart_{0.0};
  ValueKey appliedTrimEnd_{0.0};
  uint64_t appliedSerial_ = 0;
  int appliedMode_ = 1;
  int reportedMode_ = 1;

  // Running (players' feedback).
  uint64_t serial_ = 0;
  ValueKey seekTime_{0.0};
  ValueKey videoTime_{0.0};
  ValueKey audioTime_{0.0};
  bool videoDone_ = true;
  bool audioDone_ = true;
  ValueKey measuredFrameRate_{-1.0};
};
