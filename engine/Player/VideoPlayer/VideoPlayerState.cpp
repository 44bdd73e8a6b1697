#include "Player/VideoPlayer/VideoPlayerState.h"

#include <cmath>
#include <utility>

#include "Attribute/AttributeEffectType.h"
#include "Attribute/Effect.h"
#include "Attribute/MediaAttribute.h"
#include "Base/BVException.h"
#include "Base/Clock.h"
#include "Base/LogSink.h"
#include "Decoder/FrontEnd/SimpleSource.h"
#include "OpenGL/GLController/SimpleCropper.h"
#include "common/ImageAIEffects/FrameInterpolation/IVideoFrameInterpolation.h"
#include "common/ImageAIEffects/SuperResolution/IVideoEnhancerSREffect.h"
#include "common/ImageAIEffects/VideoAIEffect.h"
#include "common/RenderTarget.h"

namespace {
constexpr const char* kVideoPlayerStateLogFile = "Player/VideoPlayer/VideoPlayer";
constexpr double kMinWaitMs = 4.0;
constexpr double kReanchorMs = 100.0;
}  // namespace

VideoPlayerState::VideoPlayerState(AVPlayer::UpdateStatusFunc updateStatus, AVPlayer::SyncTypeFunc syncType,
                                   AVPlayer::SyncTimeFunc syncTime, std::shared_ptr<Clock> clock)
    : update_status(std::move(updateStatus)),
      sync_type(std::move(syncType)),
      sync_time(std::move(syncTime)),
      clock_(Clock::OrMonotonic(std::move(clock))),
      rateCounter(clock_),
      clock(clock_) {
  if (!update_status || !sync_time) {
    LogPrint(LOG_ERR, kVideoPlayerStateLogFile, __LINE__, "VideoPlayerState Init Error.");
    throw BVException("VideoPlayerState Init Error.", "VideoPlayerState", __FILE__, __LINE__);
  }
}

void VideoPlayerState::SetTarget(const AVPlayer::Target& target, const PairF& size) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  pendingSource = target.source;
  pendingFrameRate = target.frameRate;
  pendingOutputSize = size;
  pendingSerial = target.serial;
  pendingStart = target.start;
  if (!target.source) {
    pendingFrameRate = ValueKey(30.0);
    pendingStart = ValueKey(0.0);
  }
  pendingSteps = 0;
  pendingSeekDone = false;
  pendingInfer = false;
}

void VideoPlayerState::FinishSeek() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  pendingSeekDone = true;
}

void VideoPlayerState::SetPaused(int value) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  pendingPaused = value;
  if (value == 0) {
    pendingSteps = 0;
    pendingSeekDone = true;
    pendingInfer = false;
  }
}

void VideoPlayerState::AddSteps(int n) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  pendingSteps += n;
  if (pendingSteps > 0) {
    pendingSeekDone = true;
    pendingInfer = false;
  }
}

void VideoPlayerState::RequestRedraw(std::shared_ptr<Effect> effect) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  pendingRedraw = true;
  pendingEffect = std::move(effect);
}

bool VideoPlayerState::RequestInference() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  pendingInfer = true;
  pendingRedraw = true;
  // Answered for the applied half as the next ApplyPending will leave it, not as it is now: an
  // idle paused renderer has not applied the request yet, but it will run it.
  if (serial != pendingSerial || pendingPaused == 0 || pendingSteps != 0) return false;
  const int willPause = endReached ? 1 : pendingPaused;
  return willPause != 0 && stepsLeft == 0 && frameShown && currentFrame && pendingSeekDone &&
         ModelsReadyOf(pendingSource);
}

void VideoPlayerState::SetSpeed(const ValueKey& value) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  speed = value;
  targetTime = lastFrameTime;
  clock.SetElapsed(static_cast<int64_t>(lastFrameTime.ToIntImpl()));
}

void VideoPlayerState::Reset() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  pendingSource = nullptr;
  source = nullptr;
  pendingFrameRate = ValueKey(30.0);
  frameRate = ValueKey(30.0);
  pendingStart = ValueKey(0.0);
  pendingSerial = 0;
  serial = 0;
  pendingSteps = 0;
  pendingSeekDone = true;
  pendingPaused = 1;
  pendingInfer = false;
  pendingRedraw = false;
  paused = 1;
  stepsLeft = 0;
  inferRequested = false;
  frameShown = true;
  endReached = false;
  targetTime = ValueKey(0.0);
  lastFrameTime = ValueKey(0.0);
  rateCounter = FrameRateCounter(clock_);
  clock.ClearPause();
}

