#pragma once
// DenoiseAudio: one denoiser engine for one audio channel at 48000 Hz. It takes frames of
// kDenoiseFrameSamples samples in the nominal range -1..1 and denoises them in place, carrying
// its history from frame to frame. An engine whose init failed leaves frames unchanged.
//
// Threads: one thread at a time (the audio graph's, once the engine exists).

constexpr int kDenoiseFrameSamples = 480;  // 10 ms at 48000 Hz
constexpr int kDenoiseSampleRate = 48000;

class DenoiseAudio {
 public:
  virtual ~DenoiseAudio() = default;

  // Loads what the engine needs; false (logged) when it cannot run.
  virtual bool init() = 0;
  // kDenoiseFrameSamples floats, in place.
  virtual void processFrame(float* frame) = 0;
  // Attenuation limit in dB (100: no limit) and post-filter beta; only the DeepFilterNet
  // engines use them.
  virtual float getLimit() { return limit; }
  virtual void setLimit(float value) { limit = value; }
  virtual float getBeta() { return beta; }
  virtual void setBeta(float value) { beta = value; }
  // Samples by which the engine's output trails its input; the denoise node drops that many
  // at the start and pushes them out at the end, so the audio keeps its time.
  virtual int delaySamples() const { return 0; }

 protected:
  float limit = 100.0f;
  float beta = 0.0f;
};
