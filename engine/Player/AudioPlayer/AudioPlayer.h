#pragma once
// AudioPlayer: the preview's sound. It records the Player's commands and hands them to its
// command thread ("audioCmdThr"), which applies them to the AudioRender, so the Player never
// waits for the device, the graph or a frame source. Seeks are coalesced (only the newest is
// played; older ones are detached from their sources, oldest first) and the newest of several
// play, pause or step commands wins. A wake-up applies its seek before its command.
//
// Threads: the Player's "Player Manager" thread calls the operations; "audioCmdThr" calls the
// render and the frame sources without mutex_. Stop joins the command thread, which may wait
// for a source to take a serial: the Player disables the sources' queues before calling it.
// Shutdown: stop the command thread, then the render.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Player/AVPlayer.h"
#include "Player/AudioPlayer/AudioTargetSource.h"

class AudioOutputDriver;
class AudioRender;

class AudioPlayer : public AVPlayer {
 public:
  // output: the output library (null: RtAudio on PulseAudio).
  AudioPlayer(SyncTypeFunc syncType, SyncTimeFunc syncTime, UpdateStatusFunc updateStatus,
              std::unique_ptr<AudioOutputDriver> output = nullptr);
  ~AudioPlayer() override;

  void SetSpeed(double speed) override;
  void Seek(Target& target, double hint) override;
  void Play() override;
  void Pause() override;
  // Drops every pending seek and command (without detaching them) and starts a fresh thread.
  void Stop() override;
  void Step(TimeKey& time, int frames) override;

  double GetVolume() const;
  void SetVolume(double volume);
  bool GetMute() const;
  void SetMute(bool mute);

  AudioRender& render() { return *render_; }

 private:
  enum Command : int { kNone = 0, kPlay = 1, kPause = 2, kStep = 4, kQuit = 6 };

  void StartThread();
  void StopThread();
  void Run();

  std::unique_ptr<AudioRender> render_;
  std::thread thread_;

  // Guards the fields below; notified after every change. Nothing else is held while taking it.
  std::mutex mutex_;
  std::condition_variable wake_;
  bool running_ = false;
  std::vector<AudioTargetSource> pending_;  // oldest first
  int command_ = kNone;
  TimeKey stepTime_;
};
