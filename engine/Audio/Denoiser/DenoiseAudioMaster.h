#pragma once
// DenoiseAudioMaster: the engines of one channel, one of each kind, and the choice among them:
// 0 DeepFilterNet, 1 DeepFilterNet low-latency, 2 RNNoise. Until a type is set (-1) and for
// any other number frames pass unchanged, each logged.
//
// Threads: init on the node's engine-creation task; everything else on the audio graph's
// thread, after the node has seen the master ready.

#include <cstdint>
#include <memory>

class DenoiseAudio;

class DenoiseAudioMaster {
 public:
  DenoiseAudioMaster();
  ~DenoiseAudioMaster();
  DenoiseAudioMaster(const DenoiseAudioMaster&) = delete;
  DenoiseAudioMaster& operator=(const DenoiseAudioMaster&) = delete;

  // Creates and initialises the three engines; an engine that fails is logged and kept (it
  // passes frames through). True.
  bool init();
  // kDenoiseFrameSamples floats, in place, through the selected engine.
  void processFrame(float* frame);
  // The delay of the engine the type selects; 0 for any other type.
  int delaySamples() const;
  void setDenoiseType(int32_t type) { denoiseType_ = type; }
  void setLimit(float value) { limit_ = value; }
  void setBeta(float value) { beta_ = value; }

 private:
  // The engine the current type selects; null for an unknown type.
  DenoiseAudio* activeEngine() const;
  std::unique_ptr<DenoiseAudio> rnnoise_;
  std::unique_ptr<DenoiseAudio> deepFilterNetLL_;
  std::unique_ptr<DenoiseAudio> deepFilterNet_;
  int32_t denoiseType_ = -1;
  float limit_ = 20.0f;
  float beta_ = 0.02f;
};
