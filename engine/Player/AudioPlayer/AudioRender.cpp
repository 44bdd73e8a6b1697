/*
 * Plays one seek at a time from an AudioNodeGraph into an RtAudioWriter. After seek and play the
 * device pulls sound through OnAudioData; while paused, nextframe pulls and discards it instead.
 * Both take the position from graph_->producedSamples(), which counts from the seek's start, and
 * add startSamples_ to get an absolute time. Methods that call another locking method do so before
 * taking mutex_, since one thread cannot lock a std::mutex twice.
 */
#include "Player/AudioPlayer/AudioRender.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include "Audio/AudioNode/AudioNodeGraph.h"
#include "Audio/RtAudioWrap/AudioDeivceMonitor.h"
#include "Audio/RtAudioWrap/AudioOutputDriver.h"
#include "Audio/RtAudioWrap/RtAudioWriter.h"
#include "Base/LogSink.h"

namespace {

constexpr const char* kAudioRenderLogFile = "Player/AudioPlayer/AudioRender";

// RtAudio's format bits.
constexpr unsigned long kRtSInt8 = 0x1;
constexpr unsigned long kRtSInt16 = 0x2;
constexpr unsigned long kRtSInt32 = 0x8;
constexpr unsigned long kRtFloat32 = 0x10;
constexpr unsigned long kRtFloat64 = 0x20;

// t (ms) as a sample position at rate, truncated.
uint64_t SamplesAt(double ms, int rate) {
  const double samples = ms / 1000.0 * static_cast<double>(rate);
  // 1500 ms at 48000 Hz gives 72000. A negative time gives 0, because converting a negative double
  // to an unsigned type is undefined.
  return samples <= 0.0 ? 0 : static_cast<uint64_t>(samples);
}

template <typename T>
void ScaleIntegers(void* buffer, size_t count, double gain) {
  T* samples = static_cast<T*>(buffer);
  // The product is cut toward zero: 1001 at gain 0.5 becomes 500. The gain must keep it within T's
  // range, as 0 to 1 does.
  for (size_t i = 0; i < count; ++i) samples[i] = static_cast<T>(static_cast<double>(samples[i]) * gain);
}

}  // namespace

int toAudioSampleFormat(unsigned long rtAudioFormat) {
  switch (rtAudioFormat) {
    case kRtSInt8: return AudioSampleFormatS8;
    case kRtSInt16: return AudioSampleFormatS16;
    case kRtSInt32: return AudioSampleFormatS32;
    case kRtFloat32: return AudioSampleFormatFloat32;
    case kRtFloat64: return AudioSampleFormatFloat64;
    default:
      LogPrint(LOG_WARN, kAudioRenderLogFile, __LINE__, "AudioSampleFormat not support.");
      return -1;
  }
}

unsigned long toRtAudioFormat(int audioSampleFormat) {
  switch (audioSampleFormat) {
    case AudioSampleFormatS8: return kRtSInt8;
    case AudioSampleFormatS16: return kRtSInt16;
    case AudioSampleFormatS32: return kRtSInt32;
    case AudioSampleFormatFloat32: return kRtFloat32;
    case AudioSampleFormatFloat64: return kRtFloat64;
    default:
      LogPrint(LOG_WARN, kAudioRenderLogFile, __LINE__, "RtAudioFormat not support.");
      return 0;
  }
}

AudioRender::AudioRender(AVPlayer::SyncTypeFunc syncType, AVPlayer::SyncTimeFunc syncTime,
                         AVPlayer::UpdateStatusFunc updateStatus, std::unique_ptr<AudioOutputDriver> output)
    : graph_(std::make_unique<AudioNodeGraph>()),
      writer_(output ? std::make_unique<RtAudioWriter>(std::move(output)) : std::make_unique<RtAudioWriter>()) {
  // An empty callable is replaced by a default, so later calls need no check. Without a sync type,
  // audio leads.
  if (syncType) {
    sync_type_ = std::move(syncType);
  } else {
    LogPrint(LOG_WARN, kAudioRenderLogFile, __LINE__, "AudioRender sync_type null");
    sync_type_ = [] { return SyncType::Audio; };
  }
  if (syncTime) {
    sync_time_ = std::move(syncTime);
  } else {
    LogPrint(LOG_WARN, kAudioRenderLogFile, __LINE__, "AudioRender sync_time null");
    sync_time_ = [] { return TimeKey(0.0); };
  }
  if (updateStatus) {
    update_status_ = std::move(updateStatus);
  } else {
    LogPrint(LOG_WARN, kAudioRenderLogFile, __LINE__, "AudioRender update_status null");
    update_status_ = [](std::shared_ptr<AVPlayer::Status>) {};
  }
  // Comes last because the device and the monitor call back into this object and need the
  // callables set.
  openAudioDevice();
}

