#include "Player/VideoPlayer/VideoPlayer.h"

#include <optional>
#include <utility>

#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/MediaAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Base/CTimer.h"
#include "Base/Clock.h"
#include "Base/LogSink.h"
#include "Decoder/FrontEnd/SimpleSource.h"
#include "Decoder/FrontEnd/VideoFrameMerger.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/GLController/SimpleCropper.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GlobalOpenGL.h"
#include "Player/PlayerScreen.h"
#include "Player/VideoPlayer/PThreadPeriodRAII.h"
#include "Player/VideoPlayer/VideoPlayerState.h"
#include "common/ImageAI/ProcessingLog.h"
#include "common/ImageAIEffects/SuperResolution/IVideoEnhancerSREffect.h"
#include "common/RenderTarget.h"
#include "plugin_base/Rect2DInfo.h"

namespace {
constexpr const char* kVideoPlayerLogFile = "Player/VideoPlayer/VideoPlayer";
constexpr int kNeedInferDelayMs = 300;
}  // namespace

VideoPlayer::VideoPlayer(SyncTypeFunc syncType, SyncTimeFunc syncTime, UpdateStatusFunc updateStatus,
                         NeedInferFunc needInferCallback, InferResultFunc inferResultCallback)
    : VideoPlayer(std::move(syncType), std::move(syncTime), std::move(updateStatus), std::move(needInferCallback),
                  std::move(inferResultCallback), Environment()) {}

VideoPlayer::VideoPlayer(SyncTypeFunc syncType, SyncTimeFunc syncTime, UpdateStatusFunc updateStatus,
                         NeedInferFunc needInferCallback, InferResultFunc inferResultCallback, Environment environment)
    : AVPlayer(syncType, syncTime, updateStatus),
      clock_(Clock::OrMonotonic(environment.clock)),
      registry_(environment.registry ? environment.registry : GlobalOpenGL::Instance()) {
  state = std::make_shared<VideoPlayerState>(update_status, sync_type, sync_time, clock_);
  merger = new VideoFrameMerger(false, registry_, clock_);
  device = registry_->CreateDevice("Frame Renderer", true);
  if (!environment.screens.registry) environment.screens.registry = registry_;
  screen = new PlayerScreen(environment.screens);
  // The AI renderer renders for the screens' colour state.
  aiRenderer = new AITargetRenderer(this, registry_, [this] { return screen->IsHDR(); });
  needInfer = std::move(needInferCallback);
  inferResult = std::move(inferResultCallback);
  aiRenderer->SetResultCallback([this](AITargetRenderer::Result result) { OnAIResult(std::move(result)); });
  mergedFrames = &merger->GetOutputQueue();
  onPresented_ = std::move(environment.onPresented);
}

VideoPlayer::~VideoPlayer() {
  SecureThread::Exit(false);
  Stop();
  if (needInferTimer) needInferTimer->Interrupt();
  std::shared_ptr<RenderTarget> shown;
  {
    // The timer's thread is not waited for (on a test clock it may never wake); the guard keeps
    // a late callback away from this object.
    std::lock_guard<std::mutex> lock(timerGuard_->mutex);
    timerGuard_->alive = false;
    shown = std::move(timerGuard_->shown);
  }
  shown.reset();  // on this thread, outside the guard's lock, while the registry is there
  needInferTimer.reset();
  // The AI worker may call OnAIResult until it is gone, so it goes before the state.
  delete aiRenderer;
  aiRenderer = nullptr;
  delete merger;
  merger = nullptr;
  delete screen;
  screen = nullptr;
  if (device) device->Recycle();
}

void VideoPlayer::SetSpeed(double speed) {
  AVPlayer::SetSpeed(speed);
  Lock();
  state->SetSpeed(ValueKey(speed));
  UnlockAndNotify();
}

void VideoPlayer::Seek(Target& target, double) {
  if (!target.source && IsFinished()) return;
  ProcessingLog::Instance().SendMessage("[VideoPlayer]Seek", 0);
  PairF size(1920.0, 1080.0);
  if (target.source) {
    if (auto block = target.source->GetBlock()) size = block->EnhancedOutputSize();
  }
  // The state learns of the serial before the merger makes its first frame, so that frame is
  // never taken under the old serial (and dropped with it).
  Lock();
  state->SetTarget(target, size);
  UnlockAndNotify();
  VideoFrameMerger::Target request;
  request.serial = target.serial;
  request.source = target.source;
  request.frameRate = target.frameRate;
  request.end = target.end;
  request.start = target.start;
  merger->Start(request);
  SecureThread::Start("videoplayer");
}

void VideoPlayer::FinishSeek() {
  ProcessingLog::Instance().SendMessage("[VideoPlayer]FinishSeek", 0);
  merger->ResetSameSourceCount();
  Lock();
  state->FinishSeek();
  UnlockAndNotify();
}

void VideoPlayer::Play() {
  Lock();
  state->SetPaused(0);
  UnlockAndNotify();
}

