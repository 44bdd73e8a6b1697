/*
 * Turns interface calls into a stream of tasks for the decoders and the two players. An operation
 * such as Seek or SetResource edits PlayerState under the thread mutex and returns; Run then takes
 * the merged change as one PlayerTask and ExecuteTask applies it in a fixed order: stop, play
 * state, video seek, audio seek, step. Results come back through OnVideoStatus and OnAudioStatus,
 * tagged with the serial of the seek they belong to. Crop editing sits beside this path: EndCrop
 * leaves a rectangle that the next SetResource hands on under the new serial. InitEnv and
 * ReleaseEnv guard the process-wide services with their own mutex and state.
 */
#include "Player/Player.h"

#include <mutex>
#include <utility>

#include "Attribute/AttributeEffectType.h"
#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Base/LogSink.h"
#include "Decoder/ColorParameterPresets.h"
#include "Decoder/FFmpegDecoder/KeytimeReaderMgr.h"
#include "Decoder/FrontEnd/PlayTarget.h"
#include "Decoder/FrontEnd/SimpleDecoder.h"
#include "Decoder/FrontEnd/SimpleSource.h"
#include "Decoder/Stream.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/GLController/GLController.h"
#include "OpenGL/GLController/SimpleCropper.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GlobalOpenGL.h"
#include "Player/AudioPlayer/AudioPlayer.h"
#include "Player/PlayerScreen.h"
#include "common/ImageAI/AIInferenceService.h"
#include "common/ImageAI/ProcessingLog.h"
#include "common/ImageAI/StoragedAIImage.h"
#include "common/ImageAIEffects/FrameInterpolation/IVideoFrameInterpolation.h"
#include "common/ImageAIEffects/SuperResolution/IVideoEnhancerSREffect.h"
#include "common/RenderTarget.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/Rect2DInfo.h"

namespace {

constexpr const char* kPlayerLogFile = "Player/Player";

// 0 not tried, 1 ready, -1 failed for good, 2 released.
std::mutex g_envMutex;
int g_envState = 0;

// The operation's tag to the processing log, and to the run log when info is set.
void LogOperation(const char* text, bool info) {
  ProcessingLog::Instance().SendMessage(text, 0);
  if (info) LogPrint(LOG_INFO, kPlayerLogFile, __LINE__, "%s", text);
}

TimeKey ToTime(const ValueKey& value) { return TimeKey(value.Value()); }

// Tests the lower bound first, then the upper: with bounds 0 and 3000, -5 gives 0, 5000 gives 3000
// and 1200 stays as it is.
ValueKey Clamp(const ValueKey& v, const ValueKey& lo, const ValueKey& hi) {
  if (v < lo) return lo;
  if (hi < v) return hi;
  return v;
}

std::shared_ptr<SimpleCropper> CropperOf(const std::shared_ptr<Block>& block) {
  auto attribute = block ? block->GetVideoAttribute() : nullptr;
  return attribute ? attribute->GetEffect<SimpleCropper>(0) : nullptr;
}

// Makes a new object holding the rectangle at time zero, so later edits of the setting do not
// change the saved one.
std::shared_ptr<Rect2DInfo> CropRectOf(SimpleCropper& cropper) {
  return std::make_shared<Rect2DInfo>(cropper.GetRectSetting()->GetValue(kTimeZero));
}

}  // namespace

bool Player::InitEnv(GLInfo* glInfo) {
  std::lock_guard<std::mutex> guard(g_envMutex);
  // Any state but 0 answers at once. After ReleaseEnv the state is 2, so a later call returns
  // false and does not start the environment again.
  if (g_envState != 0) return g_envState == 1;
  GlobalOpenGL* registry = GlobalOpenGL::Create();
  if (!registry || !registry->Init(glInfo)) {
    g_envState = -1;
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Player environment: GL initialisation failed");
    return false;
  }
  GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
  // Starts its threads on first use. Only the preview's requests may replace each other: an
  // export's frames must all be inferred.
  AIInferenceService::Instance().AddLatestOnlyTag(AIInferenceService::kPreviewChannel);
  // Set only after every step above has run, because ReleaseEnv tears down only in state 1.
  g_envState = 1;
  return true;
}

