#include "Encoder/AudioParams.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

#include <memory>

#include "Encoder/FFmpegDeleters.h"

namespace {

TEST(AudioParams, DefaultIsEmptyAndCodecLayoutsAreKeptWithoutTheirMaps) {
  AudioParams none;
  EXPECT_EQ(none.sampleFormat, -1);
  EXPECT_EQ(none.sampleRate, 0);
  EXPECT_EQ(none.Channels(), 0);

  std::unique_ptr<AVCodecContext, AVCodecContextDeleter> context(avcodec_alloc_context3(nullptr));
  context->sample_fmt = AV_SAMPLE_FMT_FLTP;
  context->sample_rate = 44100;
  av_channel_layout_default(&context->ch_layout, 2);
  AudioParams stereo(context.get());
  EXPECT_EQ(stereo, AudioParams(AV_SAMPLE_FMT_FLTP, 2, 44100));

  // A custom map belongs to the context: the record keeps the default layout of its count, so
  // it stays valid after the context is gone.
  av_channel_layout_uninit(&context->ch_layout);
  context->ch_layout.order = AV_CHANNEL_ORDER_CUSTOM;
  context->ch_layout.nb_channels = 2;
  context->ch_layout.u.map = static_cast<AVChannelCustom*>(av_calloc(2, sizeof(AVChannelCustom)));
  context->ch_layout.u.map[0].id = AV_CHAN_FRONT_RIGHT;
  context->ch_layout.u.map[1].id = AV_CHAN_FRONT_LEFT;
  AudioParams custom(context.get());
  context.reset();
  EXPECT_EQ(custom, AudioParams(AV_SAMPLE_FMT_FLTP, 2, 44100));
  EXPECT_EQ(custom.channelLayout.order, AV_CHANNEL_ORDER_NATIVE);
}

}  // namespace
