/*
 * Collects requests as fields and flags, turns them into tasks and filters what the players report
 * back. Seek takes a new serial, moves both positions at once and raises flags; TakeTask copies
 * these into one task, records the requested values as applied and clears the flags under the same
 * lock. Feedback with a matching serial updates a position, and ReportTime passes it on if that
 * stream is the one being reported. The play mode travels through pendingPlayState_ or, after a
 * seek, through the difference between requestedMode_ and appliedMode_.
 */
#include "Player/PlayerState.h"

#include <algorithm>

#include "Attribute/BlockAttribute/IBlockDuration.h"
#include "Decoder/FrontEnd/PlayTarget.h"
#include "Decoder/FrontEnd/SimpleSource.h"
#include "Decoder/SourceFrameQueue.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

const ValueKey kStateZero(0.0);

// v into [a, b]; with a > b the result lies between b and a.
ValueKey StateClamp(const ValueKey& v, const ValueKey& a, const ValueKey& b) {
  // With a 0 and b 100, 150 gives 100 and -5 gives 0. With a 100 and b 0, 50 stays 50, 150 gives
  // 100 and -5 gives 0.
  if (a < v) return std::min(v, std::max(a, b));
  return std::min(a, std::max(v, b));
}

// A missing source, a missing duration and a negative one all give 0, which the callers treat as a
// stream that isn't there.
ValueKey PlayDurationOf(const std::shared_ptr<SimpleSource>& source) {
  if (!source) return kStateZero;
  auto duration = source->GetBlockDuration();
  if (!duration) return kStateZero;
  return std::max(kStateZero, ValueKey(duration->GetPlayDuration()));
}

std::shared_ptr<PlayState> NewPlayState(int mode) {
  auto state = std::make_shared<PlayState>();
  state->mode = mode;
  return state;
}

}  // namespace

// Because of this mapping, modes 1 and 3 count as equal when HasTask compares requested with
// applied.
int EffectiveMode(int mode) { return mode == 2 || mode == 3 ? 1 : mode; }

void PlayerState::SetPlayCallbacks(TimeCallback time, StateCallback state) {
  Lock lock(mutex_);
  // Swapping leaves the old handlers in the parameters, so they are destroyed after the lock is
  // released.
  timeCallback_.swap(time);
  stateCallback_.swap(state);
}

void PlayerState::SetInferenceCallbacks(InferenceTargetCallback target, InferenceFinishedCallback finished) {
  Lock lock(mutex_);
  inferenceTargetCallback_.swap(target);
  inferenceFinishedCallback_.swap(finished);
}

// Clock 0 is video and 1 is audio. The other clock takes over only when the preferred stream is
// done and behind: without an audio stream, a seek to 1000 sets both times to 1000, and once video
// reaches 1040 the result is 0. The caller holds mutex_.
int PlayerState::ClockOfLocked(int preferred) const {
  if (preferred == 1 && audioDone_ && !videoDone_ && videoTime_ > audioTime_) return 0;
  if (preferred == 0 && videoDone_ && !audioDone_ && audioTime_ > videoTime_) return 1;
  return preferred;
}

int PlayerState::SyncClock() {
  Lock lock(mutex_);
  return ClockOfLocked(syncType_.load());
}

ValueKey PlayerState::SyncTime() {
  Lock lock(mutex_);
  return ClockOfLocked(syncType_.load()) == 0 ? videoTime_ : audioTime_;
}

ValueKey PlayerState::CurrentTime() {
  Lock lock(mutex_);
  // This uses reportClock_, not syncType_: with their initial values the players follow audio
  // while the position shown is the video's.
  return ClockOfLocked(reportClock_.load()) == 0 ? videoTime_ : audioTime_;
}