void Player::ReleaseEnv() {
  std::lock_guard<std::mutex> guard(g_envMutex);
  if (g_envState != 1) return;
  AIInferenceService& service = AIInferenceService::Instance();
  service.CancelPending();
  service.Stop();
  // Ends housekeeping first: no pass may run into the driver while the display is torn down at
  // exit.
  if (GlobalOpenGL* registry = GlobalOpenGL::Instance()) registry->ReleaseDevices();
  ProcessingLog::Instance().Disable();
  KeytimeReaderMgr::Instance().Release();
  g_envState = 2;
}

IPlayer* Player::Create(std::shared_ptr<EventManagerSender> eventSender, void*, ChooseChangedHandler chooseChanged,
                        AttributeChangedHandler attributeChanged, ViewportChangedHandler viewportChanged,
                        MenuContentsHandler menuContents) {
  return Create(std::move(eventSender), std::move(chooseChanged), std::move(attributeChanged),
                std::move(viewportChanged), std::move(menuContents), Environment());
}

IPlayer* Player::Create(std::shared_ptr<EventManagerSender> eventSender, ChooseChangedHandler chooseChanged,
                        AttributeChangedHandler attributeChanged, ViewportChangedHandler viewportChanged,
                        MenuContentsHandler menuContents, Environment environment) {
  // The caller owns the raw pointer and must delete it; the destructor then stops the workers.
  return new Player(std::move(eventSender), std::move(chooseChanged), std::move(attributeChanged),
                    std::move(viewportChanged), std::move(menuContents), std::move(environment));
}

Player::Player(std::shared_ptr<EventManagerSender> sender, ChooseChangedHandler chooseChanged,
               AttributeChangedHandler attributeChanged, ViewportChangedHandler viewportChanged,
               MenuContentsHandler menuContents, Environment environment)
    : eventSender(std::move(sender)), state(std::make_shared<PlayerState>()) {
  // The lambdas that only need the state hold this shared pointer and so keep it alive themselves.
  // The status lambdas capture the bare this pointer, so the player must outlive the workers that
  // call them.
  std::shared_ptr<PlayerState> shared = state;
  auto syncType = [shared] { return shared->SyncType(); };
  auto syncTime = [shared] { return ToTime(shared->SyncTime()); };
  videoPlayer = std::make_shared<VideoPlayer>(
      syncType, syncTime, [this](std::shared_ptr<AVPlayer::Status> status) { OnVideoStatus(std::move(status)); },
      [shared](PreviewInfereceTarget target) { shared->OnInferenceTarget(target); },
      [shared](PreviewInerenceResult result) { shared->OnInferenceFinished(result); }, std::move(environment.video));
  audioPlayer = std::make_shared<AudioPlayer>(
      syncType, syncTime, [this](std::shared_ptr<AVPlayer::Status> status) { OnAudioStatus(std::move(status)); },
      std::move(environment.audioOutput));
  videoDecoder = std::make_shared<SimpleDecoder>(0);
  audioDecoder = std::make_shared<SimpleDecoder>(1);
  PlayerScreen* screens = videoPlayer->GetScreen();
  screens->SetCallbacks([this] { RefreshEffect(nullptr); }, [screens] { screens->Refresh(); }, std::move(chooseChanged),
                        std::move(menuContents), std::move(attributeChanged), std::move(viewportChanged), nullptr,
                        nullptr, nullptr, nullptr, nullptr);
  // Started after both players and both decoders exist, since ExecuteTask uses all four without
  // testing them for null.
  SecureThread::Start("Player Manager");
  StoragedAIImage::Instance().SetInUse();
}

Player::~Player() {
  Reset(false);
  // The manager thread has to be gone before the members below are released, because ExecuteTask
  // dereferences them.
  SecureThread::Exit(true);
  videoPlayer.reset();
  audioPlayer.reset();
  videoDecoder.reset();
  audioDecoder.reset();
}

PlayerScreen& Player::Screens() { return *videoPlayer->GetScreen(); }

void Player::SetPlayCallbacks(PlayerState::TimeCallback time, PlayerState::StateCallback playMode) {
  state->SetPlayCallbacks(std::move(time), std::move(playMode));
}

void Player::SetInferenceCallbacks(PlayerState::InferenceTargetCallback target,
                                   PlayerState::InferenceFinishedCallback finished) {
  state->SetInferenceCallbacks(std::move(target), std::move(finished));
}

