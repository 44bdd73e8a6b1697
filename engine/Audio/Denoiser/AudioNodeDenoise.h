#pragma once
// AudioNodeDenoise: the audio graph's denoise stage. It takes samples in the graph's working
// format, converts them to 48000 Hz planar float, cuts them into frames of
// kDenoiseFrameSamples per channel, runs every channel through its own DenoiseAudioMaster,
// converts back and buffers the result for receiveSamples. It reads the block's
// AudioDenoiseEffect on every putSamples, so on/off, type, limit and beta take effect at once.
//
// Pass-through: until every channel's master exists (ready), while the effect is off (or
// missing), samples go to the output unchanged. Engines exist for the first kMaxChannels
// channels only; further channels pass through undenoised (logged once per node).
// Latency while denoising: up to one frame (479 samples at 48000 Hz) plus the converters'
// delay; flush pushes it out at the end of a stream. The engine's own delay is compensated:
// whenever denoising starts (after init, or when switched on) the first delaySamples() of the
// engines' output are dropped, and flush feeds that many samples of silence more, so denoised
// audio keeps the time of its input. A type changed while denoising keeps the old compensation.
//
// Threads: init, setEffect, putSamples, flush, numSamples and receiveSamples belong to the
// graph's thread. init may start the engine-creation task on a thread of its own, which writes
// masters_ and finally ready_; the graph thread touches masters_ only once it has seen ready_.
// Shutdown: the destructor (and an init that starts a new task) sets stopCreation_ and waits
// for the task, which stops after the channel it is creating.

#include <array>
#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "Encoder/AudioParams.h"

struct AVFrame;
class AudioDenoiseEffect;
class AudioFifo;
class AudioSwresample;
class DenoiseAudioMaster;

class AudioNodeDenoise {
 public:
  static constexpr int kMaxChannels = 8;

  AudioNodeDenoise();
  ~AudioNodeDenoise();
  AudioNodeDenoise(const AudioNodeDenoise&) = delete;
  AudioNodeDenoise& operator=(const AudioNodeDenoise&) = delete;

  // New converters and FIFOs for input (samples held so far are dropped). With createEngines
  // and more channels than before, starts creating the missing masters, waiting for them when
  // wait is set (the export) or not (the player, which plays undenoised meanwhile). False
  // (logged) when a converter cannot be set up.
  bool init(const AudioParams& input, bool createEngines, bool wait);
  void setEffect(std::shared_ptr<AudioDenoiseEffect> effect);

  // count samples of input format (one plane per channel for planar formats). False (logged)
  // when a frame cannot be allocated or converted; those samples are lost.
  bool putSamples(const uint8_t* const* planes, int count);
  // End of stream: converts what the to-engine converter still holds, pads a partial frame
  // with silence, denoises it and drains the from-engine converter into the output. Nothing
  // to do while passing through. False (logged) as putSamples.
  bool flush();
  // Samples per channel ready for receiveSamples.
  int numSamples() const;
  // Up to count samples into planes; the number read (0 before init).
  int receiveSamples(uint8_t* const* planes, int count);

  bool isReady() const { return ready_.load(); }

 private:
  void CreateEngines(int channels);
  // Converts all samples of the engine FIFO back undenoised (denoising switched off).
  bool FlushEngineFifo();
  // Denoises every whole frame of the engine FIFO into the output FIFO, less the samples still
  // to skip.
  bool DenoiseWholeFrames();
  // Appends a converted frame's samples to a FIFO.
  static bool WriteFrame(AudioFifo& fifo, const AVFrame* frame);
  void ProcessChannelFrame(int channel, float* frame);

  AudioParams inputParams_;
  AudioParams engineParams_;
  bool enabled_ = false;
  std::shared_ptr<AudioDenoiseEffect> effect_;
  std::unique_ptr<AudioSwresample> toEngine_;
  std::unique_ptr<AudioFifo> engineFifo_;
  std::unique_ptr<AudioSwresample> fromEngine_;
  std::unique_ptr<AudioFifo> outputFifo_;
  bool prime_ = true;
  int skip_ = 0;   // engine-rate samples of denoised output still to drop
  int delay_ = 0;  // the selected engines' delay, in engine-rate samples
  // Channels without an engine are delayed as much as the engines, so they stay in step.
  std::vector<std::vector<float>> undenoisedDelay_;
  std::vector<size_t> undenoisedDelayAt_;
  bool warnedExtraChannels_ = false;

  // Written by the creation task until it sets ready_; read by the graph thread after.
  std::array<std::unique_ptr<DenoiseAudioMaster>, kMaxChannels> masters_;
  std::atomic<bool> ready_{false};
  std::atomic<bool> stopCreation_{false};
  std::future<void> creation_;
};
