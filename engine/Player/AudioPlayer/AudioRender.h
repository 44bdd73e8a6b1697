#pragma once
// AudioRender: plays the current seek's sound on the default output device and is the audio
// clock of the preview. Every buffer the device pulls advances the graph's sample count, from
// which the render reports the play position (and, past the target's end, the end) through
// update_status. A change of the default device reopens the stream and adapts the graph.
//
// Threads: the audio player's command thread calls seek, play, pause, nextframe and closeSeek;
// the device thread (or the writer's timer) calls onAudioData without a lock; the device
// monitor's thread calls defaultDeviceChange. mutex_ serialises the command and monitor
// threads. The graph changes only while suspended_ is raised and the stream is stopped, and the
// data callback outputs silence while suspended_ or ended_ is set.
// Shutdown: closeSeek, stop the monitor (joins its thread), then the writer closes its stream.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Player/AVPlayer.h"
#include "Player/AudioPlayer/AudioTargetSource.h"

class AudioDeivceMonitor;
class AudioNodeGraph;
class AudioOutputDriver;
class RtAudioWriter;

// The render's own sample-format codes.
enum AudioSampleFormat : int {
  AudioSampleFormatS8 = 0,
  AudioSampleFormatS16 = 1,
  AudioSampleFormatS32 = 2,
  AudioSampleFormatFloat32 = 3,
  AudioSampleFormatFloat64 = 4,
};

// RtAudio format bits <-> AudioSampleFormat; unknown values log and give -1 / 0.
int toAudioSampleFormat(unsigned long rtAudioFormat);
unsigned long toRtAudioFormat(int audioSampleFormat);

class AudioRender {
 public:
  // output: the output library (null: RtAudio on PulseAudio). Opens the default device.
  AudioRender(AVPlayer::SyncTypeFunc syncType, AVPlayer::SyncTimeFunc syncTime,
              AVPlayer::UpdateStatusFunc updateStatus, std::unique_ptr<AudioOutputDriver> output = nullptr);
  ~AudioRender();

  AudioRender(const AudioRender&) = delete;
  AudioRender& operator=(const AudioRender&) = delete;

  bool openAudioDevice();
  void defaultDeviceChange();

  void seek(AudioTargetSource target);
  void play();
  void pause();
  // Steps while paused to time (ms): the samples up to it are consumed, not played.
  void nextframe(TimeKey time);
  void closeSeek();

  double getVolume() const { return volume_; }
  void setVolume(double volume) { volume_ = volume; }
  bool getMute() const { return mute_; }
  void setMute(bool mute) { mute_ = mute; }
  double getSpeed() const { return speed_; }
  void setSpeed(double speed) { speed_ = speed; }

  int sampleRate() const { return sampleRate_; }
  int channels() const { return channels_; }
  uint64_t startSamples() const { return startSamples_; }
  uint64_t totalSamples() const { return totalSamples_; }

  static int onAudioData(void* outputBuffer, void* inputBuffer, unsigned int frames, double streamTime,
                         unsigned int status, void* userData);
  static void onAudioError(int type, const std::string& message);

 private:
  int OnAudioData(void* outputBuffer, unsigned int frames);
  void applyVolume(void* buffer, unsigned int frames);
  AudioParams OutputParams() const;
  // Start and length of the seek in samples at sampleRate_.
  void ComputeSampleRangeLocked();
  void ReportProgress(double seconds);
  void ReportEnd();

  std::unique_ptr<AudioNodeGraph> graph_;

  // Guards the members below and every change of the device and the graph. The data callback
  // reads them without it: they only change while the stream is stopped.
  std::mutex mutex_;
  int playState_ = 0;
  int sampleRate_ = 48000;
  int sampleFormat_ = AudioSampleFormatFloat32;  // the device is always driven with 32-bit float
  int bytesPerSample_ = 4;
  int channels_ = 2;
  double speed_ = 1.0;  // stored only: the preview's sound plays at normal tempo
  uint64_t startSamples_ = 0;
  uint64_t totalSamples_ = 0;
  std::string deviceId_;
  double volume_ = 1.0;
  bool mute_ = false;
  std::unique_ptr<RtAudioWriter> writer_;
  bool seekInit_ = false;
  AudioTargetSource target_;  // the seek held; its times give the sample range at any rate
  std::unique_ptr<AudioDeivceMonitor> monitor_;
  AVPlayer::SyncTypeFunc sync_type_;
  AVPlayer::SyncTimeFunc sync_time_;
  AVPlayer::UpdateStatusFunc update_status_;
  int64_t serial_ = -1;

  // Read by the data callback without the lock.
  std::atomic<bool> suspended_{false};
  std::atomic<bool> ended_{false};
};