void VideoPlayer::Pause() {
  Lock();
  state->SetPaused(1);
  state->RequestRedraw(nullptr);
  UnlockAndNotify();
}

void VideoPlayer::Stop() {
  SecureThread::Stop(false);
  merger->Stop();
  SecureThread::Join();
  state->Reset();
}

void VideoPlayer::Step(TimeKey&, int frames) {
  Lock();
  state->AddSteps(frames);
  UnlockAndNotify();
}

void VideoPlayer::InferCurrFrame() {
  Lock();
  state->RequestRedraw(nullptr);
  UnlockAndNotify();
}

void VideoPlayer::RefreshEffect(std::shared_ptr<Effect> effect) {
  Lock();
  state->RequestRedraw(std::move(effect));
  UnlockAndNotify();
}

bool VideoPlayer::RequestInference() {
  Lock();
  const bool ready = state->RequestInference();
  UnlockAndNotify();
  if (!ready) ProcessingLog::Instance().SendMessage("[VideoPlayer]Inference is not ready.", 2);
  return ready;
}

void VideoPlayer::SetPendingCrop(uint64_t serial, std::shared_ptr<Rect2DInfo> rect) {
  std::lock_guard<std::mutex> lock(cropLock);
  cropSerial = serial;
  pendingCrop = std::move(rect);
}

std::shared_ptr<Rect2DInfo> VideoPlayer::TakePendingCrop(uint64_t index) {
  std::lock_guard<std::mutex> lock(cropLock);
  if (!pendingCrop || index < cropSerial) return nullptr;
  std::shared_ptr<Rect2DInfo> taken = std::move(pendingCrop);
  pendingCrop = nullptr;
  return index == cropSerial ? taken : nullptr;
}

PairF VideoPlayer::DisplaySize(const PairF& frameSize) {
  if (state->IsCropEditing()) {
    auto attribute = state->GetCropAttribute();
    auto cropper = attribute ? attribute->GetEffect<SimpleCropper>(0) : nullptr;
    if (cropper) {
      ValueKey scale(1.0);
      if (auto sr = state->GetSREffect()) {
        const PairF in = sr->GetSourceSize();
        const PairF out = sr->GetResultSize();
        if (sr->IsInited() && in.x > ValueKey(0.0) && out.x > ValueKey(0.0)) scale = out.x / in.x;
      }
      const PairF cropped = cropper->GetCroppedSize(frameSize);
      return PairF(cropped.x * scale, cropped.y * scale);
    }
  }
  // Asked of the block each frame, not kept from the seek: switching super-resolution on or off,
  // or choosing another output size, keeps the source, and the size kept would then show the
  // picture at the old output's scale.
  if (auto source = state->GetSource()) {
    if (auto block = source->GetBlock()) {
      const PairF size = block->EnhancedOutputSize();
      if (size.x > ValueKey(0.0) && size.y > ValueKey(0.0)) return size;
    }
  }
  return state->GetOutputSize();
}

bool VideoPlayer::HasWork() {
  const bool changed = state->ApplyPending();
  return changed || state->HasWork();
}

bool VideoPlayer::CanContinue() { return true; }

void VideoPlayer::Run() { RenderLoop(); }

void VideoPlayer::RenderLoop() {
  while (!IsStopRequested() && WaitForWork()) {
    try {
      RenderIteration();
    } catch (const std::exception& e) {
      // One bad frame must not end the preview; the next iteration takes the next frame.
      LogPrint(LOG_ERR, kVideoPlayerLogFile, __LINE__, "[VideoPlayer]Render error: %s", e.what());
      state->FinishIteration();
    }
  }
}

std::shared_ptr<VideoFrame> VideoPlayer::SourcePicture(const std::shared_ptr<MediaAttribute>& attribute,
                                                       const std::shared_ptr<RenderTarget>& frame) {
  std::shared_ptr<VideoFrame> picture = frame->Render(nullptr, false);
  if (!picture) return nullptr;
  return aiRenderer->RenderBaseEffects(device, attribute, picture);
}

