/*
 * Carries audio through two FIFOs: engineFifo_ collects samples converted to the engines' rate
 * until whole frames are there, and outputFifo_ holds finished samples in the input format. init
 * must come first, then putSamples for each block, with flush at the end of the stream. While
 * passing through, putSamples writes straight to outputFifo_ and leaves the converters alone. The
 * engines are built by a background task, and ready_ hands them over to the graph's thread.
 */
#include "Audio/Denoiser/AudioNodeDenoise.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <utility>
#include <vector>

#include "Audio/AudioBasics/AudioFifo.h"
#include "Audio/AudioBasics/AudioSwresample.h"
#include "Audio/Denoiser/AudioDenoiseEffect.h"
#include "Audio/Denoiser/DenoiseAudio.h"
#include "Audio/Denoiser/DenoiseAudioMaster.h"
#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "plugin_base/SimpleDynamicSetting.h"

namespace {

constexpr int kWarmUpRounds = 3;

// A tracked frame of the engine format with buffers for samples; null when allocation fails,
// after logging allocFail or bufferFail.
TrackedFrame NewEngineFrame(const AudioParams& params, int samples, const char* tag, const char* allocFail,
                            const char* bufferFail) {
  TrackedFrame frame(AllocTrackedAVFrame(tag));
  if (!frame || av_channel_layout_copy(&frame->ch_layout, &params.channelLayout) < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "%s", allocFail);
    return nullptr;
  }
  // av_frame_get_buffer sizes the planes from the format, sample count and channel layout, so
  // these are set before it. It fails for 0 samples, which is why both callers make sure there are
  // some.
  frame->format = params.sampleFormat;
  frame->sample_rate = params.sampleRate;
  frame->nb_samples = samples;
  if (av_frame_get_buffer(frame.get(), 0) < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "%s", bufferFail);
    return nullptr;
  }
  return frame;
}

}  // namespace

AudioNodeDenoise::AudioNodeDenoise() = default;

AudioNodeDenoise::~AudioNodeDenoise() {
  // The task works on this object's members, so it must have ended before they are destroyed. The
  // flag is set first to shorten the wait.
  stopCreation_ = true;
  if (creation_.valid()) creation_.wait();
}

bool AudioNodeDenoise::init(const AudioParams& input, bool createEngines, bool wait) {
  // Read before inputParams_ is overwritten. A second init with the same channel count, say 2
  // after 2, thus keeps the engines and ready_ as they are.
  const int previousChannels = inputParams_.Channels();
  inputParams_ = input;
  engineParams_ = AudioParams(AV_SAMPLE_FMT_FLTP, input.Channels(), kDenoiseSampleRate);

  toEngine_ = std::make_unique<AudioSwresample>();
  if (!toEngine_->swrInit(inputParams_, engineParams_)) return false;
  engineFifo_ = std::make_unique<AudioFifo>(engineParams_);
  fromEngine_ = std::make_unique<AudioSwresample>();
  if (!fromEngine_->swrInit(engineParams_, inputParams_)) return false;
  outputFifo_ = std::make_unique<AudioFifo>(inputParams_);

  const int channels = input.Channels();
  if (channels > kMaxChannels && !warnedExtraChannels_) {
    warnedExtraChannels_ = true;
    LogPrint(LOG_WARN, __FILE__, __LINE__,
             "AudioNodeDenoise::init() %d channels: channels beyond %d pass through undenoised", channels,
             kMaxChannels);
  }
  if (createEngines && channels > previousChannels) {
    stopCreation_ = true;
    // The old task must be gone before the flag is cleared, or it would carry on and write
    // masters_ alongside the new one. It may also set ready_ as it ends, so that is reset after
    // the wait.
    if (creation_.valid()) creation_.wait();
    stopCreation_ = false;
    ready_ = false;
    creation_ = std::async(std::launch::async, &AudioNodeDenoise::CreateEngines, this, channels);
    if (wait) creation_.wait();
  }
  prime_ = true;
  return true;
}

void AudioNodeDenoise::CreateEngines(int channels) {
  const int count = std::min(channels, kMaxChannels);
  for (int i = 0; i < count; ++i) {
    if (stopCreation_) return;
    // Masters from an earlier init are kept: going from 2 to 6 channels creates four.
    if (!masters_[i]) {
      auto master = std::make_unique<DenoiseAudioMaster>();
      master->init();
      masters_[i] = std::move(master);
    }
  }
  // This store must stay last: it publishes the writes to masters_ to the thread that reads
  // ready_. A stopped task returns earlier and leaves it false.
  ready_ = true;
}

