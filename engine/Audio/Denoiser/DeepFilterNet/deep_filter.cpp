#include "deep_filter.h"

#include <cstdio>
#include <cstdlib>

// The runtime behind these functions is not built yet: creation fails loudly, and the other entry
// points cannot be reached without a state.

namespace {
[[noreturn]] void Unavailable(const char* function) {
  std::fprintf(stderr, "%s: the DeepFilterNet runtime is not available yet\n", function);
  std::abort();
}
}  // namespace

extern "C" {

DenoiserState* df_create(const char*, float, const char*) {
  std::fprintf(stderr, "Could not initialize DeepFilter runtime. (the DeepFilterNet runtime is not available yet)\n");
  return nullptr;
}

uint64_t df_get_frame_length(DenoiserState*) { Unavailable(__func__); }
char* df_next_log_msg(DenoiserState*) { Unavailable(__func__); }
void df_free_log_msg(char*) { Unavailable(__func__); }
void df_set_atten_lim(DenoiserState*, float) { Unavailable(__func__); }
void df_set_post_filter_beta(DenoiserState*, float) { Unavailable(__func__); }
float df_process_frame(DenoiserState*, float*, float*) { Unavailable(__func__); }
float df_process_frame_raw(DenoiserState*, float*, float**, float**) { Unavailable(__func__); }
void df_free(DenoiserState*) { Unavailable(__func__); }

}  // extern "C"