void VideoPlayer::RenderIteration() {
  AITargetRenderer::Target request;
  std::shared_ptr<SimpleSource> source = state->GetSource();
  if (source) {
    request.block = source->GetBlock();
    if (auto attribute = source->GetMediaAttribute()) {
      // A clone of our own, so that the AI worker never renders the effects we render here.
      auto clone = attribute->Clone(nullptr);
      if (std::dynamic_pointer_cast<VideoAttribute>(clone)) request.attribute = clone;
    }
  }
  std::shared_ptr<VideoFrame> sourcePicture;

  if (state->NeedsNewFrame()) {
    const uint64_t serial = state->GetSerial();
    std::shared_ptr<RenderTarget> frame = PopRenderTargetTo(*mergedFrames, serial);
    if (!frame) {
      if (mergedFrames->IsEnabled() && mergedFrames->IsComplete(serial)) state->MarkEndReached();
      return;
    }
    if (frame->GetIndex() > state->GetSerial()) {
      // A seek arrived while we waited: apply it now, or its first frame would be shown under
      // the old serial and then dropped with it, so the seek time's picture would never count.
      Lock();
      state->ApplyPending();
      UnlockAndNotify();
    }
    if (!frame->IsFirst() && !frame->IsInterim() && frame->GetIndex() != state->GetSerial()) return;
    sourcePicture = SourcePicture(request.attribute, frame);
    const int64_t delay = state->FrameDelay(frame);
    if (delay > 0) SleepFor(delay);
    state->FramePresented(frame);
    if (onPresented_) onPresented_(frame);
  }

  std::shared_ptr<RenderTarget> current = state->GetCurrentFrame();
  if (!current) {
    state->FinishIteration();
    return;
  }
  if (!sourcePicture) sourcePicture = SourcePicture(request.attribute, current);

  const bool inferNow = state->ShouldInferNow();
  request.serial = state->GetSerial();
  request.time = ValueKey(current->GetTime().Value());
  request.frame = current;
  request.key = state->GetEffectKey();

  bool queued = false;
  std::shared_ptr<Effect> requested = state->GetRequestedEffect();
  std::shared_ptr<VideoFrame> aiPicture;
  if (request.attribute) aiPicture = aiRenderer->RenderAIEffects(device, request, !inferNow, requested, &queued);

  if (aiPicture) {
    PreviewInerenceResult result;
    result.serial = state->GetSerial();
    result.time = ValueKey(current->GetTime().Value());
    if (inferResult) inferResult(result);
  } else {
    if (queued) {
      std::optional<AITargetRenderer::Result> early;
      {
        std::lock_guard<std::mutex> lock(aiResultLock_);
        state->SetEffectKey(request.key);
        if (earlyResult_ && earlyResult_->target.key == request.key && earlyResult_->target.serial == request.serial)
          early = std::move(earlyResult_);
        earlyResult_.reset();
      }
      if (early) AcceptAIResult(std::move(*early));
    }
    if (state->GetResultKey() != request.key && state->MayRequestInference()) {
      if (needInferTimer) needInferTimer->Interrupt();
      std::shared_ptr<RenderTarget> replaced;
      {
        std::lock_guard<std::mutex> lock(timerGuard_->mutex);
        replaced = std::exchange(timerGuard_->shown, state->GetCurrentFrame());
      }
      std::weak_ptr<TimerGuard> guard = timerGuard_;
      needInferTimer = CTimer::Create(
          [this, guard] {
            auto alive = guard.lock();
            if (!alive) return;
            std::lock_guard<std::mutex> lock(alive->mutex);
            if (alive->alive) EmitNeedInfer(alive->shown);
          },
          kNeedInferDelayMs, true, 0, clock_);
    }
  }

  ScreenFrame screenFrame(request.block, DisplaySize(current->OutputSize()));
  screenFrame.cropEditing = state->IsCropEditing();
  screenFrame.sourceFrame = sourcePicture;
  screenFrame.resultFrame = aiPicture;
  screenFrame.cropRect = TakePendingCrop(current->GetIndex());
  screen->Render(screenFrame);
  state->FinishIteration();
}

void VideoPlayer::OnAIResult(AITargetRenderer::Result result) {
  Lock();
  const bool stopping = ShouldWake();
  UnlockAndNotify();
  if (stopping) return;
  {
    // A fast task can answer before the render loop has recorded the key it queued for: keep
    // the answer for it instead of dropping it, or the frame would never get its picture.
    std::lock_guard<std::mutex> lock(aiResultLock_);
    if (result.target.key != state->GetEffectKey() || result.target.serial != state->GetSerial()) {
      earlyResult_ = std::move(result);
      return;
    }
  }
  AcceptAIResult(std::move(result));
}

void VideoPlayer::AcceptAIResult(AITargetRenderer::Result result) {
  state->SetResultKey(result.target.key);
  PreviewInerenceResult notice;
  notice.serial = result.target.serial;
  notice.time = result.target.time;
  notice.code = result.inferFlag;
  notice.text = result.message;
  if (inferResult) inferResult(notice);
  InferCurrFrame();
}

void VideoPlayer::EmitNeedInfer(std::shared_ptr<RenderTarget> frame) {
  ProcessingLog::Instance().SendMessage("[VideoPlayer]Emit Need Infer.", 0);
  PreviewInfereceTarget target;
  if (frame) {
    target.serial = frame->GetIndex();
    target.time = ValueKey(frame->GetTime().Value());
  }
  LogPrint(LOG_INFO, kVideoPlayerLogFile, __LINE__, "[VideoPlayer]Emit Need Infer.");
  if (needInfer) needInfer(target);
}

void VideoPlayer::SleepFor(int64_t milliseconds) {
  PThreadPeriodRAII realTime;
  // An absolute deadline on the player's clock: clock_nanosleep(TIMER_ABSTIME) on the monotonic one.
  clock_->SleepUntilNs(clock_->NowNs() + milliseconds * 1000000);
}
