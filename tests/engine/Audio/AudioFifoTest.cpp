/*
 * Runs an AudioFifo through writes, peeks, drains and reads in planar and packed formats, and
 * checks that misfit calls and a failed construction return a negative value. Counts are samples
 * per channel: the packed stereo test hands over six values as 3. Peeks leave the content alone,
 * while drain and read take from the oldest end.
 */
#include "Audio/AudioBasics/AudioFifo.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <vector>

namespace {

TEST(AudioFifo, PlanarFifoGrowsPastItsFirstSecondAndKeepsOrder) {
  AudioFifo fifo(AudioParams(AV_SAMPLE_FMT_FLTP, 2, 48000));
  ASSERT_TRUE(fifo.isValid());
  // 100000 samples are a little over two seconds at 48000 Hz. Left counts up and right counts
  // down, so a value shows both its position and its channel.
  std::vector<float> left(100000), right(100000);
  for (size_t i = 0; i < left.size(); ++i) {
    left[i] = static_cast<float>(i);
    right[i] = -static_cast<float>(i);
  }
  void* in[2] = {left.data(), right.data()};
  EXPECT_EQ(fifo.write(in, 100000), 100000);
  EXPECT_EQ(fifo.size(), 100000);

  std::vector<float> outLeft(10), outRight(10);
  void* out[2] = {outLeft.data(), outRight.data()};
  EXPECT_EQ(fifo.peekAt(out, 10, 5), 10);
  EXPECT_EQ(outLeft[0], 5.0f);
  // Drops the oldest 99990 samples, leaving the values 99990 to 99999 for the read.
  EXPECT_EQ(fifo.drain(99990), 0);
  EXPECT_EQ(fifo.read(out, 480), 10);  // asks for more than it holds
  EXPECT_EQ(outLeft[0], 99990.0f);
  EXPECT_EQ(outRight[9], -99999.0f);
  EXPECT_EQ(fifo.size(), 0);
}

TEST(AudioFifo, PackedFifoTakesOneInterleavedBuffer) {
  AudioFifo fifo(AV_SAMPLE_FMT_S16, 2, 16);
  std::vector<int16_t> in = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(fifo.writePacked(in.data(), 3), 3);
  std::vector<int16_t> out(4);
  EXPECT_EQ(fifo.peekPacked(out.data(), 2), 2);
  EXPECT_EQ(out, (std::vector<int16_t>{1, 2, 3, 4}));
  EXPECT_EQ(fifo.peekAtPacked(out.data(), 1, 2), 1);
  EXPECT_EQ(out[0], 5);
  // The two peeks took nothing, so 3 samples are still held and this read leaves 1.
  EXPECT_EQ(fifo.readPacked(out.data(), 2), 2);
  EXPECT_EQ(fifo.size(), 1);
  fifo.reset();
  EXPECT_EQ(fifo.size(), 0);
}

TEST(AudioFifo, RefusesWhatItCannotServe) {
  // A planar FIFO of two channels has two planes: a single buffer cannot feed it.
  AudioFifo planar(AV_SAMPLE_FMT_FLTP, 2, 16);
  ASSERT_TRUE(planar.isValid());
  float buffer[8] = {};
  EXPECT_LT(planar.writePacked(buffer, 2), 0);
  EXPECT_LT(planar.readPacked(buffer, 2), 0);
  EXPECT_EQ(planar.size(), 0);

  // Creation failed: nothing is held and nothing reaches FFmpeg.
  AudioFifo broken(AudioParams(-1, 2, 48000));
  EXPECT_FALSE(broken.isValid());
  void* planes[2] = {buffer, buffer + 4};
  EXPECT_LT(broken.write(planes, 2), 0);
  EXPECT_LT(broken.read(planes, 2), 0);
  EXPECT_LT(broken.drain(1), 0);
  broken.reset();
  EXPECT_EQ(broken.size(), 0);
}

}  // namespace