void VideoPlayerState::ClearKeysLocked() {
  effectKey.clear();
  resultKey.clear();
}

bool VideoPlayerState::ApplyPending() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  bool changed = false;
  if (source != pendingSource) {
    if (!pendingSource) {
      rateCounter = FrameRateCounter(clock_);
      clock.ClearPause();
      frameShown = true;
    }
    source = pendingSource;
    frameRate = pendingFrameRate;
    outputSize = pendingOutputSize;
    changed = true;
  }
  const int wanted = endReached ? 1 : pendingPaused;
  if (wanted != paused) {
    if (wanted != 0) {
      rateCounter.Pause();
      clock.Pause();
    } else {
      rateCounter.Start();
      clock.Resume();
      stepsLeft = 0;
      currentFrame = nullptr;
      ClearKeysLocked();
    }
    paused = wanted;
    changed = true;
  }
  if (serial != pendingSerial) {
    paused = 1;
    lastFrameTime = pendingStart;
    targetTime = pendingStart;
    stepsLeft = 0;
    frameShown = false;
    endReached = false;
    clock.Pause();
    clock.SetElapsed(static_cast<int64_t>(pendingStart.ToIntImpl()));
    rateCounter = FrameRateCounter(clock_);
    serial = pendingSerial;
    currentFrame = nullptr;
    ClearKeysLocked();
    changed = true;
  }
  if (seekDone != pendingSeekDone) {
    seekDone = pendingSeekDone;
    changed = true;
  }
  if (pendingRedraw) {
    redraw = true;
    changed = true;
  }
  inferRequested = pendingInfer;
  pendingInfer = false;
  requestedEffect = std::move(pendingEffect);
  pendingEffect = nullptr;
  if (pendingSteps > 0) {
    stepsLeft += pendingSteps;
    currentFrame = nullptr;
    ClearKeysLocked();
    changed = true;
  }
  pendingSteps = 0;
  pendingRedraw = false;
  return changed;
}

bool VideoPlayerState::HasWork() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return NeedsNewFrame() || redraw;
}

bool VideoPlayerState::NeedsNewFrame() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return paused == 0 || stepsLeft > 0 || !frameShown;
}

std::shared_ptr<SimpleSource> VideoPlayerState::GetSource() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return source;
}

uint64_t VideoPlayerState::GetSerial() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return serial;
}

std::shared_ptr<RenderTarget> VideoPlayerState::GetCurrentFrame() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return currentFrame;
}

std::shared_ptr<Effect> VideoPlayerState::GetRequestedEffect() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return requestedEffect;
}

PairF VideoPlayerState::GetOutputSize() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return outputSize;
}

std::string VideoPlayerState::GetEffectKey() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return effectKey;
}

void VideoPlayerState::SetEffectKey(const std::string& key) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  effectKey = key;
}

std::string VideoPlayerState::GetResultKey() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return resultKey;
}

void VideoPlayerState::SetResultKey(const std::string& key) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  resultKey = key;
}

int64_t VideoPlayerState::FrameDelay(const std::shared_ptr<RenderTarget>& frame) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (paused != 0 || (frame && (frame->IsFirst() || frame->IsInterim())) || lastFrameTime < ValueKey(0.0)) return 0;
  const ValueKey frameTime = frame ? ValueKey(frame->GetTime().Value()) : lastFrameTime;
  const ValueKey d = (frameTime - lastFrameTime) / speed;
  const ValueKey drift = lastFrameTime - ValueKey(sync_time().Value());
  ValueKey delay = d;
  if (drift <= ValueKey(-syncThreshold_)) {
    delay = ValueKey(0.0);
  } else if (drift >= ValueKey(syncThreshold_)) {
    delay = d * 2.0;
  }
  targetTime += delay;
  ValueKey remaining = targetTime - ValueKey(static_cast<double>(clock.Elapsed()));
  bool reanchor = false;
  if (remaining < ValueKey(0.0) && sync_type && sync_type() == SyncType::Video) {
    reanchor = true;
  } else if (std::abs(remaining.Value()) > kReanchorMs && delay < d) {
    reanchor = true;
  }
  if (reanchor) {
    const double anchor = (targetTime - delay).Value();
    clock.SetElapsed(anchor > 0.0 ? static_cast<int64_t>(static_cast<uint64_t>(anchor)) : 0);
    remaining = delay;
  }
  if (remaining < ValueKey(kMinWaitMs)) remaining = ValueKey(kMinWaitMs);
  return remaining.ToIntImpl();
}

