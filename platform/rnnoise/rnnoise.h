#pragma once
// A stand-in for the RNNoise library, which this platform does not package: the same three
// calls over libspeexdsp's noise suppressor (denoise on; AGC, VAD and dereverberation off).
//
// Frames are 480 samples of one channel at 48000 Hz in 16-bit sample scale (-32768..32767).
// Output trails input by exactly one frame (480 samples), as RNNoise's does. Being a
// stationary-noise suppressor it also removes steady tones; speech and other changing
// signals pass.
//
// Threads: a state is used by one thread at a time.

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DenoiseState DenoiseState;
typedef struct RNNModel RNNModel;

// Samples per frame (480).
int rnnoise_get_frame_size(void);
// A new state; model must be null (the built-in suppressor). Null on failure or with a model.
DenoiseState* rnnoise_create(RNNModel* model);
void rnnoise_destroy(DenoiseState* st);
// Denoises one frame from in into out (which may be the same buffer); returns the suppressor's
// speech probability (0 to 1).
float rnnoise_process_frame(DenoiseState* st, float* out, const float* in);

#ifdef __cplusplus
}
#endif
