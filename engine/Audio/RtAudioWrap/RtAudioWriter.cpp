/*
 * Feeds the owner's callback from a device stream or, when none can be opened, from a timer.
 * open() makes that choice and records it in timerMode_, which start(), pause() and stop() then
 * follow. A false result from open() therefore still leaves a writer that can be started. Library
 * exceptions from opening or starting a stream become a false result plus errorText_.
 */
#include "Audio/RtAudioWrap/RtAudioWriter.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "Audio/AudioBasics/AudioTimer.h"
#include "Base/LogSink.h"

namespace {

constexpr int kTimerIntervalMs = 100;
constexpr unsigned int kFixedFeedFrames = 4800;  // 100 ms at 48000 Hz
constexpr unsigned int kFixedFeedChannels = 2;
constexpr int kMaxChannels = 8;

// Usable means at least one output channel and native 32-bit float samples. The result is just
// logged by CheckUsable(); no device is turned away for it.
bool IsUsable(const AudioDeviceInfo& info) {
  return info.outputChannels > 0 && (info.nativeFormats & kAudioFormatFloat32) != 0;
}

void CheckUsable(const AudioDeviceInfo& info) {
  if (!IsUsable(info)) LogPrint(LOG_ERR, __FILE__, __LINE__, "audio-log:channels or format not supported.");
}

}  // namespace

RtAudioWriter::RtAudioWriter() : RtAudioWriter(CreateRtAudioOutputDriver()) {}

RtAudioWriter::RtAudioWriter(std::unique_ptr<AudioOutputDriver> driver)
    : output_(std::move(driver)), timer_(std::make_unique<AudioTimer>(std::string())) {}

RtAudioWriter::~RtAudioWriter() {
  stop();
  timer_.reset();
  output_.reset();
}

bool RtAudioWriter::open(int channels, int sampleRate, const std::string& deviceId, AudioOutputCallback callback,
                         AudioErrorCallback errorCallback, void* userData) {
  // No device asked for: the timer feed starts out with fixed stereo blocks of 100 ms, and
  // errorText_ is left as it was.
  if (deviceId.empty()) {
    StartTimerFeed(kFixedFeedFrames, kFixedFeedChannels, callback, userData);
    return false;
  }
  AudioStreamParameters parameters;
  parameters.nChannels = static_cast<unsigned int>(std::max(channels, 0));
  parameters.firstChannel = 0;
  const unsigned int count = output_->getDeviceCount();
  for (unsigned int device = 0; device < count; ++device) {
    AudioDeviceInfo info;
    try {
      info = output_->getDeviceInfo(device);
    } catch (const std::exception&) {
      continue;  // a device that cannot be probed cannot be the one asked for
    }
    // If no device matches, parameters.deviceId stays kNoAudioDevice, the library refuses the open
    // and the timer takes over below.
    if (info.identifier != deviceId) continue;
    CheckUsable(info);  // taken all the same: the library has the last word
    parameters.deviceId = device;
    break;
  }
  if (channels > kMaxChannels) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "audio-log:channels  not supported %d.", channels);
    StartTimerFeed(kFixedFeedFrames, kFixedFeedChannels, callback, userData);
    return false;
  }
  try {
    output_->openStream(channels == 0 ? nullptr : &parameters, static_cast<unsigned int>(sampleRate), &bufferFrames_,
                        callback, userData, errorCallback);
    // Changed just after a successful open. Call stop() before opening again, since it acts on the
    // current mode and would no longer reach a timer left running.
    timerMode_ = false;
    return true;
  } catch (const std::exception& error) {
    errorText_ = std::string("Exception catched opening stream:") + error.what();
    LogPrint(LOG_WARN, __FILE__, __LINE__, "rtAudio openStream:%s", errorText_.c_str());
    // A tenth of a second of frames to match the timer interval: 44100 Hz gives 4410. A zero or
    // negative rate gives 0, and the callback is then asked for no frames.
    const auto frames = static_cast<unsigned int>(std::max(sampleRate, 0) * 0.1);
    StartTimerFeed(frames, parameters.nChannels, callback, userData);
    return false;
  }
}