void VideoPlayerState::FramePresented(const std::shared_ptr<RenderTarget>& frame) {
  bool report = false;
  ValueKey rate(0.0);
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    currentFrame = frame;
    redraw = true;
    if (!frame || frame->GetIndex() != serial) return;
    report = frameShown;
    if (!frame->IsInterim()) frameShown = true;
    lastFrameTime = ValueKey(frame->GetTime().Value());
    rateCounter.Tick();
    rate = ValueKey(rateCounter.Rate());
  }
  if (report) SendStatus(rate);
}

void VideoPlayerState::FinishIteration() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  redraw = false;
  if (stepsLeft > 0) {
    --stepsLeft;
    // The last stepped frame is drawn once more with the state settled.
    if (stepsLeft == 0) pendingRedraw = true;
  }
}

void VideoPlayerState::MarkEndReached() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (serial != pendingSerial) return;
    endReached = true;
    redraw = false;
    stepsLeft = 0;
    frameShown = true;
  }
  SendStatus(ValueKey(0.0));
}

bool VideoPlayerState::ShouldInferNow() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (serial != pendingSerial || pendingPaused == 0 || pendingSteps != 0) return false;
  return paused != 0 && stepsLeft == 0 && frameShown && currentFrame && seekDone && ModelsReady() && inferRequested;
}

bool VideoPlayerState::MayRequestInference() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (serial != pendingSerial || pendingPaused == 0 || pendingSteps != 0) return false;
  return paused != 0 && stepsLeft == 0 && frameShown && currentFrame && seekDone && !inferRequested;
}

bool VideoPlayerState::ModelsReady() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return ModelsReadyOf(source);
}

bool VideoPlayerState::ModelsReadyOf(const std::shared_ptr<SimpleSource>& of) {
  if (!of) return true;
  auto attribute = of->GetMediaAttribute();
  if (!attribute) return true;
  for (const auto& effect : attribute->GetEffectsByType(kAttributeEffectAdded)) {
    if (std::dynamic_pointer_cast<IVideoFrameInterpolation>(effect)) continue;
    auto ai = std::dynamic_pointer_cast<VideoAIEffect>(effect);
    if (ai && effect->IsEnabled(TimeKey(0.0)) && !ai->HasModels()) return false;
  }
  return true;
}

bool VideoPlayerState::IsCropEditing() {
  auto attribute = GetCropAttribute();
  if (!attribute) return false;
  auto cropper = attribute->GetEffect<SimpleCropper>(0);
  return cropper && cropper->IsCropEditing();
}

std::shared_ptr<MediaAttribute> VideoPlayerState::GetCropAttribute() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return pendingSource ? pendingSource->GetMediaAttribute() : nullptr;
}

std::shared_ptr<IVideoEnhancerSREffect> VideoPlayerState::GetSREffect() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!source) return nullptr;
  auto attribute = source->GetMediaAttribute();
  return attribute ? attribute->GetEffect<IVideoEnhancerSREffect>(0) : nullptr;
}

bool VideoPlayerState::IsPaused() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return paused != 0;
}

TimeKey VideoPlayerState::LastFrameTime() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return TimeKey(lastFrameTime);
}

int64_t VideoPlayerState::ClockElapsed() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return clock.Elapsed();
}

void VideoPlayerState::SendStatus(const ValueKey& rate) {
  auto status = std::make_shared<AVPlayer::Status>();
  {
    // The fields are copied under the lock: a command may be changing them.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    status->serial = serial;
    status->finished = endReached;
    status->time = TimeKey(lastFrameTime);
  }
  status->renderRate = rate;
  update_status(status);
}
