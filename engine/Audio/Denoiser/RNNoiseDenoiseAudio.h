#pragma once
// RNNoiseDenoiseAudio: the RNNoise engine (type 2). Its output trails its input by one frame,
// which it reports as its delay.

#include "Audio/Denoiser/DenoiseAudio.h"

struct DenoiseState;

class RNNoiseDenoiseAudio : public DenoiseAudio {
 public:
  RNNoiseDenoiseAudio();
  ~RNNoiseDenoiseAudio() override;
  RNNoiseDenoiseAudio(const RNNoiseDenoiseAudio&) = delete;
  RNNoiseDenoiseAudio& operator=(const RNNoiseDenoiseAudio&) = delete;

  // A fresh state with the built-in model; false when none could be made.
  bool init() override;
  // Scales to the 16-bit range RNNoise works in and back; unchanged without a state.
  void processFrame(float* frame) override;
  // One frame with a state; none without (frames then pass unchanged).
  int delaySamples() const override { return state_ ? kDenoiseFrameSamples : 0; }

 private:
  DenoiseState* state_ = nullptr;  // owned; rnnoise_destroy
};
