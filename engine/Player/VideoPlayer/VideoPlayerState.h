#pragma once
// VideoPlayerState: what the frame renderer shows and how it paces it. Commands write a pending
// half; the renderer copies it into the applied half whenever it looks for work (ApplyPending),
// so a command never changes what a render iteration is using. Pacing (FrameDelay) follows the
// master clock at the playing speed: a frame due later waits its distance from the last shown
// frame, a picture 50 ms or more behind the master clock adds nothing to the target (catches
// up), one 50 ms or more ahead adds twice its distance (slows down).
//
// Times are milliseconds. The playback stopwatch and the rate counter run on the given clock.
//
// Threads: commands (SetTarget ... SetSpeed, Reset) from the player's threads, holding the
// renderer's thread lock; the rest from the renderer thread, the effect and result keys also
// from the AI worker. Every operation takes the recursive mutex for its whole duration; status
// reports are sent after it is released.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Base/FrameRateCounter.h"
#include "Base/PairF.h"
#include "Base/Stopwatch.h"
#include "Base/TimeKey.h"
#include "Base/ValueKey.h"
#include "Player/AVPlayer.h"

class Clock;
class Effect;
class IVideoEnhancerSREffect;
class MediaAttribute;
class RenderTarget;
class SimpleSource;

class VideoPlayerState {
 public:
  // updateStatus and syncTime are required: without them "VideoPlayerState Init Error." is
  // logged and BVException thrown. clock: the monotonic clock when null.
  VideoPlayerState(AVPlayer::UpdateStatusFunc updateStatus, AVPlayer::SyncTypeFunc syncType,
                   AVPlayer::SyncTimeFunc syncTime, std::shared_ptr<Clock> clock = nullptr);

  VideoPlayerState(const VideoPlayerState&) = delete;
  VideoPlayerState& operator=(const VideoPlayerState&) = delete;

  // Command side.
  void SetTarget(const AVPlayer::Target& target, const PairF& outputSize);
  void FinishSeek();
  void SetPaused(int value);
  void AddSteps(int n);
  void RequestRedraw(std::shared_ptr<Effect> effect);
  // Asks for inference of the shown frame; answers whether it will run once the renderer has
  // applied this request (and whatever else is pending).
  bool RequestInference();
  void SetSpeed(const ValueKey& speed);
  void Reset();

  // Renderer side.
  bool ApplyPending();
  bool HasWork();
  bool NeedsNewFrame();
  std::shared_ptr<SimpleSource> GetSource();
  uint64_t GetSerial();
  std::shared_ptr<RenderTarget> GetCurrentFrame();
  std::shared_ptr<Effect> GetRequestedEffect();
  PairF GetOutputSize();
  std::string GetEffectKey();
  void SetEffectKey(const std::string& key);
  std::string GetResultKey();
  void SetResultKey(const std::string& key);
  // Milliseconds to wait before showing frame: 0 for at once, else at least 4.
  int64_t FrameDelay(const std::shared_ptr<RenderTarget>& frame);
  void FramePresented(const std::shared_ptr<RenderTarget>& frame);
  void FinishIteration();
  void MarkEndReached();
  bool ShouldInferNow();
  bool MayRequestInference();
  bool ModelsReady();
  bool IsCropEditing();
  // The video attribute of the pending source; null without one.
  std::shared_ptr<MediaAttribute> GetCropAttribute();
  // The super-resolution effect of the shown source's attribute; null without one.
  std::shared_ptr<IVideoEnhancerSREffect> GetSREffect();

  // For the owner's reports and tests.
  bool IsPaused();
  TimeKey LastFrameTime();
  int64_t ClockElapsed();
  double SyncThreshold() const { return syncThreshold_; }

 private:
  void SendStatus(const ValueKey& rate);
  bool ModelsReadyOf(const std::shared_ptr<SimpleSource>& source);
  void ClearKeysLocked();

  // Fixed after construction.
  AVPlayer::UpdateStatusFunc update_status;
  AVPlayer::SyncTypeFunc sync_type;
  AVPlayer::SyncTimeFunc sync_time;
  std::shared_ptr<Clock> clock_;
  const double syncThreshold_ = 50.0;

  // Recursive: operations call each other while the renderer holds it across several calls.
  std::recursive_mutex mutex_;

  // Pending half.
  std::shared_ptr<SimpleSource> pendingSource;
  ValueKey pendingFrameRate{0.0};
  PairF pendingOutputSize{0.0, 0.0};
  uint64_t pendingSerial = 0;
  ValueKey pendingStart{0.0};
  int pendingSteps = 0;
  bool pendingSeekDone = true;
  int pendingPaused = 1;
  bool pendingInfer = false;
  bool pendingRedraw = false;
  std::shared_ptr<Effect> pendingEffect;

  // Applied half.
  std::shared_ptr<SimpleSource> source;
  ValueKey frameRate{0.0};
  PairF outputSize{0.0, 0.0};
  uint64_t serial = 0;
  int paused = 1;
  int stepsLeft = 0;
  bool inferRequested = false;
  bool redraw = false;
  std::shared_ptr<Effect> requestedEffect;
  bool seekDone = true;
  bool frameShown = true;
  std::shared_ptr<RenderTarget> currentFrame;
  std::string effectKey;
  std::string resultKey;
  ValueKey targetTime{0.0};
  ValueKey lastFrameTime{0.0};
  bool endReached = false;
  ValueKey speed{1.0};
  FrameRateCounter rateCounter;
  Stopwatch clock;
};
