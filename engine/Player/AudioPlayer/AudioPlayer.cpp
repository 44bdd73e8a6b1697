/*
 * Turns seek, play, pause and step into fields written under mutex_ plus a wake-up; Run takes them
 * out under the lock and calls the render after releasing it. Speed, volume and mute go straight
 * to render_ on the caller's thread. render_ must exist for as long as the command thread runs,
 * because Run uses it unchecked.
 */
#include "Player/AudioPlayer/AudioPlayer.h"

#include <utility>

#include "Audio/RtAudioWrap/AudioOutputDriver.h"
#include "Base/ThreadName.h"
#include "Player/AudioPlayer/AudioRender.h"

AudioPlayer::AudioPlayer(SyncTypeFunc syncType, SyncTimeFunc syncTime, UpdateStatusFunc updateStatus,
                         std::unique_ptr<AudioOutputDriver> output)
    : AVPlayer(syncType, syncTime, updateStatus) {
  running_ = true;
  // Created before StartThread, as the new thread may use it at once.
  render_ = std::make_unique<AudioRender>(sync_type, sync_time, update_status, std::move(output));
  StartThread();
}

AudioPlayer::~AudioPlayer() {
  StopThread();
  render_.reset();
}

void AudioPlayer::StartThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = true;
  }
  thread_ = std::thread(&AudioPlayer::Run, this);
  SetCurrentThreadName("audioCmdThr", &thread_);
}

void AudioPlayer::StopThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    // Makes the wait condition true; without a command an idle thread would sleep on and the join
    // would never return.
    command_ = kQuit;
    wake_.notify_all();
  }
  // Joined without the lock, which Run needs in order to leave its wait.
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  command_ = kNone;
  pending_.clear();
}

void AudioPlayer::Run() {
  for (;;) {
    std::vector<AudioTargetSource> seeks;
    int command = kNone;
    TimeKey stepTime;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return !pending_.empty() || command_ != kNone; });
      // Tested before any work is taken, so a stop drops whatever is still queued.
      if (!running_) return;
      seeks.swap(pending_);
      command = command_;
      command_ = kNone;
      stepTime = stepTime_;
    }
    if (!seeks.empty()) {
      // Silences the old seek first, since Detach and Attach may block.
      render_->closeSeek();
      AudioTargetSource newest = std::move(seeks.back());
      seeks.pop_back();
      for (auto& older : seeks) older.Detach();
      newest.Attach();
      render_->seek(newest);
    }
    switch (command) {
      case kPlay: render_->play(); break;
      case kPause: render_->pause(); break;
      case kStep: render_->nextframe(stepTime); break;
      default: break;
    }
  }
}

void AudioPlayer::SetSpeed(double speed) {
  AVPlayer::SetSpeed(speed);
  render_->setSpeed(speed);
}

void AudioPlayer::Seek(Target& target, double) {
  AudioTargetSource source;
  // Reads the source's format on the caller's thread, before mutex_ is taken.
  source.setTarget(target);
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.push_back(std::move(source));
  wake_.notify_all();
}

void AudioPlayer::Play() {
  std::lock_guard<std::mutex> lock(mutex_);
  command_ = kPlay;
  wake_.notify_all();
}

void AudioPlayer::Pause() {
  std::lock_guard<std::mutex> lock(mutex_);
  command_ = kPause;
  wake_.notify_all();
}

void AudioPlayer::Stop() {
  StopThread();
  StartThread();
}

void AudioPlayer::Step(TimeKey& time, int) {
  std::lock_guard<std::mutex> lock(mutex_);
  command_ = kStep;
  // Set under the same lock as the command, so Run sees the two together.
  stepTime_ = time;
  wake_.notify_all();
}

double AudioPlayer::GetVolume() const { return render_->getVolume(); }
void AudioPlayer::SetVolume(double volume) { render_->setVolume(volume); }
bool AudioPlayer::GetMute() const { return render_->getMute(); }
void AudioPlayer::SetMute(bool mute) { render_->setMute(mute); }
