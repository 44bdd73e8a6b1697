#pragma once
// C interface of the streaming DeepFilterNet denoiser.
//
// A state denoises one mono channel of one stream, one frame of df_get_frame_length() samples per
// call, carrying the history of every earlier frame. It is built from a model archive (gzip tar
// holding "enc.onnx", "erb_dec.onnx", "df_dec.onnx", "config.ini" and "version.txt").
//
// Threads: a state is used by one thread at a time, frames in stream order; the setters are called
// between frames on that thread. Log records may be produced on any thread.
// Pointers: every function taking a state requires a non-null one (a null state stops the process
// with "Invalid pointer"). df_free and df_free_log_msg take each pointer exactly once.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DenoiserState DenoiserState;

// Loads the archive at `path` (UTF-8) and builds a one-channel runtime with the given attenuation
// limit in dB. With a non-null `log_level` ("ERROR", "WARN", "INFO", "DEBUG" or "TRACE", any case)
// the library's "df:" records are queued for df_next_log_msg. Returns null after writing the
// reason to standard error.
DenoiserState* df_create(const char* path, float atten_lim, const char* log_level);

// Samples per channel of one frame: the model's hop size.
uint64_t df_get_frame_length(DenoiserState* st);

// The next queued log line as newly allocated text (release with df_free_log_msg), or null.
char* df_next_log_msg(DenoiserState* st);
void df_free_log_msg(char* ptr);

// Attenuation limit in dB (sign ignored): >= 100 no limit, < 0.01 passes frames through.
void df_set_atten_lim(DenoiserState* st, float lim_db);
// Post-filter strength: > 0 switches it on, 0 (or a negative value, with a warning) off.
void df_set_post_filter_beta(DenoiserState* st, float beta);

// Denoises one frame; `input` and `output` hold df_get_frame_length() floats each and may be the
// same buffer. Returns the local SNR estimate in dB. A frame the runtime fails on comes out silent.
float df_process_frame(DenoiserState* st, float* input, float* output);

// Runs the networks on one noisy spectrum: `input` holds fft_size / 2 + 1 complex bins as
// interleaved (real, imaginary) floats. The band gains (nb_erb floats) go to *out_gains_p and the
// deep-filter coefficients (df_order x nb_df x 2 floats, order-major) to *out_coefs_p, both arrays
// supplied by the caller; a pointer is set to null when the frame has no such output.
float df_process_frame_raw(DenoiserState* st, float* input, float** out_gains_p, float** out_coefs_p);

void df_free(DenoiserState* model);

#ifdef __cplusplus
}
#endif