// The arguments are normalised before the lock is taken. A target without sources, or whose
// streams both have no duration, is treated as no target.
void PlayerState::SetTarget(std::shared_ptr<PlayTarget> target, ValueKey frameRate, ValueKey start, ValueKey end,
                            ValueKey time) {
  if (target && !target->videoSource && !target->audioSource) target.reset();
  if (target) {
    target->videoDuration = PlayDurationOf(target->videoSource);
    target->audioDuration = PlayDurationOf(target->audioSource);
    if (target->videoDuration <= kStateZero && target->audioDuration <= kStateZero) target.reset();
  }
  if (target) {
    // The frame rate falls back from the argument to the target's own and then to 30.
    if (frameRate <= kStateZero) frameRate = target->frameRate > kStateZero ? target->frameRate : ValueKey(30.0);
    // A negative end means as far as possible. With streams of 10000 and 8000, mediaStart 1000 and
    // mediaEnd -1, the range is 1000 to 10000; a start of 500 becomes 1000, an end of -1 becomes
    // 10000 and a time of 20000 becomes 10000.
    ValueKey longest = std::max(target->videoDuration, target->audioDuration);
    ValueKey lo = StateClamp(target->mediaStart, kStateZero, longest);
    ValueKey hi = target->mediaEnd < kStateZero ? longest : StateClamp(target->mediaEnd, lo, longest);
    start = StateClamp(start, lo, hi);
    end = end < kStateZero ? hi : StateClamp(end, start, hi);
    time = StateClamp(time, start, end);
    if (end < start) target.reset();
  }
  Lock lock(mutex_);
  target_ = target;
  frameRate_ = frameRate;
  videoDuration_ = target ? target->videoDuration : kStateZero;
  audioDuration_ = target ? target->audioDuration : kStateZero;
  totalDuration_ = std::max(videoDuration_, audioDuration_);
  trimStart_ = start;
  trimEnd_ = end;
  requestedMode_ = 1;
  // The seek must follow the assignments above, because it clamps to the trim range and derives
  // the done flags from the durations. It is forced, since a new target needs its first frame even
  // at an unchanged time.
  Seek(time, true);
  FinishSeek();
}

void PlayerState::Seek(ValueKey time, bool force) {
  Lock lock(mutex_);
  time = StateClamp(time, trimStart_, trimEnd_);
  // A paused player is not asked to show again the frame it shows.
  if (!force && requestedMode_ == appliedMode_ && requestedMode_ == 1 && time == videoTime_ && serial_ != 0) return;
  // Serial 0 means that no seek has happened yet, so a wrap continues at 1 and asks for a reset,
  // as old serials could now match again.
  if (++serial_ == 0) {
    serial_ = 1;
    resetRequested_ = true;
  }
  seekTime_ = time;
  // Both positions move before the players answer, so CurrentTime gives the seek target at once.
  videoTime_ = time;
  audioTime_ = time;
  // A stream that is absent counts as done, so the end of the other one is enough to finish
  // playback.
  videoDone_ = !(target_ && target_->videoSource && videoDuration_ > kStateZero);
  audioDone_ = !(target_ && target_->audioSource && audioDuration_ > kStateZero);
  seeking_ = true;
  seekBegun_ = true;
  seekEnded_ = false;
  stepCount_ = 0;
  reportAfterTake_ = false;
  // Only the end modes turn into paused. A requested 0 is kept while the pending state pauses the
  // players; after the seek's tasks are taken, 0 differs from the applied 1 and the next task
  // resumes play.
  if (requestedMode_ == 2 || requestedMode_ == 3) requestedMode_ = 1;
  pendingPlayState_ = NewPlayState(1);
}

// The caller holds mutex_. If the start of the seek has not been taken yet, a single task carries
// both seekBegin and seekEnd.
void PlayerState::FinishSeekLocked() {
  seeking_ = false;
  seekEnded_ = true;
  pendingPlayState_ = NewPlayState(1);
}

void PlayerState::FinishSeek() {
  Lock lock(mutex_);
  if (seeking_) FinishSeekLocked();
}