AudioRender::~AudioRender() {
  closeSeek();
  // Stopped without holding mutex_: the monitor's thread may be waiting for it in
  // defaultDeviceChange, and joining that thread under the lock would never return.
  if (monitor_) monitor_->stop();
  monitor_.reset();
  std::lock_guard<std::mutex> lock(mutex_);
  suspended_ = true;
  writer_->stop();
}

bool AudioRender::openAudioDevice() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    playState_ = 0;
    if (auto info = writer_->getDefaultDeviceInfo()) {
      channels_ = static_cast<int>(info->outputChannels);
      sampleRate_ = static_cast<int>(info->preferredSampleRate);
      deviceId_ = info->identifier;
      LogPrint(LOG_INFO, kAudioRenderLogFile, __LINE__,
               "AudioRender::openAudioDevice default deviceId:%s, deviceChannels:%d,deviceSampleRate:%d",
               deviceId_.c_str(), channels_, sampleRate_);
    } else {
      deviceId_.clear();
      LogPrint(LOG_WARN, kAudioRenderLogFile, __LINE__, "AudioRender::openAudioDevice() No DefaultOutDeviceInfo.");
    }
    if (!writer_->open(channels_, sampleRate_, deviceId_, &AudioRender::onAudioData, &AudioRender::onAudioError,
                       this)) {
      LogPrint(LOG_WARN, kAudioRenderLogFile, __LINE__, "audio-log:rtaudio open fail!");
      // Even without a stream these values feed the graph's output format and the sample
      // arithmetic.
      sampleRate_ = 48000;
      channels_ = 2;
    }
  }
  monitor_ = std::make_unique<AudioDeivceMonitor>();
  monitor_->start([this] { defaultDeviceChange(); });
  return true;
}

void AudioRender::defaultDeviceChange() {
  std::lock_guard<std::mutex> lock(mutex_);
  const int oldRate = sampleRate_;
  const int oldChannels = channels_;
  if (auto info = writer_->getDefaultDeviceInfo()) {
    channels_ = static_cast<int>(info->outputChannels);
    sampleRate_ = static_cast<int>(info->preferredSampleRate);
    deviceId_ = info->identifier;
    LogPrint(LOG_INFO, kAudioRenderLogFile, __LINE__,
             "AudioRender::defaultDeviceChange() default deviceId:%s, deviceChannels:%d,deviceSampleRate:%d",
             deviceId_.c_str(), channels_, sampleRate_);
  } else {
    deviceId_.clear();
    LogPrint(LOG_WARN, kAudioRenderLogFile, __LINE__, "AudioRender::defaultDeviceChange() No DefaultOutDeviceInfo.");
  }
  // Silent until the graph matches the new device: a callback racing the reopen must not pull
  // from a graph being reconfigured.
  const bool wasSuspended = suspended_.exchange(true);
  writer_->stop();
  if (!writer_->open(channels_, sampleRate_, deviceId_, &AudioRender::onAudioData, &AudioRender::onAudioError,
                     this)) {
    LogPrint(LOG_WARN, kAudioRenderLogFile, __LINE__, "AudioRender::defaultDeviceChange() rtaudio open fail!");
    sampleRate_ = 48000;
    channels_ = 2;
  }
  if (seekInit_) {
    if (sampleRate_ != oldRate || channels_ != oldChannels) {
      // Going from 48000 to 44100 Hz, a seek starting at 2000 ms has its startSamples_ moved from
      // 96000 to 88200 by the recomputation below.
      graph_->changeOutAudioParams(OutputParams());
      // The graph recounts its samples at the new rate; the seek's range must follow, or the
      // position and the end test would mix two rates.
      ComputeSampleRangeLocked();
      LogPrint(LOG_INFO, kAudioRenderLogFile, __LINE__, "AudioRender::defaultDeviceChange() resample change.");
    }
  }
  // Put back, not cleared: a paused render has to stay silent on the new device.
  suspended_ = wasSuspended;
  if (seekInit_ && playState_ == 1) writer_->start();
}

