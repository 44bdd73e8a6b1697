// The reverse stage and the video chain: chunks decoded forwards come out newest first, with
// the batch boundaries, markers and the emit-while-collecting start handled; the chain is built
// in the right order and a cut output drops what is still in flight.

#include "Decoder/FFmpegDecoder/Video/Processors/VideoReverse.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <memory>
#include <string>
#include <vector>

#include "Decoder/FFmpegDecoder/FFmpegDecoderSettings.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegVideoFrame.h"
#include "Decoder/FFmpegDecoder/Video/Processors/FFmpegVideoFilter.h"
#include "Decoder/FFmpegDecoder/Video/Processors/VideoProcessor.h"
#include "Decoder/FileHandle.h"
#include "Decoder/SourceFrameQueue.h"
#include "DecodeTestSupport.h"
#include "engine/Decoder/DecoderTestKinds.h"

namespace {

using Frames = std::vector<std::shared_ptr<MediaFrame>>;

// Both sentinels are negative because the test loop turns values from 0 up into pictures, so a
// real pts of 0 stays usable.
constexpr int64_t kVideoReverseMarker = -1;  // in an input list: an end marker
constexpr int64_t kVideoReverseEnd = -2;     // in an input list: the end of input (null)

// The frame carries a pts in units of 1/1000 and no pixels, which is enough here: the reverse test
// judges order and flags, not picture content.
std::shared_ptr<MediaFrame> Picture(int64_t pts) {
  std::shared_ptr<MediaFrame> frame = std::make_shared<VideoFrame>();
  frame->SetPts(Rational(1, 1000), pts);
  return frame;
}

// Both ends are included and the step is 10: (900, 930) gives 900, 910, 920, 930. A range whose
// start lies above its end is empty.
std::vector<int64_t> VideoReverseRange(int64_t from, int64_t to) {
  std::vector<int64_t> values;
  for (int64_t v = from; v <= to; v += 10) values.push_back(v);
  return values;
}

// Keeps the order of the parts. A sentinel takes part as a list of one value, so it can sit
// between two ranges.
std::vector<int64_t> VideoReverseJoin(std::initializer_list<std::vector<int64_t>> parts) {
  std::vector<int64_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The by-value parameter keeps both iterators inside one vector. The braces pick the
// iterator-range constructor, since reverse iterators do not convert to int64_t.
std::vector<int64_t> Reversed(std::vector<int64_t> values) { return {values.rbegin(), values.rend()}; }

// Feeds one list of pts values and sentinels through a fresh stage per case, then compares what
// was gathered over the whole run. Timing within the run is not checked, only the final order and
// the flagged frames.
TEST(VideoReverseTest, EmitsEachChunkNewestFirst) {
  struct Case {
    const char* name;
    bool emitWhileCollecting;
    std::vector<int64_t> input;
    std::vector<int64_t> output;
    std::vector<int64_t> lastValid;  // frames that come out flagged "LastValidFrame"
  };
  // A chunk is closed by a marker or by the pts jumping back, as from 1000 to 800. Pictures that
  // reach into the chunk before are dropped: after 900 to 950, the chunk 800 to 920 yields 890
  // down to 800, and the next one, 700 to 810, yields 790 down to 700. The flag is expected on the
  // picture just before the first marker, 1000 in the first case; the 900 before the second marker
  // is a repeat and does not come out.
  const Case cases[] = {
      {"two chunks closed by markers; the repeated 900 is dropped", false,
       VideoReverseJoin({VideoReverseRange(900, 1000), {kVideoReverseMarker}, VideoReverseRange(800, 900), {kVideoReverseMarker}}),
       VideoReverseJoin({Reversed(VideoReverseRange(900, 1000)), Reversed(VideoReverseRange(800, 890))}),
       {1000}},
      {"chunks without markers keep the first frame of the next chunk", false,
       VideoReverseJoin({VideoReverseRange(900, 1000), VideoReverseRange(800, 890), {kVideoReverseEnd}}),
       VideoReverseJoin({Reversed(VideoReverseRange(900, 1000)), Reversed(VideoReverseRange(800, 890))}),
       {}},
      {"a third chunk is bounded by the second", false,
       VideoReverseJoin({VideoReverseRange(900, 950), VideoReverseRange(800, 920), VideoReverseRange(700, 810), {kVideoReverseEnd}}),
       VideoReverseJoin({Reversed(VideoReverseRange(900, 950)), Reversed(VideoReverseRange(800, 890)), Reversed(VideoReverseRange(700, 790))}),
       {}},
      {"emit while collecting passes the first chunk on at once as well", true,
       VideoReverseJoin({VideoReverseRange(900, 930), {kVideoReverseMarker}, VideoReverseRange(800, 830), {kVideoReverseEnd}}),
       VideoReverseJoin({VideoReverseRange(900, 930), Reversed(VideoReverseRange(900, 930)), Reversed(VideoReverseRange(800, 830))}),
       {930, 930}},  // one frame object, passed on twice
      {"the end of input emits what is left", false, VideoReverseJoin({VideoReverseRange(500, 540), {kVideoReverseEnd}}), Reversed(VideoReverseRange(500, 540)), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoReverse reverse;
    reverse.SetEmitWhileCollecting(c.emitWhileCollecting);
    reverse.Reset();
    Frames out;
    for (int64_t value : c.input) {
      // Stays null for the end sentinel, as neither condition below matches it; a null frame is
      // how the end of input is told to the stage.
      std::shared_ptr<MediaFrame> frame;
      if (value == kVideoReverseMarker) frame = VideoFrame::CreateEnd();
      if (value >= 0) frame = Picture(value);
      // The same output list is passed to every call, so pictures held back by one call and
      // released by a later one still land in order.
      const int result = reverse.Process(frame, out);
      // Only the null input has its result checked: the end of input is answered with -3, even
      // though that call also hands out the pictures still held.
      if (value == kVideoReverseEnd) {
        EXPECT_EQ(result, -3);
      }
    }
    std::vector<int64_t> pts;
    std::vector<int64_t> lastValid;
    for (const auto& frame : out) {
      // Fatal checks, because the lines below dereference the frame and read its pts as that of a
      // picture.
      ASSERT_NE(frame, nullptr);
      ASSERT_FALSE(frame->GetFlag()) << "markers are never passed on";
      pts.push_back(frame->GetPts());
      // The static cast holds because the inputs built above are VideoFrame objects. The second
      // argument is the value for frames that never got the flag.
      if (std::static_pointer_cast<VideoFrame>(frame)->Flag("LastValidFrame", false)) lastValid.push_back(frame->GetPts());
    }
    EXPECT_EQ(pts, c.output);
    EXPECT_EQ(lastValid, c.lastValid);
  }
}

// Opens nothing and has no native stream. The processor tests push their own pictures, so the
// handle merely has to describe the stream.
class VideoReverseTestFileHandle : public FileHandle {
 public:
  bool Open() override { return false; }
  void Close() override {}
  void* GetNativeStream() override { return nullptr; }
  std::shared_ptr<FileHandle> Clone() override { return nullptr; }
};

// Size and time base match what HostPicture makes, 64x48 in units of 1/1000, so the chain gets
// pictures that agree with the stream description. The check is a non-fatal one because a fatal
// gtest assertion cannot be used in a function that returns a value.
std::shared_ptr<FileHandle> HostHandle() {
  auto stream = std::make_shared<TestVideoStream>();
  stream->width_ = stream->codecWidth_ = 64;
  stream->height_ = stream->codecHeight_ = 48;
  stream->timeBase_ = Rational(1, 1000);
  stream->fieldOrder_ = 1;
  auto handle = std::make_shared<VideoReverseTestFileHandle>();
  EXPECT_TRUE(handle->Init("clip.mkv", stream));
  return handle;
}

// The pts is set on the AVFrame and on the wrapper, with the same value and unit, so a stage
// reading either one sees the same time.
std::shared_ptr<MediaFrame> HostPicture(int64_t pts) {
  AVFrame* picture = NewPicture(64, 48, AV_PIX_FMT_YUV420P);
  picture->pts = pts;
  std::shared_ptr<MediaFrame> frame = FFmpegVideoFrame::Create(picture);
  frame->SetPts(Rational(1, 1000), pts);
  return frame;
}

// Everything in the queue under the key until the end marker the test adds after the chain.
std::vector<int64_t> VideoReverseDrain(SourceFrameQueue& queue, uint64_t key) {
  // Gives the loop a flagged frame to stop on even if the chain delivered nothing, which is what
  // makes an empty result possible.
  queue.Push(key, VideoFrame::CreateEnd());
  std::vector<int64_t> pts;
  for (;;) {
    std::shared_ptr<MediaFrame> frame = queue.Pop(static_cast<unsigned long long>(key));
    // Stops at the first flagged frame, so pictures queued behind an earlier marker would not be
    // counted.
    if (!frame || frame->GetFlag()) break;
    pts.push_back(frame->GetPts());
  }
  return pts;
}

// Builds a new processor and queue per direction, so nothing carries over from the forward run to
// the backward one.
TEST(VideoProcessorTest, HostFramesRunThroughFilterThenReverse) {
  const uint64_t key = 5;
  for (bool reverse : {false, true}) {
    SCOPED_TRACE(reverse ? "backward" : "forward");
    auto settings = std::make_shared<FFmpegDecoderSettings>();
    settings->reverse = reverse;
    auto queue = std::make_shared<SourceFrameQueue>(100);
    VideoProcessor processor;
    ASSERT_TRUE(processor.Start(key, settings, HostHandle(), 0, 0, 0, nullptr, queue, false));
    // Fatal, because the chain is indexed next: slot 0 is read in both directions, slot 1 only
    // when reversing.
    ASSERT_EQ(processor.Chain().size(), reverse ? 2u : 1u);
    EXPECT_NE(dynamic_cast<FFmpegVideoFilter*>(processor.Chain()[0]), nullptr);
    if (reverse) {
      EXPECT_NE(dynamic_cast<VideoReverse*>(processor.Chain()[1]), nullptr);
    }

    // Backward input comes as a decoder would deliver it, later chunk first but each chunk
    // ascending: 200 to 240, then 100 to 140. The expected output is 240 down to 200, then 140
    // down to 100.
    const std::vector<int64_t> input = reverse ? VideoReverseJoin({VideoReverseRange(200, 240), VideoReverseRange(100, 140)}) : VideoReverseRange(100, 140);
    for (int64_t pts : input) ASSERT_EQ(processor.Push(HostPicture(pts)), 0);
    // The end of input must come before the drain: the last chunk has no successor to close it, so
    // the reverse stage would otherwise still hold it.
    processor.Push(nullptr);
    const std::vector<int64_t> expected =
        reverse ? VideoReverseJoin({Reversed(VideoReverseRange(200, 240)), Reversed(VideoReverseRange(100, 140))}) : VideoReverseRange(100, 140);
    EXPECT_EQ(VideoReverseDrain(*queue, key), expected);
    processor.Stop(true);
  }
}

// Six ascending pictures form one open chunk, which the reverse stage is still collecting when the
// output is cut.
TEST(VideoProcessorTest, ACutOutputDropsFramesStillInFlight) {
  const uint64_t key = 9;
  auto settings = std::make_shared<FFmpegDecoderSettings>();
  settings->reverse = true;
  auto queue = std::make_shared<SourceFrameQueue>(100);
  VideoProcessor processor;
  ASSERT_TRUE(processor.Start(key, settings, HostHandle(), 0, 0, 0, nullptr, queue, false));
  for (int64_t pts : VideoReverseRange(100, 150)) ASSERT_EQ(processor.Push(HostPicture(pts)), 0);
  // No null frame was pushed before this, and the false argument asks for the cut, so the held
  // pictures must not reach the queue.
  processor.Stop(false);
  EXPECT_TRUE(VideoReverseDrain(*queue, key).empty());

  // The processor is reused: a new request runs normally.
  ASSERT_TRUE(processor.Start(key + 1, settings, HostHandle(), 0, 0, 0, nullptr, queue, false));
  // The new request uses key 10 on the same queue. Getting exactly 320, 310, 300 shows that none
  // of the pictures from 100 to 150 survived inside the reused chain.
  for (int64_t pts : VideoReverseRange(300, 320)) ASSERT_EQ(processor.Push(HostPicture(pts)), 0);
  processor.Push(nullptr);
  EXPECT_EQ(VideoReverseDrain(*queue, key + 1), Reversed(VideoReverseRange(300, 320)));
  processor.Stop(true);
}

}  // namespace
