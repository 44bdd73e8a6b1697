#pragma once
// The player's audio output: an output stream of interleaved 32-bit float samples on one
// device, pulled by the owner's callback. When no device stream opens, the writer calls the
// callback every 100 ms from its timer instead, with a scratch buffer whose samples are thrown
// away, so that the player's audio clock keeps real-time pace without a device.
//
// Threads: the owner serialises every call (the player makes them under its own mutex). The
// callback runs on the driver's audio thread, or on the timer's worker in timer mode; the
// writer adds no lock around it. Errors of a running stream reach the error callback.

#include <memory>
#include <optional>
#include <string>

#include "Audio/RtAudioWrap/AudioOutputDriver.h"

class AudioTimer;

class RtAudioWriter {
 public:
  // RtAudio on PulseAudio.
  RtAudioWriter();
  // Another output behind the same calls (tests use a null output).
  explicit RtAudioWriter(std::unique_ptr<AudioOutputDriver> driver);
  ~RtAudioWriter();

  RtAudioWriter(const RtAudioWriter&) = delete;
  RtAudioWriter& operator=(const RtAudioWriter&) = delete;

  // True when a device stream is open on the device whose identifier is deviceId; false when
  // the writer fell back to its timer (see getErrorText after a refused open).
  bool open(int channels, int sampleRate, const std::string& deviceId, AudioOutputCallback callback,
            AudioErrorCallback errorCallback, void* userData);
  // True when samples are flowing (always in timer mode).
  bool start();
  // Stops a running stream and keeps it open; in timer mode stops the timer. True.
  bool pause();
  // Stops and closes the stream; in timer mode stops the timer. The mode stays until the next
  // open.
  void stop();

  // Nothing when the library has not probed the device.
  std::optional<AudioDeviceInfo> getDefaultDeviceInfo();
  std::optional<AudioDeviceInfo> getDeviceInfoById(const std::string& deviceId);

  // Frames handed to the device and not yet played, and the same in seconds.
  long getNumFramesPadding();
  double getNumFramesPaddingsSeconds();
  // In frames, as the library reports it.
  long getStreamLatency();
  std::string getErrorText() const { return errorText_; }
  bool isTimerMode() const { return timerMode_; }
  unsigned int bufferFrames() const { return bufferFrames_; }

 private:
  void StartTimerFeed(unsigned int frames, unsigned int channels, AudioOutputCallback callback, void* userData);

  std::unique_ptr<AudioOutputDriver> output_;
  unsigned int bufferFrames_ = 1024;  // written back by the library at open
  std::string errorText_;
  bool timerMode_ = false;
  std::unique_ptr<AudioTimer> timer_;
};