// Packed float, matching sampleFormat_ and bytesPerSample_. All channels share one plane, which is
// why receiveSamples is handed a single pointer.
AudioParams AudioRender::OutputParams() const { return AudioParams(AV_SAMPLE_FMT_FLT, channels_, sampleRate_); }

// Call with mutex_ held, and again whenever sampleRate_ changes. A seek from 2000 to 5000 ms at
// 48000 Hz gives a start of 96000 and a length of 144000.
void AudioRender::ComputeSampleRangeLocked() {
  const AVPlayer::Target& seek = target_.playTarget();
  startSamples_ = SamplesAt(seek.start.Value(), sampleRate_);
  const double lengthMs = seek.end.Value() - seek.start.Value();
  // An end before the start (the default end is -1) bounds nothing: play to the source's end.
  totalSamples_ = lengthMs < 0.0 ? std::numeric_limits<uint64_t>::max() : SamplesAt(lengthMs, sampleRate_);
}

void AudioRender::closeSeek() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!seekInit_) return;
  graph_->stop();
  suspended_ = true;
  writer_->pause();
  playState_ = 0;
  seekInit_ = false;
}

void AudioRender::seek(AudioTargetSource target) {
  closeSeek();
  std::lock_guard<std::mutex> lock(mutex_);
  // Cleared only here, so after an end the callback stays silent and nextframe does nothing until
  // another seek.
  ended_ = false;
  target_ = std::move(target);
  if (!target_.hasSource()) {
    seekInit_ = false;
    return;
  }
  seekInit_ = true;
  // The callback is silent (suspended, stream stopped) while the graph is re-initialised.
  suspended_ = true;
  graph_->init(target_, OutputParams());
  ComputeSampleRangeLocked();
  // Copied into every report, so the owner can tell which seek it belongs to.
  serial_ = static_cast<int64_t>(target_.GetSerial());
}

void AudioRender::play() {
  std::lock_guard<std::mutex> lock(mutex_);
  suspended_ = false;
  if (!seekInit_) {
    LogPrint(LOG_WARN, kAudioRenderLogFile, __LINE__, "AudioRender::play: seekInit false");
  } else if (playState_ == 1) {
    LogPrint(LOG_WARN, kAudioRenderLogFile, __LINE__, "AudioRender::play: playing");
  } else {
    playState_ = 1;
    writer_->start();
  }
}

void AudioRender::pause() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!seekInit_) return;
  // Raised before the stream is paused: a callback starting in between outputs silence and leaves
  // the graph's count alone.
  suspended_ = true;
  writer_->pause();
  playState_ = 0;
}

void AudioRender::nextframe(TimeKey time) {
  pause();
  std::lock_guard<std::mutex> lock(mutex_);
  if (ended_ || !seekInit_) return;
  const int64_t nextSamples = static_cast<int64_t>(time.Value() / 1000.0 * sampleRate_);
  int64_t count = graph_->producedSamples();
  // Frames still to consume. At 48000 Hz with a start of 2000 ms, a step to 2500 ms right after
  // the seek gives 120000 - (0 + 96000) = 24000.
  int64_t n = nextSamples - (count + static_cast<int64_t>(startSamples_));
  if (n <= 0) {
    // The graph is only read forward here, so a step back or to the current place consumes and
    // reports nothing.
    LogPrint(LOG_WARN, kAudioRenderLogFile, __LINE__, "AudioRender::nextframe nextSamples=%ld,sampleCount=%ld",
             static_cast<long>(nextSamples), static_cast<long>(count));
    return;
  }
  // Past the end nothing more is needed, so a far step pulls no more than the target holds.
  if (totalSamples_ != std::numeric_limits<uint64_t>::max()) {
    // The extra 1 lets a clamped step pass the end test below. With 144000 frames in the target
    // and a step to 6000 ms, n falls from 192000 to 144001, and 144001 > 144000 ends the seek. A
    // step to exactly 5000 ms consumes 144000 and still reports progress.
    const int64_t left = static_cast<int64_t>(totalSamples_) - count + 1;
    n = std::min(n, std::max<int64_t>(left, 0));
  }
  // One device buffer at a time: the distance is 64-bit and may be large.
  const int chunk = static_cast<int>(std::max(1u, writer_->bufferFrames()));
  std::vector<uint8_t> scratch(static_cast<size_t>(chunk) * channels_ * bytesPerSample_);
  uint8_t* plane = scratch.data();
  for (int64_t left = n; left > 0;) {
    const int take = static_cast<int>(std::min<int64_t>(left, chunk));
    graph_->receiveSamples(&plane, take);
    left -= take;
  }
  count += n;
  if (count > static_cast<int64_t>(totalSamples_) && totalSamples_ != std::numeric_limits<uint64_t>::max()) {
    ended_ = true;
    ReportEnd();
  } else {
    ReportProgress(static_cast<double>(static_cast<uint64_t>(count) + startSamples_) / sampleRate_);
  }
}

