/*
 * Runs frames through an RNNoise state that init() creates, or replaces when called again.
 */
#include "Audio/Denoiser/RNNoiseDenoiseAudio.h"

#include "rnnoise/rnnoise.h"

namespace {
constexpr float kSampleScale = 32767.0f;
}

RNNoiseDenoiseAudio::RNNoiseDenoiseAudio() = default;

RNNoiseDenoiseAudio::~RNNoiseDenoiseAudio() {
  if (state_) rnnoise_destroy(state_);
}

bool RNNoiseDenoiseAudio::init() {
  if (state_) rnnoise_destroy(state_);
  state_ = rnnoise_create(nullptr);
  return state_ != nullptr;
}

void RNNoiseDenoiseAudio::processFrame(float* frame) {
  if (!state_) return;
  // A sample of 0.5 goes in as 16383.5; dividing by the same factor afterwards restores the level.
  for (int i = 0; i < kDenoiseFrameSamples; ++i) frame[i] *= kSampleScale;
  rnnoise_process_frame(state_, frame, frame);
  for (int i = 0; i < kDenoiseFrameSamples; ++i) frame[i] /= kSampleScale;
}
