#pragma once
// VideoPlayer: the preview's picture. Its frame renderer thread ("videoplayer") takes the merged
// frames of the current target, paces them against the player's master clock (VideoPlayerState)
// and draws source and processed pictures on the PlayerScreen. The processed picture comes from
// the AI renderer's cache; when it is missing on a still frame the player is told, 300 ms later
// unless something newer came, that the frame needs inference, and once the AI renderer has
// made it the result is reported and the frame drawn again.
//
// Threads: the Player's threads call the commands (they take the thread lock, change the
// pending state and wake the renderer); "videoplayer" runs RenderLoop; the AI renderer's worker
// runs OnAIResult; the timer's thread runs EmitNeedInfer; the merger's thread fills the frame
// queue. The render loop holds no lock while it renders, sleeps or waits for a frame.
// Shutdown (destructor): exit the thread, stop the merger (its disabled queue frees a waiting
// render loop), join, then delete merger, AI renderer and screens and hand the device back.
// Stop and the destructor wait for a paced sleep in progress: at most one frame delay on the
// player's clock (a test clock must be moved on for them to return).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Base/PairF.h"
#include "Player/AVPlayer.h"
#include "Player/PlayerState.h"
#include "Player/ScreenRenderer.h"
#include "Player/VideoPlayer/AITargetRenderer.h"
#include "SecureThread/SecureThread.h"

class CTimer;
class Clock;
class GLDevice;
class GlobalOpenGL;
class PlayerScreen;
class Rect2DInfo;
class RenderTarget;
class VideoFrameMerger;
class VideoPlayerState;

namespace Pipeline {
class FrameQueue;
}

class VideoPlayer : public AVPlayer, public SecureThread {
 public:
  using NeedInferFunc = std::function<void(PreviewInfereceTarget)>;
  using InferResultFunc = std::function<void(PreviewInerenceResult)>;

  // What the machine gives the player; empty members take the process's own (the process-wide
  // GL registry, the monotonic clock, the screens' defaults).
  struct Environment {
    GlobalOpenGL* registry = nullptr;
    std::shared_ptr<Clock> clock;
    ScreenEnvironment screens;
    // Called on the render thread after each frame is presented (for measurements).
    std::function<void(const std::shared_ptr<RenderTarget>&)> onPresented;
  };

  VideoPlayer(SyncTypeFunc syncType, SyncTimeFunc syncTime, UpdateStatusFunc updateStatus, NeedInferFunc needInfer,
              InferResultFunc inferResult);
  VideoPlayer(SyncTypeFunc syncType, SyncTimeFunc syncTime, UpdateStatusFunc updateStatus, NeedInferFunc needInfer,
              InferResultFunc inferResult, Environment environment);
  ~VideoPlayer() override;

  void SetSpeed(double speed) override;
  void Seek(Target& target, double hint) override;
  void FinishSeek() override;
  void Play() override;
  void Pause() override;
  void Stop() override;
  void Step(TimeKey& time, int frames) override;
  void InferCurrFrame() override;

  // Draw the shown frame again with the output of this effect of the chain.
  void RefreshEffect(std::shared_ptr<Effect> effect);
  // False (with the notice "[VideoPlayer]Inference is not ready.") when the request will not
  // run inference; it takes effect at the renderer's next iteration either way.
  bool RequestInference();
  // A crop rectangle for the first frame of the target with this serial.
  void SetPendingCrop(uint64_t serial, std::shared_ptr<Rect2DInfo> rect);
  std::shared_ptr<Rect2DInfo> TakePendingCrop(uint64_t index);
  PlayerScreen* GetScreen() { return screen; }
  AITargetRenderer* GetAITargetRenderer() { return aiRenderer; }
  std::shared_ptr<VideoPlayerState> GetState() { return state; }
  PairF DisplaySize(const PairF& frameSize);

 protected:
  void Run() override;
  bool HasWork() override;
  bool CanContinue() override;

 private:
  void RenderLoop();
  void RenderIteration();
  std::shared_ptr<VideoFrame> SourcePicture(const std::shared_ptr<MediaAttribute>& attribute,
                                            const std::shared_ptr<RenderTarget>& frame);
  void OnAIResult(AITargetRenderer::Result result);
  void AcceptAIResult(AITargetRenderer::Result result);
  void EmitNeedInfer(std::shared_ptr<RenderTarget> frame);
  void SleepFor(int64_t milliseconds);

  // Fixed after construction.
  std::shared_ptr<Clock> clock_;
  GlobalOpenGL* registry_;
  std::shared_ptr<VideoPlayerState> state;
  VideoFrameMerger* merger = nullptr;  // owned
  Pipeline::FrameQueue* mergedFrames = nullptr;
  GLDevice* device = nullptr;
  PlayerScreen* screen = nullptr;             // owned
  AITargetRenderer* aiRenderer = nullptr;     // owned
  NeedInferFunc needInfer;
  InferResultFunc inferResult;
  std::function<void(const std::shared_ptr<RenderTarget>&)> onPresented_;

  // Guards cropSerial and pendingCrop; nothing else is taken while it is held.
  std::mutex cropLock;
  uint64_t cropSerial = 0;
  std::shared_ptr<Rect2DInfo> pendingCrop;

  // Guards earlyResult_ and orders the effect key's update against the AI worker's check of it.
  // Nothing is taken or called while it is held but the state's accessors.
  std::mutex aiResultLock_;
  std::optional<AITargetRenderer::Result> earlyResult_;  // answered before its key was recorded

  // Render loop only.
  std::shared_ptr<CTimer> needInferTimer;
  // Held by the timer's callback while it runs; cleared by the destructor. The frame the notice
  // is for is kept here, not in the callback: the timer's thread is not waited for, and what it
  // owned would be let go on it, after this player (and its GL registry) are gone.
  struct TimerGuard {
    std::mutex mutex;
    bool alive = true;
    std::shared_ptr<RenderTarget> shown;
  };
  std::shared_ptr<TimerGuard> timerGuard_ = std::make_shared<TimerGuard>();
};
