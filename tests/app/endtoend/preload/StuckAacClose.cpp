// Preloaded into the real binary by quit_with_stuck_audio_close.py: the library's close of an
// AAC encoder never returns, as one stuck in its release would not. Every other close is the
// library's own.

#include <dlfcn.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

extern "C" __attribute__((visibility("default"))) void avcodec_free_context(AVCodecContext** context) {
  using Free = void (*)(AVCodecContext**);
  static const Free real = reinterpret_cast<Free>(dlsym(RTLD_NEXT, "avcodec_free_context"));
  if (context != nullptr && *context != nullptr && (*context)->codec != nullptr &&
      (*context)->codec_id == AV_CODEC_ID_AAC && av_codec_is_encoder((*context)->codec)) {
    for (;;) pause();
  }
  real(context);
}
