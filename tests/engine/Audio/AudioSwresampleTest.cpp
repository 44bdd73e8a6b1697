/*
 * Feeds AudioSwresample samples whose converted values are known beforehand and compares what
 * comes back, through raw sample pointers (swrConvert) and whole frames (swrConvertFrame). Each
 * test first sets source and target with swrInit. Calling swrConvert with null pointers drains
 * what is still held back, so it follows the last input.
 */
#include "Audio/AudioBasics/AudioSwresample.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <cmath>
#include <vector>

#include "AudioTestUtil.h"

namespace {

TEST(AudioSwresample, SameRateOnlyRepacksExactly) {
  AudioSwresample swr;
  ASSERT_TRUE(swr.swrInit(AudioParams(AV_SAMPLE_FMT_FLT, 2, 48000), AudioParams(AV_SAMPLE_FMT_FLTP, 2, 48000)));
  std::vector<float> interleaved(2 * 300);
  // Every sample has its own value, so a swapped channel or a shift by one frame shows. With no
  // rate change the values are compared exactly.
  for (size_t i = 0; i < interleaved.size(); ++i) interleaved[i] = static_cast<float>(i) / 1000.0f;
  const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(interleaved.data())};
  int count = 300;
  TrackedFrame frame = swr.swrConvert(in, &count);
  ASSERT_TRUE(frame);
  ASSERT_EQ(frame->nb_samples, 300);
  EXPECT_EQ(frame->format, AV_SAMPLE_FMT_FLTP);
  EXPECT_EQ(frame->sample_rate, 48000);
  EXPECT_EQ(frame->ch_layout.nb_channels, 2);
  const float* left = reinterpret_cast<const float*>(frame->data[0]);
  const float* right = reinterpret_cast<const float*>(frame->data[1]);
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(left[i], interleaved[2 * i]) << i;
    ASSERT_EQ(right[i], interleaved[2 * i + 1]) << i;
  }
  // Nothing held back: a drain gives an empty frame without buffers.
  TrackedFrame empty = swr.swrConvert(nullptr, nullptr);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->nb_samples, 0);
  EXPECT_EQ(empty->data[0], nullptr);
}

TEST(AudioSwresample, ResamplingKeepsDurationAndToneOnceDrained) {
  // 0.1 s of a 1 kHz tone in 16-bit stereo at 44100 Hz, given in uneven pieces, then drained.
  AudioSwresample swr;
  ASSERT_TRUE(swr.swrInit(AudioParams(AV_SAMPLE_FMT_S16, 2, 44100), AudioParams(AV_SAMPLE_FMT_FLTP, 2, 48000)));
  std::vector<int16_t> input(2 * 4410);
  for (int i = 0; i < 4410; ++i) {
    // 16384 is half of the 16-bit full scale of 32768, hence the level of 0.5 expected in float.
    // The right channel is the left one negated, which exposes mixed channels.
    auto v = static_cast<int16_t>(std::lround(16384.0 * std::sin(2.0 * M_PI * 1000.0 * i / 44100.0)));
    input[2 * i] = v;
    input[2 * i + 1] = static_cast<int16_t>(-v);
  }
  std::vector<float> left, right;
  auto take = [&](const TrackedFrame& frame) {
    ASSERT_TRUE(frame);
    for (int i = 0; i < frame->nb_samples; ++i) {
      left.push_back(reinterpret_cast<const float*>(frame->data[0])[i]);
      right.push_back(reinterpret_cast<const float*>(frame->data[1])[i]);
    }
  };
  // Pieces of 1000 frames, the last of 410; start advances by what count holds after the call.
  for (int start = 0; start < 4410;) {
    int count = std::min(1000, 4410 - start);
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(input.data() + 2 * start)};
    take(swr.swrConvert(in, &count));
    start += count;
  }
  const size_t beforeDrain = left.size();
  take(swr.swrConvert(nullptr, nullptr));
  // The drain has to add samples, which shows that the resampler was holding some back. In total
  // 4410 * 48000 / 44100 = 4800 frames.
  EXPECT_LT(beforeDrain, left.size());
  EXPECT_NEAR(static_cast<double>(left.size()), 4800.0, 2.0);
  // The tone keeps its level (0.5) and its pitch: compare against a 1 kHz sine at 48 kHz in the
  // middle, where the filter delay is a small fixed shift.
  double peak = 0.0, crossings = 0.0;
  // Leaves out 1000 frames at either end, where the filter starts up and runs out.
  for (size_t i = 1000; i < 3800; ++i) {
    peak = std::max(peak, std::fabs(static_cast<double>(left[i])));
    if ((left[i - 1] < 0.0f) != (left[i] < 0.0f)) crossings += 1.0;
    ASSERT_NEAR(left[i], -right[i], 1e-4);
  }
  EXPECT_NEAR(peak, 0.5, 0.01);
  // A period is 48 frames and changes sign twice, so 2800 frames hold about 117 changes.
  EXPECT_NEAR(crossings, 2800.0 / 48.0 * 2.0, 2.0);
}

TEST(AudioSwresample, ConvertsWholeFramesAndReportsFailures) {
  AudioSwresample swr;
  ASSERT_TRUE(swr.swrInit(AudioParams(AV_SAMPLE_FMT_FLTP, 1, 48000), AudioParams(AV_SAMPLE_FMT_S16, 1, 48000)));
  TrackedFrame input(AllocTrackedAVFrame("AudioSwresampleTest"));
  // Format, count and layout must be set before av_frame_get_buffer, which sizes the buffers from
  // them.
  input->format = AV_SAMPLE_FMT_FLTP;
  input->sample_rate = 48000;
  input->nb_samples = 4;
  av_channel_layout_default(&input->ch_layout, 1);
  ASSERT_EQ(av_frame_get_buffer(input.get(), 0), 0);
  const float values[4] = {0.0f, 0.5f, -0.5f, 1.0f};
  std::copy(values, values + 4, reinterpret_cast<float*>(input->data[0]));
  TrackedFrame out = swr.swrConvertFrame(input.get());
  ASSERT_TRUE(out);
  ASSERT_EQ(out->nb_samples, 4);
  const int16_t* s = reinterpret_cast<const int16_t*>(out->data[0]);
  // Scaled by 32768, 0.5 becomes 16384, while 1.0 would be 32768, one above the largest 16-bit
  // value, and is clipped to 32767.
  EXPECT_EQ(s[1], 16384);
  EXPECT_EQ(s[2], -16384);
  EXPECT_EQ(s[3], 32767);

  // Captures only from here, so the single line expected is the one from the failed init with a
  // source rate of 0.
  AudioLogCapture log;
  AudioSwresample broken;
  EXPECT_FALSE(broken.swrInit(AudioParams(AV_SAMPLE_FMT_S16, 2, 0), AudioParams(AV_SAMPLE_FMT_FLT, 2, 48000)));
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].rfind("AudioSwresample::swrInit() ", 0), 0u) << log.Lines()[0];
  int count = 1;
  float sample = 0.0f;
  const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(&sample)};
  // After a failed init both ways of converting give an empty frame, even for valid input.
  EXPECT_FALSE(broken.swrConvert(in, &count));
  EXPECT_FALSE(broken.swrConvertFrame(input.get()));
}

}  // namespace
