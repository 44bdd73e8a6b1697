#pragma once
// AVPlayer: the base of the preview's two media players (sound and picture). The Player hands
// each a Target per seek and drives both through the same operations; each reports progress
// and its end through update_status and asks its owner which clock leads and what it says.
//
// Threads: the Player's "Player Manager" thread calls the operations; the callables are set at
// construction and called from the players' worker and device threads, so the owner's handlers
// take their own locks. The speed is atomic.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "Base/TimeKey.h"
#include "Base/ValueKey.h"
#include "Player/SyncType.h"

class SimpleSource;

class AVPlayer {
 public:
  struct Target {
    std::shared_ptr<SimpleSource> source;  // null: nothing to play
    ValueKey frameRate{0.0};
    uint64_t serial = 0;  // the seek this target belongs to
    TimeKey end{-1.0};
    TimeKey start{0.0};
  };

  struct Status {
    uint64_t serial = 0;
    bool finished = false;
    TimeKey time{0.0};
    ValueKey renderRate{0.0};  // measured display rate; the video player's only
  };

  using SyncTypeFunc = std::function<::SyncType()>;
  using SyncTimeFunc = std::function<TimeKey()>;
  using UpdateStatusFunc = std::function<void(std::shared_ptr<Status>)>;

  AVPlayer(SyncTypeFunc syncType, SyncTimeFunc syncTime, UpdateStatusFunc updateStatus);
  virtual ~AVPlayer();

  AVPlayer(const AVPlayer&) = delete;
  AVPlayer& operator=(const AVPlayer&) = delete;

  virtual void SetSpeed(double speed);
  double GetSpeed() const { return speed_.load(); }
  // The double is a hint some players ignore.
  virtual void Seek(Target& target, double hint) = 0;
  virtual void FinishSeek() {}
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual void Stop() = 0;
  // frames: signed number of frames stepped (forward positive).
  virtual void Step(TimeKey& time, int frames) = 0;
  virtual void InferCurrFrame() {}

  // Throw BVException after logging when the owner gave an empty callable.
  ::SyncType SyncType();
  TimeKey SyncTime();
  void Update(std::shared_ptr<Status> status);

 protected:
  SyncTypeFunc sync_type;
  SyncTimeFunc sync_time;
  UpdateStatusFunc update_status;

 private:
  std::atomic<double> speed_{1.0};
};