void Player::SetSplitPositionCallback(std::function<void(ValueKey)> callback) {
  Screens().SetSplitLineCallback(std::move(callback));
}

bool Player::SetHDRDisplay(int mode) {
  // Unloads the current block and waits for the workers before the screens switch, so the caller
  // has to load the block again with SetResource afterwards.
  Reset(false);
  return Screens().SetHDR(mode == 1);
}

int Player::GetComparisonMode() { return Screens().GetComparisonMode(); }

void Player::SetComparisonMode(int mode) { Screens().SetComparisonMode(mode); }

GLDevice* Player::GetScreenDevice(int which, GLDevice** second) { return Screens().GetDevices(which, second); }

std::shared_ptr<Block> Player::CreateBlock(std::shared_ptr<Resource> resource) {
  if (!resource) return nullptr;
  return std::make_shared<Block>(std::move(resource), eventSender);
}

// Works in three phases: settles crop editing and the models of the block being left, builds a new
// PlayTarget with sources, durations and a clamped range, then publishes it under the thread
// mutex. A null block still publishes a target, only one without sources, which ExecuteTask
// answers by stopping everything.
PlayerModelOperations Player::SetResource(std::shared_ptr<Block> block, ValueKey time, ValueKey start, ValueKey end) {
  LogOperation("[Player]SetResource", true);
  PlayerModelOperations operations;

  std::shared_ptr<Block> current = CropBlock();
  if (block != current) {
    // Runs while the old target is still in the state: EndCrop looks the block up there and does
    // nothing without one. With false, the unsaved rectangle goes back to the old block's cropper.
    EndCrop(false);
    if (current) {
      if (auto attribute = current->GetVideoAttribute()) {
        for (const auto& effect : attribute->GetEffectsByType(kAttributeEffectAdded)) {
          if (auto ai = std::dynamic_pointer_cast<VideoAIEffect>(effect)) ai->ClearModels();
        }
      }
    }
  } else if (block) {
    auto cropper = block->GetEffect<SimpleCropper>();
    // Reloading the same block keeps crop editing going, unless its cropper has been switched off
    // in the meantime.
    if (cropper && !cropper->IsEnabled(kTimeZero)) EndCrop(false);
  }

  std::shared_ptr<BlockAttribute> blockAttribute = block ? block->GetBlockAttribute() : nullptr;
  std::shared_ptr<IBlockDuration> duration = blockAttribute ? blockAttribute->GetBlockDuration() : nullptr;
  std::shared_ptr<MediaAttribute> videoAttribute = block ? block->GetVideoAttribute() : nullptr;
  std::shared_ptr<MediaAttribute> audioAttribute = block ? block->GetAudioAttribute() : nullptr;

  auto target = std::make_shared<PlayTarget>();
  target->block = block;
  // A video attribute whose stream is not a VideoStream counts as no video: the target gets no
  // video source and its video duration and frame rate keep their defaults.
  std::shared_ptr<VideoStream> videoStream =
      videoAttribute ? std::dynamic_pointer_cast<VideoStream>(videoAttribute->GetStream()) : nullptr;
  if (videoStream) {
    target->videoSource = std::make_shared<SimpleSource>(block);
    target->videoSource->SetAttributes(videoAttribute, duration);
    target->videoDuration = ValueKey(videoStream->Duration().Value());
    target->frameRate = videoStream->Framerate().ToValueKey();
  }
  std::shared_ptr<Stream> audioStream = audioAttribute ? audioAttribute->GetStream() : nullptr;
  if (audioStream) {
    target->audioSource = std::make_shared<SimpleSource>(block);
    target->audioSource->SetAttributes(audioAttribute, duration);
    target->audioDuration = ValueKey(audioStream->Duration().Value());
  }
  // The longer stream sets the end: 10000 ms of video with 10400 ms of audio gives a media end of
  // 10400.
  target->mediaEnd = std::max(target->videoDuration, target->audioDuration);
  start = Clamp(start, target->mediaStart, target->mediaEnd);
  // Must come before the clamp, which would turn -1 into the media start and leave an empty range
  // instead of the whole media.
  if (end < ValueKey(0.0)) end = target->mediaEnd;
  end = Clamp(end, target->mediaStart, target->mediaEnd);

  if (target->videoSource && videoStream) {
    std::shared_ptr<MediaAttribute> attribute = target->videoSource->GetMediaAttribute();
    PairF size = videoStream->DisplaySize();
    // The effects are asked about the cropped size, not the stream's display size, since their
    // model choice depends on the size passed in.
    if (auto cropper = attribute->GetEffect<SimpleCropper>(0)) size = cropper->GetCroppedSize(size);
    for (const auto& effect : attribute->GetEffectsByType(kAttributeEffectAdded)) {
      auto ai = std::dynamic_pointer_cast<VideoAIEffect>(effect);
      // Frame interpolation never runs in the preview.
      if (!ai || !ai->IsEnabled(kTimeZero) || std::dynamic_pointer_cast<IVideoFrameInterpolation>(effect)) continue;
      // Given its input size before CurrentOperations is asked which models are needed.
      if (auto sr = std::dynamic_pointer_cast<IVideoEnhancerSREffect>(effect)) sr->Init(size);
      // The memory figures are all 0: the effect decides without memory limits.
      operations.emplace(effect, ai->CurrentOperations(25, nullptr, size));
    }
  }

  Lock();
  // Works out the serial the new target will get, so that the crop rectangle can be filed under it
  // before the manager can take the task. The lock keeps the other recorded operations from moving
  // the serial in between. Serial 7 gives 8; at the largest 64-bit value the sum wraps to 0 and
  // becomes 1. This has to agree with the numbering in PlayerState::SetTarget.
  uint64_t serial = state->Serial() + 1;
  if (serial == 0) serial = 1;
  videoPlayer->SetPendingCrop(serial, pendingCropRect);
  state->SetTarget(target, target->frameRate, start, end, time);
  // The rectangle is used once: a later SetResource passes null unless EndCrop(true) has set a new
  // one.
  pendingCropRect.reset();
  UnlockAndNotify();
  return operations;
}

