/*
 * Pulls decoded audio through a chain of nodes until a requested number of output samples is
 * ready: read, resample to the work format, denoise, optional speed change, then conversion to the
 * output format. One init overload reads from a player source, the other opens a file for export
 * and is the one that prepares the speed node. One of them must run before samples are requested.
 * All stages share workBuffer_, and failed_ marks the point after which only silence is delivered.
 */
#include "Audio/AudioNode/AudioNodeGraph.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cmath>

#include "Audio/AudioNode/AudioNodeReadFrameExport.h"
#include "Audio/AudioNode/AudioNodeReadFrameRender.h"
#include "Audio/AudioNode/AudioNodeResample.h"
#include "Audio/AudioNode/AudioNodeSpeed.h"
#include "Audio/Denoiser/AudioDenoiseEffect.h"
#include "Audio/Denoiser/AudioNodeDenoise.h"
#include "Base/LogSink.h"
#include "Player/AudioPlayer/AudioTargetSource.h"
#include "plugin_base/EffectSetting.h"

namespace {


}  // namespace

// The processing nodes live as long as the graph and are initialised again by each init. The read
// node is created by init, so it is null until then.
AudioNodeGraph::AudioNodeGraph()
    : denoiseNode_(std::make_unique<AudioNodeDenoise>()),
      resampleNode_(std::make_unique<AudioNodeResample>()),
      speedNode_(std::make_unique<AudioNodeSpeed>()),
      outputNode_(std::make_unique<AudioNodeOutput>()) {}

AudioNodeGraph::~AudioNodeGraph() = default;

AudioParams AudioNodeGraph::WorkFormat(const AudioParams& output) {
  // Interleaved float, so a single plane pointer into workBuffer_ carries all channels between
  // nodes.
  return AudioParams(AV_SAMPLE_FMT_FLT, output.Channels(), output.sampleRate);
}

void AudioNodeGraph::init(const AudioTargetSource& source, const AudioParams& output) {
  outputFormat_ = output;
  sourceFormat_ = source.audioParams();
  workFormat_ = WorkFormat(output);
  sourceSamples_ = 0;
  producedSamples_ = 0;
  failed_ = false;
  sourceEnded_ = false;
  enableSpeed = false;
  flushed_ = false;
  std::shared_ptr<AudioDenoiseEffect> effect = source.denoiseEffect();
  auto reader = std::make_unique<AudioNodeReadFrameRender>();
  reader->init(source);
  readNode_ = std::move(reader);
  if (!resampleNode_->init(sourceFormat_, workFormat_) || !denoiseNode_->init(workFormat_, true, false)) {
    // This overload returns nothing; a failure shows up as silence from receiveSamples.
    failed_ = true;
    return;
  }
  denoiseNode_->setEffect(effect);
  if (!outputNode_->init(workFormat_, outputFormat_)) failed_ = true;
}

bool AudioNodeGraph::init(const std::string& path, int streamIndex, double seekSeconds,
                          std::shared_ptr<AudioDenoiseEffect> denoiseEffect, const AudioParams& output) {
  outputFormat_ = output;
  sourceSamples_ = 0;
  producedSamples_ = 0;
  failed_ = false;
  sourceEnded_ = false;
  enableSpeed = false;
  flushed_ = false;
  // Kept local until the file opens, so a failed init does not replace the previous read node.
  auto reader = std::make_unique<AudioNodeReadFrameExport>();
  if (!reader->init(path, streamIndex, seekSeconds)) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, " AudioNodeGraph::init() fail. file:%s,useStreamIndex:%d,seekPts:%lf",
             path.c_str(), streamIndex, seekSeconds);
    failed_ = true;
    return false;
  }
  // The file's format is known only once the reader has opened it, so the nodes are initialised
  // after this.
  sourceFormat_ = reader->format();
  workFormat_ = WorkFormat(output);
  readNode_ = std::move(reader);
  // Denoising is decided from the setting's value at time zero; without an effect it is off.
  const bool enable = denoiseEffect && denoiseEffect->GetEnableSetting()->GetValue(kTimeZero);
  denoiseNode_->setEffect(denoiseEffect);
  if (!resampleNode_->init(sourceFormat_, workFormat_) || !denoiseNode_->init(workFormat_, enable, true) ||
      !speedNode_->init(workFormat_.Channels(), workFormat_.sampleRate) ||
      !outputNode_->init(workFormat_, outputFormat_)) {
    failed_ = true;
    return false;
  }
  return true;
}

void AudioNodeGraph::FillSilence(uint8_t* const* planes, int count) const {
  // Uses the output format, not the work format, because the planes belong to the caller.
  av_samples_set_silence(const_cast<uint8_t**>(planes), 0, count, outputFormat_.Channels(),
                         static_cast<AVSampleFormat>(outputFormat_.sampleFormat));
}

// Carries n samples per channel, already in workBuffer_, through the rest of the chain. After each
// put, the node is asked how many samples are ready, as that need not equal what went in.
bool AudioNodeGraph::PassOn(int n) {
  const int channels = workFormat_.Channels();
  uint8_t* plane = reinterpret_cast<uint8_t*>(workBuffer_.data());
  if (!denoiseNode_->putSamples(&plane, n)) return false;
  n = denoiseNode_->numSamples();
  workBuffer_.resize(static_cast<size_t>(n) * channels);
  // The resize may move the buffer, so the plane pointer is taken again after it. For 1024 stereo
  // samples the buffer has 2048 elements.
  plane = reinterpret_cast<uint8_t*>(workBuffer_.data());
  n = denoiseNode_->receiveSamples(&plane, n);
  // Counted before the speed node, so a speed change does not alter this total.
  producedSamples_ += n;
  if (enableSpeed) {
    if (!speedNode_->putSamples(workBuffer_.data(), n)) return false;
    n = speedNode_->numSamples();
    workBuffer_.resize(static_cast<size_t>(n) * channels);
    n = speedNode_->receiveSamples(workBuffer_.data(), n);
  }
  plane = reinterpret_cast<uint8_t*>(workBuffer_.data());
  return outputNode_->convert(&plane, n);
}