void PlayerState::SetPlayMode(int mode) {
  Lock lock(mutex_);
  // While seeking_ is set, mode differences produce no task, so a request to play has to close the
  // seek first.
  if (mode == 0 && seeking_) FinishSeekLocked();
  requestedMode_ = mode;
  stepCount_ = 0;
  // A mode asked for during a seek waits until the seek's tasks are taken.
  if (!seekBegun_ && !seekEnded_) pendingPlayState_ = NewPlayState(requestedMode_);
}

// Forward steps add up until a task takes them, and a backward step cancels a waiting forward one.
void PlayerState::Step(bool backward) {
  Lock lock(mutex_);
  stepCount_ += backward ? -1 : 1;
  requestedMode_ = 1;
  pendingPlayState_ = NewPlayState(1);
  if (stepCount_ == 0) return;
  ValueKey base = seekBegun_ ? seekTime_ : videoTime_;
  ValueKey unit = ValueKey(1000.0) / frameRate_;
  // The position is snapped to the frame grid before stepping. At 25 frames per second the unit is
  // 40, so 1010 snaps to 1000 and one step forward gives 1040.
  ValueKey snapped = unit * ValueKey(static_cast<double>((base / unit).ToIntImpl()));
  ValueKey candidate = StateClamp(snapped + unit * ValueKey(static_cast<double>(stepCount_)), trimStart_, trimEnd_);
  if (!seekBegun_ && (stepCount_ >= 0 || candidate == base)) {
    // Forward steps are decoded on by the video player.
    stepCount_ = static_cast<int>((candidate / unit).ToIntImpl() - (snapped / unit).ToIntImpl());
    return;
  }
  // Backward steps, and any step while a seek is pending, become seeks.
  Seek(candidate, false);
  FinishSeek();
  // This must come after Seek, which clears the flag. It makes TakeTask report the new position.
  reportAfterTake_ = true;
}

bool PlayerState::HasTask() {
  Lock lock(mutex_);
  // Only positive counts matter here, because backward steps have already become seeks.
  return resetRequested_ || appliedTarget_ != target_ || seekBegun_ || seekEnded_ || stepCount_ >= 1 ||
         pendingPlayState_ ||
         (!seeking_ && EffectiveMode(requestedMode_) != EffectiveMode(appliedMode_));
}

// A task is returned even when nothing is waiting; its playState is then null and its flags are
// false.
std::shared_ptr<PlayerTask> PlayerState::TakeTask() {
  auto task = std::make_shared<PlayerTask>();
  bool report = false;
  {
    Lock lock(mutex_);
    task->reset = resetRequested_;
    if (!target_ && appliedTarget_) {
      // Nothing more to play: release whoever waits on the old sources' frames.
      for (const auto& source : {appliedTarget_->videoSource, appliedTarget_->audioSource}) {
        if (source) source->GetFrameQueue()->SetEnabled(false);
      }
    }
    // -1 stands for no mode to apply. A pending state wins over the comparison, which is how a
    // seek pauses the players although 0 is still requested.
    int mode = -1;
    if (pendingPlayState_) {
      mode = pendingPlayState_->mode;
    } else if (!seeking_ && EffectiveMode(requestedMode_) != EffectiveMode(appliedMode_)) {
      mode = requestedMode_;
    }
    if (mode != -1) task->playState = NewPlayState(EffectiveMode(mode));
    task->seekBegin = seekBegun_;
    task->seekEnd = seekEnded_;
    task->time = seekTime_;
    task->stepCount = std::max(0, stepCount_);

    // The applied values are copied together, so the Applied getters keep describing this task's
    // settings while new requests arrive.
    appliedTarget_ = target_;
    appliedFrameRate_ = frameRate_;
    appliedTotalDuration_ = totalDuration_;
    appliedVideoDuration_ = videoDuration_;
    appliedAudioDuration_ = audioDuration_;
    appliedTrimStart_ = trimStart_;
    appliedTrimEnd_ = trimEnd_;
    appliedSerial_ = serial_;
    if (task->playState) appliedMode_ = task->playState->mode;

    report = reportAfterTake_;
    // Clearing under the same lock as the copying means that a later request raises its flag again
    // and is kept for the next task.
    resetRequested_ = false;
    pendingPlayState_.reset();
    seekBegun_ = false;
    seekEnded_ = false;
    stepCount_ = 0;
    reportAfterTake_ = false;
  }
  // Both reports run after the lock's scope has closed, on the thread that takes the task.
  if (report) ReportTime(task->time);
  ReportPlayMode();
  return task;
}