// Publishes the same target again with a new range, keeping the frame rate and the current time.
// Both limits are clamped as in SetResource, with a negative end again meaning the media end.
// Without a target nothing changes.
void Player::SetTrimRange(ValueKey start, ValueKey end) {
  Lock();
  if (std::shared_ptr<PlayTarget> target = state->Target()) {
    const ValueKey frameRate = state->FrameRate();
    const ValueKey now = state->CurrentTime();
    start = Clamp(start, target->mediaStart, target->mediaEnd);
    if (end < ValueKey(0.0)) end = target->mediaEnd;
    end = Clamp(end, target->mediaStart, target->mediaEnd);
    // Compared after clamping, so a request that lands on the present range does not set the
    // target again. For example, an end of 12000 on 10000 ms of media equals a trim end already at
    // 10000.
    if (start != state->TrimStart() || end != state->TrimEnd()) state->SetTarget(target, frameRate, start, end, now);
  }
  UnlockAndNotify();
}

void Player::SetModel(const PlayerModelOperations& operations) {
  LogOperation("[Player]SetModel", true);
  // Entries whose effect is not a VideoAIEffect are passed over. One redraw follows after the
  // whole map, not one for each effect.
  for (const auto& [effect, models] : operations) {
    if (auto ai = std::dynamic_pointer_cast<VideoAIEffect>(effect)) ai->SetModels(models);
  }
  RefreshEffect(nullptr);
}

PairF Player::GetOutputSize() {
  std::shared_ptr<PlayTarget> target = state->Target();
  std::shared_ptr<MediaAttribute> attribute =
      target && target->videoSource ? target->videoSource->GetMediaAttribute() : nullptr;
  auto sr = attribute ? attribute->GetEffect<IVideoEnhancerSREffect>(0) : nullptr;
  return sr ? sr->GetResultSize() : PairF(0.0, 0.0);
}

// Publishes an empty target and waits until the manager thread has carried it out; only then is
// the state cleared, because ExecuteTask reads the applied sources and serial from it. As it waits
// for the manager thread, it must not be called on that thread.
void Player::Reset(bool clearScreens) {
  ProcessingLog::Instance().SendMessage("[Player]Reset", 0);
  SetResource(nullptr, ValueKey(0.0), ValueKey(0.0), ValueKey(-1.0));
  SecureThread::WaitUntilIdle();
  state->Reset();
  if (clearScreens) Screens().Reset();
  // An empty target makes the inference service drop what it still holds for the preview.
  AIInferenceService::Instance().PushTarget(std::make_shared<RenderTarget>());
}

