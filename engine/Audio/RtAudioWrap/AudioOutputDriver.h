#pragma once
// The output library as RtAudioWriter uses it: the implementers' side. The engine's driver is
// RtAudio on PulseAudio (CreateRtAudioOutputDriver); tests put a null output of their own here.
//
// Calls follow RtAudio's contract: openStream, startStream and getDeviceInfo throw a
// std::exception whose what() is the library's text when they fail; the output callback runs
// on the driver's audio thread while the stream runs; stopStream waits for a running callback.
//
// Threads: the writer's owner serialises every call.

#include <memory>
#include <string>
#include <vector>

// Native sample format bit of 32-bit float samples.
constexpr unsigned long kAudioFormatFloat32 = 0x10;
// Stream status handed to the output callback.
constexpr unsigned int kAudioStatusOutputUnderflow = 0x2;
// Device index that names no device.
constexpr unsigned int kNoAudioDevice = ~0u;

// A device as the output library describes it. On PulseAudio a device is a sink and its
// identifier is its name, as the library shows it.
struct AudioDeviceInfo {
  bool probed = false;
  std::string name;
  std::string identifier;  // devices are matched by this, never by name
  unsigned int outputChannels = 0;
  unsigned int inputChannels = 0;
  unsigned int duplexChannels = 0;
  bool isDefaultOutput = false;
  bool isDefaultInput = false;
  std::vector<unsigned int> sampleRates;
  unsigned int preferredSampleRate = 0;
  unsigned long nativeFormats = 0;  // bit set; kAudioFormatFloat32
};

struct AudioStreamParameters {
  unsigned int deviceId = kNoAudioDevice;
  unsigned int nChannels = 0;
  unsigned int firstChannel = 0;
};

// (output buffer, input buffer, frames, stream time in seconds, status, user data) -> 0 to go
// on. The buffer holds interleaved 32-bit floats. RtAudio's own callback form.
using AudioOutputCallback = int (*)(void* outputBuffer, void* inputBuffer, unsigned int frames, double streamTime,
                                    unsigned int status, void* userData);
// (error type as the library numbers it, text).
using AudioErrorCallback = void (*)(int type, const std::string& text);

class AudioOutputDriver {
 public:
  virtual ~AudioOutputDriver() = default;

  virtual unsigned int getDeviceCount() = 0;
  virtual AudioDeviceInfo getDeviceInfo(unsigned int device) = 0;
  virtual unsigned int getDefaultOutputDevice() = 0;

  // An output-only stream of 32-bit float samples; bufferFrames is written back with the size
  // in use. output is null for a stream without channels (the library refuses it).
  virtual void openStream(const AudioStreamParameters* output, unsigned int sampleRate, unsigned int* bufferFrames,
                          AudioOutputCallback callback, void* userData, AudioErrorCallback errorCallback) = 0;
  virtual void startStream() = 0;
  virtual void stopStream() = 0;
  virtual void closeStream() = 0;
  virtual bool isStreamOpen() const = 0;
  virtual bool isStreamRunning() const = 0;
  // Frames handed to the device and not yet played, as the library reports them; 0 when
  // closed or unknown.
  virtual long getStreamLatency() = 0;
  virtual unsigned int getStreamSampleRate() = 0;
};

// RtAudio on its PulseAudio API.
std::unique_ptr<AudioOutputDriver> CreateRtAudioOutputDriver();