int AudioRender::onAudioData(void* outputBuffer, void*, unsigned int frames, double, unsigned int, void* userData) {
  return static_cast<AudioRender*>(userData)->OnAudioData(outputBuffer, frames);
}

void AudioRender::onAudioError(int type, const std::string& message) {
  LogPrint(LOG_WARN, kAudioRenderLogFile, __LINE__, "audio-log:RtAudio error:%s  type:%d", message.c_str(), type);
}

int AudioRender::OnAudioData(void* outputBuffer, unsigned int frames) {
  const size_t bytes = static_cast<size_t>(frames) * channels_ * bytesPerSample_;
  if (ended_ || suspended_) {
    std::memset(outputBuffer, 0, bytes);
    return 0;
  }
  // Read before the pull, so it is the position of this buffer's first frame.
  const int64_t delivered = graph_->producedSamples();
  uint8_t* plane = static_cast<uint8_t*>(outputBuffer);
  const int got = graph_->receiveSamples(&plane, static_cast<int>(frames));
  // The end is noticed at the first buffer that starts at or after it; an unbounded seek does not
  // get there.
  if (static_cast<uint64_t>(delivered) < totalSamples_) {
    applyVolume(outputBuffer, frames);
    // Frames still queued in the writer are taken off the position. With 48000 delivered, a start
    // of 96000 and 4800 queued, (144000 - 4800) / 48000 reports 2.9 s. The subtraction is signed
    // because the queue can exceed the position just after a seek to 0.
    const long queued = writer_->getNumFramesPadding();
    ReportProgress(static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(delivered) + startSamples_) -
                                       queued) /
                   sampleRate_);
    if (got >= 0 && static_cast<unsigned int>(got) < frames) {
      // A short delivery is filled up with silence: 400 of 512 stereo frames leave 112 frames, or
      // 896 bytes, to clear.
      std::memset(plane + static_cast<size_t>(got) * channels_ * 4, 0,
                  static_cast<size_t>(frames - got) * channels_ * 4);
    }
  } else {
    std::memset(outputBuffer, 0, bytes);
    // Set before the report; later callbacks then return at the top and do not report the end
    // again.
    ended_ = true;
    ReportEnd();
  }
  return 0;
}

void AudioRender::applyVolume(void* buffer, unsigned int frames) {
  // Muting leaves volume_ untouched, so unmuting brings the old level back.
  const double gain = mute_ ? 0.0 : volume_;
  const size_t count = static_cast<size_t>(frames) * channels_;
  switch (sampleFormat_) {
    case AudioSampleFormatFloat32: {
      float* samples = static_cast<float*>(buffer);
      for (size_t i = 0; i < count; ++i) samples[i] = static_cast<float>(static_cast<double>(samples[i]) * gain);
      break;
    }
    case AudioSampleFormatFloat64: {
      double* samples = static_cast<double*>(buffer);
      for (size_t i = 0; i < count; ++i) samples[i] *= gain;
      break;
    }
    case AudioSampleFormatS8: ScaleIntegers<int8_t>(buffer, count, gain); break;
    case AudioSampleFormatS16: ScaleIntegers<int16_t>(buffer, count, gain); break;
    case AudioSampleFormatS32: ScaleIntegers<int32_t>(buffer, count, gain); break;
    default: LogPrint(LOG_WARN, kAudioRenderLogFile, __LINE__, "deviceFormat not support"); break;
  }
}

void AudioRender::ReportProgress(double seconds) {
  auto status = std::make_shared<AVPlayer::Status>();
  status->serial = static_cast<uint64_t>(serial_);
  // Callers pass seconds and the status carries milliseconds: 2.9 becomes 2900.
  status->time = seconds * 1000.0;
  update_status_(std::move(status));
}

void AudioRender::ReportEnd() {
  auto status = std::make_shared<AVPlayer::Status>();
  status->serial = static_cast<uint64_t>(serial_);
  // The time stays 0, so the receiver has to go by finished and not by the time.
  status->finished = true;
  update_status_(std::move(status));
}