void Player::Seek(ValueKey time) {
  LogOperation("[Player]Seek", false);
  Lock();
  state->Seek(time, false);
  UnlockAndNotify();
}

void Player::FinishSeek() {
  LogOperation("[Player]Finish Seek", false);
  Lock();
  state->FinishSeek();
  UnlockAndNotify();
}

void Player::Play() {
  // Playback stays held for as long as a crop is being edited; EndCrop clears cropEffect and so
  // allows it again.
  if (cropEffect) return;
  LogOperation("[Player]Play", false);
  Lock();
  // Mode 0 plays; ExecuteTask treats any other mode, such as the 1 that Pause sets, as paused.
  state->SetPlayMode(0);
  UnlockAndNotify();
}

void Player::Pause() {
  LogOperation("[Player]Pause", false);
  Lock();
  state->SetPlayMode(1);
  UnlockAndNotify();
}

void Player::NextFrame() {
  LogOperation("[Player]NextFrame", false);
  Lock();
  // The flag chooses the direction: false steps forward, and PrevFrame passes true to step back.
  state->Step(false);
  UnlockAndNotify();
}

void Player::PrevFrame() {
  LogOperation("[Player]PrevFrame", false);
  Lock();
  state->Step(true);
  UnlockAndNotify();
}

void Player::RefreshEffect(std::shared_ptr<Effect> effect) { videoPlayer->RefreshEffect(std::move(effect)); }

bool Player::InferCurrFrame() {
  LogOperation("[Player]InferCurrFrame", true);
  // RequestInference is called in any case and so records the wish; the inference itself is
  // started only when it reports that it can run.
  const bool ready = videoPlayer->RequestInference();
  if (ready) videoPlayer->InferCurrFrame();
  return ready;
}

void Player::SetSpeed(float speed) {
  // Both players must get the same speed, or picture and sound would advance at different rates.
  // The change does not pass through PlayerState, so no task is created for it.
  videoPlayer->SetSpeed(speed);
  audioPlayer->SetSpeed(speed);
}

PlayerTimeInfo Player::GetStatus() {
  // Three separate reads of the state, so the values need not belong to the same instant while the
  // workers are reporting.
  PlayerTimeInfo info;
  info.time = state->CurrentTime();
  info.duration = state->TotalDuration();
  info.frameRate = state->MeasuredFrameRate();
  return info;
}

std::shared_ptr<Block> Player::CropBlock() {
  // Reads the target last recorded, which the manager thread may not have applied yet.
  std::shared_ptr<PlayTarget> target = state->Target();
  return target && target->videoSource ? target->videoSource->GetBlock() : nullptr;
}

// Pauses first, even when it then returns false. While editing, the cropper's own setting holds
// the live rectangle and savedCropRect the one to return to. True means that a cropper is now
// being edited.
bool Player::StartCrop() {
  Pause();
  LogPrint(LOG_INFO, kPlayerLogFile, __LINE__, "[VEPlayer] StartCrop");
  std::shared_ptr<Block> block = CropBlock();
  if (!block || !block->GetVideoAttribute()) return false;
  std::shared_ptr<SimpleCropper> cropper = CropperOf(block);
  // A repeated call for the same cropper must leave savedCropRect alone; saving again would
  // replace the original with the half-edited rectangle.
  if (cropper && cropper == cropEffect && savedCropRect) return true;
  if (cropEffect && savedCropRect) {
    if (auto previous = std::dynamic_pointer_cast<SimpleCropper>(cropEffect)) {
      // Another cropper was still being edited: its edit is dropped and its rectangle put back
      // before the new one takes over.
      previous->GetRectSetting()->SetValue(kTimeZero, *savedCropRect);
      previous->SetCropEditing(false);
    }
    cropEffect.reset();
    savedCropRect.reset();
  }
  if (cropper) {
    cropEffect = cropper;
    // Copied before editing begins, since RestoreCrop and EndCrop(false) both go back to this
    // value.
    savedCropRect = CropRectOf(*cropper);
    cropper->SetCropEditing(true);
  }
  Screens().SetSplitEnabled(false);
  Screens().CurrentController()->SetCurrentEffect(cropper, block);
  RefreshEffect(nullptr);
  return cropper != nullptr;
}