void AudioNodeDenoise::setEffect(std::shared_ptr<AudioDenoiseEffect> effect) { effect_ = std::move(effect); }

int AudioNodeDenoise::numSamples() const { return outputFifo_ ? outputFifo_->size() : 0; }

int AudioNodeDenoise::receiveSamples(uint8_t* const* planes, int count) {
  if (!outputFifo_) return 0;
  int read = outputFifo_->read(reinterpret_cast<void* const*>(planes), count);
  return read < 0 ? 0 : read;
}

bool AudioNodeDenoise::WriteFrame(AudioFifo& fifo, const AVFrame* frame) {
  // A resampler may hold back all it was given, so an empty frame is a success.
  if (frame->nb_samples <= 0) return true;
  return fifo.write(reinterpret_cast<void* const*>(frame->extended_data), frame->nb_samples) == frame->nb_samples;
}

// Works in place on one frame of one channel. Without an engine the frame runs through a ring
// buffer: with a line of 3 zeros, the input 1, 2, 3, 4 comes out as 0, 0, 0, 1.
void AudioNodeDenoise::ProcessChannelFrame(int channel, float* frame) {
  if (channel < kMaxChannels && masters_[channel]) {
    masters_[channel]->processFrame(frame);
    return;
  }
  if (channel >= static_cast<int>(undenoisedDelay_.size())) return;
  std::vector<float>& line = undenoisedDelay_[channel];
  // An empty line means no delay, and the modulo below would divide by zero.
  if (line.empty()) return;
  size_t& at = undenoisedDelayAt_[channel];
  for (int i = 0; i < kDenoiseFrameSamples; ++i) {
    std::swap(frame[i], line[at]);
    at = (at + 1) % line.size();
  }
}

bool AudioNodeDenoise::putSamples(const uint8_t* const* planes, int count) {
  if (!outputFifo_ || !engineFifo_) return false;
  auto passThrough = [&] {
    return outputFifo_->write(reinterpret_cast<void* const*>(const_cast<uint8_t* const*>(planes)), count) >= 0;
  };
  if (!ready_) return passThrough();

  const bool enable = effect_ && effect_->GetEnableSetting()->GetValue(kTimeZero);
  // Worked out before enabled_ and prime_ change below. It is true for the first denoised block
  // after init or after switching on, and false while denoising simply goes on.
  const bool starting = prime_ || (enable && !enabled_);
  if (enable != enabled_) {
    enabled_ = enable;
    // Less than a frame may still wait in the engine FIFO. It goes out ahead of this block, which
    // passes straight through, so the order is kept.
    if (!enable && engineFifo_->size() > 0 && !FlushEngineFifo()) return false;
  }
  if (!enabled_) return passThrough();

  const int channels = engineParams_.Channels();
  const float limit = effect_->GetLimitSetting()->GetValue(kTimeZero);
  const float beta = effect_->GetBetaSetting()->GetValue(kTimeZero);
  const int type = effect_->GetTypeSetting()->GetValue(kTimeZero);
  for (int c = 0; c < std::min(channels, kMaxChannels); ++c) {
    if (!masters_[c]) continue;
    masters_[c]->setDenoiseType(type);
    masters_[c]->setBeta(beta);
    masters_[c]->setLimit(limit);
  }
  // The warm-up goes through the engine of the chosen type: before the type is set the masters
  // have none, and the silence would warm nothing.
  if (prime_) {
    prime_ = false;
    std::vector<float> scratch(kDenoiseFrameSamples);
    for (int round = 0; round < kWarmUpRounds; ++round) {
      for (int c = 0; c < channels; ++c) {
        std::fill(scratch.begin(), scratch.end(), 0.0f);
        ProcessChannelFrame(c, scratch.data());
      }
    }
  }
  // One type was set on all the masters, so the first one's delay stands for the rest. It is read
  // after the type is chosen.
  delay_ = masters_[0] ? masters_[0]->delaySamples() : 0;
  if (starting) {
    // With a delay of 960, the first 960 output samples are dropped. The lines of channels without
    // an engine start with 960 zeros, so what is dropped there is just those zeros.
    skip_ = delay_;
    undenoisedDelay_.assign(channels, std::vector<float>(delay_, 0.0f));
    undenoisedDelayAt_.assign(channels, 0);
  }

  int inCount = count;
  TrackedFrame converted = toEngine_->swrConvert(planes, &inCount);
  if (!converted) return false;
  if (!WriteFrame(*engineFifo_, converted.get())) return false;
  return DenoiseWholeFrames();
}

