#include "rnnoise/rnnoise.h"

#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace {
constexpr int kFrameSize = 480;
constexpr int kSampleRate = 48000;
}  // namespace

struct DenoiseState {
  SpeexPreprocessState* preprocess = nullptr;
};

extern "C" {

int rnnoise_get_frame_size(void) { return kFrameSize; }

DenoiseState* rnnoise_create(RNNModel* model) {
  if (model) return nullptr;
  auto* st = new (std::nothrow) DenoiseState;
  if (!st) return nullptr;
  st->preprocess = speex_preprocess_state_init(kFrameSize, kSampleRate);
  if (!st->preprocess) {
    delete st;
    return nullptr;
  }
  spx_int32_t on = 1;
  spx_int32_t off = 0;
  speex_preprocess_ctl(st->preprocess, SPEEX_PREPROCESS_SET_DENOISE, &on);
  speex_preprocess_ctl(st->preprocess, SPEEX_PREPROCESS_SET_AGC, &off);
  // VAD is off by default; setting it, even off, makes libspeexdsp print a warning.
  speex_preprocess_ctl(st->preprocess, SPEEX_PREPROCESS_SET_DEREVERB, &off);
  return st;
}

void rnnoise_destroy(DenoiseState* st) {
  if (!st) return;
  speex_preprocess_state_destroy(st->preprocess);
  delete st;
}

float rnnoise_process_frame(DenoiseState* st, float* out, const float* in) {
  spx_int16_t frame[kFrameSize];
  for (int i = 0; i < kFrameSize; ++i) {
    float v = std::isfinite(in[i]) ? std::clamp(in[i], -32768.0f, 32767.0f) : 0.0f;
    frame[i] = static_cast<spx_int16_t>(std::lrint(v));
  }
  speex_preprocess_run(st->preprocess, frame);
  spx_int32_t probability = 0;
  speex_preprocess_ctl(st->preprocess, SPEEX_PREPROCESS_GET_PROB, &probability);
  // The preprocessor's overlapped analysis makes its output trail its input by one frame.
  // out may alias in: in was fully read above.
  for (int i = 0; i < kFrameSize; ++i) out[i] = static_cast<float>(frame[i]);
  return static_cast<float>(probability) / 100.0f;
}

}  // extern "C"