// Empties the nodes in chain order: each gets the last samples of the one before it and is flushed
// only then. Flushing a node earlier would leave those late samples behind.
bool AudioNodeGraph::Flush() {
  const int channels = workFormat_.Channels();
  if (!resampleNode_->drain()) return false;
  int n = resampleNode_->numSamples();
  workBuffer_.resize(static_cast<size_t>(n) * channels);
  uint8_t* plane = reinterpret_cast<uint8_t*>(workBuffer_.data());
  n = resampleNode_->receiveSamples(&plane, n);
  if (!denoiseNode_->putSamples(&plane, n) || !denoiseNode_->flush()) return false;
  n = denoiseNode_->numSamples();
  workBuffer_.resize(static_cast<size_t>(n) * channels);
  plane = reinterpret_cast<uint8_t*>(workBuffer_.data());
  n = denoiseNode_->receiveSamples(&plane, n);
  producedSamples_ += n;
  if (enableSpeed) {
    if (!speedNode_->putSamples(workBuffer_.data(), n) || !speedNode_->flush()) return false;
    n = speedNode_->numSamples();
    workBuffer_.resize(static_cast<size_t>(n) * channels);
    n = speedNode_->receiveSamples(workBuffer_.data(), n);
  }
  plane = reinterpret_cast<uint8_t*>(workBuffer_.data());
  return outputNode_->convert(&plane, n) && outputNode_->drain();
}

int AudioNodeGraph::receiveSamples(uint8_t* const* planes, int count) {
  // A zero or negative count is returned unchanged and the planes are not touched.
  if (count <= 0) return count;
  if (failed_) {
    FillSilence(planes, count);
    // Time keeps advancing through the silence.
    producedSamples_ += count;
    return count;
  }
  const int channels = workFormat_.Channels();
  while (outputNode_->numSamples() < count) {
    TrackedFrame frame = readNode_ ? readNode_->readFrame() : nullptr;
    if (!frame) {
      // The source's end: what the nodes still hold comes out before the silence.
      if (!flushed_) {
        // Set before the call so that the flush is tried once only. On success the loop tests the
        // count again; if there is still too little, the next read returns null and ends in the
        // branch below.
        flushed_ = true;
        if (Flush()) continue;
      }
      LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioNodeGraph::receiveSamples() frame null.");
      // Tells a normal end from a read error. Both set failed_, because both mean silence from
      // here on.
      sourceEnded_ = readNode_ && !readNode_->failed();
      failed_ = true;
      break;
    }
    sourceSamples_ += frame->nb_samples;
    if (!resampleNode_->convert(frame->extended_data, frame->nb_samples)) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioNodeGraph::receiveSamples() audioNodeResample.convert fail.");
      failed_ = true;
      break;
    }
    int n = resampleNode_->numSamples();
    workBuffer_.resize(static_cast<size_t>(n) * channels);
    uint8_t* plane = reinterpret_cast<uint8_t*>(workBuffer_.data());
    n = resampleNode_->receiveSamples(&plane, n);
    if (!PassOn(n)) {
      failed_ = true;
      break;
    }
  }
  // Silence goes in first and the remaining samples are then written over its start: with 300 left
  // for a request of 1024, 300 samples are audio and 724 silent. The full count is returned either
  // way.
  if (failed_) FillSilence(planes, count);
  outputNode_->receiveSamples(planes, count);
  return count;
}

void AudioNodeGraph::changeOutAudioParams(const AudioParams& output) {
  outputFormat_ = output;
  // Restates the position at the new rate from what was read: 96000 source samples at 48000 Hz are
  // 2 seconds, so 88200 at 44100 Hz. A failed graph keeps its total, which may include silence
  // that sourceSamples_ does not count. The rate check avoids dividing by zero.
  if (!failed_ && sourceFormat_.sampleRate > 0)
    producedSamples_ = static_cast<int64_t>(static_cast<double>(sourceSamples_) / sourceFormat_.sampleRate *
                                            output.sampleRate);
  workFormat_ = WorkFormat(output);
  if (!resampleNode_->init(sourceFormat_, workFormat_) || !denoiseNode_->init(workFormat_, true, false) ||
      !outputNode_->init(workFormat_, outputFormat_))
    failed_ = true;
}

void AudioNodeGraph::setSpeed(float speed) {
  if (!speedNode_ || !speedNode_->isInitialised()) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioNodeGraph::setSpee fail");
    return;
  }
  const double value = speed;
  // A relative tolerance around normal speed: 1.000005 gives about 0.5, within the limit of 1, and
  // bypasses the speed node, while 1.001 gives about 100 and turns it on.
  if (std::fabs(value - 1.0) * 100000.0 <= std::min(std::fabs(value), 1.0)) {
    enableSpeed = false;
    return;
  }
  enableSpeed = true;
  speedNode_->setSpeed(value);
}

void AudioNodeGraph::stop() {
  // Only the read node is told to stop, and it may not exist before init.
  if (readNode_) readNode_->stop();
}
