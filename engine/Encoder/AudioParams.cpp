#include "Encoder/AudioParams.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// A layout that owns nothing: native and unspecified layouts as they are, anything else (a
// custom map) as the default layout of its channel count.
AVChannelLayout PlainLayout(const AVChannelLayout& layout) {
  if (layout.order == AV_CHANNEL_ORDER_CUSTOM || layout.order == AV_CHANNEL_ORDER_AMBISONIC) {
    AVChannelLayout plain{};
    if (layout.nb_channels > 0) av_channel_layout_default(&plain, layout.nb_channels);
    return plain;
  }
  AVChannelLayout plain{};
  plain.order = layout.order;
  plain.nb_channels = layout.nb_channels;
  plain.u.mask = layout.u.mask;
  return plain;
}

}  // namespace

AudioParams::AudioParams() = default;

AudioParams::AudioParams(const AVCodecContext* context) {
  if (!context) return;
  sampleFormat = context->sample_fmt;
  channelLayout = PlainLayout(context->ch_layout);
  sampleRate = context->sample_rate;
}

AudioParams::AudioParams(int32_t format, int channels, int32_t rate) : sampleFormat(format), sampleRate(rate) {
  if (channels > 0) av_channel_layout_default(&channelLayout, channels);
}

bool AudioParams::operator==(const AudioParams& other) const {
  return sampleFormat == other.sampleFormat && sampleRate == other.sampleRate &&
         av_channel_layout_compare(&channelLayout, &other.channelLayout) == 0;
}