// Undoes the changes made so far but stays in crop editing. The saved rectangle is kept, so this
// can be called repeatedly and EndCrop(false) still works afterwards.
void Player::RestoreCrop() {
  LogPrint(LOG_INFO, kPlayerLogFile, __LINE__, "[VEPlayer] Restore Crop");
  auto cropper = std::dynamic_pointer_cast<SimpleCropper>(cropEffect);
  if (!cropper || !savedCropRect) return;
  cropper->GetRectSetting()->SetValue(kTimeZero, Rect2DInfo(*savedCropRect));
  cropper->SetCropEditing(true);
  RefreshEffect(nullptr);
}

// With apply, the cropper keeps its edited rectangle and a copy waits in pendingCropRect for the
// next SetResource; without it, the saved rectangle is written back. Does nothing when no block is
// loaded or no crop is being edited, so SetResource can call it without checking first.
void Player::EndCrop(bool apply) {
  LogPrint(LOG_INFO, kPlayerLogFile, __LINE__, "[Player]EndCrop");
  if (!CropBlock() || !cropEffect) return;
  auto cropper = std::dynamic_pointer_cast<SimpleCropper>(cropEffect);
  if (cropper && savedCropRect) {
    std::shared_ptr<EffectSetting<Rect2DInfo>> setting = cropper->GetRectSetting();
    if (apply) {
      Rect2DInfo rect = setting->GetValue(kTimeZero);
      // One side at or below zero is enough: a size of 0 by 400 counts as empty.
      if (rect.size.x <= ValueKey(0.0) || rect.size.y <= ValueKey(0.0)) {
        // An empty rectangle means no crop: the video player gets the default one the setting
        // holds now, not the empty one it had.
        setting->Reset();
        rect = setting->GetValue(kTimeZero);
      }
      pendingCropRect = std::make_shared<Rect2DInfo>(rect);
    } else {
      setting->SetValue(kTimeZero, Rect2DInfo(*savedCropRect));
    }
  }
  if (cropper) cropper->SetCropEditing(false);
  // Cleared together with the saved rectangle: StartCrop takes both being set as editing in
  // progress, and Play refuses to start while cropEffect is set.
  cropEffect.reset();
  savedCropRect.reset();
  Screens().SetSplitEnabled(true);
  Screens().CurrentController()->SetCurrentEffect(nullptr, nullptr);
}

void Player::SetBackingScaleFactor(ValueKey scale) { Screens().SetViewScale(scale); }

void Player::GetViewportScale(ValueKey& scale, PairF& offset) { Screens().GetViewportScale(scale, offset); }

void Player::GetViewportRect(PairF& size, PairF& offset, PairF& viewSize) {
  Screens().GetViewportGeometry(size, offset, viewSize);
}

void Player::SetViewportScale(ValueKey scale, PairF anchor) { Screens().SetViewportScale(scale, anchor); }

void Player::SetViewportOffset(PairF offset) { Screens().SetViewportOffset(offset); }

void Player::ResetSplitLine() { Screens().ResetSplit(); }

ValueKey Player::GetSplitLinePosition() { return Screens().GetSplitLinePosition(); }

void Player::NotifyScreenDevices() { Screens().NotifyDevices(); }

bool Player::HasWork() { return state->HasTask(); }

bool Player::CanContinue() { return true; }

// Body of the manager thread: sleeps until HasWork reports a task, and ends when a stop is
// requested or WaitForWork returns false.
void Player::Run() {
  while (!IsStopRequested() && WaitForWork()) {
    // Taken outside the thread mutex: taking a task reports to the interface's callbacks, which
    // may call back into the player.
    currentTask = state->TakeTask();
    ExecuteTask(*currentTask);
  }
}

