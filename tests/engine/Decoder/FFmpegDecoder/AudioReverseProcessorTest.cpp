// The audio reverse stage and the audio chain: runs come out newest first within their bounds,
// markers emit and vanish; a forward request goes straight to the queue.

#include "Decoder/FFmpegDecoder/Audio/AudioReverseProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Decoder/AudioFrame.h"
#include "Decoder/FFmpegDecoder/Audio/AudioProcessor.h"
#include "Decoder/FFmpegDecoder/FFmpegDecoderSettings.h"
#include "Decoder/SourceFrameQueue.h"

namespace {

// Frame times in these tests are zero or above, so negative values can stand for events in the
// same input list: kMarker becomes a flagged end frame, kEnd a null frame.
constexpr int64_t kMarker = -1;
constexpr int64_t kEnd = -2;

std::shared_ptr<MediaFrame> Sound(int64_t pts) {
  auto frame = std::make_shared<AudioFrame>();
  frame->SetPts(Rational(1, 1000), pts);
  return frame;
}

// Both ends are included when the step meets them: 890 down to 800 by -10 gives ten values. The
// sign of step must match the direction, or the list is empty, and step must not be 0, since v
// would then stay where it is.
std::vector<int64_t> AudioReverseProcessorRange(int64_t from, int64_t to, int64_t step = 10) {
  std::vector<int64_t> values;
  if (step > 0) {
    for (int64_t v = from; v <= to; v += step) values.push_back(v);
  } else {
    for (int64_t v = from; v >= to; v += step) values.push_back(v);
  }
  return values;
}

std::vector<int64_t> Join(std::initializer_list<std::vector<int64_t>> parts) {
  std::vector<int64_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// In the first case no marker parts the runs: the fall from 1000 to 800 does. The first run gives
// 1000 down to 900, and the second may then only give times below 900, so 21 of the 23 frames come
// out.
TEST(AudioReverseProcessorTest, EmitsEachRunNewestFirstWithinTheBoundary) {
  struct Case {
    const char* name;
    std::vector<int64_t> input;
    std::vector<int64_t> output;
  };
  const Case cases[] = {
      {"overlapping runs: 900 and 910 of the second run are dropped",
       Join({AudioReverseProcessorRange(900, 1000), AudioReverseProcessorRange(800, 910), {kEnd}}), Join({AudioReverseProcessorRange(1000, 900, -10), AudioReverseProcessorRange(890, 800, -10)})},
      {"a marker emits the run and is not passed on", Join({AudioReverseProcessorRange(500, 530), {kMarker}, AudioReverseProcessorRange(400, 420), {kEnd}}),
       Join({AudioReverseProcessorRange(530, 500, -10), AudioReverseProcessorRange(420, 400, -10)})},
      {"nothing buffered: the end emits nothing", {kEnd}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioReverseProcessor reverse;
    std::vector<std::shared_ptr<MediaFrame>> out;
    for (int64_t value : c.input) {
      std::shared_ptr<MediaFrame> frame = value >= 0 ? Sound(value) : nullptr;
      if (value == kMarker) frame = AudioFrame::CreateEnd();
      const int result = reverse.Process(frame, out);
      // A null frame answers -3, even with nothing buffered; a sound or a marker answers -1. The
      // emitted frames are therefore read from out, which gathers them over all calls.
      EXPECT_EQ(result, value == kEnd ? -3 : -1);
    }
    std::vector<int64_t> pts;
    for (const auto& frame : out) {
      // A marker that slipped through would carry the flag, so this check shows that markers are
      // consumed.
      ASSERT_FALSE(frame->GetFlag());
      pts.push_back(frame->GetPts());
    }
    EXPECT_EQ(pts, c.output);
  }
}

// Pushes an end frame under the key itself, so that the loop has something to stop at. Call it
// once the request's frames are all in the queue, as those pushed later would land behind that
// end.
std::vector<int64_t> Drain(SourceFrameQueue& queue, uint64_t key) {
  queue.Push(key, AudioFrame::CreateEnd());
  std::vector<int64_t> pts;
  for (;;) {
    std::shared_ptr<MediaFrame> frame = queue.Pop(static_cast<unsigned long long>(key));
    if (!frame || frame->GetFlag()) break;
    pts.push_back(frame->GetPts());
  }
  return pts;
}

TEST(AudioProcessorTest, ForwardGoesStraightToTheQueueBackwardThroughAFreshReverseStage) {
  AudioProcessor processor;
  auto queue = std::make_shared<SourceFrameQueue>(100);
  auto settings = std::make_shared<FFmpegDecoderSettings>();

  ASSERT_TRUE(processor.Start(1, settings, nullptr, 0, 0, 0, nullptr, queue, true));
  // With no stage in the chain, Push puts the frame into the queue at once and the order stays
  // rising.
  EXPECT_EQ(processor.ChainLength(), 0u);
  for (int64_t pts : AudioReverseProcessorRange(0, 40)) ASSERT_EQ(processor.Push(Sound(pts)), 0);
  EXPECT_EQ(Drain(*queue, 1), AudioReverseProcessorRange(0, 40));
  processor.Stop(true);

  settings->reverse = true;
  // The second request would come out empty if the stage were kept: the first one ends at 50, and
  // no time in the second lies below that.
  for (uint64_t key : {2, 3}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(processor.Start(key, settings, nullptr, 0, 0, 0, nullptr, queue, false));
    ASSERT_NE(processor.ReverseStage(), nullptr);
    // The same times in both requests: a fresh stage has no boundary from the last one.
    for (int64_t pts : Join({AudioReverseProcessorRange(100, 140), AudioReverseProcessorRange(50, 90)})) ASSERT_EQ(processor.Push(Sound(pts)), 0);
    // The fall from 140 to 50 emits the first run, but the run from 50 to 90 has nothing after it.
    // The null frame ends the input and brings it out; it must come before Drain adds its end
    // frame.
    processor.Push(nullptr);
    EXPECT_EQ(Drain(*queue, key), Join({AudioReverseProcessorRange(140, 100, -10), AudioReverseProcessorRange(90, 50, -10)}));
    processor.Stop(true);
  }
}

}  // namespace
