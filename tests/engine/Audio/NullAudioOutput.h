#pragma once
// A null audio output behind AudioOutputDriver: a device table, callbacks stepped by the test one
// buffer at a time (or clocked by a thread), the samples kept, failures on demand.

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Audio/RtAudioWrap/AudioOutputDriver.h"

class NullAudioOutput : public AudioOutputDriver {
 public:
  struct Shared {
    std::vector<AudioDeviceInfo> devices;
    unsigned int defaultDevice = 0;
    std::string failOpen;   // non-empty: openStream throws this text
    std::string failStart;  // non-empty: startStream throws this text
    // What the last stream was opened with, and what its callbacks wrote.
    AudioStreamParameters opened;
    unsigned int openedRate = 0;
    std::vector<float> samples;
    int callbacks = 0;
    std::mutex mutex;  // guards samples and callbacks against a clocked thread
  };

  explicit NullAudioOutput(Shared& shared) : shared_(shared) {}
  ~NullAudioOutput() override { closeStream(); }

  static AudioDeviceInfo Device(const std::string& name, unsigned int channels, bool isDefault = false) {
    AudioDeviceInfo info;
    info.probed = true;
    info.name = name;
    info.identifier = name;
    info.outputChannels = channels;
    info.isDefaultOutput = isDefault;
    info.sampleRates = {44100, 48000};
    info.preferredSampleRate = 48000;
    info.nativeFormats = kAudioFormatFloat32;
    return info;
  }

  unsigned int getDeviceCount() override { return static_cast<unsigned int>(shared_.devices.size()); }
  AudioDeviceInfo getDeviceInfo(unsigned int device) override {
    if (device >= shared_.devices.size()) throw std::runtime_error("device ID is invalid");
    return shared_.devices[device];
  }
  unsigned int getDefaultOutputDevice() override { return shared_.defaultDevice; }

  void openStream(const AudioStreamParameters* output, unsigned int sampleRate, unsigned int* bufferFrames,
                  AudioOutputCallback callback, void* userData, AudioErrorCallback) override {
    if (open_) throw std::runtime_error("a stream is already open");
    if (output == nullptr) throw std::runtime_error("no channels");
    if (output->deviceId >= shared_.devices.size()) throw std::runtime_error("device ID is invalid");
    if (output->nChannels > shared_.devices[output->deviceId].outputChannels)
      throw std::runtime_error("channels not supported");
    if (!shared_.failOpen.empty()) throw std::runtime_error(shared_.failOpen);
    shared_.opened = *output;
    shared_.openedRate = sampleRate;
    channels_ = output->nChannels;
    frames_ = *bufferFrames;
    callback_ = callback;
    userData_ = userData;
    open_ = true;
  }
  void startStream() override {
    if (!open_) throw std::runtime_error("no open stream");
    if (!shared_.failStart.empty()) throw std::runtime_error(shared_.failStart);
    running_ = true;
  }
  void stopStream() override {
    running_ = false;
    if (clock_.joinable()) clock_.join();
  }
  void closeStream() override {
    stopStream();
    open_ = false;
  }
  bool isStreamOpen() const override { return open_; }
  bool isStreamRunning() const override { return running_; }
  long getStreamLatency() override { return 0; }
  unsigned int getStreamSampleRate() override { return open_ ? shared_.openedRate : 0; }

  // One buffer through the callback, as the device would ask for it; false when not running.
  bool Step() {
    if (!running_) return false;
    std::vector<float> buffer(static_cast<size_t>(frames_) * channels_);
    callback_(buffer.data(), nullptr, frames_, 0.0, 0, userData_);
    std::lock_guard<std::mutex> lock(shared_.mutex);
    shared_.samples.insert(shared_.samples.end(), buffer.begin(), buffer.end());
    ++shared_.callbacks;
    return true;
  }
  // Steps at the device's pace on a thread of its own until the stream stops.
  void StartClock() {
    clock_ = std::thread([this] {
      while (running_) {
        Step();
        std::this_thread::sleep_for(std::chrono::microseconds(1000000LL * frames_ / shared_.openedRate));
      }
    });
  }

 private:
  Shared& shared_;
  bool open_ = false;
  std::atomic<bool> running_{false};
  unsigned int channels_ = 0;
  unsigned int frames_ = 0;
  AudioOutputCallback callback_ = nullptr;
  void* userData_ = nullptr;
  std::thread clock_;
};
