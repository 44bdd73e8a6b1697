#include "Decoder/FFmpegDecoder/AVDecoder.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <chrono>
#include <future>
#include <string>

#include "Decoder/FFmpegDecoder/Frame/FFmpegAudioFrame.h"
#include "DecoderRunSupport.h"
#include "support/MediaFixtures.h"

namespace {

using decodetest::FrameFacts;
using decodetest::OpenFile;
using decodetest::Rounded;
using decodetest::RunToEnd;

// The frames from the first one decoded on: a seek starts at a key frame.
std::vector<FrameFacts> SuffixFrom(const std::vector<FrameFacts>& all, double timeMs) {
  std::vector<FrameFacts> out;
  bool on = false;
  for (const FrameFacts& f : all) {
    on = on || f.timeMs == timeMs;
    if (on) out.push_back(f);
  }
  return out;
}

// The ffmpeg tool shifts a file's times by its own rule; the decoder counts from the stream's
// start. Both are made to start at 0 to compare the spacing.
std::vector<FrameFacts> FromZero(std::vector<FrameFacts> frames) {
  if (frames.empty()) return frames;
  double first = frames.front().timeMs;
  for (FrameFacts& f : frames) f.timeMs -= first;
  return frames;
}

TEST(AVDecoderTest, DecodesEveryFrameInOrderFromTheStartAndFromASeek) {
  struct Case {
    const char* fixture;
    double seekMs;
    bool seekLandsBefore;  // the MPEG-TS demuxer seeks by bytes and may land after the target
  };
  const Case cases[] = {{"h264-video.mp4", 1000, true}, {"h264.mkv", 700, true}, {"h264.ts", 1000, false},
                        {"hevc.mp4", 500, true},        {"mpeg4.mp4", 600, true}, {"vp9.webm", 500, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    std::string path = MediaFixture(c.fixture);
    std::vector<FrameFacts> reference = Rounded(decodetest::ReferenceFrames(path), false);
    ASSERT_FALSE(reference.empty());
    auto file = OpenFile(path);
    ASSERT_TRUE(file);
    AVDecoder decoder;
    ASSERT_TRUE(decoder.Init(file->settings, file->handle, file->demuxer.get(), 2));
    EXPECT_EQ(decoder.ThreadCount(), 2);

    auto run = RunToEnd(decoder, *file, 0);
    EXPECT_EQ(run.lastResult, kDecodeEndOfStream);
    EXPECT_EQ(FromZero(Rounded(run.frames, false)), FromZero(reference));
    EXPECT_EQ(run.frames.front().timeMs, 0);
    int format = decoder.CodecContext()->pix_fmt;
    for (const FrameFacts& f : run.frames) EXPECT_EQ(f.format, format);

    // A seek: restarted without Stop, the run begins at a key frame at or before the target.
    decoder.Abort();
    auto seeked = RunToEnd(decoder, *file, c.seekMs);
    ASSERT_FALSE(seeked.frames.empty());
    if (c.seekLandsBefore) {
      EXPECT_LE(seeked.frames.front().timeMs, c.seekMs);
    }
    EXPECT_GT(seeked.frames.front().timeMs, 0);
    std::vector<FrameFacts> got = Rounded(seeked.frames, true);
    EXPECT_EQ(got, SuffixFrom(Rounded(run.frames, true), got.front().timeMs));
    EXPECT_EQ(seeked.lastResult, kDecodeEndOfStream);

    decoder.Abort();
    decoder.Stop(true);
    file->demuxer->Close();
  }
}

TEST(AVDecoderTest, StillImageDecodesOnOneThreadAtTimeZero) {
  std::string path = MediaFixture("still.png");
  auto file = OpenFile(path);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->handle->IsImage());
  AVDecoder decoder;
  ASSERT_TRUE(decoder.Init(file->settings, file->handle, file->demuxer.get(), 8));
  EXPECT_EQ(decoder.ThreadCount(), 1);
  for (int run = 0; run < 2; ++run) {
    auto result = RunToEnd(decoder, *file, 0);
    ASSERT_EQ(result.frames.size(), 1u);
    EXPECT_EQ(result.frames[0].timeMs, 0);
    EXPECT_EQ(result.frames[0].width, 64);
    EXPECT_EQ(result.lastResult, kDecodeEndOfStream);
  }
  decoder.Stop(true);
  file->demuxer->Close();
}

TEST(AVDecoderTest, MovingVideoTakesSixThreadsWhenAskedForNone) {
  auto file = OpenFile(MediaFixture("h264-video.mp4"));
  ASSERT_TRUE(file);
  AVDecoder decoder;
  ASSERT_TRUE(decoder.Init(file->settings, file->handle, file->demuxer.get(), 0));
  EXPECT_EQ(decoder.ThreadCount(), 6);
  EXPECT_EQ(decoder.CodecContext()->thread_count, 6);
  EXPECT_TRUE(decoder.CodecContext()->thread_type & FF_THREAD_FRAME);
  decoder.Stop(true);
}

// Every cached frame keeps its picture (and its uploaded texture): large frames are cached fewer,
// never below four, and frames up to 1080p, or without a size (audio), keep sixteen.
TEST(AVDecoderTest, CacheHeldToAPictureBudgetAtLargeSizes) {
  struct Case {
    int width, height, frames;
  } cases[] = {{1920, 1080, 16}, {2560, 1440, 12}, {3840, 2160, 5}, {7680, 4320, 4}, {0, 0, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(AVDecoder::CacheCapacityFor(c.width, c.height), c.frames);
  }
}

// Each frame thread decodes into a picture of its own: large frames get fewer threads, never
// below two, and never more than asked; frames up to 1440p keep six.
TEST(AVDecoderTest, VideoThreadsHeldToAPictureBudgetAtLargeSizes) {
  struct Case {
    int width, height, asked, threads;
  } cases[] = {{1920, 1080, 6, 6}, {2560, 1440, 6, 6}, {3840, 2160, 6, 2}, {7680, 4320, 6, 2},
               {3840, 2160, 1, 1}, {1920, 1080, 3, 3}, {0, 0, 6, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " asked " + std::to_string(c.asked));
    EXPECT_EQ(AVDecoder::VideoThreadsFor(c.width, c.height, c.asked), c.threads);
  }
}

// The budget is the export's: at 4K its decoder keeps five frames and two threads, the preview's
// all sixteen and six.
TEST(AVDecoderTest, OnlyAnExportsDecoderHoldsLargePicturesToTheBudget) {
  for (bool budget : {false, true}) {
    SCOPED_TRACE(budget ? "export" : "preview");
    auto file = OpenFile(MediaFixture("h264-video-4k.mp4"));
    ASSERT_TRUE(file);
    file->settings->memoryBudget = budget;
    AVDecoder decoder;
    ASSERT_TRUE(decoder.Init(file->settings, file->handle, file->demuxer.get(), 0));
    EXPECT_EQ(decoder.ThreadCount(), budget ? 2 : 6);
    EXPECT_EQ(decoder.CacheCapacity(), budget ? 5 : 16);
    decoder.Stop(true);
    file->demuxer->Close();
  }
}

// An audio run never feeds the mapping thread: restarting after it ran to its end must not wait
// for that thread for ever.
TEST(AVDecoderTest, AudioRunsToItsEndAndRestartsWithoutAnAbort) {
  auto file = OpenFile(MediaFixture("tone.aac"), AVMEDIA_TYPE_AUDIO);
  ASSERT_TRUE(file);
  AVDecoder decoder;
  ASSERT_TRUE(decoder.Init(file->settings, file->handle, file->demuxer.get(), 4));
  EXPECT_EQ(decoder.ThreadCount(), 1);
  auto count = [&] {
    EXPECT_TRUE(file->demuxer->Start(ValueKey(0.0)));
    decoder.Start(0, -1);
    int64_t samples = 0;
    while (auto frame = decoder.PopFrame()) {
      EXPECT_TRUE(std::dynamic_pointer_cast<FFmpegAudioFrame>(frame));
      samples += FFmpegFrame::FrameAVFrame(frame)->nb_samples;
    }
    return samples;
  };
  int64_t first = count();
  EXPECT_GT(first, 44100);
  auto second = std::async(std::launch::async, count);
  ASSERT_EQ(second.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(second.get(), first);
  decoder.Stop(true);
  file->demuxer->Close();
}

TEST(AVDecoderTest, AbortReleasesADecoderBlockedOnAFullOutput) {
  auto file = OpenFile(MediaFixture("h264-video.mp4"));
  ASSERT_TRUE(file);
  AVDecoder decoder;
  ASSERT_TRUE(decoder.Init(file->settings, file->handle, file->demuxer.get(), 1));
  ASSERT_TRUE(file->demuxer->Start(ValueKey(0.0)));
  decoder.Start(0, -1);
  ASSERT_TRUE(decoder.PopFrame());
  // Nobody pops: the thread fills the two places and waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  decoder.Abort();
  EXPECT_EQ(decoder.PopFrame(), nullptr);
  auto stopped = std::async(std::launch::async, [&] { decoder.Stop(true); });
  ASSERT_EQ(stopped.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  file->demuxer->Close();
}

TEST(AVDecoderTest, CachedFramesServeShortStepsBack) {
  auto file = OpenFile(MediaFixture("h264-video.mp4"));
  ASSERT_TRUE(file);
  AVDecoder decoder;
  ASSERT_TRUE(decoder.Init(file->settings, file->handle, file->demuxer.get(), 1));
  auto run = RunToEnd(decoder, *file, 0, true);
  ASSERT_EQ(run.kept.size(), 50u);
  ASSERT_TRUE(decoder.HasCachedFrames());
  // The last 16 frames are cached; time base 1/12800, 512 ticks a frame.
  int64_t pts40 = run.kept[40]->GetPts();
  bool ahead = false;
  EXPECT_TRUE(decoder.CanServe(pts40 + 100, ahead));
  EXPECT_TRUE(ahead);
  EXPECT_EQ(decoder.PopFrame(), run.kept[40]);
  EXPECT_EQ(decoder.PopFrame(), run.kept[41]);
  // Before the cached span: not served, not ahead.
  EXPECT_FALSE(decoder.CanServe(run.kept[10]->GetPts(), ahead));
  EXPECT_FALSE(ahead);
  // Beyond it: not served, but the closest frame before the target comes next.
  EXPECT_FALSE(decoder.CanServe(run.kept[49]->GetPts() + 5000, ahead));
  EXPECT_TRUE(ahead);
  EXPECT_EQ(decoder.PopFrame(), run.kept[49]);
  decoder.Stop(true);
  file->demuxer->Close();
}

}  // namespace
