/*
 * Answers by building what a real VAAPI encode needs, step by step: a device, a pool of NV12
 * surfaces of the asked size, then an encoder opened on that pool. The first step that fails ends
 * the attempt, and the answer is true only when the encoder opens. Codec and size are checked
 * beforehand, so a hopeless question touches neither the hardware nor the process-wide log level.
 */
#include "videotoolbox/HardwareInfoChecker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
#include <libavutil/log.h>
}

#include <limits>
#include <mutex>

namespace {

constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint8_t(d);
}

const char* VaapiEncoderName(uint32_t codecType) {
  switch (codecType) {
    case FourCC('a', 'v', 'c', '1'): return "h264_vaapi";
    case FourCC('h', 'v', 'c', '1'): return "hevc_vaapi";
    case FourCC('a', 'v', '0', '1'): return "av1_vaapi";
    default: return nullptr;
  }
}

// Owns whatever the probe got as far as creating. The free calls accept null, so a probe that
// stopped halfway is released by the same destructor.
struct Probe {
  AVBufferRef* device = nullptr;
  AVBufferRef* frames = nullptr;
  AVCodecContext* context = nullptr;
  ~Probe() {
    avcodec_free_context(&context);
    av_buffer_unref(&frames);
    av_buffer_unref(&device);
  }
};

}  // namespace

bool HardwareInfoChecker::isHardwareDecoderSupported(uint32_t codecType, double width, double height) {
  const char* name = VaapiEncoderName(codecType);
  if (!name) return false;
  // Written as a negated range test so that NaN, for which each comparison is false, is refused
  // too. The bounds also keep the casts below defined: 0.5 is refused, 1920.9 becomes 1920.
  if (!(width >= 1 && height >= 1 && width <= std::numeric_limits<int32_t>::max() &&
        height <= std::numeric_limits<int32_t>::max()))
    return false;
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (!codec) return false;

  // A failed probe is an ordinary answer: keep libavutil from printing about it. The level is
  // process-wide, so probes take turns, or one could restore another's quiet level.
  static std::mutex probeMutex;
  std::lock_guard<std::mutex> lock(probeMutex);
  int level = av_log_get_level();
  av_log_set_level(AV_LOG_QUIET);
  bool supported = false;
  {
    // The inner block destroys the probe before the log level is restored, so messages from
    // closing the encoder and device are silenced as well.
    Probe probe;
    if (av_hwdevice_ctx_create(&probe.device, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0) >= 0 &&
        (probe.frames = av_hwframe_ctx_alloc(probe.device)) != nullptr) {
      auto* frames = reinterpret_cast<AVHWFramesContext*>(probe.frames->data);
      frames->format = AV_PIX_FMT_VAAPI;
      frames->sw_format = AV_PIX_FMT_NV12;
      frames->width = w;
      frames->height = h;
      frames->initial_pool_size = 4;
      if (av_hwframe_ctx_init(probe.frames) >= 0 && (probe.context = avcodec_alloc_context3(codec)) != nullptr) {
        probe.context->width = w;
        probe.context->height = h;
        probe.context->pix_fmt = AV_PIX_FMT_VAAPI;
        probe.context->time_base = AVRational{1, 25};
        probe.context->framerate = AVRational{25, 1};
        // The context gets a reference of its own, which avcodec_free_context drops; the one in
        // probe.frames is released separately.
        probe.context->hw_frames_ctx = av_buffer_ref(probe.frames);
        supported = probe.context->hw_frames_ctx && avcodec_open2(probe.context, codec, nullptr) == 0;
      }
    }
  }
  av_log_set_level(level);
  return supported;
}
