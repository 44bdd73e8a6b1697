#pragma once
// Player: the preview player behind IPlayer. Playback control only records the requested state
// in PlayerState and wakes the "Player Manager" thread, which turns every change into commands
// for the workers: the two simple decoders ("Video Simple Decoder", "Audio Simple Decoder"),
// the VideoPlayer (frame renderer, AI renderer, merger and screens) and the AudioPlayer.
// Rendering settings go straight to the screens, speed and redraws straight to the players.
//
// Threads: the IPlayer operations run on the interface thread. Seek, FinishSeek, Play, Pause,
// the steps, SetResource and SetTrimRange change the state while holding the thread mutex and
// notify on release; PlayerState's own mutex nests inside it. The manager thread calls the
// workers without the thread mutex. The workers report through OnVideoStatus/OnAudioStatus and
// the state's functions (the state's mutex, and the thread mutex briefly to wake the manager).
// Crop editing (cropEffect, savedCropRect, pendingCropRect) is interface-thread only.
// Shutdown (destructor): Reset (stops every worker), exit the manager thread, then release the
// video player, audio player and decoders in that order.

#include <functional>
#include <memory>

#include "Audio/RtAudioWrap/AudioOutputDriver.h"
#include "Player/IPlayer.h"
#include "Player/VideoPlayer/VideoPlayer.h"
#include "SecureThread/SecureThread.h"

class AudioPlayer;
class AttributeCommand;
class EventManagerSender;
class Rect2DInfo;
class SimpleDecoder;
class SimpleSource;
class VideoEffect;
struct GLInfo;
struct PopupContent;

class Player : public IPlayer, public SecureThread {
 public:
  using ChooseChangedHandler = std::function<void(std::shared_ptr<Block>)>;
  using AttributeChangedHandler = std::function<void(std::shared_ptr<AttributeCommand>)>;
  using ViewportChangedHandler = std::function<void()>;
  using MenuContentsHandler = std::function<std::vector<int>(const PopupContent&)>;

  // What the machine gives the player; defaults are the process's own (GL registry, monotonic
  // clock, RtAudio on PulseAudio).
  struct Environment {
    VideoPlayer::Environment video;
    std::unique_ptr<AudioOutputDriver> audioOutput;
  };

  // On the first call: makes and initialises the GL registry (filling glInfo when given), makes
  // BT.709 the SDR output colour and starts the inference service. A failure is remembered:
  // every later call answers the first call's result without trying again.
  static bool InitEnv(GLInfo* glInfo);
  // At shutdown, after the last player: stops the inference service, releases the GL devices
  // the players gave back (housekeeping ends first), then the processing log and the key-time
  // readers; nothing when InitEnv never succeeded.
  static void ReleaseEnv();
  // view is accepted and ignored (the screens draw into their own view devices).
  static IPlayer* Create(std::shared_ptr<EventManagerSender> eventSender, void* view,
                         ChooseChangedHandler chooseChanged, AttributeChangedHandler attributeChanged,
                         ViewportChangedHandler viewportChanged, MenuContentsHandler menuContents);
  static IPlayer* Create(std::shared_ptr<EventManagerSender> eventSender, ChooseChangedHandler chooseChanged,
                         AttributeChangedHandler attributeChanged, ViewportChangedHandler viewportChanged,
                         MenuContentsHandler menuContents, Environment environment);

  Player(std::shared_ptr<EventManagerSender> eventSender, ChooseChangedHandler chooseChanged,
         AttributeChangedHandler attributeChanged, ViewportChangedHandler viewportChanged,
         MenuContentsHandler menuContents, Environment environment);
  ~Player() override;

  void SetPlayCallbacks(PlayerState::TimeCallback time, PlayerState::StateCallback state) override;
  void SetInferenceCallbacks(PlayerState::InferenceTargetCallback target,
                             PlayerState::InferenceFinishedCallback finished) override;
  void SetSplitPositionCallback(std::function<void(ValueKey)> callback) override;
  bool SetHDRDisplay(int mode) override;
  int GetComparisonMode() override;
  void SetComparisonMode(int mode) override;
  GLDevice* GetScreenDevice(int which, GLDevice** second) override;
  std::shared_ptr<Block> CreateBlock(std::shared_ptr<Resource> resource) override;

  PlayerModelOperations SetResource(std::shared_ptr<Block> block, ValueKey time, ValueKey start,
                                    ValueKey end) override;
  void SetTrimRange(ValueKey start, ValueKey end) override;
  void SetModel(const PlayerModelOperations& operations) override;
  PairF GetOutputSize() override;
  void Reset(bool clearScreens) override;

  void Seek(ValueKey time) override;
  void FinishSeek() override;
  void Play() override;
  void Pause() override;
  void NextFrame() override;
  void PrevFrame() override;
  void RefreshEffect(std::shared_ptr<Effect> effect) override;
  bool InferCurrFrame() override;
  void SetSpeed(float speed) override;
  double GetVolume() override { return 1.0; }
  void SetVolume(double) override {}
  PlayerTimeInfo GetStatus() override;

  bool StartCrop() override;
  void RestoreCrop() override;
  void EndCrop(bool apply) override;

  void SetBackingScaleFactor(ValueKey scale) override;
  void GetViewportScale(ValueKey& scale, PairF& offset) override;
  void GetViewportRect(PairF& size, PairF& offset, PairF& viewSize) override;
  void SetViewportScale(ValueKey scale, PairF anchor) override;
  void SetViewportOffset(PairF offset) override;
  void ResetSplitLine() override;
  PairF GetAuxiliarySize() override { return PairF(0.0, 0.0); }
  ValueKey GetSplitLinePosition() override;
  std::string GetAuxiliaryText() override { return std::string(); }
  void NotifyScreenDevices() override;

  // For tests and the application's monitoring.
  PlayerState& GetState() { return *state; }
  VideoPlayer& GetVideoPlayer() { return *videoPlayer; }
  AudioPlayer& GetAudioPlayer() { return *audioPlayer; }
  // The rectangle the next SetResource hands to the video player; null when none waits.
  std::shared_ptr<Rect2DInfo> PendingCropRect() const { return pendingCropRect; }

 protected:
  void Run() override;
  bool HasWork() override;
  bool CanContinue() override;

 private:
  void OnVideoStatus(std::shared_ptr<AVPlayer::Status> status);
  void OnAudioStatus(std::shared_ptr<AVPlayer::Status> status);
  void ExecuteTask(const PlayerTask& task);
  void WakeManager();
  // The block of the current target's video source; null without one.
  std::shared_ptr<Block> CropBlock();
  PlayerScreen& Screens();

  std::shared_ptr<EventManagerSender> eventSender;
  std::shared_ptr<PlayerState> state;
  std::shared_ptr<VideoPlayer> videoPlayer;
  std::shared_ptr<AudioPlayer> audioPlayer;
  std::shared_ptr<SimpleDecoder> videoDecoder;
  std::shared_ptr<SimpleDecoder> audioDecoder;
  // Manager thread only.
  std::shared_ptr<PlayerTask> currentTask;
  std::shared_ptr<SimpleSource> lastVideoSource;
  std::shared_ptr<SimpleSource> lastAudioSource;
  // Interface thread only.
  std::shared_ptr<VideoEffect> cropEffect;
  std::shared_ptr<Rect2DInfo> savedCropRect;
  std::shared_ptr<Rect2DInfo> pendingCropRect;
};