// The handlers and serial_ keep their values, so the next seek continues the numbering.
void PlayerState::Reset() {
  Lock lock(mutex_);
  target_.reset();
  appliedTarget_.reset();
  frameRate_ = appliedFrameRate_ = ValueKey(25.0);
  videoDuration_ = audioDuration_ = totalDuration_ = trimStart_ = trimEnd_ = kStateZero;
  appliedTotalDuration_ = appliedVideoDuration_ = appliedAudioDuration_ = kStateZero;
  appliedTrimStart_ = appliedTrimEnd_ = kStateZero;
  resetRequested_ = seekBegun_ = seekEnded_ = reportAfterTake_ = false;
  stepCount_ = 0;
  requestedMode_ = appliedMode_ = reportedMode_ = 1;
  pendingPlayState_.reset();
  seekTime_ = videoTime_ = audioTime_ = kStateZero;
  videoDone_ = audioDone_ = true;
  measuredFrameRate_ = ValueKey(-1.0);
}

void PlayerState::SetSerial(uint64_t serial) {
  Lock lock(mutex_);
  serial_ = serial;
}

void PlayerState::SetMeasuredFrameRate(uint64_t serial, ValueKey value) {
  Lock lock(mutex_);
  if (serial == serial_) measuredFrameRate_ = value;
}

// Video is reported if it is the chosen clock, or if audio is done and video has run past it; the
// audio version mirrors this.
bool PlayerState::ShouldReportVideoLocked() const {
  return reportClock_.load() == 0 || (audioDone_ && videoTime_ > audioTime_);
}

bool PlayerState::ShouldReportAudioLocked() const {
  return reportClock_.load() == 1 || (videoDone_ && audioTime_ > videoTime_);
}

void PlayerState::UpdateVideoTime(uint64_t serial, ValueKey time) {
  bool report = false;
  {
    Lock lock(mutex_);
    if (serial != serial_) return;
    // A frame beyond the trim end is reported as the trim end; time then carries the clamped value
    // out of the lock.
    videoTime_ = std::min(time, trimEnd_);
    report = ShouldReportVideoLocked();
    time = videoTime_;
  }
  if (report) ReportTime(time);
}

void PlayerState::UpdateAudioTime(uint64_t serial, ValueKey time) {
  bool report = false;
  {
    Lock lock(mutex_);
    if (serial != serial_) return;
    audioTime_ = std::min(time, trimEnd_);
    report = ShouldReportAudioLocked();
    time = audioTime_;
  }
  if (report) ReportTime(time);
}

bool PlayerState::OnVideoEnded(uint64_t serial) {
  bool bothDone = false;
  bool report = false;
  ValueKey time(0.0);
  {
    Lock lock(mutex_);
    if (serial != serial_) return false;
    // The position jumps to the trim end even if the last frame began earlier, for example from
    // 9960 to 10000.
    videoTime_ = trimEnd_;
    videoDone_ = true;
    bothDone = videoDone_ && audioDone_;
    // Whichever stream ends second sets mode 3, as the mutex puts the two calls in order.
    // SetPlayMode locks again, which the recursive mutex allows.
    if (bothDone) SetPlayMode(3);
    report = ShouldReportVideoLocked();
    time = videoTime_;
  }
  if (report) ReportTime(time);
  return bothDone;
}

