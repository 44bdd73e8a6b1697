#pragma once
// IPlayer: the preview player as the user interface holds it (a raw pointer, deleted through the
// virtual destructor). Playback control (SetResource, Seek, Play, Pause, steps, trim) is
// recorded and carried out by the player's own thread; rendering settings go straight to the
// screens. Milliseconds throughout.
//
// Threads: every operation from the interface thread; the callbacks are called on the player's
// worker threads and must not block on the interface thread.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Base/PairF.h"
#include "Base/ValueKey.h"
#include "Player/PlayerState.h"
#include "common/ImageAIEffects/VideoAIEffect.h"

class Block;
class Effect;
class GLDevice;
class Resource;

// For every AI effect the preview runs, the model operations it needs; ordered by pointer.
using PlayerModelOperations = std::map<std::shared_ptr<Effect>, std::vector<VideoAIEffect::Operation>>;

class IPlayer {
 public:
  virtual ~IPlayer() = default;

  virtual void SetPlayCallbacks(PlayerState::TimeCallback time, PlayerState::StateCallback state) = 0;
  virtual void SetInferenceCallbacks(PlayerState::InferenceTargetCallback target,
                                     PlayerState::InferenceFinishedCallback finished) = 0;
  // Called with the split line's new position when the user moves it.
  virtual void SetSplitPositionCallback(std::function<void(ValueKey)> callback) = 0;
  // mode 1 asks for HDR output; false when the screens cannot switch (they stay SDR).
  virtual bool SetHDRDisplay(int mode) = 0;
  // 1 side by side, anything else split screen.
  virtual int GetComparisonMode() = 0;
  virtual void SetComparisonMode(int mode) = 0;
  // which 0: the split screen's device; otherwise the processed screen's, with the source
  // screen's in *second when given.
  virtual GLDevice* GetScreenDevice(int which, GLDevice** second) = 0;
  virtual std::shared_ptr<Block> CreateBlock(std::shared_ptr<Resource> resource) = 0;

  // Loads block (null unloads) showing time, playable from start to end (end < 0: to the end).
  // The answer lists the models the block's AI effects need; hand them back with SetModel.
  virtual PlayerModelOperations SetResource(std::shared_ptr<Block> block, ValueKey time, ValueKey start,
                                            ValueKey end) = 0;
  virtual void SetTrimRange(ValueKey start, ValueKey end) = 0;
  virtual void SetModel(const PlayerModelOperations& operations) = 0;
  // The super-resolution effect's output size; (0, 0) without one.
  virtual PairF GetOutputSize() = 0;
  // Unloads and waits until the workers have stopped.
  virtual void Reset(bool clearScreens) = 0;

  virtual void Seek(ValueKey time) = 0;
  virtual void FinishSeek() = 0;
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual void NextFrame() = 0;
  virtual void PrevFrame() = 0;
  virtual void RefreshEffect(std::shared_ptr<Effect> effect) = 0;
  // Whether inference of the shown frame will run (the request is recorded either way).
  virtual bool InferCurrFrame() = 0;
  virtual void SetSpeed(float speed) = 0;
  virtual double GetVolume() = 0;
  virtual void SetVolume(double volume) = 0;
  virtual PlayerTimeInfo GetStatus() = 0;

  // Crop editing: playback is held and the whole source shown under the crop control.
  virtual bool StartCrop() = 0;
  virtual void RestoreCrop() = 0;
  virtual void EndCrop(bool apply) = 0;

  virtual void SetBackingScaleFactor(ValueKey scale) = 0;
  virtual void GetViewportScale(ValueKey& scale, PairF& offset) = 0;
  virtual void GetViewportRect(PairF& size, PairF& offset, PairF& viewSize) = 0;
  virtual void SetViewportScale(ValueKey scale, PairF anchor) = 0;
  virtual void SetViewportOffset(PairF offset) = 0;
  virtual void ResetSplitLine() = 0;
  virtual PairF GetAuxiliarySize() = 0;
  virtual ValueKey GetSplitLinePosition() = 0;
  virtual std::string GetAuxiliaryText() = 0;
  virtual void NotifyScreenDevices() = 0;
};
