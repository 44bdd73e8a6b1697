// RtAudio on PulseAudio behind AudioOutputDriver.

#include <RtAudio.h>

#include <mutex>

#include "Audio/RtAudioWrap/AudioOutputDriver.h"

namespace {

// RtAudio's error callback carries no user data, so the trampoline finds the owner's callback
// here: the one of the stream opened last (the player owns one output at a time).
std::mutex errorMutex;
AudioErrorCallback errorTarget = nullptr;

// Copies the target under the lock and calls it after release, so a target that opens a stream,
// which takes errorMutex again, does not deadlock.
void ForwardError(RtAudioError::Type type, const std::string& text) {
  AudioErrorCallback target;
  {
    std::lock_guard<std::mutex> lock(errorMutex);
    target = errorTarget;
  }
  if (target != nullptr) target(static_cast<int>(type), text);
}

// Adapts one RtAudio object to the driver interface, converting the device and stream structures.
// It catches nothing, so exceptions from the library travel on to the caller.
class RtAudioOutputDriver : public AudioOutputDriver {
 public:
  RtAudioOutputDriver() : audio_(RtAudio::LINUX_PULSE) { audio_.showWarnings(false); }
  ~RtAudioOutputDriver() override {
    // A stream still open is closed here, while the object is whole; without one there is nothing
    // to close.
    if (audio_.isStreamOpen()) audio_.closeStream();
  }

  unsigned int getDeviceCount() override { return audio_.getDeviceCount(); }

  AudioDeviceInfo getDeviceInfo(unsigned int device) override {
    const RtAudio::DeviceInfo native = audio_.getDeviceInfo(device);
    AudioDeviceInfo info;
    info.probed = native.probed;
    info.name = native.name;
    // RtAudio keeps no device identifier; a PulseAudio sink's shown name is unique among sinks.
    info.identifier = native.name;
    info.outputChannels = native.outputChannels;
    info.inputChannels = native.inputChannels;
    info.duplexChannels = native.duplexChannels;
    info.isDefaultOutput = native.isDefaultOutput;
    info.isDefaultInput = native.isDefaultInput;
    info.sampleRates = native.sampleRates;
    info.preferredSampleRate = native.preferredSampleRate;
    // The format bits need no translation: kAudioFormatFloat32 has the same value as
    // RTAUDIO_FLOAT32, 0x10.
    info.nativeFormats = native.nativeFormats;
    return info;
  }

  unsigned int getDefaultOutputDevice() override { return audio_.getDefaultOutputDevice(); }

  void openStream(const AudioStreamParameters* output, unsigned int sampleRate, unsigned int* bufferFrames,
                  AudioOutputCallback callback, void* userData, AudioErrorCallback errorCallback) override {
    RtAudio::StreamParameters parameters;
    if (output != nullptr) {
      parameters.deviceId = output->deviceId;
      parameters.nChannels = output->nChannels;
      parameters.firstChannel = output->firstChannel;
    }
    {
      // Set before the stream opens, so an error reported from the first moment on finds the new
      // owner. The lock ends before openStream(), because ForwardError() takes the same mutex. The
      // target stays set if the open throws.
      std::lock_guard<std::mutex> lock(errorMutex);
      errorTarget = errorCallback;
    }
    // The second argument is null because there is no input side. ForwardError is installed just
    // when the caller gave an error callback.
    audio_.openStream(output != nullptr ? &parameters : nullptr, nullptr, RTAUDIO_FLOAT32, sampleRate, bufferFrames,
                      callback, userData, nullptr, errorCallback != nullptr ? &ForwardError : nullptr);
  }

  void startStream() override { audio_.startStream(); }
  void stopStream() override { audio_.stopStream(); }
  void closeStream() override { audio_.closeStream(); }
  bool isStreamOpen() const override { return audio_.isStreamOpen(); }
  bool isStreamRunning() const override { return audio_.isStreamRunning(); }
  // RtAudio treats a latency or rate query without an open stream as an error, so both queries
  // answer 0 themselves in that case.
  long getStreamLatency() override { return audio_.isStreamOpen() ? audio_.getStreamLatency() : 0; }
  unsigned int getStreamSampleRate() override { return audio_.isStreamOpen() ? audio_.getStreamSampleRate() : 0; }

 private:
  RtAudio audio_;
};

}  // namespace

std::unique_ptr<AudioOutputDriver> CreateRtAudioOutputDriver() { return std::make_unique<RtAudioOutputDriver>(); }