// Prepares the timer feed without starting it; start() does that. For mono at 4800 frames the
// buffer holds 4800 * 2 = 9600 floats.
void RtAudioWriter::StartTimerFeed(unsigned int frames, unsigned int channels, AudioOutputCallback callback,
                                   void* userData) {
  // After a failed open the owner renders stereo whatever was asked for, so the scratch buffer
  // has room for at least two channels.
  const size_t floats = static_cast<size_t>(frames) * std::max(channels, 2u);
  timer_->setCallback(kTimerIntervalMs, [frames, floats, callback, userData] {
    std::vector<float> scratch(floats);
    // Each tick passes a fresh zeroed buffer, stream time 0 and the underflow status. The
    // callback's return value is ignored, so a non-zero result does not end the feed as it would
    // on a device stream.
    if (callback != nullptr) callback(scratch.data(), nullptr, frames, 0.0, kAudioStatusOutputUnderflow, userData);
    return true;
  });
  timerMode_ = true;
}

bool RtAudioWriter::start() {
  if (timerMode_) {
    timer_->start();
    return true;
  }
  if (!output_->isStreamOpen()) return false;
  try {
    output_->startStream();
    return true;
  } catch (const std::exception& error) {
    errorText_ = std::string("Exception catched starting stream:") + error.what();
    LogPrint(LOG_WARN, __FILE__, __LINE__, "rtAudio startStream:%s", errorText_.c_str());
    return false;
  }
}

bool RtAudioWriter::pause() {
  if (timerMode_) {
    timer_->stop();
  } else if (output_->isStreamRunning()) {
    output_->stopStream();
  }
  return true;
}

void RtAudioWriter::stop() {
  if (timerMode_) {
    timer_->stop();
    return;
  }
  // Stopping first lets a running callback finish before the stream is closed. Both checks make a
  // second stop() harmless.
  if (output_->isStreamRunning()) output_->stopStream();
  if (output_->isStreamOpen()) output_->closeStream();
}

std::optional<AudioDeviceInfo> RtAudioWriter::getDefaultDeviceInfo() {
  AudioDeviceInfo info;
  try {
    // Both library calls sit inside the try, so a failure to find the default device also gives an
    // empty result. An unusable device is logged but still returned.
    info = output_->getDeviceInfo(output_->getDefaultOutputDevice());
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!info.probed) return std::nullopt;
  CheckUsable(info);
  return info;
}

// Probes the devices in index order and returns the first whose identifier matches; one that
// throws is skipped so that it cannot hide those after it.
std::optional<AudioDeviceInfo> RtAudioWriter::getDeviceInfoById(const std::string& deviceId) {
  const unsigned int count = output_->getDeviceCount();
  for (unsigned int device = 0; device < count; ++device) {
    AudioDeviceInfo info;
    try {
      info = output_->getDeviceInfo(device);
    } catch (const std::exception&) {
      continue;
    }
    if (info.identifier != deviceId) continue;
    CheckUsable(info);
    return info;
  }
  return std::nullopt;
}

long RtAudioWriter::getNumFramesPadding() { return output_->isStreamOpen() ? output_->getStreamLatency() : 0; }

double RtAudioWriter::getNumFramesPaddingsSeconds() {
  // The rate is 0 without an open stream, as in timer mode, and must not reach the division. With
  // 2400 frames pending at 48000 Hz the result is 0.05 s.
  const unsigned int rate = output_->getStreamSampleRate();
  if (rate == 0) return 0.0;
  return static_cast<double>(getNumFramesPadding()) / rate;
}

long RtAudioWriter::getStreamLatency() { return output_->getStreamLatency(); }