bool AudioNodeDenoise::FlushEngineFifo() {
  TrackedFrame frame = NewEngineFrame(engineParams_, engineFifo_->size(), "AudioNodeDenoise::putSamples",
                                      "AudioNodeResample::denoise() Failed to allocate AVFrame.",
                                      "AudioNodeDenoise::denoise() av_frame_get_buffer fail 1.");
  if (!frame) return false;
  engineFifo_->read(reinterpret_cast<void* const*>(frame->extended_data), frame->nb_samples);
  TrackedFrame back = fromEngine_->swrConvertFrame(frame.get());
  if (!back) return false;
  return WriteFrame(*outputFifo_, back.get());
}

bool AudioNodeDenoise::DenoiseWholeFrames() {
  // Rounds down: with frames of 480 samples, 1100 waiting samples give 2 frames, and 140 stay for
  // the next call.
  const int frames = engineFifo_->size() / kDenoiseFrameSamples;
  if (frames == 0) return true;
  TrackedFrame frame = NewEngineFrame(engineParams_, frames * kDenoiseFrameSamples, "AudioNodeResample::denoise",
                                      "AudioNodeResample::denoise() Failed to allocate AVFrame.",
                                      "AudioNodeDenoise::denoise() av_frame_get_buffer fail 2.");
  if (!frame) return false;
  engineFifo_->read(reinterpret_cast<void* const*>(frame->extended_data), frame->nb_samples);
  const int channels = engineParams_.Channels();
  for (int k = 0; k < frames; ++k) {
    for (int c = 0; c < channels; ++c) {
      ProcessChannelFrame(c, reinterpret_cast<float*>(frame->extended_data[c]) + k * kDenoiseFrameSamples);
    }
  }
  // The skip can span several calls. With 960 to skip, a 480-sample block is dropped whole and
  // leaves 480 to skip; a block of 1440 would keep its last 480.
  const int dropped = std::min(skip_, frame->nb_samples);
  skip_ -= dropped;
  if (dropped == 0) {
    TrackedFrame back = fromEngine_->swrConvertFrame(frame.get());
    if (!back) return false;
    return WriteFrame(*outputFifo_, back.get());
  }
  const int kept = frame->nb_samples - dropped;
  if (kept == 0) return true;
  std::vector<const uint8_t*> planes(channels);
  // The plane pointers count bytes, so 480 dropped samples move them by 1920.
  for (int c = 0; c < channels; ++c) planes[c] = frame->extended_data[c] + dropped * sizeof(float);
  TrackedFrame back = fromEngine_->swrConvert(planes.data(), &kept);
  if (!back) return false;
  return WriteFrame(*outputFifo_, back.get());
}

bool AudioNodeDenoise::flush() {
  if (!ready_ || !enabled_ || !engineFifo_) return true;
  // Null input drains the converter's held samples. They must reach the FIFO before the silence,
  // or the padding would land inside the sound.
  TrackedFrame rest = toEngine_->swrConvert(nullptr, nullptr);
  if (!rest || !WriteFrame(*engineFifo_, rest.get())) return false;
  // Silence up to whole frames, and enough of it to push the engines' delay out.
  const int partial = engineFifo_->size() % kDenoiseFrameSamples;
  const int needed = partial + delay_;
  // With 480-sample frames, 100 samples left over and a delay of 960, 1060 are needed. That rounds
  // up to 1440, so 1340 zeros are added.
  const int padding = (needed + kDenoiseFrameSamples - 1) / kDenoiseFrameSamples * kDenoiseFrameSamples - partial;
  if (padding > 0) {
    std::vector<float> silence(padding, 0.0f);
    // All channels point to the same silent buffer, which the write merely reads.
    std::vector<void*> planes(engineParams_.Channels(), silence.data());
    if (engineFifo_->write(planes.data(), padding) != padding) return false;
  }
  if (!DenoiseWholeFrames()) return false;
  // Drained last, once the final frames have gone through it; otherwise the end of the sound would
  // stay in the converter.
  TrackedFrame tail = fromEngine_->swrConvert(nullptr, nullptr);
  if (!tail) return false;
  return WriteFrame(*outputFifo_, tail.get());
}