// One task can carry several changes, and the blocks below apply them in order: stop, play state,
// video seek, audio seek, step. The sources, ranges and serial come from the applied side of the
// state, not from the target an interface call may be recording meanwhile.
void Player::ExecuteTask(const PlayerTask& task) {
  std::shared_ptr<SimpleSource> v = state->AppliedVideoSource();
  std::shared_ptr<SimpleSource> a = state->AppliedAudioSource();
  if (task.reset || (!v && !a)) {
    // Disabled before any Stop, because a worker may be waiting on a source's queue and would keep
    // Stop from finishing. The previous sources are included since v and a may already be the new
    // ones while the workers still hold the old. A source that appears twice in the list is simply
    // disabled twice.
    for (const auto& source : {v, a, lastVideoSource, lastAudioSource}) {
      if (source) source->Disable();
    }
    videoPlayer->Stop();
    audioPlayer->Stop();
    videoDecoder->Stop();
    audioDecoder->Stop();
    // The sources about to be played were disabled above too, so they are reset once no worker
    // runs any more.
    if (v) v->Reset();
    if (a) a->Reset();
  }
  // Remembered for the next task, whose reset has to release workers still holding these sources.
  lastVideoSource = v;
  lastAudioSource = a;

  if (task.playState) {
    if (task.playState->mode == 0) {
      videoPlayer->Play();
      audioPlayer->Play();
      videoDecoder->Resume();
      audioDecoder->Resume();
    } else {
      // Pausing holds only the two players; the decoders get no command here.
      videoPlayer->Pause();
      audioPlayer->Pause();
    }
  }
  // Decoder and player get the same serial for a seek, which is how frames and status reports are
  // matched to it.
  const uint64_t serial = state->AppliedSerial();
  const TimeKey start = ToTime(task.time);
  // Only the video follows the start of a seek; the audio is sought under seekEnd. Dragging the
  // position therefore updates the picture without restarting the sound each time.
  if (task.seekBegin) {
    const TimeKey end = ToTime(state->AppliedVideoEnd());
    videoDecoder->Seek(SimpleDecoder::Target{v, serial, start, end});
    // Mind the field order: the player's target takes end before start, while the decoder's takes
    // start before end.
    AVPlayer::Target target{v, state->AppliedFrameRate(), serial, end, start};
    videoPlayer->Seek(target, 0.0);
  }
  if (task.seekEnd) {
    const TimeKey end = ToTime(state->AppliedAudioEnd());
    audioDecoder->Seek(SimpleDecoder::Target{a, serial, start, end});
    // The frame rate field is 0 for audio.
    AVPlayer::Target target{a, ValueKey(0.0), serial, end, start};
    audioPlayer->Seek(target, 0.0);
    // Both decoders resume here, although only the audio one was sought in this block: the video
    // decoder's seek belongs to seekBegin.
    videoDecoder->Resume();
    audioDecoder->Resume();
    videoPlayer->FinishSeek();
    audioPlayer->FinishSeek();
  }
  if (task.stepCount != 0) {
    TimeKey time = start;
    videoPlayer->Step(time, task.stepCount);
    audioPlayer->Step(time, task.stepCount);
    // The decoders may have to supply frames for the new position, so they are resumed even though
    // the player stays paused.
    videoDecoder->Resume();
    audioDecoder->Resume();
  }
}

// Takes the thread mutex only to notify, so the wake-up cannot slip in between the manager's check
// for work and its going to sleep.
void Player::WakeManager() {
  Lock();
  UnlockAndNotify();
}

// Called on the video player's worker threads. A running status passes on the measured frame rate
// and the time in milliseconds; a finished one reports the end. Each carries its serial, so the
// state can tell a report of an earlier seek from a current one.
void Player::OnVideoStatus(std::shared_ptr<AVPlayer::Status> status) {
  if (!status) return;
  if (!status->finished) {
    state->SetMeasuredFrameRate(status->serial, status->renderRate);
    state->UpdateVideoTime(status->serial, ValueKey(status->time.Value()));
  } else if (state->OnVideoEnded(status->serial)) {
    WakeManager();
  }
}

// The audio counterpart of OnVideoStatus, with the same wake-up rule; it has no frame rate to
// report.
void Player::OnAudioStatus(std::shared_ptr<AVPlayer::Status> status) {
  if (!status) return;
  if (!status->finished) {
    state->UpdateAudioTime(status->serial, ValueKey(status->time.Value()));
  } else if (state->OnAudioEnded(status->serial)) {
    WakeManager();
  }
}