bool PlayerState::OnAudioEnded(uint64_t serial) {
  bool bothDone = false;
  bool report = false;
  ValueKey time(0.0);
  {
    Lock lock(mutex_);
    if (serial != serial_) return false;
    audioTime_ = trimEnd_;
    audioDone_ = true;
    bothDone = videoDone_ && audioDone_;
    if (bothDone) SetPlayMode(3);
    report = ShouldReportAudioLocked();
    time = audioTime_;
  }
  if (report) ReportTime(time);
  return bothDone;
}

void PlayerState::ReportTime(ValueKey t) {
  PlayerTimeInfo info;
  TimeCallback callback;
  {
    Lock lock(mutex_);
    // A negative t asks for the current position instead.
    info.time = t < kStateZero ? CurrentTime() : t;
    info.duration = totalDuration_;
    info.frameRate = measuredFrameRate_;
    callback = timeCallback_;
  }
  if (callback) callback(info);
}

void PlayerState::ReportPlayMode() {
  StateCallback callback;
  int mode = 1;
  {
    Lock lock(mutex_);
    if (requestedMode_ == reportedMode_) return;
    // reportedMode_ is updated before the call, so the same mode isn't reported twice. The handler
    // gets the requested mode and can see 3, while the players receive 1.
    mode = reportedMode_ = requestedMode_;
    callback = stateCallback_;
  }
  if (callback) callback(mode);
}

void PlayerState::OnInferenceTarget(const PreviewInfereceTarget& target) {
  InferenceTargetCallback callback;
  {
    Lock lock(mutex_);
    if (target.serial != serial_) return;
    callback = inferenceTargetCallback_;
  }
  if (callback) callback(target);
}

void PlayerState::OnInferenceFinished(const PreviewInerenceResult& result) {
  InferenceFinishedCallback callback;
  {
    Lock lock(mutex_);
    // The time must match exactly: a result for 1000 is dropped once the video is at 1040, even
    // with the right serial.
    if (result.serial != serial_ || result.time != videoTime_) return;
    callback = inferenceFinishedCallback_;
  }
  if (callback) callback(result);
}

// Each getter evaluates its expression under the lock and returns a copy. Two calls in a row can
// still see different states if a request comes between them.
#define LOCKED_COPY(Type, Name, expression) \
  Type PlayerState::Name() {                \
    Lock lock(mutex_);                      \
    return expression;                      \
  }
// The two Applied end getters take the smaller of trim end and stream length: a trim end of 10000
// with a video of 8000 gives 8000.
LOCKED_COPY(std::shared_ptr<PlayTarget>, Target, target_)
LOCKED_COPY(ValueKey, FrameRate, frameRate_)
LOCKED_COPY(ValueKey, TrimStart, trimStart_)
LOCKED_COPY(ValueKey, TrimEnd, trimEnd_)
LOCKED_COPY(ValueKey, TotalDuration, totalDuration_)
LOCKED_COPY(ValueKey, MeasuredFrameRate, measuredFrameRate_)
LOCKED_COPY(uint64_t, Serial, serial_)
LOCKED_COPY(uint64_t, AppliedSerial, appliedSerial_)
LOCKED_COPY(ValueKey, AppliedFrameRate, appliedFrameRate_)
LOCKED_COPY(std::shared_ptr<SimpleSource>, AppliedVideoSource,
            appliedTarget_ ? appliedTarget_->videoSource : nullptr)
LOCKED_COPY(std::shared_ptr<SimpleSource>, AppliedAudioSource,
            appliedTarget_ ? appliedTarget_->audioSource : nullptr)
LOCKED_COPY(ValueKey, AppliedVideoEnd, std::min(appliedTrimEnd_, appliedVideoDuration_))
LOCKED_COPY(ValueKey, AppliedAudioEnd, std::min(appliedTrimEnd_, appliedAudioDuration_))
LOCKED_COPY(int, RequestedMode, requestedMode_)
#undef LOCKED_COPY
